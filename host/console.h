// The console back end seen from the PC model: something that shows text
// video memory and delivers keystrokes. The terminal back end (ncurses) and
// the headless back end (scripted keys, or standard input) implement it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace host {

// One keystroke as the BIOS sees it: scan code << 8 | ASCII, plus the
// shift-flag byte of 0040:0017 at the moment of the key.
struct KeyEvent {
    uint16_t word = 0;
    uint8_t shift = 0;
};

// What the console needs to draw: the 80 x 25 cells of the current text mode
// (character, attribute), whether the mode is monochrome (mode 7), and the
// hardware cursor.
struct ScreenView {
    const uint8_t* cells = nullptr;   // 4000 bytes
    bool mono = false;
    int cursorRow = 0;
    int cursorCol = 0;
    bool cursorVisible = true;        // false when parked off the screen
};

class Console {
public:
    virtual ~Console() = default;

    // Show the screen (diffed against what is shown). The first call takes
    // the terminal over.
    virtual void Render(const ScreenView& screen) = 0;
    // Blocking read of the next key. False at the end of input or on a
    // hang-up: the caller ends the program.
    virtual bool ReadKey(KeyEvent& key) = 0;
    // Non-blocking: true and the key when one is ready.
    virtual bool PollKey(KeyEvent& key) = 0;
    // True when no key is ready and none will ever come: the keys of a run
    // without a terminal have ended. A terminal's input never ends so (a
    // hang-up is told by ReadKey).
    virtual bool InputEnded() { return false; }
    // The terminal bell (byte 0x07 written to the console).
    virtual void Bell() = 0;
    // True once the screen is in use (after the first render on a terminal).
    virtual bool ScreenInUse() const = 0;
    // Bytes written to DOS handles 1 and 2 while the screen is not in use:
    // they go to the host stream unchanged (fd 1 or 2).
    virtual void WriteStream(int fd, const char* bytes, size_t n) = 0;
    // A child program gets the terminal, and gives it back (full repaint).
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // Leave the terminal as the user should find it after the program.
    virtual void Shutdown() = 0;

    // A child on a pseudo-terminal (its master side `pty`) gets the user's
    // terminal: what it writes reaches the user, what the user types is
    // decoded into keys for takeKey and reaches the child unless takeKey
    // took it (true) or it is a Ctrl+] prefix sequence; an empty takeKey
    // takes nothing, and the typed bytes go on as they came. Window sizes are
    // forwarded. One round waits up to timeoutMs; false when the user's
    // terminal hung up. Without a terminal the child's output is passed
    // to standard output and nothing is typed.
    using KeyTaker = std::function<bool(const KeyEvent&)>;
    virtual void BeginRelay(int pty);
    virtual bool Relay(int pty, const KeyTaker& takeKey, int timeoutMs);
    virtual void EndRelay() { Resume(); }
    // After EndRelay: bytes typed for the child that it never read (see
    // TakeUnreadInput) are the console's typing again, ahead of anything
    // typed since. Without a terminal nobody typed them.
    virtual void TypedAhead(const char* bytes, size_t n) {
        (void)bytes;
        (void)n;
    }
    // Everything the child writes during a relay is also handed here (a
    // parent that reads what the child's screen ended with keeps a copy).
    using RelayTap = std::function<void(const char* bytes, size_t n)>;
    void SetRelayTap(RelayTap tap) { relayTap_ = std::move(tap); }
    // A child of ours that decodes the Ctrl+] prefix sequences itself gets
    // them too.
    void SetRelayPassesPrefix(bool pass) { relayPassesPrefix_ = pass; }
    bool RelayPassesPrefix() const { return relayPassesPrefix_; }
    // A child that draws nothing of its own (a print-only run) leaves the
    // parent's screen in sight: the relay then keeps the cursor hidden
    // instead of showing it for the child.
    void SetRelayHidesCursor(bool hide) { relayHidesCursor_ = hide; }
    bool RelayHidesCursor() const { return relayHidesCursor_; }

protected:
    void TapRelayed(const char* bytes, size_t n) const {
        if (relayTap_) relayTap_(bytes, n);
    }

private:
    RelayTap relayTap_;
    bool relayPassesPrefix_ = false;
    bool relayHidesCursor_ = false;

public:
    // The size a child's pseudo-terminal starts with.
    virtual void WindowSize(unsigned short& rows, unsigned short& cols) const {
        rows = 25;
        cols = 80;
    }
};

}  // namespace host
