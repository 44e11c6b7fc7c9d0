// rentsched-init: stands in for the parent program that writes the init
// file. Writes a 448-byte init record from options, or shows one readably.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "apps/version.h"
#include "host/cp437.h"
#include "host/signals.h"
#include "session/init_record.h"
#include "store/report_json.h"

namespace {

// Turns command-line settings into an InitSettings, packs that into one fixed-size record and
// writes it, or unpacks a record and prints its settings. Settings files are spliced into the
// argument list first, so Main works on one flat list, where a later value overrides an earlier
// one. Colours and plain flags are found in tables that pair an option's name with a pointer to
// its member, while the text options have a branch of their own. The arguments are checked before
// the output file is opened, so a wrong one leaves an existing file untouched.
const char* const ColourNames[16] = {
    "black", "blue", "green", "cyan", "red", "magenta", "brown", "lightgrey",
    "darkgrey", "lightblue", "lightgreen", "lightcyan", "lightred", "lightmagenta", "yellow", "white"};

// A name's place in the table is its PC colour number, so the order of ColourNames must stay: blue
// is 1, yellow is 14. The match is exact, case included, and -1 means no such name.
int ColourIndex(const std::string& name) {
    for (int i = 0; i < 16; ++i)
        if (name == ColourNames[i]) return i;
    return -1;
}

// A colour is a number (decimal or 0x..) or "FG-on-BG" with the names above;
// max is what its slot in the record holds.
bool ParseColour(const std::string& text, uint16_t& out, long max) {
    char* end = nullptr;
    // Base 0 takes decimal, 0x and leading-zero octal, so 30 and 0x1E give the same attribute. The
    // text is a number when strtol used all of it; empty text also leaves end at the terminator,
    // hence the extra test. A number too big for long is clamped and then fails the max test.
    long v = std::strtol(text.c_str(), &end, 0);
    if (end && *end == '\0' && !text.empty()) {
        if (v < 0 || v > max) return false;
        out = static_cast<uint16_t>(v);
        return true;
    }
    size_t on = text.find("-on-");
    int fg = ColourIndex(on == std::string::npos ? text : text.substr(0, on));
    // A name without "-on-" gets a black background.
    int bg = on == std::string::npos ? 0 : ColourIndex(text.substr(on + 4));
    // The background stops at 7 because it has three bits in a PC attribute; the bit above them
    // means blinking or a bright background, depending on the video mode.
    if (fg < 0 || bg < 0 || bg > 7) return false;
    // For yellow-on-blue, bg is 1 and fg is 14, so the result is 0x10 | 0x0E = 0x1E.
    out = static_cast<uint16_t>(bg << 4 | fg);
    return true;
}

// The screen and prompt colours are stored in one byte, the others in two.
struct ColourOption { const char* name; uint16_t InitSettings::*field; long max; };
const ColourOption ColourOptions[] = {
    {"--screen-attr", &InitSettings::ScreenAttr, 0xFF},       {"--prompt-attr", &InitSettings::PromptAttr, 0xFF},
    {"--field-attr", &InitSettings::FieldAttr, 0xFFFF},       {"--menu-text-attr", &InitSettings::MenuTextAttr, 0xFFFF},
    {"--window-attr", &InitSettings::WindowAttr, 0xFFFF},     {"--highlight-attr", &InitSettings::HighlightAttr, 0xFFFF},
    {"--warn-attr", &InitSettings::WarnAttr, 0xFFFF},
};

struct FlagOption { const char* name; uint8_t InitSettings::*field; };
// These options take no value: naming one sets its member to 1, and no option sets it back to 0.
// Main handles --stay-in-field apart from the table.
const FlagOption FlagOptions[] = {
    {"--no-auto-plus", &InitSettings::NoAutoPlus},   {"--upper-ratings", &InitSettings::UpperRatings},
    {"--group-digits", &InitSettings::GroupDigits},  {"--sign-at-start", &InitSettings::SignAtStart},
    {"--check-consistency", &InitSettings::CheckConsistency}, {"--bios-video", &InitSettings::BiosVideo},
};

void Usage(std::FILE* to) {
    std::fputs(
        "usage: rentsched-init [settings] FILE     write an init file\n"
        "       rentsched-init --show FILE         show an init file\n"
        "       rentsched-init --help | --version\n"
        "settings:\n"
        "  --screen-attr C --prompt-attr C --field-attr C --menu-text-attr C\n"
        "  --window-attr C --highlight-attr C --warn-attr C\n"
        "      C is a PC attribute (30, 0x1E) or FG-on-BG, e.g. yellow-on-blue;\n"
        "      colours: black blue green cyan red magenta brown lightgrey darkgrey\n"
        "      lightblue lightgreen lightcyan lightred lightmagenta yellow white\n"
        "  --stay-in-field --no-auto-plus --upper-ratings --group-digits\n"
        "  --sign-at-start --check-consistency --bios-video   (flags, default off)\n"
        "  --mark-char X          the character put in the plus or minus box\n"
        "  --data-path PATH       the parent program's data file (39 characters)\n"
        "  --ident1 .. --ident4 T identification lines for the printout\n"
        "  --args FILE            read settings from FILE, one \"--option value\" a line\n"
        "exit codes: 0 done; 1 the file cannot be read or written (or is read-only);\n"
        "  2 a wrong argument or setting; 3 internal error\n", to);
}


// The host's reason for the last failure, for a message that names a file.
std::string Reason() {
    // errno keeps its value from earlier failures, so callers clear it just before they open a
    // file. If it is still 0 here, the message simply ends without a cause.
    return errno ? std::string(": ") + std::strerror(errno) : std::string();
}

int Show(const char* path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    // One record is all that is shown: a device that never ends is not read on.
    std::vector<char> bytes(InitRecordSize);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    // A file shorter than a record sets the stream's fail and end bits but not bad, so it gets
    // past this test and is reported by its byte count below.
    if (!in.is_open() || in.bad()) {
        std::cerr << "rentsched-init: cannot read " << path << Reason() << "\n";
        return 1;
    }
    if (bytes.size() < InitRecordSize) {
        std::cerr << "rentsched-init: " << path << " holds " << bytes.size() << " bytes, not an init record\n";
        return 1;
    }
    InitSettings s;
    ApplyInitRecord(reinterpret_cast<const uint8_t*>(bytes.data()), s);
    std::printf("screen-attr      0x%02X\nprompt-attr      0x%02X\nfield-attr       0x%02X\n"
                "menu-text-attr   0x%02X\nwindow-attr      0x%02X\nhighlight-attr   0x%02X\n"
                "warn-attr        0x%02X\nmark-char        0x%02X\n",
                s.ScreenAttr, s.PromptAttr, s.FieldAttr, s.MenuTextAttr, s.WindowAttr,
                s.HighlightAttr, s.WarnAttr, s.MarkChar);
    // The flags compared with 0 print as 0 or 1; group-digits and sign-at-start print the number
    // stored.
    std::printf("stay-in-field    %d\nno-auto-plus     %d\nupper-ratings    %d\ngroup-digits     %d\n"
                "sign-at-start    %d\ncheck-consistency %d\nbios-video       %d\n",
                s.StayInField != 0, s.NoAutoPlus != 0, s.UpperRatings != 0, s.GroupDigits,
                s.SignAtStart, s.CheckConsistency != 0, s.BiosVideo != 0);
    // The record holds code page 437; the terminal shows UTF-8, a control
    // code from a damaged file as its glyph.
    std::printf("data-path        %s\n", host::Cp437Shown({s.DataPath, strnlen(s.DataPath, sizeof s.DataPath)}).c_str());
    // strnlen stops at the end of the array, so a line that fills it without a terminator is not
    // read past.
    for (int i = 0; i < 4; ++i)
        std::printf("ident%d           %s\n", i + 1, host::Cp437Shown({s.IdentLines[i], strnlen(s.IdentLines[i], sizeof s.IdentLines[i])}).c_str());
    return 0;
}

// "--args FILE": one setting a line, "--option value" (the value may hold
// blanks), blank lines and lines starting with # skipped.
bool ExpandArgFiles(std::vector<std::string>& args) {
    // The result is collected apart from args, so words from a settings file are not expanded in
    // turn: an --args line inside one is passed on to Main as it stands.
    std::vector<std::string> out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--args") { out.push_back(args[i]); continue; }
        if (i + 1 >= args.size()) return false;
        errno = 0;
        std::ifstream in(args[++i]);
        if (!in) { std::cerr << "rentsched-init: cannot read " << args[i] << Reason() << "\n"; return false; }
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            // The line splits at its first run of blanks and nowhere else: "--ident1 12 Oak
            // Street" gives "--ident1" and "12 Oak Street". Trailing blanks are already gone, so a
            // blank found here has text after it.
            size_t blank = line.find(' ');
            out.push_back(line.substr(0, blank));
            if (blank != std::string::npos) out.push_back(line.substr(line.find_first_not_of(' ', blank)));
        }
    }
    args = out;
    return true;
}

}  // namespace

