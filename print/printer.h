// Printer control for a PCL (LaserJet-class) printer on PRN: the raw copy of
// a prepared printer file, a line printer on a fixed character grid, and an
// exactly placed footer in a proportional font, with pause and cancel from
// the keyboard between lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/loadmap.h"

// ---- line printer -----------------------------------------------------
constexpr int LineBufferSize = 200;
constexpr int LineWidth = 93;          // an untouched line prints as 93 blanks
constexpr int EndOfPage = 9999;        // PrintText to this line finishes the page

constexpr int PrintRunning = 0;
constexpr int PrintPaused = 1;
constexpr int PrintCancelled = 27;

// The line being built, the line the printer is on, and whether the print
// runs, waits or was cancelled (in the printer's data, below).
char (&LineBuffer())[LineBufferSize];
int& CurrentLine();
int& PrintRunState();

// ---- proportional fonts -------------------------------------------------
struct FontEntry {
    const uint8_t* widths;     // 96 entries: dots (1/300 inch) of the characters 32 to 127
    const char* select;        // the PCL string that selects the font
};
struct FontName {
    const char* name;
    const FontEntry* font;
};
extern const FontName FontTable[];   // ended by an empty pair

// The footer saves, changes and restores this as a whole.
struct PrintStateBlock {
    int16_t topMargin = 24;            // 1/48 inch, as last sent
    const FontEntry* font = nullptr;   // current proportional font
    double xScale = 0, yScale = 0;     // dots per unit
    double xOffset = 0, yOffset = 0;   // added before scaling
    double xShift = 0, yShift = 0;     // added after scaling
};
PrintStateBlock& PrintState();

// The printer's data in the program's data in model memory (the font
// pointer names one of FontTable's fonts, which never move).
struct PrinterData {
    PrintStateBlock state;
    int32_t currentLine;
    int32_t runState;
    uint8_t failed;                 // a write to PRN failed this run
    char failure[160];              // why, as row 24 showed it
    char lineBuffer[LineBufferSize];
    char preparedNotice[120];       // the prepared form file could not be used
};
static_assert(offsetof(PrinterData, currentLine) == 64 && offsetof(PrinterData, failure) == 73);
static_assert(offsetof(PrinterData, lineBuffer) == 233 && offsetof(PrinterData, preparedNotice) == 433);
static_assert(sizeof(PrinterData) <= pc::map::PrinterDataSize);

// ---- operations ---------------------------------------------------------
void SpoolFileRaw(const char* pattern);
void SetTopMargin(const char* lines);
void SelectFont(const char* name);
void PrintCentredAt(double x, double y, const char* text);
void PrintPageFooter();
void PrintText(int line, int column, const char* text);

// LineBuffer() back to 93 blanks followed by NULs.
void ResetLineBuffer();
// Bytes and formatted text for the printer stream (stdprn).
void PrinterSend(const char* bytes);
void PrinterSendf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrinterFlushStream();
void PrinterFinishPage();

// True once a write to PRN has failed this run. The print is then cancelled
// and the reason has been shown on row 24 (see PrinterFailureMessage).
bool PrinterFailed();
const char* PrinterFailureMessage();

// A print's notice for standard error (ours, not DOS output): written to
// the host's standard error while the screen is not in use, and noted for
// the end of the run once it is, since DOS handle 2 is then the screen and
// the line would scroll it.
void NoticeOnStandardError(const std::string& line);
