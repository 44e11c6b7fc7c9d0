// The comparables library's window: the list, its filter and the preview.
//
// The window reads the library newest first. It shows the first page at
// once and reads the rest while no key is waiting, so it opens as fast with
// ten thousand entries as with ten; a key that needs every entry (a filter
// letter, End) reads what is left first. The entries read live in this
// window's own object, in host memory, for as long as it is open: ten
// thousand of them would not fit in the PC's memory, and nothing else
// keeps them.
#include "comps/library_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "recmgr/engine.h"
#include "store/addendum_record.h"
#include "store/address_key.h"
#include "store/recmgr_call.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

// Inside of the window: rows 2 to 22, columns 1 to 78 (its border takes
// rows 1 and 23 and columns 0 and 79).
constexpr int Top = 2, Left = 1, Height = 21, Width = 78;
// Rows counted on the screen, not within the window. The list takes rows 4 to 11, the divider 12
// and the preview 13 to 22, so a change to ListRows must move the rows below it too.
constexpr int FindRow = 2, HeadRow = 3, ListRow = 4, ListRows = 8, DividerRow = 12, PreviewRow = 13;
constexpr int TextCol = 2, TextWidth = 76;
constexpr size_t FindChars = 30;
constexpr int LoadBatch = 64;

// The list line's columns: address, rent, lease begins, source.
constexpr int AddressWidth = 20, RentWidth = 12, LeaseWidth = 12;

// Gives exactly width characters, cut or filled with blanks, so that drawing the result also wipes
// what a longer text left there.
std::string Fit(std::string_view text, size_t width) {
    std::string s(text.substr(0, std::min(text.size(), width)));
    s.resize(width, ' ');
    return s;
}

// An unknown name gives the first field, not a failure, so the names in PreviewLines must be
// spelled as in CompFields.
const CompField& Field(std::string_view name) {
    for (int i = 0; i < CompFieldCount; ++i)
        if (name == CompFields[i].name) return CompFields[i];
    return CompFields[0];
}

// The preview: each row a label and one or two fields, in two halves.
struct PreviewLine {
    int row, col;
    const char* label;
    const char* first;
    const char* second;
};
// The right half stops at row 20 because DrawPreview puts the entry's origin and the time it was
// stored on rows 21 and 22 there.
const PreviewLine PreviewLines[] = {
    {13, 2, "Address", "address1", nullptr},        {14, 2, "", "address2", nullptr},
    {15, 2, "Lease begins", "lease_begin", nullptr}, {16, 2, "Lease expires", "lease_end", nullptr},
    {17, 2, "Monthly rent", "rent", nullptr},        {18, 2, "Utilities", "utilities", nullptr},
    {19, 2, "Furniture", "furniture", nullptr},      {20, 2, "Concessions", "concessions", nullptr},
    {21, 2, "Data source", "source1", nullptr},      {22, 2, "", "source2", nullptr},
    {13, 41, "Rent concess.", "rent_conc1", "rent_conc2"},
    {14, 41, "Location/view", "loc_view1", "loc_view2"},
    {15, 41, "Design/appeal", "design1", "design2"},
    {16, 41, "Age/condition", "age_cond1", "age_cond2"},
    {17, 41, "Rooms/Bd/Bath", "rooms_total", nullptr},
    {18, 41, "Living area", "gla", nullptr},
    {19, 41, "Other", "other1", "other2"},
    {20, 41, "", "other3", "other4"},
};
constexpr int LeftLabel = 14, RightLabel = 14;

// Run opens the library, draws the frame and loops over keys until Enter or Esc. LoadMore appends
// to entries_, and the list is drawn through shown_, which Refilter rebuilds when the typed text
// changes. A filter is applied with the whole library read, so entries that arrive while idle go
// straight into shown_ without a test.
class LibraryWindow {
public:
    explicit LibraryWindow(const LibraryTarget& target) : target_(target) {}
    ~LibraryWindow() {
        // open_ is set once the open has succeeded, so a library that failed to open is not closed
        // here.
        if (open_) CloseCompLibrary(pos_);
    }
    // A copy would hold the same position block and close the library a second time.
    LibraryWindow(const LibraryWindow&) = delete;
    LibraryWindow& operator=(const LibraryWindow&) = delete;

