// Printer control over PRN (DOS handle 4). The prepared file goes straight
// to the handle in raw mode; everything else goes through the run-time
// library's printer stream, which start-up has put in text mode, so each
// line feed of the line printer leaves as CR LF while PCL sequences and the
// form feed pass unchanged.
#include "print/printer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/crt.h"
#include "pc/dos_calls.h"
#include "pcl/hcl6.h"
#include "pc/dos.h"
#include "pc/image_data.h"
#include "pc/machine.h"
#include "pc/printer_info.h"
#include "tui/format.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

// Its widths are those the PCL reader uses for the same font.
constexpr FontEntry Hcl6 = {pcl::Hcl6Widths, pcl::Hcl6Select};

}  // namespace

namespace {

// Ready to print: the first line, the values' font, an untouched line of blanks.
constexpr PrinterData StartValues() {
    PrinterData d = {{24, &Hcl6}, 1, PrintRunning, 0, {}, {}, {}};
    for (int i = 0; i < LineWidth; ++i) d.lineBuffer[i] = ' ';
    return d;
}
constexpr PrinterData StartData = StartValues();
const pc::ImageData PrinterStartValues(pc::map::PrinterDataOff, &StartData, sizeof StartData);

PrinterData& Data() { return pc::ImageView<PrinterData>(pc::map::PrinterDataOff); }

}  // namespace

char (&LineBuffer())[LineBufferSize] { return Data().lineBuffer; }
int& CurrentLine() { return Data().currentLine; }
int& PrintRunState() { return Data().runState; }
PrintStateBlock& PrintState() { return Data().state; }

namespace {

const char* const HelpLine = "<Esc>-Cancel Print    <P>-Pause";

// Row 24 given over to one notice, centred (a longer one is cut at its end).
void ShowOnRow24(const char* text) {
    ClearLine(24, Settings().MenuTextAttr);
    PutStr(24, 0, Settings().WindowAttr, FormatValue(text, 80, FmtCentre, ' '));
}

// The first failed write cancels the print and says why, once, on row 24;
// a run without a terminal echoes row 24 to standard error.
void NoteFailure() {
    PrinterData& d = Data();
    if (d.failed) return;
    d.failed = 1;
    d.runState = PrintCancelled;
    std::snprintf(d.failure, sizeof d.failure, "%s", pc::PrinterProblem().c_str());
    if (!d.failure[0]) std::snprintf(d.failure, sizeof d.failure, "Cannot write to the printer");
    ShowOnRow24(d.failure);
    pc::M().Render();
}

void SendTopMargin(int margin) { PrinterSendf("\x1b&l48d%de6D", margin); }

// ---- the prepared file's checks ---------------------------------------------

// Far beyond any prepared form; a file past it is not one.
constexpr long MaxPreparedFileBytes = 64L << 20;

// The print goes on without the file, as for a missing one, and says so
// once on row 24 (a run without a terminal echoes row 24 to standard error).
void RefusePreparedFile(const char* pattern) {
    if (Data().preparedNotice[0]) return;
    std::snprintf(Data().preparedNotice, sizeof Data().preparedNotice, "%.40s is not a prepared form file; printed without it.",
                  pattern);
    ShowOnRow24(Data().preparedNotice);
    pc::M().NoteAtEnd(Data().preparedNotice, pc::Machine::NoteKind::Screen);
    pc::M().Render();
}

// The size of a disk file opened as handle, or -1 for a device (a FIFO, a
// character device: they could never end). The handle is left at the start.
long PreparedFileSize(uint16_t handle) {
    uint16_t info = 0;
    if (pc::DosGetDeviceInfo(handle, info) != 0 || (info & 0x80)) return -1;
    uint32_t size = 0, start = 0;
    if (pc::DosSeek(handle, 2, 0, size) != 0) return -1;
    return pc::DosSeek(handle, 0, 0, start) != 0 ? -1 : static_cast<long>(size);
}

}  // namespace

const FontName FontTable[] = {
    {"HCL6", &Hcl6},
    {nullptr, nullptr},
};

// ---- printer stream -------------------------------------------------------

