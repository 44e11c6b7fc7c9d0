#include "apps/version.h"

#include <cstdio>

#include "version_number.h"

const char* const ProgramVersion = RS_PROJECT_VERSION;

void PrintVersion(const char* program) {
    std::printf("%s %s\n", program, ProgramVersion);
}
