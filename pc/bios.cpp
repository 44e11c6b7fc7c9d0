/*
 * Models the video, keyboard and key-interrupt services of a PC BIOS as handlers that take their
 * input from registers and answer in them. Video mode, cursor position and cursor shape live in
 * the BIOS data area, and the screen is 80 by 25 pairs of character and attribute in video memory,
 * so the services keep no state of their own. Scroll also does the clearing for a mode change and
 * the line feed at the bottom of the screen.
 */
#include "pc/bios.h"

#include <cstring>

namespace pc {

namespace {

constexpr uint32_t Bda(uint16_t off) { return map::Linear(map::BdaSeg, off); }

uint8_t* Cell(Machine& m, int row, int col) {
    return m.Ptr(m.VideoSeg(), static_cast<uint16_t>((row * 80 + col) * 2));
}

int CursorRow(Machine& m) { return m.Read8(Bda(map::BdaCursorPos + 1)); }
int CursorCol(Machine& m) { return m.Read8(Bda(map::BdaCursorPos)); }
void SetCursor(Machine& m, int row, int col) {
    m.Write8(Bda(map::BdaCursorPos), static_cast<uint8_t>(col));
    m.Write8(Bda(map::BdaCursorPos + 1), static_cast<uint8_t>(row));
}

// Scroll the window (top,left)-(bottom,right) by n lines up or down; n = 0
// or n larger than the window clears it. Vacated rows get blanks in attr.
void Scroll(Machine& m, int n, bool down, uint8_t attr, int top, int left, int bottom, int right) {
    if (right > 79) right = 79;
    if (bottom > 24) bottom = 24;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    // With n = height the copy loops have nothing to do and the blanking covers the whole window.
    if (n <= 0 || n > height) n = height;
    int width = right - left + 1;
    auto copyRow = [&](int to, int from) {
        std::memmove(Cell(m, to, left), Cell(m, from, left), static_cast<size_t>(width) * 2);
    };
    auto blankRow = [&](int row) {
        uint8_t* c = Cell(m, row, left);
        for (int i = 0; i < width; ++i) { c[2 * i] = ' '; c[2 * i + 1] = attr; }
    };
    if (!down) {
        // Copying starts at the edge the lines move towards, so no row is overwritten before it is
        // read: for n = 1 upwards, row 1 goes to row 0 before row 2 goes to row 1.
        for (int r = top; r + n <= bottom; ++r) copyRow(r, r + n);
        for (int r = bottom - n + 1; r <= bottom; ++r) blankRow(r);
    } else {
        for (int r = bottom; r - n >= top; --r) copyRow(r, r - n);
        for (int r = top; r < top + n; ++r) blankRow(r);
    }
}

void Teletype(Machine& m, uint8_t ch) {
    int row = CursorRow(m), col = CursorCol(m);
    switch (ch) {
        case 0x07: m.Console().Bell(); return;
        case 0x08: if (col > 0) --col; break;
        case 0x0A: ++row; break;
        case 0x0D: col = 0; break;
        default:
            Cell(m, row, col)[0] = ch;   // the attribute already in the cell stays
            // A character in column 79 wraps at once: the cursor goes to column 0 of the next row,
            // and from row 24 the screen scrolls.
            if (++col >= 80) { col = 0; ++row; }
    }
    if (row > 24) {
        uint8_t attr = Cell(m, 24, 0)[1];
        Scroll(m, 1, false, attr, 0, 0, 24, 79);
        row = 24;
    }
    SetCursor(m, row, col);
}

void SetMode(Machine& m, uint8_t mode) {
    m.Write8(Bda(map::BdaVideoMode), mode);
    m.Write16(Bda(map::BdaColumns), 80);
    m.Write8(Bda(map::BdaActivePage), 0);
    m.Write16(Bda(map::BdaCursorShape), mode == 7 ? 0x0C0D : 0x0607);
    Scroll(m, 0, false, 0x07, 0, 0, 24, 79);
    SetCursor(m, 0, 0);
}

void Int10(Machine& m, Regs& r) {
    switch (r.ah()) {
        case 0x00: SetMode(m, r.al() & 0x7F); break;
        case 0x01: m.Write16(Bda(map::BdaCursorShape), r.cx); break;
        case 0x02: SetCursor(m, r.dh(), r.dl()); break;
        case 0x03:
            r.dh(static_cast<uint8_t>(CursorRow(m)));
            r.dl(static_cast<uint8_t>(CursorCol(m)));
            r.cx = m.Read16(Bda(map::BdaCursorShape));
            break;
        case 0x06:
        case 0x07:
            Scroll(m, r.al(), r.ah() == 0x07, r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
            break;
        case 0x08: {
            int row = CursorRow(m), col = CursorCol(m);
            // A program can park the cursor outside the 25 by 80 cells, for instance to hide it;
            // AX is then left as it came.
            if (row < 25 && col < 80) {
                r.al(Cell(m, row, col)[0]);
                r.ah(Cell(m, row, col)[1]);
            }
            break;
        }
        case 0x09: {
            // Write character and attribute CX times from the cursor; the
            // cursor does not move.
            int pos = CursorRow(m) * 80 + CursorCol(m);
            for (int i = 0; i < r.cx && pos + i < 2000; ++i) {
                // From row 0 the column may pass 79, because Cell only adds it up: pos + i = 85 is
                // row 1, column 5.
                uint8_t* c = Cell(m, 0, pos + i);
                c[0] = r.al();
                c[1] = r.bl();
            }
            break;
        }
        case 0x0E: Teletype(m, r.al()); break;
        case 0x0F:
            r.al(m.Read8(Bda(map::BdaVideoMode)));
            r.ah(static_cast<uint8_t>(m.Read16(Bda(map::BdaColumns))));
            r.bh(m.Read8(Bda(map::BdaActivePage)));
            break;
        default: break;
    }
}

void Int16(Machine& m, Regs& r) {
    uint16_t w = 0;
    switch (r.ah()) {
        case 0x00:
        case 0x10:
            m.WaitForKey();
            m.BufferGet(w);
            r.ax = w;
            break;
        case 0x01:
        case 0x11:
            m.PollHostKey();
            // Unlike the read, this only looks: the key stays in the buffer. ZF set means none is
            // waiting, and AX is then untouched.
            r.zf = !m.BufferPeek(w);
            if (!r.zf) r.ax = w;
            break;
        case 0x02:
        case 0x12:
            r.al(m.Read8(Bda(map::BdaShiftFlags)));
            break;
        default: break;
    }
}

void Int09(Machine& m, Regs&) {
    (void)m.In(0x60);
    if (m.PendingKeyWord() != 0) m.BufferPut(m.PendingKeyWord());
    m.Out(0x20, 0x20);   // end of interrupt
}

}  // namespace

void InstallBios(Machine& m, bool mono) {
    m.PlaceNullHandler(BiosDummyIret);
    // The dummy handler goes into each vector first; the three real ones are set afterwards, or
    // this loop would wipe them.
    for (int n = 0; n < 256; ++n) m.SetVector(static_cast<uint8_t>(n), BiosDummyIret);
    m.PlaceCode(BiosInt09, Int09);
    m.PlaceCode(BiosInt10, Int10);
    m.PlaceCode(BiosInt16, Int16);
    m.SetVector(0x09, BiosInt09);
    m.SetVector(0x10, BiosInt10);
    m.SetVector(0x16, BiosInt16);
    SetMode(m, mono ? 7 : 3);
}

}  // namespace pc
