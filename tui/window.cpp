// Windows, prompts and menus. Every screen call reads Settings().BiosVideo
// afresh to pick the output path, since the init file may set it at any
// point of start-up.
#include "tui/window.h"

#include <cstring>

#include "pc/crt.h"
#include "tui/edit_text.h"
#include "tui/far_heap.h"
#include "tui/format.h"
#include "tui/state.h"
#include "tui/video.h"

namespace {

constexpr uint8_t ShadowAttr = 0x07;
constexpr int MaxField = 2000;          // a field never runs past the screen

bool Bios() { return Settings().BiosVideo != 0; }

int Length(const char* t) { return static_cast<int>(std::strlen(t)); }

// The two shadow bands of a window whose inside is at (row, col): two
// columns on the right from one row below the top border, one row below
// the bottom border from two columns right of the left border. The parts
// under the window itself are drawn over afterwards.
void DrawShadow(int row, int col, int height, int width) {
    // ScrollRegion takes distances, not sizes, so a width of 2 clears three columns. For an inside
    // at (5, 10) of 3 by 20 this clears rows 5 to 9, columns 30 to 32; column 30 is the right
    // border, drawn over later.
    ScrollRegion(row, col + width, height + 1, 2, ShadowAttr, 0, 0);
    ScrollRegion(row + height, col + 1, 1, width, ShadowAttr, 0, 0);
}

// The console bell: character 7 on standard output; the run-time library
// turns it into the terminal's bell while the screen is in use.
void Bell() {
    pc::CrtPutc(0x07, pc::CrtStdout());
}

// Compares the high byte of an extended key with a list ended by 0. Ordinary keys have a zero high
// byte and so never match, and a null list matches nothing.
bool InScanCodes(KeyCode k, const uint8_t* scans) {
    uint8_t scan = static_cast<uint8_t>(k >> 8);
    if (scan == 0 || scans == nullptr) return false;
    for (; *scans != 0; ++scans)
        if (*scans == scan) return true;
    return false;
}

uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c; }

}  // namespace

uint8_t* ScreenImage() { return pc::M().Ptr(pc::map::ImageSeg, pc::map::ScreenImageOff); }

void PutStr(int row, int col, uint16_t attr, const char* text) {
    if (Bios()) PutStrBios(row, col, attr, text);
    else PutStrDirect(row, col, attr, text);
}

void PutStrn(int row, int col, uint16_t attr, const char* text, int maxLength) {
    if (Bios()) PutStrnBios(row, col, attr, text, maxLength);
    else PutStrnDirect(row, col, attr, text, maxLength);
}

// Both paths fill the buffer alike, cols * 2 bytes to a row, so a rectangle saved through one can
// be restored through the other. The buffer must hold rows * cols * 2 bytes.
void SaveRect(uint8_t* buffer, int row, int col, int rows, int cols) {
    if (!Bios()) { SaveRectDirect(buffer, row, col, rows, cols); return; }
    for (int i = 0; i < rows; ++i) GetRowBios(buffer + i * cols * 2, row + i, col, cols);
}

void RestoreRect(const uint8_t* buffer, int row, int col, int rows, int cols) {
    if (!Bios()) { RestoreRectDirect(buffer, row, col, rows, cols); return; }
    for (int i = 0; i < rows; ++i) PutRowBios(buffer + i * cols * 2, row + i, col, cols);
}

void ClearLine(int row, uint16_t attr) {
    char blanks[81];
    std::memset(blanks, ' ', 80);
    blanks[80] = '\0';
    PutStr(row, 0, attr, blanks);
}

// Pads the text with the FieldFill character to its full length, so leftovers of a longer value
// are overwritten, then lets the field run on at column 0 of the following rows.
void ShowFieldText(const char* text, int row, int col, int length, uint16_t attr) {
    char copy[MaxField + 1];
    if (length > MaxField) length = MaxField;
    if (length < 0) length = 0;
    int n = 0;
    for (; n < length && text[n] != '\0'; ++n) copy[n] = text[n];
    for (; n < length; ++n) copy[n] = Settings().FieldFill;
    copy[length] = '\0';
    if (col + length - 1 <= 79) {
        PutStr(row, col, attr, copy);
        return;
    }
    int first = 80 - col;
    if (first < 0) first = 0;
    PutStrn(row, col, attr, copy, first);
    int done = first;
    int r = row + 1;
    // At column 70 a field of 200 puts 10 characters on the first row, then 80 and 80, and the
    // last 30 go out after the loop. If exactly 80 remain, that final call gets an empty text.
    while (length - done > 79) {
        PutStrn(r++, 0, attr, copy + done, 80);
        done += 80;
    }
    PutStr(r, 0, attr, copy + done);
}

