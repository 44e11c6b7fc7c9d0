#include "store/data_drive.h"

#include <cctype>

#include "host/cp437.h"
#include "host/files.h"

std::string UnmappedDriveText(const char* dosName) {
    if (!dosName || !std::isalpha(static_cast<unsigned char>(dosName[0])) || dosName[1] != ':') return "";
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dosName[0])));
    if (host::DriveValid(letter - 'A')) return "";
    // The name comes from the init file: shown, never sent raw.
    return host::Cp437Shown(dosName) + ": drive " + letter + ": is not mapped to a host directory (set RENTSCHED_DRIVE_" +
           letter + ")";
}