namespace {

int Main(int argc, char** argv) {
    if (AnsweredHelpOrVersion(argc, argv, "rentsched-init", Usage)) return 0;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!ExpandArgFiles(args)) return 2;
    if (args.empty()) { Usage(stderr); return 2; }
    if (args[0] == "--show") {
        if (args.size() != 2) { Usage(stderr); return 2; }
        return Show(args[1].c_str());
    }
    InitSettings s;
    std::string file;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        bool done = false;
        for (const auto& c : ColourOptions) {
            if (a != c.name) continue;
            const std::string* v = value();
            if (!v || !ParseColour(*v, s.*c.field, c.max)) { std::cerr << "rentsched-init: bad colour for " << a << "\n"; return 2; }
            done = true;
        }
        for (const auto& f : FlagOptions)
            if (a == f.name) { s.*f.field = 1; done = true; }
        if (done) continue;
        if (a == "--stay-in-field") { s.StayInField = 1; continue; }
        if (a == "--mark-char" || a == "--data-path" || a.rfind("--ident", 0) == 0) {
            const std::string* v = value();
            if (!v) { std::cerr << "rentsched-init: " << a << " needs a value\n"; return 2; }
            // Typed in the host's UTF-8, stored in the program's code page.
            std::string text;
            if (!Utf8ToCp437(*v, text)) {
                std::cerr << "rentsched-init: " << a << " holds a character outside code page 437\n";
                return 2;
            }
            if (a == "--mark-char") { s.MarkChar = static_cast<uint8_t>(text.empty() ? ' ' : text[0]); continue; }
            if (text.size() > 39) { std::cerr << "rentsched-init: " << a << " is longer than 39 characters\n"; return 2; }
            char* to = a == "--data-path" ? s.DataPath : nullptr;
            if (!to && a.size() == 8 && a[7] >= '1' && a[7] <= '4') to = s.IdentLines[a[7] - '1'];
            if (!to) { std::cerr << "rentsched-init: unknown option " << a << "\n"; return 2; }
            std::strncpy(to, text.c_str(), 39);
            continue;
        }
        // Every option starts with a dash, so a word that does (-h) is never
        // taken for the file to write.
        if (a[0] == '-' || !file.empty()) { std::cerr << "rentsched-init: unknown argument " << a << "\n"; return 2; }
        file = a;
    }
    if (file.empty()) { Usage(stderr); return 2; }
    uint8_t record[InitRecordSize];
    BuildInitRecord(s, record);
    // A file whose owner may not write it stays as it is, even for root,
    // as the editor itself would refuse it.
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && !(info.st_mode & S_IWUSR)) {
        std::cerr << "rentsched-init: " << file << " is read-only\n";
        return 1;
    }
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(record), InitRecordSize);
    out.close();
    if (!out) { std::cerr << "rentsched-init: cannot write " << file << Reason() << "\n"; return 1; }
    return 0;
}

}  // namespace

// An exception that escapes leaves the terminal restored and exit code 3.
int main(int argc, char** argv) {
    return host::RunMain("rentsched-init", [&] { return Main(argc, argv); });
}
