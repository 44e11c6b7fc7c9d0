// RNTCLIP.DAT through the program's own calls: the file definition, where
// the file is found and created, the open failure line, and the records the
// save dialog writes.
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "clip_fixture.h"
#include "recmgr/engine.h"
#include "recmgr/filespec.h"
#include "tui/window.h"

namespace cliptest {
namespace {

TEST(ClipFileSpecTest, BytesOfTheFileDefinition) {
    const uint8_t* s = ClipFileSpec();
    auto w = [&](int at) { return s[at] | (s[at + 1] << 8); };
    EXPECT_EQ(w(0), 26);    // record length: the fixed part
    EXPECT_EQ(w(2), 512);   // page size
    EXPECT_EQ(w(4), 1);     // one key
    EXPECT_EQ(w(10), 1);    // variable-length records
    EXPECT_EQ(w(12), 0);    // no preallocation
    struct Seg { int pos, len, flags; };
    const Seg segs[] = {{1, 2, 0x16}, {3, 2, 0x16}, {5, 22, 0x02}};
    for (int i = 0; i < 3; ++i) {
        const int at = 16 + 16 * i;
        EXPECT_EQ(w(at), segs[i].pos) << i;
        EXPECT_EQ(w(at + 2), segs[i].len) << i;
        EXPECT_EQ(w(at + 4), segs[i].flags) << i;
        for (int b = at + 6; b < at + 16; ++b) EXPECT_EQ(s[b], 0) << i << " byte " << b;
    }
    for (int b : {6, 7, 8, 9, 14, 15}) EXPECT_EQ(s[b], 0) << b;

    recmgr::FileSpec spec;
    size_t used = 0;
    ASSERT_EQ(recmgr::ParseFileSpec(s, ClipSpecLength, spec, &used), 0);
    EXPECT_EQ(used, static_cast<size_t>(ClipSpecLength));
    ASSERT_EQ(spec.keys.size(), 1u);
    EXPECT_EQ(spec.keys[0].length, 26);
    EXPECT_FALSE(spec.keys[0].duplicates);
    EXPECT_TRUE(spec.keys[0].modifiable);
    EXPECT_TRUE(spec.Variable());
}

class ClipFileTest : public ClipTest {};

TEST_F(ClipFileTest, WhichFileIsUsed) {
    struct Case {
        int32_t user;
        bool userFileExists;
        const char* expectHost;   // relative to the working directory
    };
    const Case cases[] = {
        {0, false, "RNTCLIP.DAT"},
        {7, false, "RNTCLIP.DAT"},   // no 7/RNTCLIP.DAT: the current directory's, created there
        {7, true, "7/RNTCLIP.DAT"},
    };
    for (const Case& c : cases) {
        fs::remove_all(fs::path(dir.path) / "7");
        fs::remove(fs::path(dir.path) / "RNTCLIP.DAT");
        Session().UserNumber = c.user;
        if (c.userFileExists) {
            // A file of the user's own, made as the first use there would.
            fs::create_directory(fs::path(dir.path) / "7");
            Session().UserNumber = 0;
            ASSERT_EQ(Put(3, 0, "SEED", "x"), 0);
            fs::rename(fs::path(dir.path) / "RNTCLIP.DAT", fs::path(dir.path) / "7/RNTCLIP.DAT");
            Session().UserNumber = c.user;
        }
        ASSERT_EQ(Put(3, 0, "ALPHA", "text"), 0) << c.expectHost;
        EXPECT_TRUE(fs::exists(fs::path(dir.path) / c.expectHost)) << c.expectHost;
        if (c.user != 0 && !c.userFileExists) {
            EXPECT_FALSE(fs::exists(fs::path(dir.path) / "7/RNTCLIP.DAT"));
        }
        std::vector<Stored> in = All(c.userFileExists ? "7\\RNTCLIP.DAT" : "RNTCLIP.DAT");
        ASSERT_EQ(in.size(), c.userFileExists ? 2u : 1u) << c.expectHost;
        EXPECT_EQ(in.front().name, Name22("ALPHA")) << c.expectHost;
    }
}

TEST_F(ClipFileTest, ForeignFileShowsTheOpenErrorAndIsLeftAlone) {
    const std::string garbage = "not a keyed file at all\n";
    std::ofstream(fs::path(dir.path) / "RNTCLIP.DAT", std::ios::binary) << garbage;
    std::string first, shown;
    uint8_t attr = 0;
    // The record manager's own error line first, then the open's.
    Script({Press({EnterKey}, [&] { first = Row(24); }), Press({EnterKey}, [&] {
                shown = Row(24);
                attr = Attr(24, 0);
            })});
    uint8_t pb[128] = {};
    uint16_t st = 0;
    Run([&] { st = OpenClipFile(pb, 0); });
    EXPECT_EQ(st, 30);   // not a file of the record manager
    EXPECT_EQ(first.substr(0, 40), "Error on Btrieve Call error code = 30.  ");
    char expect[81];
    std::snprintf(expect, sizeof expect, "Error opening Text Comments file Error = %d  Press any key...", st);
    EXPECT_EQ(shown.substr(0, std::strlen(expect)), expect);
    EXPECT_EQ(attr, FieldA);
    EXPECT_EQ(Row(24), std::string(80, ' '));
    EXPECT_EQ(Attr(24, 0), ScreenA);
    std::ifstream in(fs::path(dir.path) / "RNTCLIP.DAT", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), garbage);
}

// A second program with RNTCLIP.DAT open on an engine of its own, to change
// the file behind the dialogs' back.
class OtherProgram {
public:
    explicit OtherProgram(std::string dir) : dir_(std::move(dir)), engine_(recmgr::MakeEngine("sqlite")) {}
    ~OtherProgram() {
        uint8_t none[2] = {};
        uint8_t key[255] = {};
        if (open_) Call(recmgr::op::Close, none, 0, key);
    }
    bool Open() {
        uint8_t name[255] = "RNTCLIP.DAT";
        uint8_t none[2] = {};
        open_ = engine_ && Call(recmgr::op::Open, none, 2, name, "RNTCLIP.DAT") == 0;
        return open_;
    }
    uint16_t Call(uint16_t op, uint8_t* data, uint16_t len, uint8_t* key, const std::string& file = "") {
        recmgr::Request r;
        r.op = op;
        r.posBlock = pb_;
        r.data = data;
        r.dataLength = len;
        r.key = key;
        r.keyLength = 255;
        r.dosName = file;
        r.hostPath = file.empty() ? "" : dir_ + "/" + file;
        return engine_->Call(r);
    }

private:
    std::string dir_;
    std::unique_ptr<recmgr::Engine> engine_;
    uint8_t pb_[128] = {};
    bool open_ = false;
};

// The save dialog as the user runs it: F3, S, a name, Enter.
class SaveTest : public ClipTest {
protected:
    // Saves text under the typed name (the keys after the name line shows),
    // answering each replace question with the next of answers.
    void Save(const std::string& text, const std::string& typed, std::vector<uint16_t> answers = {}) {
        std::vector<Stage> stages;
        std::vector<uint16_t> keys;
        for (unsigned char c : typed) keys.push_back(c);
        keys.push_back(EnterKey);
        stages.push_back(Press(keys));
        for (uint16_t a : answers) stages.push_back(Press({a}, [this] { questions.push_back(Row(24)); }));
        Script(stages);
        std::vector<char> buf(text.begin(), text.end());
        buf.resize(1400, '\0');
        Run([&] { EXPECT_EQ(ClipboardMenu(buf.data(), 1319, 'S'), 1); });
    }
    std::vector<std::string> questions;
};

TEST_F(SaveTest, RecordsAsStored) {
    const std::string hundred(100, 'h');
    Field(3, 0);
    Save("first comment", "ALPHA");
    Save("in upper case", "Alpha");                 // another case: another entry
    Save("", "EMPTY");                              // empty text: a 27-byte entry
    Save(hundred, "ABCDEFGHIJKLMNOPQRST");          // 20 characters
    Save("blanks around", "  Padded ");
    Field(4, 0);
    Save("same name, other field", "ALPHA");

    std::vector<Stored> in = All();
    struct Want { uint16_t screen, field; std::string name, text; uint16_t length; };
    const Want want[] = {
        {3, 0, "ABCDEFGHIJKLMNOPQRST", hundred, 127},
        {3, 0, "ALPHA", "first comment", 40},
        {3, 0, "Alpha", "in upper case", 40},
        {3, 0, "EMPTY", "", 27},
        {3, 0, "Padded", "blanks around", 40},
        {4, 0, "ALPHA", "same name, other field", 49},
    };
    ASSERT_EQ(in.size(), std::size(want));
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(in[i].screen, want[i].screen) << i;
        EXPECT_EQ(in[i].field, want[i].field) << i;
        EXPECT_EQ(in[i].name, Name22(want[i].name)) << i;
        EXPECT_EQ(in[i].text, want[i].text + std::string(1, '\0')) << i;
        EXPECT_EQ(in[i].length, want[i].length) << i;
    }
    EXPECT_TRUE(questions.empty());
}