    bool Run(CompEntry& out);

private:
    bool LoadMore(int count);
    void LoadAll() {
        while (LoadMore(1 << 12)) {
        }
    }
    void Refilter();
    void Draw();
    void DrawFind();
    void DrawList();
    void DrawPreview();
    void DrawNotice(const char* text);
    KeyCode NextKey();

    LibraryTarget target_;
    // Handed to each read and to the close; it carries the place in the file from one read to the
    // next.
    uint8_t pos_[recmgr::PositionBlockSize] = {};
    bool open_ = false;
    // Set at the end of the file and also by a failed read, so that LoadAll and the idle loop in
    // NextKey both come to an end.
    bool complete_ = false;
    bool started_ = false;
    uint16_t failure_ = 0;
    // Grows at its end and is not reordered, which keeps the indices in shown_ valid while more
    // entries are read.
    std::vector<CompEntry> entries_;
    std::vector<uint32_t> shown_;   // indices of entries_ that the filter lets through
    std::string typed_;
    // When shown_ is not empty, current_ is below its size and lies within the ListRows lines from
    // top_; when it is empty both are 0.
    size_t top_ = 0, current_ = 0;  // in shown_
};

// Reads up to count more entries; false once there are no more (or a read
// failed: failure_ then holds its status).
bool LibraryWindow::LoadMore(int count) {
    if (complete_) return false;
    // The spare byte lets a record one byte longer than an entry arrive whole, with a length that
    // tells it apart.
    uint8_t record[sizeof(CompEntry) + 1];
    char key[256] = {};
    for (int i = 0; i < count; ++i) {
        // Set again for each read, since the call puts the length of the record it read here.
        uint16_t len = sizeof record;
        uint16_t st = CallRecordManagerQuiet(started_ ? recmgr::op::GetNext : recmgr::op::GetFirst, pos_, record,
                                             &len, key, 1);
        // Set before the status is looked at: if the first record is one to skip, the next pass
        // must go on with GetNext and not fetch the same record again.
        started_ = true;
        if (st == recmgr::status::EndOfFile) {
            complete_ = true;
            return false;
        }
        CompEntry e;
        // A record that is too long or makes no entry is passed over but still counts towards
        // count. A true result therefore means that the end was not reached, not that entries were
        // added.
        if (st == recmgr::status::DataBufferLength || (st == 0 && !EntryFromRecord(record, len, e))) continue;
        if (st != 0) {
            failure_ = st;
            complete_ = true;
            return false;
        }
        entries_.push_back(e);
        // Unfiltered, each entry read is on the list at once.
        if (typed_.empty()) shown_.push_back(static_cast<uint32_t>(entries_.size() - 1));
    }
    return true;
}

// Runs after typed_ has changed. It goes through entries_ in order, so the matches stay newest
// first, and it returns to the top because the old position means nothing in the new list.
void LibraryWindow::Refilter() {
    LoadAll();
    AddressFilter filter(typed_);
    shown_.clear();
    for (size_t i = 0; i < entries_.size(); ++i)
        if (filter.Empty() || filter.Matches(entries_[i].AddressKey)) shown_.push_back(static_cast<uint32_t>(i));
    top_ = current_ = 0;
}

// Reads the rest of the library while the user looks, a batch at a time,
// until a key is waiting.
KeyCode LibraryWindow::NextKey() {
    // The keyboard is looked at between batches, so a key waits for at most LoadBatch reads.
    while (!complete_ && !KeyWaiting()) {
        size_t before = shown_.size();
        LoadMore(LoadBatch);
        if (shown_.size() != before && before < top_ + ListRows) DrawList();
        DrawFind();
    }
    // Put back after the drawing, just behind the typed text: "Find:" and a blank take 6 columns.
    SetCursor(FindRow, TextCol + 6 + static_cast<int>(typed_.size()));
    return GetKey();
}

