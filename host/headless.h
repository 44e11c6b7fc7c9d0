// The console without a terminal. Unit tests script its keys; a program run
// without a terminal feeds it from standard input (see host/stdin_keys.h).
// At the end of its keys the next blocking read reports the end of input.
#pragma once
#include <deque>
#include <functional>
#include <string>

#include "host/console.h"

namespace host {

class HeadlessConsole : public Console {
public:
    // Keys waiting to be read, oldest first.
    void Push(KeyEvent key) { keys_.push_back(key); }
    void Push(uint16_t word, uint8_t shift = 0) { keys_.push_back({word, shift}); }
    size_t Pending() const { return keys_.size(); }
    void Clear() { keys_.clear(); }
    // Called for a blocking read when no scripted key is left; it may push
    // more (a program run reads standard input here). Returns false at the
    // end of input.
    std::function<bool(HeadlessConsole&)> refill;
    // Called for a non-blocking read when no scripted key is left, unless a
    // child has the console; it may push the keys that are ready now.
    std::function<void(HeadlessConsole&)> poll;
    // Whether the keys that refill brings have ended; without it, input
    // ends with the scripted keys unless refill is set.
    std::function<bool()> ended;
    // When set, each new non-blank text of row 24 is written to fd 2.
    bool echoMessageLine = false;

    void Render(const ScreenView& screen) override;
    bool ReadKey(KeyEvent& key) override;
    bool PollKey(KeyEvent& key) override;
    bool InputEnded() override;
    void Bell() override { ++bells; }
    bool ScreenInUse() const override { return screenInUse; }
    void WriteStream(int fd, const char* bytes, size_t n) override;
    void Suspend() override { ++suspends; }
    void Resume() override { ++resumes; }
    void Shutdown() override {}

    int bells = 0;
    int renders = 0;
    int suspends = 0;
    int resumes = 0;
    bool screenInUse = false;        // tests may set it to route console output to video
    std::string stdoutText, stderrText;   // what reached the host streams
    bool passThrough = false;        // also write stream bytes to the real fds

private:
    std::deque<KeyEvent> keys_;
    std::string lastMessageLine_;
};

}  // namespace host
