// The one text entry routine. Position p of a field at (row, col) is shown
// at row + (col + p) / 80, column (col + p) % 80, so a long text flows over
// the full width of the following rows and Up/Down move 80 positions.
// Every character is shown through the BIOS, whatever BiosVideo says.
#include "tui/edit_text.h"

#include <cstring>

#include "pc/machine.h"
#include "tui/state.h"
#include "tui/toolkit_data.h"
#include "tui/video.h"

namespace {

struct Field {
    char* text;
    int row, col, length;
    uint8_t attr;

    // Returns false for a position that falls below the last screen row.
    bool Place(int p) const { return BiosCursorAt(row, col + p); }
    void Show(int p, char ch) const {
        if (!Place(p)) return;
        pc::Regs r;
        r.ah(0x09);
        r.al(static_cast<uint8_t>(ch));
        r.bh(0);
        r.bl(attr);
        r.cx = 1;
        pc::Int86(0x10, r);
    }
    void ShowFrom(int from, int to) const {   // the text's characters in [from, to)
        for (int q = from; q < to; ++q) Show(q, text[q]);
    }
};

KeyCode ReadKey() {
    pc::Regs r;
    r.ah(0x08);
    pc::Int86(0x21, r);
    if (r.al() != 0) return r.al();
    pc::Regs s;
    s.ah(0x08);
    pc::Int86(0x21, s);
    return static_cast<KeyCode>(s.al() << 8);
}

}  // namespace

void SetBeforeKeyRead(BeforeKeyReadHook hook) { Toolkit().beforeKeyRead = hook; }

KeyCode EditText(char* text, int row, int col, int length, uint16_t attr) {
    if (length < 1) length = 1;
    Field f{text, row, col, length, static_cast<uint8_t>(attr)};
    const bool stay = Settings().StayInField != 0;   // the auto-exit state of this call
    bool filled = false;

    int L = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
    text[L] = '\0';   // a text longer than its field is taken as cut to it
    for (int q = 0; q < length; ++q) f.Show(q, q < L ? text[q] : ' ');

    // A start beyond the text (or beyond the last position) would let a
    // typed character land past the buffer: it starts at the end instead.
    int p = Entry().EditPos;
    if (p > L) p = L;
    if (p > length - 1) p = length - 1;

    auto finish = [&](KeyCode k) {
        if (Entry().FieldModified) Entry().RecordChanged = 1;
        Entry().EditPos = static_cast<uint16_t>(p);
        return k;
    };
    auto deleteAt = [&](int at) {
        std::memmove(text + at, text + at + 1, static_cast<size_t>(L - at));   // with the NUL
        f.ShowFrom(at, L - 1);
        f.Show(L - 1, ' ');
        --L;
        text[L] = '\0';
    };

    for (KeyCode handled = 0;;) {
        if (BeforeKeyReadHook hook = Toolkit().beforeKeyRead) hook(handled);   // it may show a line: the cursor is placed after it
        f.Place(p);
        KeyCode k = ReadKey();
        handled = k;
        if (k >= 0x20 && k <= 0xFF) {
            char ch = static_cast<char>(k);
            Entry().FieldModified = 1;
            if (Entry().InsertMode) {
                if (L == 0) {
                    text[p] = ch;
                    text[p + 1] = '\0';
                    L = 1;
                } else if (p == length - 1) {
                    text[p] = ch;
                    text[p + 1] = '\0';
                    L = length;
                } else if (p == L) {
                    text[p] = ch;
                    text[p + 1] = '\0';
                    ++L;
                } else if (L == length) {
                    std::memmove(text + p + 1, text + p, static_cast<size_t>(length - 1 - p));
                    text[p] = ch;
                } else {
                    std::memmove(text + p + 1, text + p, static_cast<size_t>(L - p));
                    text[L + 1] = '\0';
                    text[p] = ch;
                    ++L;
                }
                f.ShowFrom(p, L);
                if (p < length - 1) ++p;
                else if (!stay) filled = true;
            } else {
                if (p >= length - 1) {
                    text[p] = ch;
                    text[p + 1] = '\0';
                    L = length;
                    f.Show(p, ch);
                    if (!stay) filled = true;
                } else {
                    text[p] = ch;
                    if (p == L) {
                        text[p + 1] = '\0';
                        ++L;
                    }
                    f.Show(p, ch);
                    ++p;
                }
            }
            if (filled) return finish(0);
            continue;
        }
        switch (k) {
            case key::Enter: {
                int next = p + (79 - (col + p) % 80) + 1;
                if (next > L || next == length) return finish(k);
                p = next;
                break;
            }
            case key::Tab:
            case key::Esc:
            case key::CtrlZ:   // undo and redo are the field editor's
            case key::CtrlY:
                return finish(k);
            case key::Backspace:
                if (p == 0) {
                    if (!stay) return finish(k);
                    break;
                }
                Entry().FieldModified = 1;
                --p;
                deleteAt(p);
                break;
            case key::Del:
                if (L == 0 || p >= L) break;
                Entry().FieldModified = 1;
                deleteAt(p);
                break;
            case key::Left:
                if (p == 0) return finish(k);
                --p;
                break;
            case key::Right:
                if (p == L || p == length - 1) return finish(k);
                ++p;
                break;
            case key::Home:
                if (p == 0) return finish(k);
                p = 0;
                break;
            case key::End:
                if (p == length - 1 || p == L) return finish(k);
                p = L == length ? length - 1 : L;
                break;
            case key::Up:
                if (p < 80) return finish(k);
                p -= 80;
                break;
            case key::Down:
                if (p + 80 > L || p + 80 == length) return finish(k);
                p += 80;
                break;
            case key::Ins:
                Entry().InsertMode = Entry().InsertMode ? 0 : 1;
                return finish(k);
            default:
                if (k & 0xFF00) return finish(k);   // any other extended key is the caller's
                break;                              // other control characters mean nothing here
        }
    }
}
