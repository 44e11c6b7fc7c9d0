// The relay of a console without a terminal: the child's output goes to the
// console's standard output stream; nobody types.
#include <poll.h>
#include <unistd.h>

#include "host/console.h"

namespace host {

void Console::BeginRelay(int) { Suspend(); }

bool Console::Relay(int pty, const KeyTaker&, int timeoutMs) {
    struct pollfd p = {pty, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return true;
    char buf[4096];
    ssize_t n = ::read(pty, buf, sizeof buf);
    if (n > 0) {
        WriteStream(1, buf, static_cast<size_t>(n));
        TapRelayed(buf, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace host
