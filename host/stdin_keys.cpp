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
        if (n <= 0) return -1;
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

// Standard input's bytes as keys for one console.
class StdinKeys {
public:
    explicit StdinKeys(int fd) : fd_(fd) {}

    // Pushes every key decoded and returns true; false when none was
    // pushed: at the end of input, or when block is off and none is ready.
    bool Fill(HeadlessConsole& console, bool block) {
        bool pushed = false;
        for (;;) {
            if (Terminating()) return false;
            KeyEvent key;
            switch (decoder_.Next(key)) {
                case KeyDecoder::Status::Key:
                    console.Push(key);
                    pushed = true;
                    continue;
                case KeyDecoder::Status::Incomplete:
                    if (!ended_) {
                        ssize_t r = ReadSome(fd_, decoder_, KeyDecoder::EscTimeoutMs);
                        if (r > 0) continue;
                        if (r == 0) ended_ = true;
                    }
                    if (decoder_.Expire(key)) {
                        console.Push(key);
                        pushed = true;
                    }
                    continue;
                case KeyDecoder::Status::Empty:
                    break;
            }
            if (pushed) return true;
            if (ended_) return false;
            ssize_t r = ReadSome(fd_, decoder_, block ? -1 : 0);
            if (r == 0) ended_ = true;
            if (r < 0) return false;   // nothing ready for a poll
        }
    }

    // Standard input is at its end and every key of it was handed out.
    bool Ended() const { return ended_ && decoder_.Pending() == 0; }

private:
    int fd_;
    KeyDecoder decoder_;   // xterm's forms: what scripts write
    bool ended_ = false;
};

}  // namespace

std::function<bool(HeadlessConsole&)> StdinKeySource(int fd) {
    auto keys = std::make_shared<StdinKeys>(fd);
    return [keys](HeadlessConsole& console) { return keys->Fill(console, true); };
}

void AttachStdinKeys(HeadlessConsole& console, int fd) {
    auto keys = std::make_shared<StdinKeys>(fd);
    console.refill = [keys](HeadlessConsole& c) { return keys->Fill(c, true); };
    console.poll = [keys](HeadlessConsole& c) { keys->Fill(c, false); };
    console.ended = [keys] { return keys->Ended(); };
}

}  // namespace host
