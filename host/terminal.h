// The console on a real terminal: video memory rendered through the diffing
// renderer (one write per render), keys read from the raw tty through the
// key decoder. The terminal is taken over (raw mode, cleared) at the first
// render only and given back by Shutdown with the last screen left visible;
// the alternate screen is never used. A terminal smaller than 80 x 25 shows
// a plain notice until it grows; keys typed meanwhile are dropped.
#pragma once
#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/key_decoder.h"
#include "host/terminal_render.h"

namespace host {

struct TerminalOptions {
    int inFd = 0;
    int outFd = 1;
    std::string term;   // the terminal type ($TERM)
    int syncFd = -1;    // RENTSCHED_TEST_SYNC_FD: one byte when idle after a render
};

// Standard input and output, the type from $TERM and the settings' sync
// descriptor: what every program of ours starts from.
TerminalOptions TerminalOptionsFromEnvironment();

// Why a terminal of this type cannot be drawn on, for the one line a
// program prints before it gives up (the type quoted: it is outside text).
std::string UnusableTerminalMessage(const std::string& term);

class TerminalConsole : public Console {
public:
    // A console on the terminal, or nullptr when input or output is not a
    // terminal or the terminal type is unknown (run headless then).
    static std::unique_ptr<TerminalConsole> Open(const TerminalOptions& options);
    ~TerminalConsole() override;

    // Whether the model should start in a colour mode (mode 3) or mode 7.
    bool HasColour() const { return caps_.colours >= 8; }

    void Render(const ScreenView& screen) override;
    bool ReadKey(KeyEvent& key) override;
    bool PollKey(KeyEvent& key) override;
    void Bell() override;
    bool ScreenInUse() const override { return taken_; }
    void WriteStream(int fd, const char* bytes, size_t n) override;
    void Suspend() override;
    void Resume() override;
    void Shutdown() override;
    void BeginRelay(int pty) override;
    bool Relay(int pty, const KeyTaker& takeKey, int timeoutMs) override;
    void EndRelay() override;
    void TypedAhead(const char* bytes, size_t n) override;
    void WindowSize(unsigned short& rows, unsigned short& cols) const override;

    // Raw bytes of the last key decoded (for the key tester).
    const std::string& LastKeyBytes() const { return lastBytes_; }

private:
    TerminalOptions opt_;
    TermCaps caps_;
    ScreenRenderer renderer_;
    TermKeyStrings keys_;
    std::optional<KeyDecoder> decoder_;   // see Decoder()

    TerminalConsole(const TerminalOptions& options, TermCaps caps, TermKeyStrings keys);
    KeyDecoder& Decoder();
    void TakeOver();
    void RememberModesForExit();
    bool PollBeforeTakeOver(KeyEvent& key);
    void RawMode();
    void ArmCrashRestore() const;
    bool SizeOk(int& rows, int& cols) const;
    void Paint();   // the last screen (or the notice) to the terminal
    void Write(const std::string& bytes) const;
    bool ReadInput(int timeoutMs, bool& hangup);   // false when nothing came
    void OnResize();
    bool NextKey(KeyEvent& key, bool block);

    bool taken_ = false;
    bool keysMode_ = false;   // a print-only run's polls: no echo, saved_ as found
    bool suspended_ = false;
    bool shutDown_ = false;
    bool notice_ = false;
    int noticeRows_ = 0, noticeCols_ = 0;
    // The window's size as last asked; asked again only after a SIGWINCH
    // or a child program, not at every render.
    mutable bool sizeKnown_ = false;
    mutable int sizeRows_ = 0, sizeCols_ = 0;
    bool syncDue_ = false;
    struct termios saved_{};
    std::vector<uint8_t> cells_;   // the last screen rendered
    ScreenView last_;
    std::string pendingBytes_, lastBytes_;
    // The relay to a child's pseudo-terminal decodes with its own copy.
    KeyDecoder relay_;
    bool relayEscPending_ = false;
    bool relayHeld_ = false;   // typed-ahead bytes wait in relay_ for the first round
    std::chrono::steady_clock::time_point relayEscAt_;
    void RelayKeys(int pty, const KeyTaker& takeKey);
};

}  // namespace host
