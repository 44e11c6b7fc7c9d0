// The command shell on Ctrl+F9 in a pseudo-terminal, as a user works in
// it: the report is saved, a real shell runs on a pseudo-terminal of the
// editor's own with the window size forwarded, the kill key ends the
// program running in it, and the editor comes back whole. The memory file
// never outlives the run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/test_files.h"
#include "host/test_users.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/xterm_keys.h"
#include "tests/support/init_file.h"

namespace {

using namespace rstest::xterm;

const char* const Prompt = "shell$ ";
constexpr int Ms = 10000;

rstest::PtyOptions Options(const std::string& comspec = "/bin/sh") {
    rstest::PtyOptions o;
    o.binary = rstest::Program("rentsched");
    o.args = {"-IA1"};
    o.files = {{"init.dat", rstest::InitFileBytes(rstest::TestUserSettings())}, {"tmp/.keep", ""}};
    o.env = {{"COMSPEC", comspec}, {"PS1", Prompt}, {"TMP", "tmp"}};
    return o;
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

using host::testing::ReadAll;

// True when some file under dir holds text (the stored report).
bool SomeFileHolds(const std::string& dir, const std::string& text) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st{};
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            found = found || SomeFileHolds(path, text);
        } else {
            found = found || ReadAll(path).find(text) != std::string::npos;
        }
    }
    closedir(d);
    return found;
}

// Type into the first field, then Ctrl+F9: the shell's prompt appears.
void OpenShell(rstest::PtySession& s, const std::string& typed) {
    s.WaitForSync();
    if (!typed.empty()) s.SendSync(typed);
    s.Send(CtrlF9);
    ASSERT_TRUE(s.WaitForText(22, "shell$", Ms)) << s.Dump();
}

// Wait until text shows anywhere on the screen.
bool ScreenShows(rstest::PtySession& s, const std::string& text, int ms = Ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (s.Dump().find(text) != std::string::npos) return true;
        s.WaitForText(0, "\x01", 20);   // takes in what the program wrote meanwhile
    }
    return s.Dump().find(text) != std::string::npos;
}

// clear, and wait for the prompt alone at the top.
bool Clear(rstest::PtySession& s) {
    s.Send("clear\r");
    for (int waited = 0; waited < Ms; waited += 20) {
        s.WaitForText(0, "\x01", 20);
        if (s.Text(0) == "shell$" && s.Text(1).empty() && s.Text(2).empty()) return true;
    }
    return false;
}

// Run a command and wait for its output.
bool RunInShell(rstest::PtySession& s, const std::string& command, const std::string& output) {
    s.Send(command + "\r");
    return ScreenShows(s, output);
}

TEST(SwapProgram, ShellRunsCommandsAndTheEditorComesBackWhole) {
    rstest::PtySession s(Options());
    OpenShell(s, "Kernel Street");
    EXPECT_TRUE(SomeFileHolds(s.WorkDir(), "Kernel Street")) << "the report was saved first";
    EXPECT_EQ(Names(s.WorkDir() + "/tmp").size(), 1u) << "the memory file is in TMP";
    EXPECT_TRUE(RunInShell(s, "echo hi", "hi")) << s.Dump();
    // The shell knows itself by the host path it was started from.
    EXPECT_TRUE(RunInShell(s, "echo zero=$0", "zero=/bin/sh")) << s.Dump();
    // Typed bytes reach the shell unchanged: a character outside CP437, one
    // inside it, an escape sequence no key table knows.
    EXPECT_TRUE(RunInShell(s, "printf '%s' '\xF0\x9F\x98\x80\xC3\xA9\x1b[99;9z' | od -An -tx1",
                           "f0 9f 98 80 c3 a9 1b 5b 39 39 3b 39 7a")) << s.Dump();
    EXPECT_TRUE(RunInShell(s, "stty size", "25 80")) << s.Dump();
    s.Resize(30, 100);
    EXPECT_TRUE(RunInShell(s, "clear; stty size", "30 100")) << s.Dump();
    // A full-screen program sees the window: its last line is at the bottom.
    s.Send("seq 1 200 > n.txt; less n.txt\r");
    ASSERT_TRUE(s.WaitForText(28, "29", Ms)) << s.Dump();
    EXPECT_TRUE(s.WaitForText(29, "n.txt", Ms)) << s.Dump();
    s.Send("q");
    ASSERT_TRUE(RunInShell(s, "clear; echo back", "back")) << s.Dump();
    s.Resize(25, 80);
    s.Send("exit\r");
    s.WaitForSync();
    std::string screen = s.Dump();
    EXPECT_NE(screen.find("Kernel Street"), std::string::npos) << screen;
    EXPECT_EQ(s.Text(0, 0, 4), "ITEM") << screen;
    EXPECT_TRUE(Names(s.WorkDir() + "/tmp").empty()) << "the memory file is gone";
    s.SendSync("\x1b");
    s.Send("\r");   // and save
    EXPECT_EQ(s.Exit(), 0);
}

