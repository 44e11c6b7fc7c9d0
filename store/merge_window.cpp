/*
 * Lets the user settle the fields that two editors changed differently. AskMergeConflicts opens a
 * ConflictWindow over the conflict list, and its Run loop turns keys into one answer per line,
 * held in memory only. The merged record is touched after Run has returned true, so leaving with
 * Esc changes nothing. An entry in the conflict list is an index into MergeUnits(), which gives a
 * line its caption and both its texts.
 */
#include "store/merge_window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/crt.h"
#include "tui/format.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

// The window's inside: rows 3 to 20, columns 2 to 77; the fields' lines
// from row 7 on, a caption and the two values side by side.
constexpr int Top = 3, Left = 2, Height = 18, Width = 76;
// Rows 7 to 20: 14 conflicts show at once, and longer lists scroll.
constexpr int FirstLine = Top + 4, Lines = Height - 4;
constexpr int CaptionWidth = 24, ValueWidth = 24;
// Theirs starts at column 28 and ours at 54, so ours ends at column 77, the window's last. The
// column before each value holds its mark.
constexpr int TheirsCol = Left + CaptionWidth + 2, OursCol = TheirsCol + ValueWidth + 2;
constexpr int BoxStyle = 2;

constexpr char Title[] = "Another editor saved these fields too since this report was opened.";
// Drawn from column Left, so its spacing has to follow TheirsCol and OursCol when a width changes.
constexpr char Headings[] = "Field                     Theirs (saved)            Ours (this editor)";
constexpr char Help[] = "T-Keep theirs  O-Keep ours  F5-All theirs  F6-All ours  Enter-Save  Esc-Cancel";
constexpr char Empty[] = "(empty)";

enum class Kept { Unanswered, Theirs, Ours };

// A value cut to the column; a long text that starts alike on both sides
// is shown from a little before where the two part.
std::string Shown(const std::string& text, size_t from) {
    if (text.empty()) return Empty;
    if (from == 0) return text.substr(0, ValueWidth);
    // The two dots take two of the 24 columns. When this side ends before from, the min keeps
    // substr in range and the dots stand alone.
    return ".." + text.substr(std::min(from, text.size()), ValueWidth - 2);
}

// When one text begins with the whole of the other, the result is the shorter one's length.
size_t FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

struct ConflictWindow {
    MergeResult& m;
    const AddendumRecord& ours;
    const AddendumRecord& theirs;
    // Runs parallel to m.conflicts: same size, same index.
    std::vector<Kept> kept;
    size_t current = 0, first = 0;   // the chosen line, the first line shown

    void Bell() { pc::CrtPutc(0x07, pc::CrtStdout()); }

    void DrawLine(size_t i) {
        const int row = FirstLine + static_cast<int>(i - first);
        const MergeUnit& u = MergeUnits()[m.conflicts[i]];
        const std::string a = UnitText(theirs, u), b = UnitText(ours, u);
        size_t part = FirstDifference(a, b);
        // A difference at 20 or earlier shows both texts from their start. At 21 they start from
        // 13, which puts the difference 10 columns in, after the dots and 8 shared characters. As
        // part is at least 21 here, the subtraction cannot wrap.
        size_t from = part + 4 > ValueWidth ? part - 8 : 0;
        const uint16_t plain = Settings().MenuTextAttr, high = Settings().HighlightAttr;
        PutStr(row, Left, i == current ? high : plain,
               FormatValue(u.Caption().substr(0, CaptionWidth).c_str(), CaptionWidth, FmtLeft, ' '));
        // The blank matters as much as the mark: it wipes the old one when an answer changes
        // sides.
        PutStr(row, TheirsCol - 1, plain, kept[i] == Kept::Theirs ? "\x10" : " ");
        PutStr(row, TheirsCol, kept[i] == Kept::Theirs ? high : plain,
               FormatValue(Shown(a, from).c_str(), ValueWidth, FmtLeft, ' '));
        PutStr(row, OursCol - 1, plain, kept[i] == Kept::Ours ? "\x10" : " ");
        PutStr(row, OursCol, kept[i] == Kept::Ours ? high : plain,
               FormatValue(Shown(b, from).c_str(), ValueWidth, FmtLeft, ' '));
    }