void ClearScreen() {
    ScrollRegion(0, 0, 24, 79, 0x07, 0, 0);
    SetCursor(0, 0);
}

void PutStrImage(uint8_t* image, int row, int col, uint16_t attr, const char* text) {
    // Runs on into the next image row, but never past the image's end.
    int cell = row * 80 + col;
    for (int i = 0; text[i] != '\0'; ++i, ++cell) {
        // Characters before the image's first cell are dropped one by one while the text moves on,
        // so a text at row 0, column -3 shows from its fourth character.
        if (cell < 0) continue;
        if (cell >= 2000) break;
        image[cell * 2] = static_cast<uint8_t>(text[i]);
        image[cell * 2 + 1] = static_cast<uint8_t>(attr);
    }
}

void FillImage(uint8_t* image, uint16_t attr) {
    for (int i = 0; i < 2000; ++i) {
        image[i * 2] = ' ';
        image[i * 2 + 1] = static_cast<uint8_t>(attr);
    }
}

// (row, col) is the first cell inside the frame; the border lies one cell further out. On failure
// the null handle is returned with nothing drawn. Otherwise the caller owns the block until
// CloseWindow.
WindowHandle OpenWindow(int style, int row, int col, int height, int width,
                        uint16_t frameAttr, uint16_t insideAttr, int shadow) {
    int s = shadow ? 1 : 0;
    if (height < 0) height = 0;
    if (width < 0) width = 0;
    int top = row - 1, left = col - 1;
    int rows = height + s + 2, cols = width + 2 * s + 2;
    // An inside of 5 by 20 with a shadow covers 8 rows by 24 columns, which takes 384 bytes of
    // cells plus the 8 header bytes.
    uint32_t bytes = static_cast<uint32_t>(rows) * static_cast<uint32_t>(cols) * 2 + WindowSave::Cells;
    // One block holds at most 64 KiB - a window that big cannot be on screen.
    if (bytes > 0xFFF0) return {};
    WindowHandle h = FarAlloc(bytes);
    if (h.seg == 0 && h.off == 0) return {};
    uint8_t* block = pc::M().Ptr(h);
    // The save must come before any drawing, since these cells are what CloseWindow puts back.
    SaveRect(block + WindowSave::Cells, top, left, rows, cols);
    uint32_t lin = h.Linear();
    // The top or left may be -1 for a window at the screen's edge. It is stored as 0xFFFF, and
    // CloseWindow reads it back as signed.
    pc::M().Write16(lin + WindowSave::TopRow, static_cast<uint16_t>(top));
    pc::M().Write16(lin + WindowSave::LeftCol, static_cast<uint16_t>(left));
    pc::M().Write16(lin + WindowSave::Rows, static_cast<uint16_t>(rows));
    pc::M().Write16(lin + WindowSave::Cols, static_cast<uint16_t>(cols));
    if (s) DrawShadow(row, col, height, width);
    if (style >= 1 && style <= 7) {
        DrawBox(style, row, col, height, width, frameAttr);
        // DrawBox has already cleared the inside in the frame's attribute, so a second clear is
        // needed only for a different one. With a height or width of 0 the distance is -1 and
        // ScrollRegion does nothing.
        if (insideAttr != frameAttr) ScrollRegion(row, col, height - 1, width - 1, insideAttr, 0, 0);
    } else {
        ScrollRegion(row - 1, col - 1, height + 1, width + 1, frameAttr, 0, 0);
    }
    return h;
}

// Puts back the cells as they were when the window opened, so overlapping windows must be closed
// in reverse order. The handle is passed by value: the caller's copy still points at the freed
// block and must not be used again.
void CloseWindow(WindowHandle handle) {
    if (handle.seg == 0 && handle.off == 0) return;
    uint32_t lin = handle.Linear();
    int top = static_cast<int16_t>(pc::M().Read16(lin + WindowSave::TopRow));
    int left = static_cast<int16_t>(pc::M().Read16(lin + WindowSave::LeftCol));
    int rows = pc::M().Read16(lin + WindowSave::Rows);
    int cols = pc::M().Read16(lin + WindowSave::Cols);
    RestoreRect(pc::M().Ptr(handle) + WindowSave::Cells, top, left, rows, cols);
    FarFree(handle);
}