// Back from the shell in a comment, typing goes on at the end of its text
// (the editor starts in typeover), not over its first words.
TEST(SwapProgram, BackFromTheShellACommentGoesOnAtTheEndOfItsText) {
    rstest::PtySession s(Options());
    s.WaitForSync();
    s.SendSync(ShiftF3);
    s.SendSync("Alpha beta.");
    s.Send(CtrlF9);
    ASSERT_TRUE(s.WaitForText(22, "shell$", Ms)) << s.Dump();
    s.Send("exit\r");
    s.WaitForSync();
    s.SendSync(" Delta.");
    EXPECT_EQ(s.Text(2, 25, 20), "Alpha beta. Delta.  ") << s.Dump();
}

// Keys typed in the same burst as "exit" (a fast typist, a paste) reach
// the pseudo-terminal before the shell has gone; the shell never reads
// them, and they are the editor's typing when it is back, Enter as Enter.
TEST(SwapProgram, KeysTypedRightAfterExitAreTheEditorsWhenItIsBack) {
    rstest::PtySession s(Options());
    OpenShell(s, "Kernel Street");
    s.Send("exit\rAfter\r");
    s.WaitForSync();
    EXPECT_EQ(s.Text(1, 0, 17), "Afterl Street____") << s.Dump();
    EXPECT_EQ(s.Cursor().row, 2) << "Enter went on to the next field" << s.Dump();
    EXPECT_EQ(s.Cursor().col, 0);
}

TEST(SwapProgram, KillKeyEndsTheRunningProgramAndIsLostAtThePrompt) {
    rstest::PtySession s(Options());
    OpenShell(s, "");
    for (std::string kill : {std::string("\x1d" "i"), std::string(CtrlAltIns)}) {
        s.Send("sleep 100\r");
        ASSERT_TRUE(ScreenShows(s, "sleep 100")) << s.Dump();
        usleep(300000);   // sleep is the foreground job now
        s.Send(kill);
        EXPECT_TRUE(RunInShell(s, "echo status=$?", "status=143")) << s.Dump();
        ASSERT_TRUE(Clear(s)) << s.Dump();
        // At the prompt the key reaches neither the shell nor a program.
        s.Send(kill);
        EXPECT_TRUE(RunInShell(s, "echo typed", "typed")) << s.Dump();
        EXPECT_EQ(s.Text(0), std::string(Prompt) + "echo typed") << s.Dump();
        ASSERT_TRUE(Clear(s)) << s.Dump();
    }
    s.Send("exit\r");
    s.WaitForSync();
    EXPECT_TRUE(Names(s.WorkDir() + "/tmp").empty());
}

TEST(SwapProgram, MissingCommandProcessorIsReportedAndLeavesNothing) {
    rstest::PtySession s(Options("/nonexistent/sh"));
    s.WaitForSync();
    s.SendSync(CtrlF9);
    EXPECT_EQ(s.Text(24, 0, 17), "Zedozu error = 6 ") << s.Dump();
    EXPECT_TRUE(Names(s.WorkDir() + "/tmp").empty());
    s.SendSync("N");
    EXPECT_EQ(s.Text(0, 0, 4), "ITEM") << s.Dump();
}

TEST(SwapProgram, TerminalHungUpWhileTheShellRunsRemovesTheMemoryFile) {
    rstest::PtySession s(Options());
    OpenShell(s, "Hung Up Lane");
    // A job left in the background belongs to the shell's session too.
    ASSERT_TRUE(RunInShell(s, "sleep 100 & echo $! > bg.pid; echo started", "started")) << s.Dump();
    ASSERT_EQ(Names(s.WorkDir() + "/tmp").size(), 1u);
    s.HangUp();
    EXPECT_EQ(s.Exit(), 4);
    pid_t bg = std::atoi(ReadAll(s.WorkDir() + "/bg.pid").c_str());
    ASSERT_GT(bg, 0);
    std::string stat = ReadAll("/proc/" + std::to_string(bg) + "/stat");
    size_t close = stat.rfind(')');
    bool ended = close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
    EXPECT_TRUE(ended) << "the background job ended with the session: " << stat;
    EXPECT_TRUE(Names(s.WorkDir() + "/tmp").empty());
    EXPECT_TRUE(SomeFileHolds(s.WorkDir(), "Hung Up Lane")) << "the report stays saved";
}

