#include <cstring>

#include "pc/crt.h"
#include "session/session.h"
#include "tui/state.h"
#include "tui/window.h"

using namespace pc;

namespace {

// A parent's line is short; passing over more than this means the file is
// not an exchange file (or a device that never ends a line, /dev/zero),
// and must not hold start-up.
constexpr int MaxPiecesPassedOver = 64;

// One line of at most 97 characters; its line end is removed. The rest of
// a longer line is passed over, so the next read starts on the next line.
// False at the end of the file.
bool ReadLine(CrtFile* f, char* line) {
    char buf[98];
    if (!CrtGets(buf, sizeof buf, f)) { line[0] = '\0'; return false; }
    size_t n = std::strlen(buf);
    bool ended = n > 0 && buf[n - 1] == '\n';
    if (ended) buf[--n] = '\0';
    if (n > 0 && buf[n - 1] == '\r') buf[--n] = '\0';
    if (!ended) {
        char rest[98];
        for (int i = 0; i < MaxPiecesPassedOver && CrtGets(rest, sizeof rest, f); ++i) {
            size_t m = std::strlen(rest);
            if (m > 0 && rest[m - 1] == '\n') break;
        }
    }
    std::memcpy(line, buf, n + 1);
    return true;
}

}  // namespace

int ReadExchangeFile(const char* path) {
    CrtFile* f = CrtOpen(path, "r");
    if (!f) {
        // Start-up has not read the init file's colours yet.
        MessagePrompt("Error reading xchange file.  Press <Enter> to continue....",
                      Settings().PromptAttr ? Settings().PromptAttr : 0x70, "YN");
        return 1;
    }
    char line[98];
    // A file with fewer lines leaves the values of the missing ones as they were.
    if (ReadLine(f, line)) Session().UserNumber = LeadingNumber(line);
    if (ReadLine(f, line)) SetFileId(line);
    static const int Kept[5] = {59, 22, 12, 3, 10};
    for (int i = 0; i < 5; ++i) {
        if (!ReadLine(f, line)) break;
        std::strncpy(Session().ExchangeLines[i], line, Kept[i]);
        Session().ExchangeLines[i][Kept[i]] = '\0';
    }
    CrtClose(f);
    return 0;
}