// Asks on the bottom row and restores it afterwards. Typed letters are raised to capitals before
// the lookup, so acceptedKeys must list capitals. Enter returns the text's last character
// unchanged, or '\r' for an empty text.
char MessagePrompt(const char* text, uint16_t attr, const char* acceptedKeys) {
    uint8_t saved[80 * 2];
    SaveRect(saved, 24, 0, 1, 80);
    ClearLine(24, attr);
    PutStr(24, 0, attr, text);
    int n = Length(text);
    // The last character is the default answer; the cursor waits on it.
    char answer = n > 0 ? text[n - 1] : '\r';
    // Set after the text is drawn, because output through the BIOS moves the cursor.
    SetCursor(24, n > 0 ? (n - 1 > 79 ? 79 : n - 1) : 0);
    for (;;) {
        uint8_t c = static_cast<uint8_t>(GetKey() & 0xFF);
        // This test must precede strchr, which would find a 0 at the list's terminator and accept
        // it.
        if (c == 0) continue;   // extended keys mean nothing here
        if (c == key::Enter) break;
        c = Upper(c);
        if (std::strchr(acceptedKeys, static_cast<char>(c)) != nullptr) {
            answer = static_cast<char>(c);
            break;
        }
        Bell();
    }
    RestoreRect(saved, 24, 0, 1, 80);
    return answer;
}

// Runs EditText again and again on the same buffer, handling the word and cut keys itself, until a
// key ends the entry; that key is returned. The buffer needs at least two bytes, as an empty text
// gets a second NUL.
KeyCode PromptEntry(char* text, int row, int col, int length, uint16_t attr,
                    int stayFlag, const uint8_t* exitScanCodes) {
    uint16_t savedStay = Settings().StayInField;
    Settings().StayInField = static_cast<uint16_t>(stayFlag);
    KeyCode k = 0;
    for (;;) {
        if (text[0] == '\0') text[1] = '\0';
        k = EditText(text, row, col, length, attr);
        bool finish = false;
        int p = Entry().EditPos;
        int n = Length(text);
        if (k == 0 || k == key::Backspace) {
            finish = stayFlag == 0;
        } else if (k == key::Tab) {
            while (p < n && text[p] != ' ') ++p;
            // In "ab cd" a Tab from position 0 stops at the blank at 2 and steps on to 3, the
            // start of the next word.
            if (p < n && text[p] == ' ') ++p;
            if (p > length - 1) p = length - 1;
            Entry().EditPos = static_cast<uint16_t>(p);
        } else if (k == key::ShiftTab) {
            if (p > 0) --p;
            while (p > 0 && text[p] == ' ') --p;
            while (p > 0 && text[p] != ' ') --p;
            // The scan back stops on the blank before the word, so one step forward reaches its
            // start: in "ab cd" from 5 it stops at 2 and ends at 3. At 0 there is no blank to step
            // over.
            if (p != 0 && n != 0) ++p;
            Entry().EditPos = static_cast<uint16_t>(p);
        } else if (k == key::CtrlEnd) {
            // The cut is made here, outside EditText, so the change flags are set here too.
            text[p] = '\0';
            Entry().RecordChanged = 1;
            Entry().FieldModified = 1;
        } else if (k == key::Ins) {
            // the mode was toggled; go on editing
        } else if (k == key::CtrlZ || k == key::CtrlY) {
            // undo and redo belong to the form's fields, not to prompts
        } else if ((k & 0xFF00) == 0) {
            finish = true;   // Enter, Esc or another ordinary key
        } else {
            finish = InScanCodes(k, exitScanCodes);
        }
        // A listed scan code ends the entry even when a branch above has already acted on the key.
        if (finish || InScanCodes(k, exitScanCodes)) break;
    }
    Settings().StayInField = savedStay;
    return k;
}

// Colours a line laid out as border, blank, text, blank, border. For "Quit" the line has 8 cells:
// 0 and 7 are border, 1 and 6 blanks, and 2 is the first letter with its own attribute. A
// highlight covers just cells 2 to 5.
void PutMenuItem(int row, int col, int highlighted, const char* line) {
    uint8_t cells[(MaxField + 8) * 2];
    int n = Length(line);
    if (n > MaxField + 8) n = MaxField + 8;
    const uint16_t window = Settings().WindowAttr, text = Settings().MenuTextAttr;
    const uint16_t hot = highlighted ? Settings().HighlightAttr : Settings().WindowAttr;
    const uint16_t rest = highlighted ? Settings().HighlightAttr : Settings().MenuTextAttr;
    for (int i = 0; i < n; ++i) {
        uint16_t a = rest;
        if (i == 0 || i == n - 1) a = window;
        else if (i == 1 || i == n - 2) a = text;
        else if (i == 2) a = hot;
        if (Bios()) {
            PutStrnBios(row, col + i, a, line + i, 1);
        } else {
            cells[i * 2] = static_cast<uint8_t>(line[i]);
            cells[i * 2 + 1] = static_cast<uint8_t>(a);
        }
    }
    if (!Bios()) RestoreRect(cells, row, col, 1, n);
}

