// The project's version, from the CMake project version, for every
// program's --version.
#pragma once

// The version number, e.g. "0.1.0".
extern const char* const ProgramVersion;

// Writes "<program> <version>" on standard output, as --version answers.
void PrintVersion(const char* program);
