#include "host/stdin_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "host/key_decoder.h"

#include "host/signals.h"

namespace host {

namespace {

bool Terminating() { return TerminationRequested(); }

// 0 at the end of input, -1 when nothing came in time, else bytes fed.
ssize_t ReadSome(int fd, KeyDecoder& decoder, int timeoutMs) {
    if (timeoutMs >= 0) {
        struct pollfd p{fd, POLLIN, 0};
        int n = ::poll(&p, 1, timeoutMs);
        if (n == 0) return -1;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            if (Terminating()) return 0;
            continue;
        }
        if (n <= 0) return 0;
        decoder.Feed(buf, static_cast<size_t>(n));
        return n;
    }
}

}  // namespace

std::function<bool(HeadlessConsole&)> StdinKeySource(int fd) {
    auto decoder = std::make_shared<KeyDecoder>();   // xterm's forms: what scripts write
    auto ended = std::make_shared<bool>(false);
    return [fd, decoder, ended](HeadlessConsole& console) {
        bool pushed = false;
        for (;;) {
            if (Terminating()) return false;
            KeyEvent key;
            switch (decoder->Next(key)) {
                case KeyDecoder::Status::Key:
                    console.Push(key);
                    pushed = true;
                    continue;
                case KeyDecoder::Status::Incomplete:
                    if (!*ended) {
                        ssize_t r = ReadSome(fd, *decoder, KeyDecoder::EscTimeoutMs);
                        if (r > 0) continue;
                        if (r == 0) *ended = true;
                    }
                    if (decoder->Expire(key)) {
                        console.Push(key);
                        pushed = true;
                    }
                    continue;
                case KeyDecoder::Status::Empty:
                    break;
            }
            if (pushed) return true;
            if (*ended) return false;
            if (ReadSome(fd, *decoder, -1) == 0) *ended = true;
        }
    };
}

}  // namespace host