TEST_F(SaveTest, ReplaceQuestion) {
    Field(3, 0);
    Save("old text", "ALPHA");
    Save("kept?", "ALPHA", {'n'});
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].substr(0, 25), "Replace [ALPHA]? (Y/N) Y ");
    ASSERT_EQ(All().size(), 1u);
    EXPECT_EQ(All()[0].text, std::string("old text", 9));

    Save("new text", "ALPHA", {EnterKey});          // Enter: the default Y
    ASSERT_EQ(All().size(), 1u);
    EXPECT_EQ(All()[0].text, std::string("new text", 9));
    EXPECT_EQ(All()[0].length, 35);

    Save("", "ALPHA", {'y'});                       // an empty text over it deletes it
    EXPECT_TRUE(All().empty());
    EXPECT_EQ(questions.size(), 3u);
}

TEST_F(SaveTest, EmptyNameKeepsTheTextInMemoryOnly) {
    Field(3, 0);
    Save("remember me", "   ");
    EXPECT_STREQ(MemoryClipText(), "remember me");
    EXPECT_FALSE(fs::exists(fs::path(dir.path) / "RNTCLIP.DAT"));
}

TEST_F(SaveTest, EscSavesNothing) {
    Field(3, 0);
    Script({Type("NAME", [] {}), Press({EscKey})});
    char text[40] = "some text";
    Run([&] { ClipboardMenu(text, 39, 'S'); });
    EXPECT_FALSE(fs::exists(fs::path(dir.path) / "RNTCLIP.DAT"));
    EXPECT_STREQ(MemoryClipText(), "");
}