// The editor with its standard error going to err.txt in its directory, so
// a test sees what it writes there apart from the screen.
rstest::PtyOptions WithStderrToFile(rstest::PtyOptions o) {
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" 2>err.txt", o.binary};
    args.insert(args.end(), o.args.begin(), o.args.end());
    o.args = args;
    o.binary = "/bin/sh";
    return o;
}

// The memory file removed from inside the shell: after exit the editor asks
// for the disk; Esc ends it with the fatal message, and R or F at the
// question that follows ends it as a reboot would. The program's image is
// gone then: nothing is read from it, so standard error stays empty.
TEST(SwapProgram, MemoryFileDeletedInTheShellIsFatal) {
    for (const char* answer : {"r", "f"}) {
        SCOPED_TRACE(answer);
        rstest::PtySession s(WithStderrToFile(Options()));
        OpenShell(s, "");
        s.Send("rm tmp/*; exit\r");
        ASSERT_TRUE(ScreenShows(s, "Press ESCape to abort, or any other key to retry")) << s.Dump();
        EXPECT_TRUE(ScreenShows(s, "Please insert the disk with the memory file in drive")) << s.Dump();
        s.Send("x");   // another key tries again
        s.Send("\x1b");
        ASSERT_TRUE(ScreenShows(s, "FATAL ERROR: The memory file is missing!")) << s.Dump();
        ASSERT_TRUE(ScreenShows(s, "Do you want to R)eboot, or F)lush the application (risking lockup)?")) << s.Dump();
        s.Send(answer);
        EXPECT_EQ(s.Exit(), 2);
        EXPECT_TRUE(s.Modes().c_lflag & ICANON) << "the terminal is restored";
        EXPECT_EQ(ReadAll(s.WorkDir() + "/err.txt"), "");
    }
}

// Every terminating signal while the shell runs ends the editor with the
// report saved and the memory file gone; the child's memory overwrote the
// program's image, and nothing of it reaches standard error.
TEST(SwapProgram, HangUpWhileTheShellRunsRemovesTheMemoryFile) {
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(strsignal(sig));
        rstest::PtySession s(WithStderrToFile(Options()));
        OpenShell(s, "Hung Up Lane");
        ASSERT_EQ(Names(s.WorkDir() + "/tmp").size(), 1u);
        kill(s.Pid(), sig);
        EXPECT_EQ(s.Exit(), 4);
        EXPECT_TRUE(Names(s.WorkDir() + "/tmp").empty());
        EXPECT_TRUE(SomeFileHolds(s.WorkDir(), "Hung Up Lane")) << "the report stays saved";
        struct termios t = s.Modes();
        EXPECT_TRUE(t.c_lflag & ICANON) << "the terminal is restored";
        const std::string err = ReadAll(s.WorkDir() + "/err.txt");
        EXPECT_EQ(err, "") << err.size() << " bytes, starting " << err.substr(0, 40);
    }
}

