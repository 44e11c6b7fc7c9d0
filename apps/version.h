// The project's version, from the CMake project version, for every
// program's --version.
#pragma once
#include <cstdio>

// The version number, e.g. "0.1.0".
extern const char* const ProgramVersion;

// Writes "<program> <version>" on standard output, as --version answers.
void PrintVersion(const char* program);

// The one rule of every program: --help (usage on standard output) or
// --version as the only argument is answered, and the program ends with 0
// (true). Anything else, -h and a --help among other arguments included,
// is the program's own to read: the editor ignores words it does not know,
// so a help word elsewhere must not stop it.
bool AnsweredHelpOrVersion(int argc, char** argv, const char* program, void (*usage)(std::FILE* to));
