// The clipboard menu and the retrieve window over prepared files: only the
// current field's names, in key order; type-to-search; the movement keys at
// the ends of the list; the preview; the append; bad records.
#include <sqlite3.h>

#include <fstream>

#include "clip_fixture.h"
#include "tui/far_heap.h"
#include "tui/window.h"

namespace cliptest {
namespace {

std::string FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class BrowseTest : public ClipTest {
protected:
    // The list column: 20 characters from column 4 of a list row.
    std::string ListLine(int i) const { return Row(3 + i, 4, 20); }
    std::string Preview(int i) const { return Row(3 + i, 28, 40); }
    static std::string Pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }
    // The list as shown, trailing empty lines dropped, with the highlighted line.
    void ExpectList(const std::vector<std::string>& names, int highlighted) const {
        for (int i = 0; i < 15; ++i) {
            std::string want = i < static_cast<int>(names.size()) ? names[i] : "";
            EXPECT_EQ(ListLine(i), Pad(want, 20)) << "line " << i;
            if (i < static_cast<int>(names.size())) {
                EXPECT_EQ(Attr(3 + i, 4), i == highlighted ? PromptA : ScreenA) << "line " << i;
            }
        }
    }
    // Runs the retrieve dialog on a field buffer of length + 1 bytes.
    std::string Retrieve(const std::string& before, int length) {
        std::vector<char> buf(static_cast<size_t>(length) + 1, '\0');
        std::memcpy(buf.data(), before.data(), before.size());
        Run([&] { EXPECT_EQ(ClipboardMenu(buf.data(), length, 'R'), 1); });
        return buf.data();
    }
};

// Entries of several fields around the field (3, 0).
class SeveralFields : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        ASSERT_EQ(Put(2, 0, "OTHER SCREEN", "screen 2"), 0);
        ASSERT_EQ(Put(3, 1, "AAA", "next field"), 0);
        ASSERT_EQ(Put(4, 0, "ZZZ", "screen 4"), 0);
        for (const char* n : {"CHARLIE", "alpha", "ALPHA", "Zulu", "BRAVO"})
            ASSERT_EQ(Put(3, 0, n, std::string("text of ") + n), 0);
        Field(3, 0);
    }
};

TEST_F(SeveralFields, WindowListAndPreview) {
    const std::string before = Video();
    std::string top;
    Script({Press({EscKey}, [&] {
        top = Row(2, 4, 37);
        ExpectList({"ALPHA", "BRAVO", "CHARLIE", "Zulu", "alpha"}, 0);
        EXPECT_EQ(Preview(0), Pad("text of ALPHA", 40));
        EXPECT_EQ(Preview(1), std::string(40, ' '));
        for (int r = 3; r <= 17; ++r) EXPECT_EQ(Row(r, 26, 1), "\xB3") << r;
        EXPECT_EQ(Row(18, 26, 1), "\xC1");
        EXPECT_EQ(Row(2, 2, 1), "\xDA");          // single-line border
        EXPECT_EQ(Row(18, 69, 1), "\xD9");
        EXPECT_EQ(Attr(2, 2), FieldA);
        EXPECT_EQ(Attr(10, 50), ScreenA);         // the preview is written in ScreenAttr
        EXPECT_EQ(Attr(12, 24), FieldA);          // the window's inside
        EXPECT_EQ(Attr(4, 70), 0x07);             // the drop shadow
        EXPECT_EQ(Row(24, 0, 23), "Enter Clipboard Name > ");
        EXPECT_EQ(Attr(24, 23), PromptA);
        EXPECT_EQ(tm->CursorRow(), 24);
        EXPECT_EQ(tm->CursorCol(), 23);
    })});
    EXPECT_EQ(Retrieve("mine", 60), "mine");
    EXPECT_EQ(top, std::string(" Retrieve Text ") + std::string(7, '\xC4') + "\xC2\xC4" + " Current Text");
    EXPECT_TRUE(Video() == before) << "the window and row 24 are given back";
    EXPECT_EQ(Entry().RecordChanged, 0);
}

