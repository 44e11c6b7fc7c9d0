// A second user on the machine, for tests of what another user can do to
// our files. Tests run as root (as CI does), so any other uid will do, with
// no entry in the password file: the attacker's part runs in a child that
// has given up root for that uid, and files are planted as theirs by chown.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace host::testing {

constexpr uid_t OtherUid = 65534;
constexpr gid_t OtherGid = 65534;

// Why a test that needs a second user cannot have one here, or empty.
inline std::string NoOtherUser() {
    return ::geteuid() == 0 ? std::string() : std::string("a second user needs root to switch to (tests run as root in CI)");
}

// Runs fn in a child process as the other user; its result as the child's
// exit status (0 to 255), or -1 when the child could not become that user.
inline int AsOtherUser(const std::function<int()>& fn) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(OtherGid, OtherGid, OtherGid) != 0 ||
            ::setresuid(OtherUid, OtherUid, OtherUid) != 0)
            ::_exit(255);
        ::_exit(fn() & 0xFF);
    }
    int st = 0;
    if (pid < 0 || ::waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return -1;
    return WEXITSTATUS(st) == 255 ? -1 : WEXITSTATUS(st);
}

// A child that opens the file at path and locks it (flock, exclusive)
// before it gives up root for the other user: the lock is then held by
// another user's process until EndChild. Its pid once the lock is held, or
// -1.
inline pid_t HoldLockAsOtherUser(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::setgroups(0, nullptr) != 0 ||
            ::setresgid(OtherGid, OtherGid, OtherGid) != 0 || ::setresuid(OtherUid, OtherUid, OtherUid) != 0)
            ::_exit(1);
        if (::write(ready[1], "r", 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char b = 0;
    const bool held = pid > 0 && ::read(ready[0], &b, 1) == 1;
    ::close(ready[0]);
    if (!held && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return held ? pid : -1;
}

// Kills a child of the test and waits for it.
inline void EndChild(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace host::testing
