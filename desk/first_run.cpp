/*
 * Takes the desk from its start options to a usable setup, in two stages that share one Setup.
 * PrepareSetup draws nothing: it resolves and makes the folders, maps the drives and stores the
 * choices given. CompleteSetup needs the screen and those folders: it asks for the footer lines
 * when no init file exists, sees to the prepared form, and reads the init file into the global
 * settings. Both stop at the first failure; leaving the form with Esc also returns false, with why
 * untouched.
 */
#include "desk/first_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "desk/desk.h"
#include "desk/editor_run.h"
#include "desk/init_setup.h"
#include "desk/line_entry.h"
#include "host/cp437.h"
#include "host/process.h"
#include "session/init_record.h"
#include "session/session.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/video.h"
#include "tui/window.h"

namespace desk {

namespace {

// Any failing stat counts as absent, a link to a missing target too.
bool Exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// What the editor's reader needs of the init file: a regular file it can
// open for reading and writing, of a whole record at least. Its own words
// are only "no open" or "no read"; the desk names the cause.
bool InitFileUsable(const std::string& path, std::string& why) {
    // O_NONBLOCK keeps the open from waiting on something like a pipe before the type is checked;
    // O_RDWR makes a file the user may not write fail here, with the system's reason.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st{};
    const bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statted || !S_ISREG(st.st_mode)) why = "not a regular file";
    else if (st.st_size < InitRecordSize)
        why = "not an init file (" + std::to_string(st.st_size) + " bytes, " + std::to_string(InitRecordSize) +
              " expected)";
    // An empty why is the sign of success, so the caller must pass it in empty.
    return why.empty();
}

// The two identification lines, typed into the form; false on Esc.
bool AskIdentLines(const Setup& s, std::string& firm, std::string& licence) {
    const InitSettings& a = Settings();
    WindowHandle w = OpenWindow(2, 6, 8, 11, 64, a.WindowAttr, a.WindowAttr, 1);
    PutStr(5, 10, a.WindowAttr, " Setting up the report desk ");
    PutStr(7, 10, a.WindowAttr, "The reports are kept in:");
    std::string where = s.sharedServer ? "the PostgreSQL server, as " + s.dataPathDos.substr(0, s.dataPathDos.size() - 7) + "ADDM.DAT"
                                       : ToCp437(s.dataDir);
    // A long path keeps its end: "..." and the last 57 characters make the 60 that fit.
    if (where.size() > 60) where = "..." + where.substr(where.size() - 57);
    PutStr(8, 10, a.WindowAttr, where.c_str());
    if (s.sharedServer) PutStr(9, 10, a.WindowAttr, "Every desk of the office keeps this same data path.");
    PutStr(11, 10, a.WindowAttr, "The printout's footer carries two lines; each may stay blank.");
    PutStr(13, 10, a.WindowAttr, "Firm:");
    PutStr(14, 10, a.WindowAttr, "Licence:");
    PutStr(16, 10, a.WindowAttr, "Enter takes a line; Esc leaves without setting up.");
    // The init file keeps 40 places a line, the last its end.
    constexpr size_t LineMost = 39;
    // One cell more than the characters allowed leaves room for the cursor behind a full line,
    // which therefore never scrolls.
    LineEntry lines[2] = {StartEntry("", LineMost + 1, LineMost), StartEntry("", LineMost + 1, LineMost)};
    const KeyCode moves[] = {key::Up, key::Down, key::Tab, 0};
    const auto sayFull = [](bool reached, void*) {
        std::string hint = reached ? "A footer line holds at most 39 characters."
                                   : "Enter takes a line; Esc leaves without setting up.";
        hint.resize(60, ' ');
        PutStr(16, 10, Settings().WindowAttr, hint.c_str());
    };
    // The loop ends only once the second line is accepted, and reaching it takes accepting the
    // first. Going Up skips the check, but the way down again passes it, so both lines are plain
    // ASCII at the end.
    for (int i = 0; i < 2;) {
        // EditLine draws only the line it edits, so both are drawn here.
        for (int j = 0; j < 2; ++j) PutStr(13 + j, 19, a.PromptAttr, lines[j].Visible().c_str());
        KeyCode k = EditLine(lines[i], 13 + i, 19, a.PromptAttr, moves, sayFull);
        if (k == key::Esc) {
            CloseWindow(w);
            return false;
        }
        if (k == key::Up && i > 0) {
            --i;
        } else if (k == key::Enter || k == key::Down || k == key::Tab) {
            // The footer prints in a font of plain ASCII (symbol set 0U):
            // an accented letter would be missing on paper. The line stays,
            // as typed, to be put right.
            const char* odd = lines[i].text.c_str();
            while (*odd && static_cast<unsigned char>(*odd) >= 0x20 && static_cast<unsigned char>(*odd) < 0x7F) ++odd;
            std::string hint = "Enter takes a line; Esc leaves without setting up.";
            if (*odd) {
                // When the mapping offers '?' or the same character there is no replacement to
                // name, and the hint asks for a plain letter.
                const char c = host::Cp437ToAscii(static_cast<uint8_t>(*odd));
                hint = std::string("The footer's font has no ") + *odd + "; type " +
                       (c == '?' || c == *odd ? std::string("a plain letter") : std::string(1, c)) + " instead.";
            }
            hint.resize(60, ' ');
            PutStr(16, 10, a.WindowAttr, hint.c_str());
            if (!*odd) ++i;
        }
    }
    SetCursor(26, 0);
    CloseWindow(w);
    firm = TrimmedEnd(lines[0].text.c_str());
    licence = TrimmedEnd(lines[1].text.c_str());
    return true;
}

// An existing form is kept as it is. A new one counts as made only if the program started, exited
// with 0 and left the file there.
bool MakeForm(const Setup& s, std::string& why) {
    std::string rntHp = s.workDir + "/RntHP";
    if (Exists(rntHp)) return true;
    std::string form = ProgramPath("rentsched-form");
    if (form.empty()) {
        why = "rentsched-form, which makes the prepared form RntHP, was not found";
        return false;
    }
    host::ChildProcess child;
    int err = host::StartChild(form, {"rentsched-form", rntHp}, child);
    if (err || host::WaitChild(child) != 0 || !Exists(rntHp)) {
        why = "the prepared form " + rntHp + " could not be made";
        return false;
    }
    return true;
}

}  // namespace

