// The terminal console on a real pseudo-terminal pair: taking the terminal
// over at the first render only, handing it to a child and back, the sync
// byte when idle, and the end of input on a hang-up.
#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Pty {
    int master = -1, slave = -1;
    Pty() {
        struct winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    std::string Read() {
        std::string out;
        char buf[8192];
        for (;;) {
            struct pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) break;
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    bool Canonical() const {
        struct termios t{};
        ::tcgetattr(slave, &t);
        return (t.c_lflag & ICANON) != 0;
    }
};

std::vector<uint8_t> Blank() {
    std::vector<uint8_t> cells(4000);
    for (size_t i = 0; i < cells.size(); i += 2) { cells[i] = ' '; cells[i + 1] = 0x07; }
    return cells;
}

TEST(TerminalConsole, TakesTheTerminalAtTheFirstRenderAndGivesItBack) {
    Pty pty;
    auto console = host::TerminalConsole::Open({pty.slave, pty.slave, "xterm-256color", -1});
    ASSERT_TRUE(console);
    EXPECT_TRUE(console->HasColour());
    EXPECT_FALSE(console->ScreenInUse());
    console->WriteStream(pty.slave, "no open\n", 8);   // before the screen: as it is
    EXPECT_EQ(pty.Read(), "no open\r\n");
    EXPECT_TRUE(pty.Canonical());

    auto cells = Blank();
    cells[0] = 'H';
    console->Render({cells.data(), false, 0, 1, true});
    EXPECT_TRUE(console->ScreenInUse());
    EXPECT_FALSE(pty.Canonical());
    std::string first = pty.Read();
    EXPECT_NE(first.find("\x1b[H\x1b[2J"), std::string::npos);   // cleared once
    EXPECT_EQ(first.find("\x1b[?1049h"), std::string::npos);     // no alternate screen

    console->Suspend();   // a child gets the terminal as it was
    EXPECT_TRUE(pty.Canonical());
    pty.Read();
    console->Resume();    // and everything is painted again
    EXPECT_FALSE(pty.Canonical());
    std::string again = pty.Read();
    EXPECT_NE(again.find("\x1b[H\x1b[2J"), std::string::npos);
    EXPECT_NE(again.find('H'), std::string::npos);

    console->Shutdown();
    EXPECT_TRUE(pty.Canonical());
    std::string last = pty.Read();
    EXPECT_EQ(last.find("\x1b[2J"), std::string::npos);   // the last screen stays
    EXPECT_NE(last.find("\x1b[25;1H"), std::string::npos);  // cursor to the bottom row
}

TEST(TerminalConsole, ARunThatNeverDrawsLeavesTheTerminalAlone) {
    Pty pty;
    {
        auto console = host::TerminalConsole::Open({pty.slave, pty.slave, "xterm-256color", -1});
        ASSERT_TRUE(console);
        console->Shutdown();
    }
    EXPECT_EQ(pty.Read(), "");
    EXPECT_TRUE(pty.Canonical());
}

TEST(TerminalConsole, NotATerminalOrAnUnknownTypeGivesNoConsole) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    EXPECT_FALSE(host::TerminalConsole::Open({p[0], p[1], "xterm-256color", -1}));
    ::close(p[0]);
    ::close(p[1]);
    Pty pty;
    EXPECT_FALSE(host::TerminalConsole::Open({pty.slave, pty.slave, "no-such-terminal", -1}));
}

// A relay that takes no key passes the typed bytes on as they come: a lone
// Esc is not held for a timeout of its own, which made Esc and a letter
// typed soon after reach a child that decodes keys itself as Alt+letter.
TEST(TerminalConsole, ARelayThatTakesNoKeyPassesTheBytesAtOnce) {
    Pty user, child;
    auto console = host::TerminalConsole::Open({user.slave, user.slave, "xterm-256color", -1});
    ASSERT_TRUE(console);
    auto childGot = [&] {
        std::string out;
        char buf[256];
        struct pollfd p{child.slave, POLLIN, 0};
        while (::poll(&p, 1, 0) == 1) {
            ssize_t n = ::read(child.slave, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    };
    struct termios raw{};
    ::tcgetattr(child.slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(child.slave, TCSANOW, &raw);
    console->SetRelayPassesPrefix(true);
    console->BeginRelay(child.master);
    const host::Console::KeyTaker none;
    for (const std::string& bytes : {std::string("\x1b"), std::string("\x1b[A"), std::string("\x1d" "s1")}) {
        ASSERT_EQ(::write(user.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ASSERT_TRUE(console->Relay(child.master, none, 200));
        usleep(20000);
        EXPECT_EQ(childGot(), bytes);
    }
    console->EndRelay();
    console->Shutdown();
}

TEST(TerminalConsole, ReadsKeysSignalsIdleAndEndsOnHangUp) {
    Pty pty;
    int sync[2];
    ASSERT_EQ(::pipe(sync), 0);
    auto console = host::TerminalConsole::Open({pty.slave, pty.slave, "xterm-256color", sync[1]});
    ASSERT_TRUE(console);
    auto cells = Blank();
    console->Render({cells.data(), false, 0, 0, true});
    pty.Read();

    // Keys already waiting: read without a sync byte in between.
    ASSERT_EQ(::write(pty.master, "\x1b[A" "a", 4), 4);
    host::KeyEvent key;
    ASSERT_TRUE(console->ReadKey(key));
    EXPECT_EQ(key.word, 0x4800);
    ASSERT_TRUE(console->ReadKey(key));
    EXPECT_EQ(key.word, 0x1E61);
    EXPECT_EQ(console->LastKeyBytes(), "a");
    struct pollfd p{sync[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);

    // Nothing waiting: the console says it is idle, then blocks; the hang-up
    // ends the input.
    console->Render({cells.data(), false, 0, 0, true});
    bool got = true;
    std::thread reader([&] { got = console->ReadKey(key); });
    EXPECT_EQ(::poll(&p, 1, 5000), 1);
    char c;
    EXPECT_EQ(::read(sync[0], &c, 1), 1);
    ::close(pty.master);
    pty.master = -1;
    reader.join();
    EXPECT_FALSE(got);
    ::close(sync[0]);
    ::close(sync[1]);
}

}  // namespace
