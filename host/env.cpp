/*
 * Captures the host environment and derives from it the strings a DOS program sees. DosEnvironment
 * copies entries in order, converts the values of TMP and COMSPEC through the drive mapping, and
 * adds COMSPEC at the end when the host has none.
 */
#include "host/env.h"

#include "host/files.h"

extern char** environ;

namespace host {

namespace {

std::string DosPathValue(const std::string& value) {
    // Values that are not absolute host paths, such as one already in DOS form, pass through
    // unchanged.
    if (value.empty() || value[0] != '/') return value;
    std::string dos = HostToDos(value);
    // A path that no drive covers keeps its host form rather than becoming empty.
    return dos.empty() ? value : dos;
}

}  // namespace

const std::vector<std::string>& StartEnvironment() {
    static const std::vector<std::string> env = [] {
        std::vector<std::string> v;
        for (char** e = environ; e && *e; ++e) v.emplace_back(*e);
        return v;
    }();
    return env;
}

std::vector<std::string> DosEnvironment(const std::vector<std::string>& hostEnv) {
    std::vector<std::string> out;
    bool haveComspec = false;
    std::string shell;
    for (const std::string& e : hostEnv) {
        size_t eq = e.find('=');
        // Entries without a name or without '=' are dropped.
        if (eq == std::string::npos || eq == 0) continue;
        std::string name = e.substr(0, eq), value = e.substr(eq + 1);
        if (name == "SHELL") shell = value;
        if (name == "TMP" || name == "COMSPEC") {
            if (name == "COMSPEC") haveComspec = true;
            out.push_back(name + "=" + DosPathValue(value));
        } else {
            out.push_back(e);
        }
    }
    // The command shell must work out of the box.
    if (!haveComspec) out.push_back("COMSPEC=" + DosPathValue(shell.empty() ? "/bin/sh" : shell));
    return out;
}

}  // namespace host