// The order matters: the folders are resolved into s first, since the later steps work with the
// paths held there.
bool PrepareSetup(const StartOptions& options, Setup& s, std::string& why) {
    if (!ResolveFolders(options.data, s, why)) return false;
    if (!MakeFolder(s.dataDir, why)) {
        why = "the data folder cannot be made or written: " + why;
        return false;
    }
    if (!MakeFolder(s.configDir, why) || !MakeFolder(s.workDir, why)) {
        why = "the desk's own folder cannot be made or written: " + why;
        return false;
    }
    if (!MapDrives(s, why)) return false;
    // Only what the user chose is remembered, and only when it changed.
    DeskConf stored;
    bool haveConf = ReadConf(s.confFile, stored);
    if (!options.printer.empty()) s.conf.printer = options.printer;
    if (!haveConf || stored.data != s.conf.data || stored.printer != s.conf.printer) {
        if (!WriteConf(s.confFile, s.conf, why)) return false;
    }
    if (!options.init.empty()) {
        InitSettings office;
        if (!ReadInitSettings(options.init, office, why)) return false;
        // The office's own data path gives way to this desk's. Clearing the slot and copying at
        // most one character less than its size keeps an end mark in it.
        std::memset(office.DataPath, 0, sizeof office.DataPath);
        std::strncpy(office.DataPath, s.dataPathDos.c_str(), sizeof office.DataPath - 1);
        if (!WriteInitFile(s.initFile, office, why)) return false;
    }
    return true;
}

bool CompleteSetup(pc::Machine&, Setup& s, std::string& why) {
    if (!Exists(s.initFile)) {
        Settings() = DeskInitSettings();   // the form shows in the colours it will have
        Settings().FieldFill = '_';
        std::string firm, licence;
        if (!AskIdentLines(s, firm, licence)) return false;
        // Fresh settings are built for the file, so the fill character set above for the screen is
        // not carried into it.
        InitSettings init = DeskInitSettings();
        std::strncpy(init.DataPath, s.dataPathDos.c_str(), sizeof init.DataPath - 1);
        std::strncpy(init.IdentLines[0], firm.c_str(), 39);
        std::strncpy(init.IdentLines[3], licence.c_str(), 39);
        if (!WriteInitFile(s.initFile, init, why)) return false;
    }
    if (!MakeForm(s, why)) return false;
    std::string initDos = s.initDos + "init.dat";
    if (std::string cause; !InitFileUsable(s.initFile, cause)) {
        why = "the init file " + s.initFile + " cannot be used: " + cause +
              "; move it away and the desk sets itself up again";
        return false;
    }
    if (!ReadInitFile(initDos.c_str())) {
        why = "the init file " + s.initFile + " cannot be read";
        return false;
    }
    // The data folder moved (--data): the init file follows it.
    if (s.dataPathDos != Settings().DataPath) {
        // The settings in memory still hold the old path, so the file is read once more after the
        // change.
        if (!SetInitDataPath(s.initFile, s.dataPathDos, why) || !ReadInitFile(initDos.c_str())) return false;
    }
    // Set after the last read, so this fill character holds whatever the file gave.
    Settings().FieldFill = '_';
    return true;
}

}  // namespace desk