TEST_F(SeveralFields, TypingMovesToTheFirstNameAtOrAfter) {
    Script({
        Type("C"),
        Press({'z'}, [&] {
            EXPECT_EQ(Row(24, 23, 22), Pad("C", 22));
            EXPECT_EQ(tm->CursorCol(), 24);
            ExpectList({"CHARLIE", "Zulu", "alpha"}, 0);
            EXPECT_EQ(Preview(0), Pad("text of CHARLIE", 40));
        }),
        // "Cz" comes after CHARLIE: Zulu is the first at or after it.
        Press({BackspaceKey, BackspaceKey}, [&] {
            EXPECT_EQ(Row(24, 23, 22), Pad("Cz", 22));
            ExpectList({"Zulu", "alpha"}, 0);
        }),
        // Nothing of this field comes after "b": the letter is taken back.
        Type("b", [&] { ExpectList({"ALPHA", "BRAVO", "CHARLIE", "Zulu", "alpha"}, 0); }),
        Press({DownKey, EnterKey}, [&] {
            EXPECT_EQ(Row(24, 23, 22), std::string(22, ' '));
            ExpectList({"ALPHA", "BRAVO", "CHARLIE", "Zulu", "alpha"}, 0);
        }),
    });
    EXPECT_EQ(Retrieve("Rents: ", 60), "Rents: text of BRAVO");
    EXPECT_STREQ(LastClipName(), "BRAVO");
    EXPECT_EQ(Entry().RecordChanged, 1);
}

TEST_F(SeveralFields, FieldWithoutEntriesEndsWithoutAWord) {
    Field(3, 7);
    const std::string before = Video();
    Script({});
    EXPECT_EQ(Retrieve("unchanged", 40), "unchanged");
    EXPECT_TRUE(Video() == before);
    EXPECT_EQ(Entry().RecordChanged, 0);
}

// A text saved to memory heads the list of every field as "<memory>" with
// its preview; it is inserted as a stored text is, and a typed name that
// nothing follows comes back to it.
TEST_F(SeveralFields, TheMemoryTextIsTheListsFirstLine) {
    std::strcpy(MemoryClipText(), "remembered words");
    const std::vector<std::string> list = {"<memory>", "ALPHA", "BRAVO", "CHARLIE", "Zulu", "alpha"};
    Script({
        Press({DownKey}, [&] {
            ExpectList(list, 0);
            EXPECT_EQ(Preview(0), Pad("remembered words", 40));
        }),
        Press({UpKey}, [&] {
            ExpectList(list, 1);
            EXPECT_EQ(Preview(0), Pad("text of ALPHA", 40));
        }),
        Press({UpKey}, [&] { ExpectList(list, 0); }),
        Type("b", [&] { ExpectList(list, 0); }),   // Up on the first line: nothing moves
        // Nothing of this field comes after "b": back to the empty name.
        Type("C", [&] {
            EXPECT_EQ(Row(24, 23, 22), std::string(22, ' '));
            ExpectList(list, 0);
        }),
        Press({BackspaceKey}, [&] { ExpectList({"CHARLIE", "Zulu", "alpha"}, 0); }),
        Press({PgDnKey}, [&] { ExpectList(list, 0); }),
        Press({PgUpKey}, [&] { ExpectList({"alpha"}, 0); }),
        Press({EnterKey}, [&] {
            ExpectList(list, 0);
            EXPECT_EQ(Preview(0), Pad("remembered words", 40));
        }),
    });
    EXPECT_EQ(Retrieve("Rents: ", 60), "Rents: remembered words");
    EXPECT_EQ(Entry().RecordChanged, 1);
    EXPECT_STREQ(LastClipName(), "") << "the memory text has no name to offer";

    // A field without stored texts offers it alone; the field's limit holds.
    Field(3, 7);
    Entry().RecordChanged = 0;
    Script({Press({DownKey, UpKey, EnterKey}, [&] { ExpectList({"<memory>"}, 0); })});
    EXPECT_EQ(Retrieve("1234567", 12), "1234567remem");
    EXPECT_EQ(Entry().RecordChanged, 1);
}

TEST_F(SeveralFields, LastNameIsOfferedOnlyInTheSameField) {
    Script({Press({EnterKey})});
    EXPECT_EQ(Retrieve("", 60), "text of ALPHA");
    std::string offered;
    char text[60] = "x";
    Script({Press({EscKey}, [&] { offered = Row(24, 23, 20); })});
    Run([&] { ClipboardMenu(text, 59, 'S'); });
    EXPECT_EQ(offered, Pad("ALPHA", 20));

    Field(3, 1);
    Script({Press({EscKey})});
    Run([&] { ClipboardMenu(text, 59, 'S'); });
    Field(3, 0);
    Script({Press({EscKey}, [&] { offered = Row(24, 23, 20); })});
    Run([&] { ClipboardMenu(text, 59, 'S'); });
    EXPECT_EQ(offered, std::string(20, ' '));
}