void PrinterSend(const char* bytes) {
    if (PrinterFailed()) return;
    size_t n = std::strlen(bytes);
    if (n && pc::CrtWrite(bytes, 1, n, pc::CrtStdprn()) != n) NoteFailure();
}

void PrinterSendf(const char* format, ...) {
    char text[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    PrinterSend(text);
}

void PrinterFlushStream() {
    if (PrinterFailed()) return;
    if (pc::CrtFlush(pc::CrtStdprn()) != 0) NoteFailure();
}

// The page is done: the destination is finished (a command is waited for),
// so that its failure is reported here and not lost after the run.
void PrinterFinishPage() {
    PrinterFlushStream();
    if (!PrinterFailed() && !pc::PrinterFinish()) NoteFailure();
}

bool PrinterFailed() { return Data().failed != 0; }

void NoticeOnStandardError(const std::string& line) {
    if (pc::M().Console().ScreenInUse()) {
        pc::M().NoteAtEnd(line, pc::Machine::NoteKind::Plain);
        return;
    }
    const std::string text = line + "\n";
    pc::CrtWrite(text.data(), 1, text.size(), pc::CrtStderr());
}
const char* PrinterFailureMessage() { return Data().failure; }

// ---- the prepared file ------------------------------------------------------

void SpoolFileRaw(const char* pattern) {
    PrinterFlushStream();   // nothing of the stream may come after the file

    // 1-2: the largest free block less 2 KB, at most 64 KB.
    uint16_t seg = 0, largest = 0;
    if (pc::DosAllocate(0xFFFF, seg, largest) == 0) {   // granted whole: give it back and size it properly
        pc::DosFree(seg);
        largest = 0xFFFF;
    }
    int paras = static_cast<int>(largest) - 128;
    if (paras <= 0) return;
    if (paras > 4096) paras = 4096;
    if (pc::DosAllocate(static_cast<uint16_t>(paras), seg, largest) != 0) return;
    const uint16_t size = paras == 4096 ? 65535 : static_cast<uint16_t>(paras * 16);
    uint8_t* buffer = pc::M().Ptr(seg, 0);
    const pc::FarPtr bufferAt{seg, 0};

    // 3: raw mode for the copy when handle 4 is a device.
    uint16_t oldInfo = 0;
    const bool device = pc::DosGetDeviceInfo(4, oldInfo) == 0 && (oldInfo & 0x80);
    if (device) pc::DosSetDeviceInfo(4, oldInfo | 0x20);

    // 4-5: every match in the current directory, piece by piece. The
    // pattern and each found name are passed to DOS from the buffer's start;
    // the data read afterwards overwrites them.
    const pc::FarPtr dta = pc::DosGetDta();
    std::snprintf(reinterpret_cast<char*>(buffer), 128, "%s", pattern);
    bool more = pc::DosFindFirst(bufferAt, 0) == 0;   // normal files only
    while (more) {
        const char* found = reinterpret_cast<const char*>(pc::M().Ptr(dta.seg, static_cast<uint16_t>(dta.off + 0x1E)));
        std::snprintf(reinterpret_cast<char*>(buffer), 128, "%.127s", found);
        uint16_t handle = 0;
        if (pc::DosOpen(bufferAt, 0x00, handle) != 0) break;
        bool failed = false;
        // Copied up to the size it had when opened: a file that grows while
        // it is read (or never ends) cannot grow the print.
        long left = PreparedFileSize(handle);
        if (left < 0 || left > MaxPreparedFileBytes) {
            RefusePreparedFile(pattern);
            left = 0;
        }
        while (left > 0) {
            uint16_t got = 0, sent = 0;
            if (pc::DosRead(handle, bufferAt, left < size ? static_cast<uint16_t>(left) : size, got) != 0) {
                failed = true;
                break;
            }
            if (got == 0) break;
            left -= got;
            if (pc::DosWrite(4, bufferAt, got, sent) != 0 || sent != got) {
                failed = true;
                break;
            }
        }
        pc::DosClose(handle);
        if (failed) break;
        more = pc::DosFindNext() == 0;
    }

    // 6: the buffer back, and the handle's old information.
    pc::DosFree(seg);
    if (device) pc::DosSetDeviceInfo(4, oldInfo);
}

// ---- PCL set-up and the footer --------------------------------------------

void SetTopMargin(const char* lines) {
    PrintState().topMargin = static_cast<int16_t>(std::atoi(lines));
    SendTopMargin(PrintState().topMargin);
}

void SelectFont(const char* name) {
    for (const FontName* f = FontTable; f->name; ++f) {
        if (SameNoCase(f->name, name)) {
            PrintState().font = f->font;
            PrinterSend(f->font->select);
            return;
        }
    }
    char message[120];
    std::snprintf(message, sizeof message, "\n\a [%.80s] Invalid Font Name \n", name);
    pc::CrtWrite(message, 1, std::strlen(message), pc::CrtStderr());
}

void PrintCentredAt(double x, double y, const char* text) {
    double dx = (x + PrintState().xOffset) * PrintState().xScale + PrintState().xShift;
    double dy = (y + PrintState().yOffset) * PrintState().yScale + PrintState().yShift;
    int sum = 0;
    if (PrintState().font) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
            if (*p >= 32 && *p <= 127) sum += PrintState().font->widths[*p - 32];
    }
    if (sum > 2) dx -= sum / 2.0;
    if (dx < 0) dx = 0;
    PrinterSendf("\x1b*p%.0fx%.0fY%s", dx, dy, text);
}

