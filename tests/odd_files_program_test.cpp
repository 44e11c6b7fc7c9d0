// Files that can only sensibly be disk files, given as a FIFO: the editor
// neither hangs on them nor becomes deaf to a request to end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/harness/pty_session.h"
#include "tests/support/init_file.h"

namespace {

struct FifoDir {
    std::string dir;
    FifoDir() {
        char tmpl[] = "/tmp/rs_fifo_XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~FifoDir() { std::filesystem::remove_all(dir); }
    std::string Fifo(const std::string& name) const {
        std::string path = dir + "/" + name;
        ::mkfifo(path.c_str(), 0644);
        return path;
    }
};

rstest::PtyOptions Editor(std::vector<std::string> args) {
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched");
    o.args = std::move(args);
    o.files = {{"init.dat", rstest::InitFileBytes(rstest::TestUserSettings())}};
    o.sync = false;
    o.timeoutMs = 2000;   // every wait below must end well within it
    return o;
}

TEST(OddFiles, AFifoInitFileIsNoReadAtOnce) {
    FifoDir d;
    d.Fifo("init.dat");
    rstest::PtySession s(Editor({"-R" + d.dir + "/"}));
    EXPECT_EQ(s.Exit(), 0);
    EXPECT_EQ(s.Text(0), "no read") << s.Dump();
}

// The exchange file may be a pipe, so the editor waits for it; a writer
// that never writes must not keep it from ending on SIGTERM.
TEST(OddFiles, WaitingOnAnExchangePipeTheEditorStillEndsOnSigterm) {
    FifoDir d;
    std::string fifo = d.Fifo("xchange.txt");
    int writer = ::open(fifo.c_str(), O_RDWR);   // a writer that stays silent
    ASSERT_GE(writer, 0);
    rstest::PtySession s(Editor({"-F" + fifo}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(s.Running());   // it waits for the exchange lines
    ASSERT_EQ(::kill(s.Pid(), SIGTERM), 0);
    EXPECT_EQ(s.Exit(), 4);
    ::close(writer);
}

// The parent may start the editor first and write the exchange file to the
// pipe afterwards: the lines still arrive.
TEST(OddFiles, AnExchangePipeWrittenAfterTheStartIsRead) {
    FifoDir d;
    std::string fifo = d.Fifo("xchange.txt");
    rstest::PtyOptions o = Editor({"-F" + fifo});
    InitSettings user12 = rstest::TestUserSettings();
    user12.ScreenAttr = 0x47;   // seen only when the exchange file's user 12 arrived
    o.files.push_back({"12/init.dat", rstest::InitFileBytes(user12)});
    o.sync = true;
    o.timeoutMs = 20000;
    rstest::PtySession s(o);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        int w = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(w, 0);
        const std::string lines = " 12\n 123 \nA\nB\nC\nD\nE\n";
        ASSERT_EQ(::write(w, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        ::close(w);
    }
    s.WaitForSync();
    EXPECT_EQ(s.Attr(0, 0), 0x47) << s.Dump();
    s.Send("\x1b");
    EXPECT_EQ(s.Exit(), 0);
}

}  // namespace
