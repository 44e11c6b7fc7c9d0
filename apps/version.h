// The project's version, from the CMake project version, for every
// program's --version.
#pragma once
#include <cstdio>

// The version number, e.g. "0.1.0".
extern const char* const ProgramVersion;

// Writes "<program> <version>" on standard output, as --version answers.
void PrintVersion(const char* program);

// A lone --help (usage on standard output) or --version, answered: true, and
// the program ends with 0. Anything else is the program's own to read.
bool AnsweredHelpOrVersion(int argc, char** argv, const char* program, void (*usage)(std::FILE* to));