TEST_F(SaveTest, DialogLinesAndWhatIsLeftAfterwards) {
    Field(3, 0);
    PutStr(24, 0, 0x21, "what row 24 held");
    PutStr(23, 0, 0x21, "row 23");
    std::string r23, r24;
    uint8_t a23 = 0, a24 = 0, aName = 0;
    Script({Type("ALPHA\r", [&] {
        r23 = Row(23);
        r24 = Row(24);
        a23 = Attr(23, 20);
        a24 = Attr(24, 0);
        aName = Attr(24, 23);
    })});
    char text[40] = "abc";
    Run([&] { ClipboardMenu(text, 39, 'S'); });
    EXPECT_EQ(r23, "                 No response - Save to Memory      Esc - Return                 ");
    EXPECT_EQ(r24.substr(0, 23), "Enter Clipboard Name > ");
    EXPECT_EQ(a23, FieldA);
    EXPECT_EQ(a24, FieldA);
    EXPECT_EQ(aName, PromptA);
    EXPECT_EQ(Row(23), std::string(80, ' '));
    EXPECT_EQ(Attr(23, 0), ScreenA);
    EXPECT_EQ(Row(24, 0, 16), "what row 24 held");
    EXPECT_EQ(Attr(24, 0), 0x21);
    EXPECT_EQ(All().size(), 1u);
}