void PrintPageFooter() {
    const PrintStateBlock saved = PrintState();
    PrintState() = PrintStateBlock{};
    PrintState().font = nullptr;
    PrintState().xScale = 25.0;
    PrintState().yScale = 50.0;
    PrintState().topMargin = 1;

    // The identification lines are 40-byte slots that need not end in a NUL.
    char first[41], fourth[41];
    std::snprintf(first, sizeof first, "%.40s", Settings().IdentLines[0]);
    std::snprintf(fourth, sizeof fourth, "%.40s", Settings().IdentLines[3]);
    char footer[90];
    std::snprintf(footer, sizeof footer, "%s  %s", TrimText(first), fourth);

    SelectFont("HCL6");
    SendTopMargin(1);
    PrinterFlushStream();
    PrintCentredAt(48.0, 81.65, footer);
    PrinterSend("\f");
    PrinterFlushStream();

    PrintState() = saved;
    if (PrintState().font) PrinterSend(PrintState().font->select);
    if (PrintState().topMargin != 1) SendTopMargin(PrintState().topMargin);
}

// ---- the line printer ---------------------------------------------------------

void ResetLineBuffer() {
    std::memset(LineBuffer(), 0, sizeof LineBuffer());
    std::memset(LineBuffer(), ' ', LineWidth);
}

void PrintText(int line, int column, const char* text) {
    if (PrintRunState() == PrintCancelled) return;
    const bool pausedOnEntry = PrintRunState() == PrintPaused;

    if (line > CurrentLine()) {
        PrinterSend(" ");
        PrinterSend(LineBuffer());
        if (line == EndOfPage) {
            PrintPageFooter();
        } else {
            for (; CurrentLine() < line; ++CurrentLine()) PrinterSend("\n");
        }
        ResetLineBuffer();
        PrinterFlushStream();

        if (PrintRunState() == PrintPaused) {
            KeyCode k = GetKey();
            if (k == 'G' || k == 'g') PrintRunState() = PrintRunning;
            else if (k == key::Esc) PrintRunState() = PrintCancelled;
            // any other key lets just this line through
        } else if (PrintRunState() == PrintRunning && KeyWaiting()) {
            KeyCode k = GetKey();
            if (k == key::Esc) PrintRunState() = PrintCancelled;
            else if (k == 'P' || k == 'p') PrintRunState() = PrintPaused;
        }
    }

    // Overlay the text from column - 1 on, without its NUL, so that several
    // texts share a line; the buffer's last byte always stays a NUL.
    int at = column - 1;
    if (at < 0) at = 0;
    for (const char* p = text; *p && at < LineBufferSize - 1; ++p, ++at) LineBuffer()[at] = *p;

    if (pausedOnEntry && PrintRunState() == PrintRunning) ShowOnRow24(HelpLine);
}