TEST_F(SeveralFields, MenuChoosesAndEscLeaves) {
    const std::string before = Video();
    std::string title, first, second;
    Script({Press({EscKey}, [&] {
        title = Row(3, 28, 18);
        first = Row(4, 28, 18);
        second = Row(5, 28, 18);
    })});
    char text[60] = "abc";
    Run([&] { EXPECT_EQ(ClipboardMenu(text, 59, 0), 1); });
    EXPECT_EQ(title, "\xDA" "Select One" + std::string(6, '\xC4') + "\xBF");
    EXPECT_EQ(first, "\xB3 Retrieve Text  \xB3");
    EXPECT_EQ(second, "\xB3 Save Text      \xB3");
    EXPECT_TRUE(Video() == before);

    // R opens the list at once.
    Script({Type("r"), Press({EnterKey}, [&] { ExpectList({"ALPHA", "BRAVO", "CHARLIE", "Zulu", "alpha"}, 0); })});
    Run([&] { EXPECT_EQ(ClipboardMenu(text, 59, 0), 1); });
    EXPECT_STREQ(text, "abctext of ALPHA");
}

TEST_F(SeveralFields, NoMemoryForTheWorkingBuffer) {
    std::vector<pc::FarPtr> taken;
    for (uint32_t size = 0xFFF0; size >= 16; size /= 2)
        for (pc::FarPtr p = FarAlloc(size); p.seg != 0; p = FarAlloc(size)) taken.push_back(p);
    std::string shown;
    Script({Press({EnterKey}, [&] { shown = Row(24); })});
    char text[20] = "abc";
    Run([&] { EXPECT_EQ(ClipboardMenu(text, 19, 0), 0); });
    EXPECT_EQ(shown.substr(0, 27), "ERROR - not enough memory. ");
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) FarFree(*it);
    EXPECT_EQ(ClipWork(), nullptr);
}

TEST_F(SeveralFields, AppendNeverOverflowsTheField) {
    ASSERT_EQ(Put(3, 0, "LONG", std::string(300, 'L')), 0);
    // LONG is fourth in key order.
    Script({Press({DownKey, DownKey, DownKey, EnterKey})});
    std::string after = Retrieve(std::string(1200, 'a'), 1319);
    EXPECT_EQ(after, std::string(1200, 'a') + std::string(119, 'L'));

    // A full field takes nothing, but the choice still counts.
    Script({Press({EnterKey})});
    EXPECT_EQ(Retrieve(std::string(20, 'f'), 20), std::string(20, 'f'));
    EXPECT_STREQ(LastClipName(), "ALPHA");
}

TEST_F(SeveralFields, PreviewBreaksTheTextAtWords) {
    ASSERT_EQ(Put(3, 0, "AAA", std::string(38, 'a') + " bbbb cc"), 0);
    Script({Press({EscKey}, [&] {
        EXPECT_EQ(Preview(0), Pad(std::string(38, 'a'), 40));
        EXPECT_EQ(Preview(1), Pad("bbbb cc", 40));
        for (int i = 2; i < 15; ++i) EXPECT_EQ(Preview(i), std::string(40, ' ')) << i;
    })});
    Retrieve("", 60);
}

// Twenty names between entries of the neighbouring fields.
class TwentyNames : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        ASSERT_EQ(Put(2, 9, "BEFORE", "previous field"), 0);
        ASSERT_EQ(Put(3, 1, "AFTER", "next field"), 0);
        for (int i = 1; i <= 20; ++i) ASSERT_EQ(Put(3, 0, Name(i), "text of " + Name(i)), 0);
        Field(3, 0);
    }
    static std::string Name(int i) {
        char b[16];
        std::snprintf(b, sizeof b, "NAME%02d", i);
        return b;
    }
    static std::vector<std::string> Names(int from, int to) {
        std::vector<std::string> v;
        for (int i = from; i <= to; ++i) v.push_back(Name(i));
        return v;
    }
};