// Mode 0 opens a window and draws the menu, 1 draws without opening one, 3 closes it, and other
// values go straight to reading keys. Returns the chosen item's first character, 0x1B for Esc, an
// extra key's code, or 0 when no choice was made. The menu stays on screen until a mode 3 call.
int MenuSelect(int row, int col, const char* const* items, int* selection, int mode,
               WindowHandle* window, const KeyCode* extraKeys, int shadow) {
    int n = 0;
    while (items[n] != nullptr) ++n;
    // Read in every mode, even for an empty list, so the title slot after the nullptr must exist;
    // it may itself be null.
    const char* title = items[n + 1];
    if (mode == 3) {
        CloseWindow(*window);
        *window = WindowHandle{};
        return 0;
    }
    if (n == 0) return 0;
    // The first item alone sets the width used for every row.
    int w = Length(items[0]);
    if (w > MaxField) w = MaxField;
    int i = *selection;
    if (i < 0 || i >= n) i = 0;

    if (mode == 0) {
        *window = OpenWindow(0, row, col - 1, n, w + 2, Settings().WindowAttr, Settings().WindowAttr, shadow);
        if (window->seg == 0 && window->off == 0) {
            MessagePrompt("Cant allocate space", Settings().HighlightAttr, "YN");
            return 0;
        }
    }
    if (mode == 0 || mode == 1) {
        char line[MaxField + 8];
        const char* t = title ? title : "";
        // With w = 10 the top line is a corner, 12 cells of title and rule, and a corner, 14 in
        // all. A longer title is printed as it is, without corners.
        if (Length(t) <= w) {
            line[0] = static_cast<char>(0xDA);
            std::memcpy(line + 1, FormatValue(t, w + 2, FmtLeft, static_cast<char>(0xC4)),
                        static_cast<size_t>(w + 2));
            line[w + 3] = static_cast<char>(0xBF);
            line[w + 4] = '\0';
            PutStr(row - 1, col - 2, Settings().WindowAttr, line);
        } else {
            PutStr(row - 1, col - 2, Settings().WindowAttr, t);
        }
        if (shadow) DrawShadow(row, col - 1, n, w + 2);
        for (int j = 0; j < n; ++j) PutMenuItem(row + j, col - 2, j == i, FormatListLine(items[j], w));
        line[0] = static_cast<char>(0xC0);
        std::memset(line + 1, 0xC4, static_cast<size_t>(w + 2));
        line[w + 3] = static_cast<char>(0xD9);
        line[w + 4] = '\0';
        PutStr(row + n, col - 2, Settings().WindowAttr, line);
    }

    auto move = [&](int to) {
        // The old row must be redrawn plain before i changes, or two rows would stay highlighted.
        PutMenuItem(row + i, col - 2, 0, FormatListLine(items[i], w));
        i = to;
        PutMenuItem(row + i, col - 2, 1, FormatListLine(items[i], w));
    };
    int result = 0;
    for (;;) {
        // Repeated on each pass, since redrawing rows through the BIOS brings the cursor back into
        // view.
        SetCursor(26, 0);   // parked off the screen
        KeyCode k = GetKey();
        if (k == key::Enter) { result = static_cast<uint8_t>(items[i][0]); break; }
        if (k == key::Esc) { result = 0x1B; break; }
        if (k == key::Up) { move(i == 0 ? n - 1 : i - 1); continue; }
        if (k == key::Down) { move(i == n - 1 ? 0 : i + 1); continue; }
        // The typed letter is made a capital but the item's is not, so an item is reached by
        // letter only if it starts with a capital. The first match wins among items sharing one.
        if (k <= 0x7E) {
            uint8_t c = Upper(static_cast<uint8_t>(k));
            int j = 0;
            while (j < n && static_cast<uint8_t>(items[j][0]) != c) ++j;
            // The check for 0 keeps an empty item text from matching a zero key code.
            if (j < n && c != 0) {
                if (j != i) move(j);
                result = c;
                break;
            }
        }
        // Tested last, so an extra key that is also Enter, Esc, an arrow or an item's letter never
        // gets here.
        bool extra = false;
        for (const KeyCode* e = extraKeys; e != nullptr && *e != 0; ++e)
            if (*e == k) extra = true;
        if (extra) { result = k; break; }
    }
    *selection = i;
    return result;
}
