/*
 * Shows review findings in a bordered window and turns the one chosen into a screen and field for
 * the editor to go to. RunReviewWindow reads the limits, reviews the record buffer and hands the
 * findings to FindingsWindow, which runs the key loop and returns an index into that same vector,
 * or -1. Each pass of the loop redraws the list and the detail rows from two numbers, the current
 * finding and the first one shown. The window has to open before anything is drawn, and the jump
 * is passed on only through the session's ScreenNo and StartField.
 */
#include "review/review_window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "review/review_rules.h"
#include "tui/format.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

// The window's inside: columns 2 to 77, from row 3; the list, a blank row
// and two rows holding the chosen finding whole.
constexpr int Top = 3, Left = 2, Width = 76;
// A full list makes the window 14 + 1 + 2 = 17 rows high, rows 3 to 19, with the bottom border on
// row 20.
constexpr int ListRowsMax = 14;
constexpr int DetailRows = 2;

// Padding to the full width overwrites what a longer text left on the row in the pass before.
std::string Padded(const std::string& text) { return FormatValue(text.c_str(), Width, FmtLeft, ' '); }

// Both labels are ten characters wide, so the texts line up in one column.
std::string Line(const Finding& f) {
    return std::string(f.severity() == Severity::Error ? " Error    " : " Warning  ") + f.text;
}

// The finding's whole text over the detail rows, broken at a blank where
// one is near.
void DrawDetail(int row, const std::string& text) {
    std::string rest = text;
    for (int r = 0; r < DetailRows; ++r) {
        std::string piece = rest.substr(0, Width - 2);
        // Only a row with another below it is broken at a blank, and only at one past its middle:
        // in a full piece of 74 characters, past index 37. Otherwise the piece stays at 74
        // characters.
        if (rest.size() > piece.size() && r + 1 < DetailRows) {
            const size_t blank = piece.rfind(' ');
            if (blank != std::string::npos && blank > piece.size() / 2) piece.resize(blank);
        }
        rest.erase(0, std::min(rest.size(), piece.size()));
        // The blank at the break is still in front of the rest; without this the next row would be
        // indented by it.
        rest = TrimmedStart(rest);
        PutStr(row + r, Left, Settings().WindowAttr, Padded(" " + piece).c_str());
    }
}

std::string Title(const std::vector<Finding>& findings) {
    size_t errors = 0;
    for (const Finding& f : findings) errors += f.severity() == Severity::Error;
    const size_t warnings = findings.size() - errors;
    if (findings.empty()) return " Review: nothing found ";
    return " Review: " + std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
           std::to_string(warnings) + (warnings == 1 ? " warning " : " warnings ");
}

}  // namespace

int FindingsWindow(const std::vector<Finding>& findings, const char* enterLabel) {
    const int count = static_cast<int>(findings.size());
    // At least one row even for an empty list, to hold the message that the report passes.
    const int listRows = std::clamp(count, 1, ListRowsMax);
    const int height = listRows + 1 + DetailRows;
    const uint16_t frame = Settings().WindowAttr;
    WindowHandle window = OpenWindow(1, Top, Left, height, Width, frame, frame, 1);
    if (window == WindowHandle{}) {   // no memory: nothing was drawn
        MessagePrompt("Cant allocate space", Settings().HighlightAttr, "YN");
        return -1;
    }
    PutStr(Top - 1, Left + 1, frame, Title(findings).c_str());
    const std::string keys =
        count && enterLabel ? std::string(" Enter-") + enterLabel + "   Esc-Close " : std::string(" Esc-Close ");
    PutStr(Top + height, Left + 1, frame, keys.c_str());

    int current = 0, first = 0, chosen = -1;
    for (;;) {
        if (count == 0) {
            PutStr(Top, Left, Settings().MenuTextAttr, Padded(" The report passes the review.").c_str());
        } else {
            // Scrolls no further than needed to keep the current finding in view: with 14 rows,
            // moving down to index 14 while first is 0 clamps first to 1.
            first = std::clamp(first, std::max(0, current - listRows + 1), current);
            for (int r = 0; r < listRows; ++r) {
                const int i = first + r;
                const std::string text = i < count ? Line(findings[i]) : "";
                PutStr(Top + r, Left, i == current ? Settings().HighlightAttr : Settings().MenuTextAttr,
                       Padded(text).c_str());
            }
            DrawDetail(Top + listRows + 1, findings[current].text);
        }
        SetCursor(26, 0);
        const KeyCode k = GetKey();
        if (k == key::Esc) break;
        if (k == key::Enter) {
            if (count && enterLabel) chosen = current;
            break;
        }
        // With an empty list count - 1 is -1, so the moves down stop at 0 instead.
        if (k == key::Up) current = std::max(0, current - 1);
        else if (k == key::Down) current = std::min(std::max(count - 1, 0), current + 1);
        else if (k == key::PgUp) current = std::max(0, current - listRows);
        else if (k == key::PgDn) current = std::min(std::max(count - 1, 0), current + listRows);
        else if (k == key::Home) current = 0;
        else if (k == key::End) current = std::max(count - 1, 0);
    }
    CloseWindow(window);
    return chosen;
}

void RunReviewWindow() {
    std::string why;
    const ReviewLimits limits = ConfiguredReviewLimits(why);
    if (!why.empty())
        MessagePrompt("RENTSCHED_REVIEW_LIMITS is not understood; the default limits are used.",
                      Settings().PromptAttr, "YN");
    const std::vector<Finding> findings = ReviewReport(RecordBuffer(), limits);
    const int chosen = FindingsWindow(findings, "Go to the field");
    // Covers Esc, Enter on an empty list and a window that could not open; the session is left
    // alone.
    if (chosen < 0) return;
    int screen = 1, position = 0;
    FindingPlace(findings[static_cast<size_t>(chosen)], screen, position);
    Session().ScreenNo = static_cast<int16_t>(screen);
    Session().StartField = static_cast<int16_t>(position);
}
