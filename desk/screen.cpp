// The desk's screen: title, the boxed list, the filter line, two message
// rows and the key bar, all in the init file's colours.
#include <algorithm>
#include <cstring>

#include "desk/desk.h"
#include "desk/line_entry.h"
#include "host/cp437.h"
#include "tui/format.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/video.h"
#include "tui/window.h"

namespace desk {

namespace {

constexpr int TitleRow = 0;
constexpr int ListTop = 2;   // inside the box: rows 2 to 18, columns 1 to 78
constexpr int FilterRow = 20;
constexpr int MessageRow = 21;   // and 22: MessageRowCount rows
constexpr int Width = 78;

// Columns of a list line (screen columns). A blank stands between the marks
// and the file ID, which may be written from the left ("a/b").
constexpr int MarkCol = 1, ReviewMarkCol = 2, IdCol = 4, Addr1Col = 15, Addr2Col = 33, DateCol = 51, RentCol = 63;

// A list line begins at screen column 1, so screen column col is index col - 1. Only the cells the
// text covers are overwritten; col and width must keep it inside the line, or replace would
// lengthen it.
void Place(std::string& line, int col, const std::string& text, size_t width) {
    std::string t = text.substr(0, width);
    line.replace(static_cast<size_t>(col - 1), t.size(), t);
}

std::string DateText(const RecordDate& d) {
    // A date of all zeros leaves its column blank instead of showing 0000-00-00.
    if (!d.Year && !d.Month && !d.Day) return "";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", unsigned{d.Year}, unsigned{d.Month}, unsigned{d.Day});
    return buf;
}

std::string ListLine(const Listed& l) {
    std::string line(Width, ' ');
    if (l.journal) line[MarkCol - 1] = '*';
    if (l.reviewError) line[ReviewMarkCol - 1] = '!';
    Place(line, IdCol, l.fileId, 9);
    Place(line, Addr1Col, l.address1, 17);
    Place(line, Addr2Col, l.address2, 17);
    Place(line, DateCol, DateText(l.date), 10);
    // As the printout has it (grouped as the init file says), in the
    // field's nine places.
    if (!l.rent.empty()) Place(line, RentCol, "$" + std::string(FormatValue(l.rent.substr(0, 9).c_str(), 9, FmtNumber, ' ')), 10);
    return line;
}

// Cut or padded to exactly 80 cells, so that whatever the row showed before is gone.
void Row(int row, uint16_t attr, const std::string& text) {
    std::string t = text.substr(0, 80);
    t.resize(80, ' ');
    PutStr(row, 0, attr, t.c_str());
}

void DrawTitle(const Desk& d) {
    const InitSettings& s = Settings();
    std::string where = d.setup.sharedServer ? "reports on the PostgreSQL server" : ToCp437(d.setup.dataDir);
    std::string left = " Rent Schedule Desk";
    size_t room = 80 - left.size() - 2;
    // The end of a long path is kept, as it tells folders apart best. The heading takes 19 cells,
    // so room is 59: a longer path becomes "..." and its last 56 characters, with one blank before
    // it and one after.
    if (where.size() > room) where = "..." + where.substr(where.size() - (room - 3));
    std::string line = left + std::string(80 - left.size() - where.size() - 1, ' ') + where + " ";
    Row(TitleRow, s.WindowAttr, line);
}

void DrawHeads(const Desk& d) {
    const InitSettings& s = Settings();
    struct Head { int col; const char* text; Order order; };
    // Each heading starts one column early because its text begins with a blank, which puts its
    // first letter above the column's text.
    const Head heads[] = {{IdCol - 1, " File ID ", Order::FileId}, {Addr1Col - 1, " Address ", Order::Address},
                          {DateCol - 1, " Saved ", Order::Newest}, {RentCol - 1, " Est. rent ", Order::Newest}};
    for (const Head& h : heads) {
        // The rent column has no order of its own and only borrows Newest to fill the field; the
        // text comparison keeps it from being marked as sorted along with the date.
        bool sorted = h.order == d.list.GetOrder() && std::strcmp(h.text, " Est. rent ") != 0;
        PutStr(1, h.col, sorted ? s.PromptAttr : s.WindowAttr, h.text);
    }
}

void DrawList(const Desk& d) {
    const InitSettings& s = Settings();
    const ReportList& list = d.list;
    for (int i = 0; i < ReportList::Rows; ++i) {
        size_t at = list.Top() + static_cast<size_t>(i);
        // Rows past the end of the list are written as blanks too, which clears the lines a longer
        // list left there.
        std::string line(Width, ' ');
        uint16_t attr = s.ScreenAttr;
        if (at < list.Shown()) {
            line = ListLine(list.At(at));
            if (at == list.SelectedIndex()) attr = s.HighlightAttr;
        } else if (i == 0 && list.Shown() == 0) {
            // The order of the tests matters: a failed read can also leave the list empty, and
            // must not be told as "no report is stored". Only when reports exist but none is shown
            // is the filter the cause.
            const char* empty = d.listStatus           ? " The reports could not be read: F10 reads them again."
                                : list.Total() == 0    ? " No report is stored yet: F2 starts a new one."
                                                       : " No report matches the filter: Esc clears it.";
            Place(line, 1, empty, Width);
        }
        PutStr(ListTop + i, 1, attr, line.c_str());
    }
}

void DrawFilter(const Desk& d) {
    const InitSettings& s = Settings();
    const ReportList& list = d.list;
    Row(FilterRow, s.ScreenAttr, "");
    char count[64];
    if (list.Filter().empty())
        std::snprintf(count, sizeof count, "%zu report%s, %s ", list.Total(), list.Total() == 1 ? "" : "s",
                      OrderName(list.GetOrder()));
    else
        std::snprintf(count, sizeof count, "%zu of %zu, %s ", list.Shown(), list.Total(), OrderName(list.GetOrder()));
    // Set against the right edge: "12 of 340, newest first " has 24 characters with its closing
    // blank and starts at column 56.
    PutStr(FilterRow, 80 - static_cast<int>(std::strlen(count)), s.ScreenAttr, count);
    if (list.Filter().empty()) {
        PutStr(FilterRow, 1, s.ScreenAttr, "Type to filter by file ID or address");
        // The screen's last row is 24, so row 26 puts the cursor out of sight. The windows below
        // use the same position.
        SetCursor(26, 0);
        return;
    }
    PutStr(FilterRow, 1, s.FieldAttr, "Filter:");
    // Only the first 40 characters are drawn, which keeps the filter clear of the count on the
    // right; the list is still narrowed by the whole text.
    std::string f = list.Filter().substr(0, 40);
    PutStr(FilterRow, 9, s.PromptAttr, f.c_str());
    SetCursor(FilterRow, 9 + static_cast<int>(f.size()));
}

void DrawMessages(const Desk& d) {
    const InitSettings& s = Settings();
    for (int i = 0; i < static_cast<int>(MessageRowCount); ++i) {
        if (static_cast<size_t>(i) < d.messages.size()) {
            const Message& m = d.messages[static_cast<size_t>(i)];
            Row(MessageRow + i, m.error ? s.WarnAttr : s.FieldAttr, " " + m.text);
        } else {
            Row(MessageRow + i, s.ScreenAttr, "");
        }
    }
}

void DrawKeyBar() {
    const InitSettings& s = Settings();
    size_t count = 0;
    const Action* actions = Actions(count);
    for (int row = 23; row <= 24; ++row) {
        Row(row, s.ScreenAttr, "");
        int col = 0;
        for (size_t i = 0; i < count; ++i) {
            // An action whose barRow is neither 23 nor 24 does not appear in the bar, though the
            // help window still lists it.
            if (actions[i].barRow != row) continue;
            PutStr(row, col, s.PromptAttr, actions[i].keyName);
            col += static_cast<int>(std::strlen(actions[i].keyName));
            std::string label = std::string("-") + actions[i].label;
            PutStr(row, col, s.ScreenAttr, label.c_str());
            // Two blanks part the entries: a key name of 2 characters and a label of 3 take 2 + 4
            // + 2 cells, so the next entry starts 8 columns on.
            col += static_cast<int>(label.size()) + 2;
        }
    }
}

}  // namespace

std::string ToCp437(const std::string& utf8) { return host::Utf8ToCp437(utf8); }

std::string ToUtf8(const std::string& cp437) {
    std::string out;
    // Taken as unsigned, so that the bytes above 127 reach the conversion as 128 to 255 and not as
    // negative numbers.
    for (unsigned char c : cp437) {
        char buf[4];
        out.append(buf, static_cast<size_t>(host::EncodeUtf8(host::Cp437ToUnicode(c), buf)));
    }
    return out;
}

std::vector<std::string> MessageRows(const std::string& text) {
    // A longer message runs on into the next row, broken at a blank.
    std::vector<std::string> rows;
    std::string t = text;
    while (!t.empty()) {
        // The search may start at index 78 because the blank found there is dropped, leaving a
        // full row of 78. A text of 100 characters whose last usable blank is at index 70 gives
        // rows of 70 and 29.
        size_t cut = t.size() <= 78 ? t.size() : t.rfind(' ', 78);
        // A blank before index 40 would leave the row more than half empty, so the text is cut
        // hard at 78 instead. A last piece shorter than 40 also comes here and is taken whole.
        if (cut == std::string::npos || cut < 40) cut = std::min<size_t>(t.size(), 78);
        rows.push_back(t.substr(0, cut));
        t = t.substr(cut);
        if (!t.empty() && t[0] == ' ') t.erase(0, 1);
    }
    return rows;
}

namespace {

// A row cut short of what follows it says so in its last places.
std::string EndedShort(std::string row) {
    // 75 characters and the three dots make 78, the longest row MessageRows gives.
    if (row.size() > 75) row.resize(75);
    return row + "...";
}

}  // namespace

std::vector<Message> MessageRowsAfter(const std::vector<Message>& shown, const std::string& text, bool error) {
    std::vector<std::string> rows = MessageRows(text);
    // An empty text has no rows and leaves the messages as they stand; it does not clear them.
    if (rows.empty()) return shown;
    if (rows.size() > MessageRowCount) {
        rows.resize(MessageRowCount);
        rows.back() = EndedShort(rows.back());
    }
    // The messages shown, newest first, each its rows; they keep what room
    // the new one leaves, the newest whole ones first, then one's first rows.
    std::vector<std::vector<Message>> older;
    for (const Message& m : shown) {
        // A row marked first opens a new message and the rows after it join it. The test for empty
        // gives the very first row a group even without the mark.
        if (m.first || older.empty()) older.emplace_back();
        older.back().push_back(m);
    }
    // Cannot go below zero, as rows was cut to MessageRowCount above.
    size_t room = MessageRowCount - rows.size();
    std::vector<Message> kept;
    // Walked from the newest back, each part put in front of those kept, so the result still reads
    // from oldest to newest. With two rows in all, a new message of one row leaves room for one:
    // an older message of two rows keeps its first, ended with dots.
    for (auto it = older.rbegin(); it != older.rend() && room > 0; ++it) {
        std::vector<Message> part = *it;
        if (part.size() > room) {
            part.resize(room);
            part.back().text = EndedShort(part.back().text);
        }
        room -= part.size();
        kept.insert(kept.begin(), part.begin(), part.end());
    }
    // The new message goes last, its first row marked so that the next call can tell where it
    // begins.
    for (size_t i = 0; i < rows.size(); ++i) kept.push_back({std::move(rows[i]), error, i == 0});
    return kept;
}

void Say(Desk& d, const std::string& text, bool error) {
    // What the rows cannot hold is read whole first: the end of a message
    // is often its cause.
    if (MessageRows(text).size() > MessageRowCount) {
        ShowDesk(d);
        ShowMessages(d, "Message", {{text, error}});
    }
    d.messages = MessageRowsAfter(d.messages, text, error);
}

void ShowMessages(const Desk&, const std::string& title, const std::vector<Message>& lines) {
    const InitSettings& s = Settings();
    std::vector<Message> rows;
    for (const Message& m : lines)
        for (std::string& r : MessageRows(m.text)) rows.push_back({std::move(r), m.error});
    constexpr int Top = 3, Left = 0, Inside = 78, Most = 16;
    // More than a window holds is shown a window at a time, so none of it
    // is passed over.
    const size_t pages = rows.empty() ? 1 : (rows.size() + Most - 1) / Most;
    for (size_t page = 0; page < pages; ++page) {
        const size_t first = page * Most;
        // The inner min keeps the subtraction from wrapping below zero.
        const int count = static_cast<int>(std::min(rows.size() - std::min(first, rows.size()), size_t{Most}));
        WindowHandle w = OpenWindow(1, Top, Left + 1, count, Inside, s.WindowAttr, s.WindowAttr, 1);
        std::string head = " " + title + " ";
        if (pages > 1) head += "(" + std::to_string(page + 1) + " of " + std::to_string(pages) + ") ";
        PutStr(Top - 1, Left + 2, s.WindowAttr, head.c_str());
        for (int i = 0; i < count; ++i) {
            const Message& m = rows[first + static_cast<size_t>(i)];
            std::string text = m.text;
            text.resize(Inside, ' ');
            PutStr(Top + i, Left + 1, m.error ? s.WarnAttr : s.FieldAttr, text.c_str());
        }
        PutStr(Top + count, Left + 2, s.WindowAttr, page + 1 < pages ? " Any key shows more " : " Any key returns ");
        SetCursor(26, 0);
        // The key itself is not looked at: Esc too only goes on to the next window, and the last
        // one must be reached to return.
        GetKey();
        CloseWindow(w);
    }
}

void SayUtf8(Desk& d, const std::string& utf8, bool error) { Say(d, ToCp437(utf8), error); }

void Draw(const Desk& d) {
    const InitSettings& s = Settings();
    DrawTitle(d);
    // The box comes before the headings, which are written over its top edge in row 1.
    DrawBox(1, ListTop, 1, ReportList::Rows, Width, s.WindowAttr);
    DrawHeads(d);
    DrawList(d);
    DrawMessages(d);
    DrawKeyBar();
    // Last, because it sets the cursor, behind the filter text or out of sight.
    DrawFilter(d);
}

namespace {

// What a prompt's window says once its text holds all it may.
struct LimitNote {
    size_t most;
};

// The context must point to a LimitNote that lives as long as the editing does, as the local one
// in AskText does. With reached false the text is all blanks, which wipes the note from the row
// between caption and field.
void SayLimit(bool reached, void* context) {
    const LimitNote& note = *static_cast<const LimitNote*>(context);
    std::string text = reached ? "At most " + std::to_string(note.most) + " characters." : std::string();
    text.resize(PromptWidth, ' ');
    PutStr(11, 4, Settings().WindowAttr, text.c_str());
}

}  // namespace

bool AskText(const Desk&, const char* caption, std::string& text, size_t most) {
    const InitSettings& s = Settings();
    WindowHandle w = OpenWindow(1, 10, 3, 3, 74, s.WindowAttr, s.WindowAttr, 1);
    PutStr(10, 4, s.WindowAttr, caption);
    // Typing goes on after what is offered; a text wider than the field
    // scrolls in it.
    LineEntry entry = StartEntry(text, std::min(most + 1, PromptWidth), most);
    LimitNote note{most};
    KeyCode k = EditLine(entry, 12, 4, s.PromptAttr, nullptr, SayLimit, &note);
    SetCursor(26, 0);
    CloseWindow(w);
    // Left without Enter, the caller's text stays as it was. Enter on an empty field returns true
    // with an empty text, so callers that need one must check.
    if (k != key::Enter) return false;
    text = Trimmed(entry.text.c_str());
    return true;
}

bool AskYes(const Desk&, const std::string& question) {
    // Any answer other than 'Y' counts as no.
    return MessagePrompt(question.substr(0, 80).c_str(), Settings().PromptAttr, "YN") == 'Y';
}

void ShowDeskHelp(const Desk& d) {
    const InitSettings& s = Settings();
    size_t count = 0;
    const Action* actions = Actions(count);
    const char* notes[] = {
        "Typing narrows the list to the file IDs and addresses holding the text.",
        "\x18\x19 PgUp PgDn Home End move; * marks unsaved changes in a journal.",
        "! marks a report in which the review finds an error; Alt+C lists them.",
        "Deleted reports stay in trash/ in the data folder for 90 days.",
    };
    // In the list's own box (rows 1 to 20, the filter row its last), one
    // line each: the key bar stays in sight.
    constexpr int Top = 2, Bottom = FilterRow - 1;
    // At most 18 lines fit. The actions are written first, so when there are too many lines the
    // last notes are the ones left out: 15 actions and 4 notes lose one note.
    const int lines = std::min(static_cast<int>(count + std::size(notes)), Bottom - Top + 1);
    WindowHandle w = OpenWindow(1, Top, 1, lines, Width, s.FieldAttr, s.ScreenAttr, 0);
    PutStr(Top - 1, 2, s.FieldAttr, " Help Screen ");
    int row = Top;
    for (size_t i = 0; i < count && row < Top + lines; ++i, ++row) {
        PutStr(row, 2, s.FieldAttr, actions[i].keyName);
        PutStr(row, 14, s.ScreenAttr, actions[i].help);
    }
    for (const char* n : notes)
        if (row < Top + lines) PutStr(row++, 2, s.ScreenAttr, n);
    (void)d;
    // Two bytes for each of the row's 80 cells. The lower key bar row lies outside the window, so
    // it is saved and put back here separately.
    uint8_t saved[160];
    SaveRect(saved, 24, 0, 1, 80);
    ClearLine(24, s.ScreenAttr);
    PutStr(24, 1, s.PromptAttr, "ESC");
    PutStr(24, 4, s.ScreenAttr, " to return");
    SetCursor(26, 0);
    GetKey();
    RestoreRect(saved, 24, 0, 1, 80);
    CloseWindow(w);
}

}  // namespace desk
