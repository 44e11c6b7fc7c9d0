// PRN on the host. The destination is chosen and opened at the first byte
// written, never earlier, so a run that prints nothing creates no file and
// starts no command. Once a destination has failed it stays failed for the
// run: the program reports one message, not one per line.
#include "host/printer.h"

#include "host/files.h"
#include "host/process.h"
#include "host/settings.h"
#include "host/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace host {

namespace {

enum class State { Unopened, Open, Failed };

struct Printer {
    State state = State::Unopened;
    int fd = -1;
    pid_t child = -1;            // the command of a "|command" destination
    int output = -1;             // the command's standard output and error (read end)
    std::string said;            // the first of what it wrote there
    bool stopped = false;        // it did not end after the print and was ended
    std::string hostPath;        // the file's absolute path, or "|command args"
    std::string error;
    bool used = false;
    bool closedOnce = false;     // reopened after a close: add, never truncate
    PrinterSink* sink = nullptr;
};

Printer g_prn;

std::string Describe(int err) { return std::strerror(err); }

// How long a command may go on after the print was written and its input
// closed, before it is ended (SIGTERM), and how long after that SIGKILL
// follows.
constexpr std::chrono::seconds CommandEndWait{10};
constexpr std::chrono::seconds CommandKillWait{2};

// What a printer command says ("request id is …") is kept up to this much
// and the rest read and dropped, so a talkative command never stalls the
// print and never reaches the editor's screen.
constexpr size_t KeptOutput = 4096;

// Takes in what the command wrote so far; false once its side is closed.
bool TakeOutput() {
    if (g_prn.output < 0) return false;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(g_prn.output, buf, sizeof buf);
        if (n > 0) {
            size_t room = KeptOutput - std::min(KeptOutput, g_prn.said.size());
            g_prn.said.append(buf, std::min(room, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        ::close(g_prn.output);
        g_prn.output = -1;
        return false;
    }
}

bool Fail(const std::string& why) {
    g_prn.error = why;
    g_prn.state = State::Failed;
    if (g_prn.fd >= 0) ::close(g_prn.fd);
    g_prn.fd = -1;
    return false;
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    std::string dir = cwd;
    if (dir != "/") dir += '/';
    return dir + path;
}

// A file or device. Refused like a DOS read-only file: an existing file
// whose owner write bit is off (even for root), a directory, a path whose
// directory does not exist.
bool Refused(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return !Fail("Printer path is a directory: " + path);
        if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
            return !Fail("Printer file is read-only: " + path);
    } else {
        std::string dir = path.substr(0, path.rfind('/') + 1);
        struct stat ds {};
        if (dir.size() > 1 && (::stat(dir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)))
            return !Fail("Printer directory does not exist: " + path);
    }
    return false;
}

bool OpenFile(const std::string& given) {
    g_prn.hostPath = Absolute(given);
    const std::string& path = g_prn.hostPath;
    if (Refused(path)) return false;
    struct stat st {};
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY;
    if (g_prn.closedOnce) flags |= O_APPEND;
    else if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) flags |= O_TRUNC;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return Fail("Cannot open the printer file (" + Describe(errno) + "): " + path);
    g_prn.fd = fd;
    g_prn.state = State::Open;
    return true;
}

// "|command args": split at blanks, no quoting, run without a shell with the
// pipe as its standard input. An exec failure is reported back through a
// close-on-exec pipe, so a missing command fails here and not silently.
std::vector<std::string> CommandWords(const std::string& dest) {
    std::vector<std::string> words;
    std::string word;
    for (char c : dest.substr(1)) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// A command with its arguments; dest is what messages and the closing
// screen name. It starts as every host child does (its signals as any
// program meets them), in a process group of its own, so the terminal's
// keys are the editor's, not the printer command's.
bool OpenCommand(const std::string& dest, const std::vector<std::string>& words) {
    g_prn.hostPath = dest;
    if (words.empty()) return Fail("No printer command after | in RENTSCHED_PRN");

    int data[2], output[2];
    if (::pipe2(data, O_CLOEXEC) != 0) return Fail("Cannot start the printer command (" + Describe(errno) + "): " + dest);
    if (::pipe2(output, O_CLOEXEC) != 0) {
        int err = errno;
        ::close(data[0]);
        ::close(data[1]);
        return Fail("Cannot start the printer command (" + Describe(err) + "): " + dest);
    }
    ChildProcess child;
    int err = StartBackgroundChild(words, ChildStreams{data[0], output[1], output[1]}, child);
    ::close(data[0]);
    ::close(output[1]);
    if (err) {
        ::close(data[1]);
        ::close(output[0]);
        if (err == ENOENT) return Fail("Printer command not found: " + words[0]);
        return Fail("Cannot run the printer command (" + Describe(err) + "): " + words[0]);
    }
    pid_t pid = child.pid;
    // Both ends without blocking: the print's bytes go out while what the
    // command says comes in (WriteAll waits for either).
    ::fcntl(data[1], F_SETFL, ::fcntl(data[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    g_prn.output = output[0];
    g_prn.fd = data[1];
    g_prn.child = pid;
    g_prn.stopped = false;
    g_prn.state = State::Open;
    return true;
}

bool EndsWithPdf(const std::string& dest) {
    if (dest.size() < 4) return false;
    std::string end = dest.substr(dest.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".pdf";
}

// A PDF: the print is piped into rentsched-pdf, taken from beside this
// program when it is there (an installed or built set of programs), else
// from PATH. The closing screen names the PDF.
bool OpenPdf(const std::string& given) {
    const std::string path = Absolute(given);
    g_prn.hostPath = path;
    if (Refused(path)) return false;
    std::string program = "rentsched-pdf";
    if (const std::string beside = BesideSelf(program); !beside.empty() && ::access(beside.c_str(), X_OK) == 0)
        program = beside;
    return OpenCommand(path, {program, "-", path});
}

bool Open() {
    const std::string& dest = Config().prn;   // unset or empty: PRN.pcl
    if (dest.empty()) return OpenFile("PRN.pcl");
    if (dest[0] == '|') return OpenCommand(dest, CommandWords(dest));
    if (EndsWithPdf(dest)) return OpenPdf(dest);
    return OpenFile(dest);
}

// What a command's end says, or "" when it ended well.
std::string CommandStatus(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "Printer command failed (exit status " + std::to_string(WEXITSTATUS(status)) + "): " + g_prn.hostPath;
    if (WIFSIGNALED(status))
        return "Printer command ended by signal " + std::to_string(WTERMSIG(status)) + ": " + g_prn.hostPath;
    return "";
}

// The command closed its input. It is normally ending: give it a moment,
// so that a failing command is reported by its exit status.
bool CommandGone() {
    for (int i = 0; i < 100 && g_prn.child > 0; ++i) {
        int status = 0;
        pid_t r = ::waitpid(g_prn.child, &status, WNOHANG);
        if (r == g_prn.child) {
            g_prn.child = -1;
            std::string why = CommandStatus(status);
            if (!why.empty()) return Fail(why);
            break;
        }
        if (r < 0) break;
        ::usleep(10000);
    }
    return Fail("Printer command stopped reading: " + g_prn.hostPath);
}

// A command that has gone away must not kill the editor with SIGPIPE: the
// signal is held back during the write and a pending one is taken off.
bool WriteAll(const char* bytes, size_t n) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pendingBefore;
    sigemptyset(&pendingBefore);
    ::pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    ::sigpending(&pendingBefore);
    // What the command says is taken in while it has no room for ours.
    const bool ok = host::WriteAll(g_prn.fd, bytes, n, g_prn.output, [] { TakeOutput(); }) == n;
    const int err = ok ? 0 : errno;
    if (err == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
        struct timespec zero {};
        ::sigtimedwait(&pipeSet, nullptr, &zero);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!ok) {
        if (err == EPIPE) return CommandGone();
        return Fail("Cannot write to the printer (" + Describe(err) + "): " + g_prn.hostPath);
    }
    return true;
}

}  // namespace

bool PrinterWrite(const char* bytes, size_t n) {
    if (g_prn.sink) {
        g_prn.used = true;
        return g_prn.sink->Write(bytes, n);
    }
    if (g_prn.state == State::Failed) return false;
    if (g_prn.state == State::Unopened && !Open()) return false;
    if (n == 0 || !WriteAll(bytes, n)) return n == 0;
    g_prn.used = true;
    return true;
}

// Bytes are written straight through; there is nothing of ours to flush.
bool PrinterFlush() { return g_prn.sink || g_prn.state != State::Failed; }

bool PrinterClose() {
    if (g_prn.sink) return true;
    bool ok = g_prn.state != State::Failed;
    if (g_prn.fd >= 0) {
        if (::close(g_prn.fd) != 0 && ok)
            ok = Fail("Cannot write to the printer (" + Describe(errno) + "): " + g_prn.hostPath);
        g_prn.fd = -1;
    }
    if (g_prn.child > 0) {
        // What it says while it finishes is taken in too; a command that
        // keeps its output open after it ended is not waited for. One that
        // does not end at all (it never reads its input: "|yes") is ended,
        // SIGTERM to its group after CommandEndWait, SIGKILL after
        // CommandKillWait more.
        int status = 0;
        pid_t r;
        const auto started = std::chrono::steady_clock::now();
        bool termSent = false, killSent = false;
        for (;;) {
            r = ::waitpid(g_prn.child, &status, WNOHANG);
            if (r != 0 && !(r < 0 && errno == EINTR)) break;
            if (TerminationRequested()) break;
            const auto waited = std::chrono::steady_clock::now() - started;
            if (!termSent && waited >= CommandEndWait) {
                ::kill(-g_prn.child, SIGTERM);
                termSent = g_prn.stopped = true;
            } else if (termSent && !killSent && waited >= CommandEndWait + CommandKillWait) {
                ::kill(-g_prn.child, SIGKILL);
                killSent = true;
            }
            struct pollfd p{g_prn.output, POLLIN, 0};
            if (g_prn.output < 0) ::usleep(50000);
            else if (::poll(&p, 1, 50) > 0) TakeOutput();
        }
        TakeOutput();
        if (g_prn.output >= 0) ::close(g_prn.output);
        g_prn.output = -1;
        g_prn.child = -1;
        // Ended by us after the whole print went in: the print is not a
        // failure for it, and the closing screen says what happened.
        if (ok && r > 0 && !g_prn.stopped) {
            std::string why = CommandStatus(status);
            if (!why.empty()) ok = Fail(why);
        }
    }
    if (g_prn.state == State::Open) {
        g_prn.state = State::Unopened;
        g_prn.closedOnce = true;
    }
    return ok;
}

// Only a print that reached its destination counts: the closing screen
// must not say "Printed to" a destination that refused the page.
bool PrinterUsed() { return g_prn.used && g_prn.state != State::Failed; }
std::string PrinterHostPath() { return g_prn.hostPath; }
std::string PrinterError() { return g_prn.error; }

bool PrinterCommandStopped() { return g_prn.stopped; }

std::string PrinterCommandFirstLine() {
    std::string line = g_prn.said.substr(0, g_prn.said.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return line;
}

void PrinterReset() {
    PrinterSink* sink = g_prn.sink;
    PrinterClose();
    g_prn = Printer{};
    g_prn.sink = sink;
}

void SetPrinterSink(PrinterSink* sink) { g_prn.sink = sink; }

}  // namespace host
