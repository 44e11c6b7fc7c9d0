// Video and keyboard primitives. The direct path writes text video memory
// at VideoSegment(); the BIOS path goes through INT 10h on display page 0.
// Both clip at the last screen cell, so an over-long text or a rectangle
// hanging off the screen can never reach memory past the visible page.
#include "tui/video.h"

#include "pc/image_data.h"
#include "pc/machine.h"

namespace {
const uint16_t StartVideoSegment = pc::map::ColourVideoSeg;
const pc::ImageData VideoStartValues(pc::map::VideoDataOff, &StartVideoSegment, sizeof StartVideoSegment);
}  // namespace

uint16_t& VideoSegment() { return pc::ImageView<uint16_t>(pc::map::VideoDataOff); }

namespace {

constexpr int ScreenCells = 25 * 80;

// Offset of a linear cell index in video memory, or -1 when it is off the screen.
int CellOffset(int cell) { return (cell >= 0 && cell < ScreenCells) ? cell * 2 : -1; }

void PokeCell(int cell, uint8_t ch, uint8_t attr) {
    int off = CellOffset(cell);
    if (off < 0) return;
    uint32_t lin = pc::map::Linear(VideoSegment(), static_cast<uint16_t>(off));
    pc::M().Write8(lin, ch);
    pc::M().Write8(lin + 1, attr);
}

void PeekCell(int cell, uint8_t* out) {
    int off = CellOffset(cell);
    if (off < 0) { out[0] = ' '; out[1] = 0x07; return; }
    uint32_t lin = pc::map::Linear(VideoSegment(), static_cast<uint16_t>(off));
    out[0] = pc::M().Read8(lin);
    out[1] = pc::M().Read8(lin + 1);
}

void BiosWriteCell(int row, int col, uint8_t ch, uint8_t attr) {
    if (!BiosCursorAt(row, col)) return;
    pc::Regs r;
    r.ah(0x09);
    r.al(ch);
    r.bh(0);
    r.bl(attr);
    r.cx = 1;
    pc::Int86(0x10, r);
}

void BiosReadCell(int row, int col, uint8_t* out) {
    if (!BiosCursorAt(row, col)) { out[0] = ' '; out[1] = 0x07; return; }
    pc::Regs r;
    r.ah(0x08);
    r.bh(0);
    pc::Int86(0x10, r);
    out[0] = r.al();
    out[1] = r.ah();
}

void Teletype(uint8_t ch) {
    pc::Regs r;
    r.ah(0x0E);
    r.al(ch);
    r.bh(0);
    pc::Int86(0x10, r);
}

// Border sets: TL, T, TR, L, BL, BR, B, R.
constexpr uint8_t BoxStyle[7][8] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xC4, 0xB3},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xCD, 0xBA},
    {0xDC, 0xDC, 0xDC, 0xDD, 0xDF, 0xDF, 0xDF, 0xDE},
    {0x20, 0x1E, 0x20, 0x11, 0x20, 0x1F, 0x1F, 0x10},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
    {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},
    {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},
};

uint8_t DosRead(uint8_t function) {
    pc::Regs r;
    r.ah(function);
    pc::Int86(0x21, r);
    return r.al();
}

}  // namespace

// A column past 79 is carried into the following rows, so that both output
// paths and text entry place a long text the same way.
bool BiosCursorAt(int row, int col) {
    int cell = row * 80 + col;
    if (cell < 0 || cell >= ScreenCells) return false;
    pc::Regs r;
    r.ah(0x02);
    r.bh(0);
    r.dh(static_cast<uint8_t>(cell / 80));
    r.dl(static_cast<uint8_t>(cell % 80));
    pc::Int86(0x10, r);
    return true;
}

void VideoInit() {
    pc::Regs r;
    r.ah(0x0F);
    pc::Int86(0x10, r);
    VideoSegment() = r.al() == 7 ? pc::map::MonoVideoSeg : pc::map::ColourVideoSeg;
}

void PutStrDirect(int row, int col, uint16_t attr, const char* text) {
    PutStrnDirect(row, col, attr, text, ScreenCells);
}

void PutStrnDirect(int row, int col, uint16_t attr, const char* text, int maxLength) {
    int cell = row * 80 + col;
    for (int i = 0; i < maxLength && text[i] != '\0' && cell + i < ScreenCells; ++i)
        PokeCell(cell + i, static_cast<uint8_t>(text[i]), static_cast<uint8_t>(attr));
}