    void DrawAll() {
        for (int r = 0; r < Lines; ++r) ClearRow(FirstLine + r);
        for (size_t i = first; i < m.conflicts.size() && i < first + Lines; ++i) DrawLine(i);
    }
    void ClearRow(int row) {
        PutStr(row, Left, Settings().MenuTextAttr, FormatValue("", Width, FmtLeft, ' '));
    }

    // Makes line i the chosen one, scrolling it into view.
    void MoveTo(size_t i) {
        size_t before = current;
        current = i;
        if (current < first || current >= first + Lines) {
            first = current < first ? current : current + 1 - Lines;
            DrawAll();
            return;
        }
        // The line just left is redrawn too, or it would keep its highlight.
        DrawLine(before);
        DrawLine(current);
    }

    void Answer(Kept side) {
        kept[current] = side;
        DrawLine(current);
        // The last line stays chosen after its answer.
        if (current + 1 < m.conflicts.size()) MoveTo(current + 1);
    }
    void AnswerAll(Kept side) {
        std::fill(kept.begin(), kept.end(), side);
        DrawAll();
    }

    bool Run() {
        uint8_t row24[80 * 2];
        // Row 24 lies outside the window's rows, so CloseWindow does not cover it and it is saved
        // separately.
        SaveRect(row24, 24, 0, 1, 80);
        WindowHandle w = OpenWindow(BoxStyle, Top, Left, Height, Width, Settings().WindowAttr,
                                    Settings().MenuTextAttr, 1);
        if (w.seg == 0 && w.off == 0) {
            // No memory for what lies under the window: nothing is asked,
            // so nothing is saved.
            MessagePrompt("Cant allocate space", Settings().HighlightAttr, "YN");
            return false;
        }
        PutStr(Top, Left + 1, Settings().MenuTextAttr, Title);
        PutStr(Top + 2, Left, Settings().MenuTextAttr, Headings);
        PutStr(Top + 3, Left, Settings().MenuTextAttr, std::string(Width, '\xC4').c_str());
        ClearLine(24, Settings().PromptAttr);
        PutStr(24, 0, Settings().PromptAttr, Help);
        DrawAll();
        bool save = false;
        for (bool done = false; !done;) {
            SetCursor(26, 0);
            const KeyCode k = GetKey();
            switch (k) {
            case key::Up: if (current > 0) MoveTo(current - 1); break;
            case key::Down: if (current + 1 < m.conflicts.size()) MoveTo(current + 1); break;
            case key::Left: case 't': case 'T': Answer(Kept::Theirs); break;
            case key::Right: case 'o': case 'O': Answer(Kept::Ours); break;
            case key::F5: AnswerAll(Kept::Theirs); break;
            case key::F6: AnswerAll(Kept::Ours); break;
            case key::Esc: done = true; break;
            case key::Enter: {
                // Every field needs its answer: none is taken for the user.
                auto open = std::find(kept.begin(), kept.end(), Kept::Unanswered);
                // Enter with an answer still open beeps and goes to the first such line, so a true
                // result means no line is Unanswered.
                if (open == kept.end()) {
                    save = done = true;
                } else {
                    Bell();
                    MoveTo(static_cast<size_t>(open - kept.begin()));
                }
                break;
            }
            default: break;
            }
        }
        CloseWindow(w);
        RestoreRect(row24, 24, 0, 1, 80);
        return save;
    }
};

}  // namespace

bool AskMergeConflicts(MergeResult& m, const AddendumRecord& ours, const AddendumRecord& theirs) {
    if (m.conflicts.empty()) return true;
    ConflictWindow w{m, ours, theirs, std::vector<Kept>(m.conflicts.size(), Kept::Unanswered)};
    if (!w.Run()) return false;
    // Only theirs is copied. A field kept as ours stays as m.merged already had it, so the merge
    // must have put ours there beforehand.
    for (size_t i = 0; i < m.conflicts.size(); ++i)
        if (w.kept[i] == Kept::Theirs) TakeTheirs(m.merged, theirs, MergeUnits()[m.conflicts[i]]);
    return true;
}