void LibraryWindow::DrawFind() {
    const uint16_t f = Settings().FieldAttr;
    PutStr(FindRow, TextCol, f, "Find:");
    PutStr(FindRow, TextCol + 6, Settings().PromptAttr, Fit(typed_, FindChars).c_str());
    char count[48];
    if (!complete_)
        std::snprintf(count, sizeof count, "%zu entries so far", entries_.size());
    else if (typed_.empty())
        std::snprintf(count, sizeof count, "%zu %s", entries_.size(), entries_.size() == 1 ? "entry" : "entries");
    else
        std::snprintf(count, sizeof count, "%zu of %zu", shown_.size(), entries_.size());
    std::string right = std::string(count);
    // What is left of the line is 76 - 6 - 30 - 1 = 39 columns. A count of 9 characters gets 30
    // blanks before it and ends at column 77, and the blanks wipe a longer count drawn earlier.
    const int room = TextWidth - 6 - static_cast<int>(FindChars) - 1;
    PutStr(FindRow, TextCol + 6 + static_cast<int>(FindChars) + 1, f,
           (std::string(static_cast<size_t>(room) - std::min(right.size(), static_cast<size_t>(room)), ' ') + right)
               .c_str());
}

void LibraryWindow::DrawNotice(const char* text) {
    for (int r = 0; r < ListRows; ++r) PutStr(ListRow + r, TextCol, Settings().ScreenAttr, Fit("", TextWidth).c_str());
    PutStr(ListRow + 2, TextCol + 2, Settings().ScreenAttr, text);
}

void LibraryWindow::DrawList() {
    if (shown_.empty()) {
        if (!complete_) return;   // more may come
        DrawNotice(entries_.empty() ? "The library is empty: every report saved adds its comparables to it."
                                    : "No entry's address has the words typed.");
        return;
    }
    // Goes through all the rows, also those past the last entry, so that a list made shorter by
    // the filter leaves no old lines behind.
    for (int r = 0; r < ListRows; ++r) {
        size_t i = top_ + static_cast<size_t>(r);
        std::string line;
        if (i < shown_.size()) {
            const CompEntry& e = entries_[shown_[i]];
            // The first three columns with their blanks take 21 + 13 + 13 = 47 characters, the
            // same widths as the headings in Run; the source gets the other 29 and is cut there.
            line = Fit(SlotText(e.Address1, sizeof e.Address1), AddressWidth) + " " +
                   Fit(SlotText(e.Rent, sizeof e.Rent), RentWidth) + " " +
                   Fit(SlotText(e.LeaseBegin, sizeof e.LeaseBegin), LeaseWidth) + " " +
                   std::string(SlotText(e.Source1, sizeof e.Source1));
        }
        PutStr(ListRow + r, TextCol, i == current_ ? Settings().PromptAttr : Settings().ScreenAttr,
               Fit(line, TextWidth).c_str());
    }
}

