// The desk's start: its folders and drives, the first run's set-up form,
// the init file and the prepared form, then the list.
#pragma once
#include <string>

#include "desk/setup.h"
#include "pc/machine.h"

namespace desk {

struct StartOptions {
    std::string data;      // --data DIR
    std::string init;      // --init FILE
    std::string printer;   // --printer DEST
};

// Before the screen: folders made, drives mapped, desk.conf written with
// the choices given, an office's init file taken over. False with the
// cause, for one line on standard error.
bool PrepareSetup(const StartOptions& options, Setup& s, std::string& why);

// On the screen: the first run's form when there is no init file yet
// (false when the user left it with Esc: nothing is written), the
// prepared form RntHP, and the init file read into the settings.
bool CompleteSetup(pc::Machine& m, Setup& s, std::string& why);

}  // namespace desk