void PutStrBios(int row, int col, uint16_t attr, const char* text) {
    PutStrnBios(row, col, attr, text, ScreenCells);
}

void PutStrnBios(int row, int col, uint16_t attr, const char* text, int maxLength) {
    for (int i = 0; i < maxLength && text[i] != '\0' && row * 80 + col + i < ScreenCells; ++i)
        BiosWriteCell(row, col + i, static_cast<uint8_t>(text[i]), static_cast<uint8_t>(attr));
}

void SaveRectDirect(uint8_t* buffer, int row, int col, int rows, int cols) {
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            PeekCell((row + i) * 80 + col + j, buffer + (i * cols + j) * 2);
}

void RestoreRectDirect(const uint8_t* buffer, int row, int col, int rows, int cols) {
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const uint8_t* c = buffer + (i * cols + j) * 2;
            PokeCell((row + i) * 80 + col + j, c[0], c[1]);
        }
}

void GetRowBios(uint8_t* buffer, int row, int col, int cols) {
    for (int j = 0; j < cols; ++j) BiosReadCell(row, col + j, buffer + j * 2);
}

void PutRowBios(const uint8_t* buffer, int row, int col, int cols) {
    for (int j = 0; j < cols; ++j) BiosWriteCell(row, col + j, buffer[j * 2], buffer[j * 2 + 1]);
}

void ScrollRegion(int top, int left, int rowsBelow, int colsRight, uint16_t attr, int lines, int direction) {
    int bottom = top + rowsBelow, right = left + colsRight;
    // A region that is empty, or lies wholly off the screen, is left alone;
    // the BIOS itself cuts one that only hangs over the edge.
    if (rowsBelow < 0 || colsRight < 0 || bottom < 0 || right < 0 || top > 24 || left > 79) return;
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom > 24) bottom = 24;
    if (right > 79) right = 79;
    pc::Regs r;
    r.ah(direction == 1 ? 0x07 : 0x06);
    r.al(static_cast<uint8_t>(lines < 0 ? 0 : (lines > 25 ? 25 : lines)));
    r.bh(static_cast<uint8_t>(attr));
    r.ch(static_cast<uint8_t>(top));
    r.cl(static_cast<uint8_t>(left));
    r.dh(static_cast<uint8_t>(bottom));
    r.dl(static_cast<uint8_t>(right));
    pc::Int86(0x10, r);
}

void DrawBox(int style, int row, int col, int height, int width, uint16_t attr) {
    if (style < 1 || style > 7) return;
    const uint8_t* b = BoxStyle[style - 1];
    ScrollRegion(row - 1, col - 1, height + 1, width + 1, attr, 0, 0);
    // Teletype keeps the attribute of the cell, which the clear just set.
    // The very last cell is skipped: teletype there would scroll the screen.
    auto put = [](int cell, uint8_t ch) {
        if (cell < 0 || cell >= ScreenCells - 1) return;
        BiosCursorAt(cell / 80, cell % 80);
        Teletype(ch);
    };
    auto run = [&](int r, uint8_t left, uint8_t mid, uint8_t right) {
        int cell = r * 80 + col - 1;
        put(cell, left);
        for (int i = 0; i < width; ++i) put(cell + 1 + i, mid);
        put(cell + 1 + width, right);
    };
    run(row - 1, b[0], b[1], b[2]);
    for (int r = row; r < row + height; ++r) {
        put(r * 80 + col - 1, b[3]);
        put(r * 80 + col + width, b[7]);
    }
    run(row + height, b[4], b[6], b[5]);
    SetCursor(row, col);
}

void SetCursor(int row, int col) {
    pc::Regs r;
    r.ah(0x02);
    r.bh(0);
    r.dh(static_cast<uint8_t>(row));
    r.dl(static_cast<uint8_t>(col));
    pc::Int86(0x10, r);
}

KeyCode GetKey() {
    uint8_t c = DosRead(0x07);
    if (c != 0) return c;
    return static_cast<KeyCode>(DosRead(0x07) << 8);
}

int KeyWaiting() {
    return DosRead(0x0B) != 0 ? 1 : 0;
}
