// The init file the desk writes for a new user: the demo's settings and
// colours (rentsched-init's bare defaults are all zero, black on black),
// the desk's data path and the two identification lines the printout's
// footer carries (lines 1 and 4).
#pragma once
#include <string>

#include "tui/state.h"

namespace desk {

InitSettings DeskInitSettings();

// The record written whole (mode 0600) and renamed into place.
bool WriteInitFile(const std::string& path, const InitSettings& settings, std::string& why);
// An init file's settings; false with the cause when it is no init file.
bool ReadInitSettings(const std::string& path, InitSettings& settings, std::string& why);
// The data path set in an existing file, everything else kept as it is.
bool SetInitDataPath(const std::string& path, const std::string& dataPath, std::string& why);

}  // namespace desk