// With TMP open to all and not sticky, another user puts their own memory
// file in place of ours while the shell runs, or the memory file is written
// over from the shell: the editor does not come back holding what is in the
// file now. It asks for the disk, then ends as for a missing memory file,
// and the stored report is what it was.
TEST(SwapProgram, AMemoryFileReplacedOrChangedInTheShellIsNeverLoaded) {
    enum Attack { OtherUserRenamesOver, OverwrittenFromTheShell };
    for (Attack attack : {OtherUserRenamesOver, OverwrittenFromTheShell}) {
        SCOPED_TRACE(attack == OtherUserRenamesOver ? "another user renames over it" : "overwritten in the shell");
        if (attack == OtherUserRenamesOver && !host::testing::NoOtherUser().empty()) continue;
        rstest::PtySession s(Options());
        const std::string tmp = s.WorkDir() + "/tmp";
        ASSERT_EQ(chmod(s.WorkDir().c_str(), 0755), 0);
        ASSERT_EQ(chmod(tmp.c_str(), 0777), 0);
        OpenShell(s, "Victim Lane");
        std::vector<std::string> names = Names(tmp);
        ASSERT_EQ(names.size(), 1u);
        const std::string image = tmp + "/" + names[0];
        if (attack == OtherUserRenamesOver) {
            // Their memory file: ours with the report's text changed, as an
            // editor of theirs would have written it.
            std::string bytes = ReadAll(image);
            size_t at = bytes.find("Victim Lane");
            ASSERT_NE(at, std::string::npos);
            bytes.replace(at, 11, "Attack Lane");
            ASSERT_EQ(host::testing::AsOtherUser([&] {
                const std::string theirs = tmp + "/theirs";
                std::ofstream(theirs, std::ios::binary) << bytes;
                return std::rename(theirs.c_str(), image.c_str()) == 0 ? 0 : 1;
            }), 0);
            s.Send("exit\r");
        } else {
            s.Send("dd if=/dev/zero of=" + image + " bs=1 seek=8000 count=2000 conv=notrunc status=none; exit\r");
        }
        ASSERT_TRUE(ScreenShows(s, "Please insert the disk with the memory file in drive")) << s.Dump();
        EXPECT_EQ(s.Dump().find("Attack Lane"), std::string::npos) << s.Dump();
        s.Send("\x1b");
        ASSERT_TRUE(ScreenShows(s, "FATAL ERROR: The memory file is missing!")) << s.Dump();
        s.Send("r");
        EXPECT_EQ(s.Exit(), 2);
        if (attack == OtherUserRenamesOver) {
            struct stat st{};
            EXPECT_EQ(stat(image.c_str(), &st), 0) << "their file is theirs to keep";
            EXPECT_EQ(st.st_uid, host::testing::OtherUid);
            std::remove(image.c_str());
        }
        EXPECT_TRUE(SomeFileHolds(s.WorkDir(), "Victim Lane")) << "the report stays as saved";
        EXPECT_FALSE(SomeFileHolds(s.WorkDir(), "Attack Lane")) << "theirs was never stored";
    }
}

// An editor killed while its shell runs leaves its memory file (the report
// in it) behind. The next shell escape of the same user removes it before
// writing its own; a running editor's memory file, and a file of another
// user's, stay.
TEST(SwapProgram, TheMemoryFileOfAKilledEditorGoesAtTheNextShellEscape) {
    host::testing::TempDir shared("/tmp/rs_stale_XXXXXX");
    const std::string tmp = (shared.path() / "tmp").string();
    std::filesystem::create_directories(tmp);
    auto options = [&] {
        rstest::PtyOptions o = Options();
        for (auto& [name, value] : o.env)
            if (name == "TMP") value = tmp;
        o.env.push_back({"XDG_STATE_HOME", (shared.path() / "state").string()});
        return o;
    };
    auto added = [&](const std::vector<std::string>& before) {
        std::vector<std::string> now = Names(tmp), out;
        for (const std::string& n : now)
            if (std::find(before.begin(), before.end(), n) == before.end()) out.push_back(n);
        return out;
    };
    rstest::PtySession running(options());
    OpenShell(running, "");
    const std::vector<std::string> runningImage = Names(tmp);
    ASSERT_EQ(runningImage.size(), 1u);
    std::vector<std::string> killedImage;
    {
        rstest::PtySession killed(options());
        OpenShell(killed, "");
        killedImage = added(runningImage);
        ASSERT_EQ(killedImage.size(), 1u) << "the running editor's stays";
        kill(killed.Pid(), SIGKILL);
        killed.Exit();
    }
    ASSERT_EQ(Names(tmp).size(), 2u) << "left behind by the killed editor";
    const std::string theirs = tmp + "/0A0B0C0D";
    std::ofstream(theirs) << "another user's";
    const bool other = host::testing::NoOtherUser().empty();
    if (other) { ASSERT_EQ(chown(theirs.c_str(), host::testing::OtherUid, host::testing::OtherUid), 0); }

    rstest::PtySession next(options());
    OpenShell(next, "");
    std::vector<std::string> now = Names(tmp);
    EXPECT_EQ(std::count(now.begin(), now.end(), killedImage[0]), 0) << "the killed editor's is gone";
    EXPECT_EQ(std::count(now.begin(), now.end(), runningImage[0]), 1) << "the running editor's stays";
    EXPECT_EQ(std::count(now.begin(), now.end(), std::string("0A0B0C0D")), 1) << "another user's stays";
    EXPECT_EQ(now.size(), 3u) << "and the new one";
    for (rstest::PtySession* s : {&next, &running}) {
        s->Send("exit\r");
        s->WaitForSync();
    }
    EXPECT_EQ(Names(tmp), std::vector<std::string>{"0A0B0C0D"});
}

}  // namespace