void LibraryWindow::DrawPreview() {
    const uint16_t a = Settings().ScreenAttr, f = Settings().FieldAttr;
    for (int r = PreviewRow; r < Top + Height; ++r) PutStr(r, TextCol, a, Fit("", TextWidth).c_str());
    if (shown_.empty()) return;
    const CompEntry& e = entries_[shown_[current_]];
    for (const PreviewLine& p : PreviewLines) {
        const int labelWidth = p.col < 40 ? LeftLabel : RightLabel;
        const CompField& first = Field(p.first);
        if (target_.subject && first.subjectOffset < 0) continue;   // the subject takes no such field
        PutStr(p.row, p.col, f, p.label);
        std::string value = TargetText(e, first, target_);
        // Three fields share this line, as in "5 / 2 / 1". The slashes stay when one is blank, to
        // show which is missing; with all three blank nothing is drawn.
        if (std::string_view(p.first) == "rooms_total") {
            std::string bed = TargetText(e, Field("bedrooms"), target_), bath = TargetText(e, Field("baths"), target_);
            if (!value.empty() || !bed.empty() || !bath.empty()) value += " / " + bed + " / " + bath;
        } else if (p.second) {
            // Filling the first value to its field's full length starts the second at the same
            // column for each entry.
            value = Fit(value, first.length) + " " + TargetText(e, Field(p.second), target_);
        }
        PutStr(p.row, p.col + labelWidth, a, value.c_str());
    }
    char origin[64];
    const std::string name = Trimmed(SlotText(e.OriginName, sizeof e.OriginName));
    if (e.OriginKind == CompFromReport)
        std::snprintf(origin, sizeof origin, "From report %s, RENTAL #%d", name.c_str(), e.OriginColumn);
    else
        std::snprintf(origin, sizeof origin, "From %.24s, line %u", name.c_str(), static_cast<unsigned>(e.OriginLine));
    PutStr(21, 41, f, origin);
    // The parts of the stamp follow one another with no terminator between them, so the precisions
    // in the format do the cutting, at offsets 4, 6, 8 and 10.
    const char* s = e.Stored;
    char stored[40];
    std::snprintf(stored, sizeof stored, "Stored %.4s-%.2s-%.2s %.2s:%.2s", s, s + 4, s + 6, s + 8, s + 10);
    PutStr(22, 41, f, stored);
}

void LibraryWindow::Draw() {
    DrawFind();
    DrawList();
    DrawPreview();
}

bool LibraryWindow::Run(CompEntry& out) {
    uint16_t st = OpenCompLibrary(pos_, true);
    if (st != 0) {
        char text[100];
        if (st == recmgr::status::NotOurFile)
            std::snprintf(text, sizeof text, "RNTCOMP.DAT is not a comparables library; it is left alone.  Press <Enter>...");
        else
            std::snprintf(text, sizeof text, "The comparables library cannot be opened (error = %d).  Press <Enter>...", st);
        MessagePrompt(text, Settings().PromptAttr, "YN\x1B");
        return false;
    }
    open_ = true;
    // Enough records for one page, read before the window is drawn; NextKey reads on from there.
    LoadMore(ListRows);

    const uint16_t f = Settings().FieldAttr;
    WindowHandle window = OpenWindow(1, Top, Left, Height, Width, f, f, 0);
    if (window.seg == 0 && window.off == 0) return false;
    char title[40];
    // Heading 0 is the subject's, so comparables 0 to 2 take headings 1 to 3.
    std::snprintf(title, sizeof title, " Comparables Library: %s ",
                  GridHeadings[target_.subject ? 0 : target_.comp + 1]);
    PutStr(Top - 1, Left + 2, f, title);
    PutStr(HeadRow, TextCol, f,
           Fit(Fit("Address", AddressWidth + 1) + Fit("Rent", RentWidth + 1) + Fit("Lease begins", LeaseWidth + 1) +
                   "Source",
               TextWidth)
               .c_str());
    // Two wider than the inside, so its ends fall on the border columns 0 and 79, where the tee
    // pieces join it to the frame.
    std::string divider(Width + 2, static_cast<char>(0xC4));
    divider.front() = static_cast<char>(0xC3);
    divider.back() = static_cast<char>(0xB4);
    PutStr(DividerRow, Left - 1, f, divider.c_str());
    PutStr(DividerRow, Left + 2, f, " Preview ");
    // Row 24 lies below the window's border, so it is saved here and put back apart from the
    // window. A character and its attribute take two bytes for each of the 80 columns.
    uint8_t row24[80 * 2];
    SaveRect(row24, 24, 0, 1, 80);
    PutStr(24, 0, f,
           Fit("Type to find   \x18\x19 PgUp PgDn Home End   Enter-Fill the column   Esc-Leave", 80).c_str());
    Draw();

    bool chosen = false;
    for (;;) {
        KeyCode k = NextKey();
        if (k == key::Esc) break;
        if (k == key::Enter) {
            if (shown_.empty()) continue;
            // Copied out, since entries_ goes away with this object.
            out = entries_[shown_[current_]];
            chosen = true;
            break;
        }
        size_t was = current_;
        if (k >= 0x20 && k <= 0x7E) {
            // With the field full, a new character takes the place of the last one.
            if (typed_.size() >= FindChars) typed_.pop_back();
            typed_ += static_cast<char>(k);
            Refilter();
        } else if (k == key::Backspace) {
            if (typed_.empty()) continue;
            typed_.pop_back();
            Refilter();
        } else if (k == key::Up) {
            if (current_ > 0) --current_;
        } else if (k == key::Down) {
            // At the last entry read so far, another batch is fetched first, so the bar does not
            // stop short of the library's end.
            if (current_ + 1 >= shown_.size()) LoadMore(LoadBatch);
            if (current_ + 1 < shown_.size()) ++current_;
        } else if (k == key::PgUp) {
            current_ = current_ > ListRows ? current_ - ListRows : 0;
        } else if (k == key::PgDn) {
            while (current_ + ListRows >= shown_.size() && LoadMore(LoadBatch)) {
            }
            current_ = std::min(current_ + ListRows, shown_.empty() ? 0 : shown_.size() - 1);
        } else if (k == key::Home) {
            current_ = 0;
        } else if (k == key::End) {
            LoadAll();
            current_ = shown_.empty() ? 0 : shown_.size() - 1;
        } else {
            continue;   // no meaning here
        }
        // Scrolls just far enough to show the bar: with top_ 0, moving to 8 makes top_ 1.
        if (current_ < top_) top_ = current_;
        if (current_ >= top_ + ListRows) top_ = current_ + 1 - ListRows;
        // Typing can put another entry under the bar while current_ stays 0, so a character key
        // redraws the preview even when the position is unchanged.
        if (current_ != was || k < 0x100) DrawPreview();
        DrawFind();
        DrawList();
    }
    RestoreRect(row24, 24, 0, 1, 80);
    CloseWindow(window);
    return chosen;
}

}  // namespace

