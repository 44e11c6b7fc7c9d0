// The one-line explanation for a DOS name whose drive letter no host
// directory is mapped to, shared by the tools and the editor's closing
// standard-error line.
#pragma once
#include <string>

// "D:\ADDM.DAT: drive D: is not mapped to a host directory (set
// RENTSCHED_DRIVE_D)", or empty when the name has no drive letter or its
// drive is mapped.
std::string UnmappedDriveText(const char* dosName);
