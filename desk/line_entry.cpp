/*
 * Edits one line of text in a field that may be narrower than the text. EditLine draws the field,
 * reads a key and hands it to Apply, which changes text or cursor and then calls Follow to keep
 * the cursor in view. The text, the cursor and first, the index of the leftmost character shown,
 * must agree; Follow restores this after each change.
 */
#include "desk/line_entry.h"

#include <algorithm>

#include "pc/crt.h"
#include "tui/window.h"
#include "tui/video.h"

namespace desk {

namespace {

bool Typed(KeyCode k) { return (k & 0xFF00) == 0 && k >= 0x20 && k != 0x7F && k <= 0xFF; }

bool Blank(char c) { return c == ' '; }

}  // namespace

void LineEntry::Follow() {
    if (width == 0) width = 1;
    cursor = std::min(cursor, text.size());
    if (cursor < first) first = cursor;
    // Scrolls just far enough to put the cursor in the last cell: width 10 and cursor 20 give
    // first 11.
    if (cursor >= first + width) first = cursor - width + 1;
    // After a deletion the field shows as much of the text as it can: no
    // blank tail while text is hidden before the start.
    size_t fits = text.size() + 1 > width ? text.size() + 1 - width : 0;
    // With width 10, 20 characters and the cursor's cell need 21 places, so first may be 11 at
    // most; after one Backspace at the end it falls to 10.
    if (first > fits) first = fits;
}

LineEntry::Took LineEntry::Apply(KeyCode k) {
    Took took = Took::Moved;
    const size_t before = cursor;
    if (Typed(k)) {
        if (text.size() >= most) return Took::Full;
        text.insert(cursor++, 1, static_cast<char>(k));
        took = Took::Changed;
    } else {
        switch (k) {
            case key::Backspace:
                if (cursor == 0) return Took::Ignored;
                text.erase(--cursor, 1);
                took = Took::Changed;
                break;
            case key::Del:
                if (cursor >= text.size()) return Took::Ignored;
                text.erase(cursor, 1);
                took = Took::Changed;
                break;
            case key::CtrlEnd:
                if (cursor >= text.size()) return Took::Ignored;
                text.erase(cursor);
                took = Took::Changed;
                break;
            case key::Left: cursor = cursor > 0 ? cursor - 1 : 0; break;
            case key::Right: cursor = std::min(cursor + 1, text.size()); break;
            case key::Home: cursor = 0; break;
            case key::End: cursor = text.size(); break;
            // In "one two" the cursor goes from 7 to 4, then from 4 over the blank to 0.
            case key::CtrlLeft:   // to the start of this word or the one before
                while (cursor > 0 && Blank(text[cursor - 1])) --cursor;
                while (cursor > 0 && !Blank(text[cursor - 1])) --cursor;
                break;
            case key::CtrlRight:   // to the start of the next word
                while (cursor < text.size() && !Blank(text[cursor])) ++cursor;
                while (cursor < text.size() && Blank(text[cursor])) ++cursor;
                break;
            default: return Took::Ignored;
        }
        // A move that cannot go further, such as Left at 0, counts as ignored.
        if (took == Took::Moved && cursor == before) return Took::Ignored;
    }
    Follow();
    return took;
}

std::string LineEntry::Visible() const {
    std::string shown = first < text.size() ? text.substr(first, width) : std::string();
    // Padding to the full width wipes what the field showed before.
    shown.resize(width, ' ');
    return shown;
}

LineEntry StartEntry(const std::string& text, size_t width, size_t most) {
    LineEntry e;
    e.width = width ? width : 1;
    e.most = most;
    e.text = text.substr(0, most);
    e.cursor = e.text.size();
    e.Follow();
    return e;
}

// Returns the key that ended the edit: Enter, Esc or one from extraKeys, a list closed by 0 that
// may be null. Changes stay in entry even after Esc, so dropping them is up to the caller.
KeyCode EditLine(LineEntry& entry, int row, int col, uint16_t attr, const KeyCode* extraKeys,
                 void (*full)(bool reached, void* context), void* context) {
    entry.Follow();
    bool saidFull = false;
    for (;;) {
        PutStr(row, col, attr, entry.Visible().c_str());
        SetCursor(row, col + static_cast<int>(entry.CursorCell()));
        KeyCode k = GetKey();
        if (k == key::Enter || k == key::Esc) return k;
        for (const KeyCode* x = extraKeys; x && *x; ++x)
            if (*x == k) return k;
        switch (entry.Apply(k)) {
            case LineEntry::Took::Full:
                pc::CrtPutc(0x07, pc::CrtStdout());   // the bell, as the toolkit rings it
                if (full && !saidFull) full(true, context);
                // The caller hears of a full line once, however many keys are refused; moving the
                // cursor does not reset this, the next change of the text does.
                saidFull = true;
                break;
            case LineEntry::Took::Changed:
                if (full && saidFull) full(false, context);
                saidFull = false;
                break;
            default: break;
        }
    }
}

}  // namespace desk
