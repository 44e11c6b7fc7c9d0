// A folder of the user's own for files no one else may touch (the recovery
// journal, the records of memory files).
#pragma once
#include <string>

namespace host {

// Makes every missing folder of path with mode 0700 and opens the last one
// without following a link there. It must be the user's own; its mode
// becomes 0700 if it was wider. The descriptor, or -1.
int OpenPrivateFolder(const std::string& path);

}  // namespace host