TEST_F(TwentyNames, MovementKeysAtTheEndsOfTheList) {
    std::string still;
    std::vector<uint16_t> thirteenDowns(13, DownKey);
    Script({
        Press({UpKey}, [&] { ExpectList(Names(1, 15), 0); }),
        // Up on the first name: the previous field's entry is not entered.
        Press({PgDnKey}, [&] { ExpectList(Names(1, 15), 0); }),
        Press({PgUpKey}, [&] {
            ExpectList(Names(16, 20), 0);
            EXPECT_EQ(Preview(0), Pad("text of NAME16", 40));
        }),
        Press(thirteenDowns, [&] { ExpectList(Names(1, 15), 0); }),
        Press({DownKey}, [&] { ExpectList(Names(1, 15), 13); }),
        Press({DownKey}, [&] { ExpectList(Names(1, 15), 14); }),
        // Down on the last line scrolls the list up by one.
        Press({HomeKey, EndKey}, [&] {
            ExpectList(Names(2, 16), 14);
            EXPECT_EQ(Preview(0), Pad("text of NAME16", 40));
            still = Video();
        }),
        // Home and End mean nothing here.
        Press({DownKey, DownKey, DownKey, DownKey, DownKey}, [&] { EXPECT_TRUE(Video() == still); }),
        // Down on the last name: the next field's entry is not entered.
        Press({UpKey}, [&] { ExpectList(Names(6, 20), 14); }),
        Press({PgUpKey}, [&] { ExpectList(Names(6, 20), 13); }),
        // PgUp goes back (line + rows) names, as far as the first.
        Press({PgDnKey, PgDnKey}, [&] { ExpectList(Names(1, 15), 0); }),
        // The second PgDn finds no name after NAME20: the list starts there.
        Press({UpKey}, [&] { ExpectList(Names(20, 20), 0); }),
        // Up on the top line scrolls the list down by one.
        Press({EnterKey}, [&] {
            EXPECT_EQ(ListLine(0), Pad("NAME19", 20));
            EXPECT_EQ(ListLine(1), Pad("NAME20", 20));
            EXPECT_EQ(Attr(3, 4), PromptA);
        }),
    });
    EXPECT_EQ(Retrieve("", 60), "text of NAME19");
}

// Records that the program never writes: shorter than the fixed part, a
// text without its NUL, a whole buffer of text without one, a name that
// fills its 22 bytes.
TEST_F(BrowseTest, BadRecordsAreShownSoundlyAndNothingIsWritten) {
    Field(3, 0);
    ASSERT_EQ(Put(3, 0, std::string(22, 'A'), "wide name"), 0);
    ASSERT_EQ(Put(3, 0, "GOOD", "fine"), 0);
    ASSERT_EQ(Put(3, 0, "LONG", std::string(1400, 'x'), false), 0);
    ASSERT_EQ(Put(3, 0, "NONUL", "no terminator", false), 0);
    ASSERT_EQ(Put(3, 0, "SHORT", "whatever"), 0);
    ASSERT_EQ(Put(3, 0, "TAIL", "after the short one"), 0);
    const fs::path file = fs::path(dir.path) / "RNTCLIP.DAT";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE rs_records SET data = substr(data, 1, 10) WHERE length(data) = 35",
                               nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_changes(db), 1);
        sqlite3_close(db);
    }
    const std::string bytes = FileBytes(file);
    const std::string wal = FileBytes(file.string() + "-wal");

    std::vector<std::string> errors;
    auto error = [&] { errors.push_back(Row(24).substr(0, 40)); };
    Script({
        Press({EnterKey}, error),   // the fill meets the short record
        Press({DownKey}, [&] {
            ExpectList({std::string(20, 'A'), "GOOD", "LONG", "NONUL"}, 0);
            EXPECT_EQ(Preview(0), Pad("wide name", 40));
        }),
        Press({DownKey}),
        Press({DownKey}, [&] {
            EXPECT_EQ(Attr(5, 4), PromptA);
            for (int i = 0; i < 15; ++i) EXPECT_EQ(Preview(i), std::string(40, 'x')) << i;
        }),
        Press({DownKey}, [&] { EXPECT_EQ(Preview(0), Pad("no terminator", 40)); }),
        Press({EnterKey}, error),   // Down meets the short record: nothing moves
        Press({EnterKey}, [&] { EXPECT_EQ(Attr(6, 4), PromptA); }),
    });
    EXPECT_EQ(Retrieve("", 1319), "no terminator");
    ASSERT_EQ(errors.size(), 2u);
    for (const std::string& e : errors) EXPECT_EQ(e, "Error on Btrieve Call error code = 2.  P");
    EXPECT_EQ(FileBytes(file), bytes);
    EXPECT_EQ(FileBytes(file.string() + "-wal"), wal);

    // The whole buffer of text without a NUL: the text ends with the buffer.
    Script({Press({EnterKey}), Press({DownKey, DownKey, EnterKey})});
    std::string got = Retrieve("", 1399);
    EXPECT_EQ(got, std::string(1399, 'x'));
}

}  // namespace
}  // namespace cliptest