// Another program changes the entry while the replace question waits: the
// update meets a changed record, and the whole step starts over.
TEST_F(SaveTest, ConflictStartsTheStoreAgain) {
    Field(3, 0);
    Save("old text", "ALPHA");

    OtherProgram other(dir.path);
    ASSERT_TRUE(other.Open());
    auto call = [&](uint16_t op, uint8_t* data, uint16_t len, uint8_t* key) { return other.Call(op, data, len, key); };
    auto changeBehindTheBack = [&] {
        uint8_t rec[64] = {3, 0, 0, 0, 'A', 'L', 'P', 'H', 'A'};
        uint8_t key[255] = {};
        std::memcpy(key, rec, 26);
        ASSERT_EQ(call(recmgr::op::GetEqual, rec, sizeof rec, key), 0);
        std::strcpy(reinterpret_cast<char*>(rec + 26), "theirs");
        ASSERT_EQ(call(recmgr::op::Update, rec, 33, key), 0);
    };

    Script({Type("ALPHA\r"), Press({'y'}, [&] {
                questions.push_back(Row(24));
                changeBehindTheBack();
            }),
            Press({'y'}, [&] { questions.push_back(Row(24)); })});
    char text[40] = "mine";
    Run([&] { ClipboardMenu(text, 39, 'S'); });
    EXPECT_EQ(questions.size(), 2u);
    ASSERT_EQ(All().size(), 1u);
    EXPECT_EQ(All()[0].text, std::string("mine", 5));
}

// Another program stores the same new name between the look-up and the
// Insert: the store starts again, finds it, and asks to replace it.
TEST_F(SaveTest, ANameStoredMeanwhileByAnotherProgramIsReplacedNotLost) {
    Field(3, 0);
    Save("first", "GAMMA0");   // the file exists, and is open for nobody

    OtherProgram other(dir.path);
    ASSERT_TRUE(other.Open());
    auto call = [&](uint16_t op, uint8_t* data, uint16_t len, uint8_t* key) { return other.Call(op, data, len, key); };

    // A resident of the test's own in front of the record manager: on the
    // first Insert it lets the other program store the name first.
    pc::Machine& m = tm->machine;
    pc::FarPtr original = m.GetVector(recmgr::Vector);
    pc::FarPtr front{0x9000, recmgr::HandlerOffset};
    bool stolen = false;
    m.PlaceCode(front, [&](pc::Machine& mm, pc::Regs& r) {
        uint32_t block = pc::map::Linear(r.ds, r.dx);
        if (!stolen && mm.Read16(block + recmgr::param::Function) == recmgr::op::Insert) {
            stolen = true;
            uint8_t rec[64] = {3, 0, 0, 0, 'D', 'E', 'L', 'T', 'A'};
            std::strcpy(reinterpret_cast<char*>(rec + 26), "theirs");
            uint8_t key[255] = {};
            std::memcpy(key, rec, 26);
            EXPECT_EQ(call(recmgr::op::Insert, rec, 33, key), 0);
        }
        mm.CallFar(original, r);
    });
    m.SetVector(recmgr::Vector, front);

    Script({Type("DELTA\r"), Press({'y'}, [&] { questions.push_back(Row(24)); })});
    char text[40] = "mine";
    Run([&] { ClipboardMenu(text, 39, 'S'); });
    m.SetVector(recmgr::Vector, original);

    EXPECT_TRUE(stolen);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].rfind("Replace [DELTA]? (Y/N) Y", 0), 0u) << questions[0];
    bool found = false;
    for (const Stored& e : All())
        if (e.name == Name22("DELTA")) {
            found = true;
            EXPECT_EQ(e.text, std::string("mine", 5));
        }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace cliptest
