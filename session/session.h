// Start-up and the session: the program entry, the command-line options,
// the exchange and init files, the screen loop.
#pragma once
#include <cstdint>

#include "tui/user_path.h"

// The program entry as DOS passes it (argv[0] is the program name). Runs
// start-up, the print job or the edit session, and the closing screen.
// Returns the exit code (always 0).
int ProgramMain(int argc, const char* const* argv);

void ParseOption(const char* arg);
void EditSession();

// 1 when the file cannot be opened, 0 otherwise.
int ReadExchangeFile(const char* path);
// 1 on success, 0 on failure ("no open" / "no read" on standard output).
int ReadInitFile(const char* path);
// For the report tool, which has no session: only DataPath from the init
// file, opened for reading. 1 on success, 0 when the file cannot be read or
// is shorter than its record.
int ReadInitDataPath(const char* path);


// The decimal number at the start of a text: leading blanks skipped, an
// optional sign, digits up to the first other character; none give 0.
int32_t LeadingNumber(const char* text);

// Set once the closing screen is in video memory (the entry shows it).
uint8_t& ClosingScreenShown();

// Set when start-up had to load the record manager.
uint8_t& LoadedRecordManager();
