// rentsched-form: writes the prepared form file RntHP (the comparable rent
// schedule's captions, rules and boxes, legal paper, and the values' font as
// identifier 9210) for a PCL 5 printer.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/version.h"
#include "host/signals.h"
#include "print/form_pcl.h"

namespace {

// Builds the whole form in memory, then writes it in one go to the named file or to standard
// output. Wrong usage gives 2, while a failure to open, write or finish the output gives 1 with
// the host's reason.
void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: rentsched-form FILE\n"
                 "       rentsched-form --help | --version\n"
                 "Writes the prepared form for a PCL 5 printer to FILE (- for standard\n"
                 "output): the comparable rent schedule's captions (in the printer's resident\n"
                 "Arial), rules and boxes on legal paper, and the printer's 12-characters-per-\n"
                 "inch font (Courier, PC-8) as font 9210.\n"
                 "The editor sends the file named RntHP in its directory before the values,\n"
                 "so an office prepares its own with: rentsched-form RntHP\n"
                 "exit codes: 0 written; 1 the file could not be written; 2 bad usage;\n"
                 "  3 internal error\n");
}

int Main(int argc, char** argv) {
    if (AnsweredHelpOrVersion(argc, argv, "rentsched-form", Usage)) return 0;
    // A lone "-" passes as standard output, but a longer word with a dash, such as "-x", is
    // refused rather than taken for a file name.
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
        Usage(stderr);
        return 2;
    }
    const std::string form = FormPcl();
    const bool toStdout = std::strcmp(argv[1], "-") == 0;
    // Opening truncates an existing file, so the form is built before this point.
    FILE* out = toStdout ? stdout : std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "rentsched-form: cannot write %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    bool ok = std::fwrite(form.data(), 1, form.size(), out) == form.size();
    // Buffered bytes may fail only here, as on a full disk. The call stands left of && so that the
    // file is closed even after a short write.
    ok = (toStdout ? std::fflush(out) : std::fclose(out)) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "rentsched-form: cannot write %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

// An exception that escapes gives one line and exit code 3.
int main(int argc, char** argv) {
    return host::RunMain("rentsched-form", [&] { return Main(argc, argv); });
}
