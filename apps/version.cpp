/*
 * Prints the version and answers a lone --help or --version, leaving other command lines to the
 * caller.
 */
#include "apps/version.h"

#include <cstdio>
#include <cstring>

#include "version_number.h"

const char* const ProgramVersion = RS_PROJECT_VERSION;

void PrintVersion(const char* program) {
    std::printf("%s %s\n", program, ProgramVersion);
}

bool AnsweredHelpOrVersion(int argc, char** argv, const char* program, void (*usage)(std::FILE* to)) {
    // argc counts the program name, so 2 means exactly one argument.
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        usage(stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        PrintVersion(program);
        return true;
    }
    return false;
}