AddressFilter::AddressFilter(std::string_view typed) {
    std::string words = NormalizeAddressWords(typed);
    size_t at = 0;
    while (at < words.size()) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        words_.push_back(words.substr(at, end - at));
        at = end + 1;
    }
}

// All the typed words must be found, but their order is free and two of them may be met by the
// same address word.
bool AddressFilter::Matches(const char* addressKey) const {
    // The length is bounded because the key may fill its whole field with no terminator.
    const size_t n = strnlen(addressKey, AddressKeySize);
    for (const std::string& w : words_) {
        bool found = false;
        for (size_t at = 0; at < n && !found;) {
            size_t end = at;
            while (end < n && addressKey[end] != ' ') ++end;
            std::string_view word(addressKey + at, end - at);
            if (word.size() >= w.size() && word.compare(0, w.size(), w) == 0) {
                found = true;
            } else if (w.size() > word.size() && !word.empty() && w[0] == word[0]) {
                // A word typed half-way to the long form of a short one.
                std::string_view longForm = AddressWordLongForm(word);
                // Reached when the typed word is longer than the address word: "STRE" does not
                // begin ST, but it begins the long form STREET. A word with no long form gives an
                // empty text here, which fails the length test.
                found = longForm.size() >= w.size() && longForm.compare(0, w.size(), w) == 0;
            }
            at = end + 1;
        }
        if (!found) return false;
    }
    return true;
}

std::string TargetText(const CompEntry& e, const CompField& f, const LibraryTarget& target) {
    std::string text(SlotText(CompText(e, f), f.length + 1u));
    size_t width = target.subject ? f.subjectLength : f.length;
    // For a field the subject's column lacks the result is an empty string, the same as for a
    // blank field; a caller that must tell them apart looks at subjectOffset, as DrawPreview does.
    if (target.subject && f.subjectOffset < 0) return {};
    if (text.size() > width) text.resize(width);
    return text;
}

bool ChooseFromLibrary(const LibraryTarget& target, CompEntry& out) {
    // Its destructor closes the library by whichever way Run returns.
    LibraryWindow window(target);
    return window.Run(out);
}
