#include "pc/dos_exec_pty.h"

#include <cerrno>
#include <string>

#include "host/files.h"
#include "host/process.h"
#include "host/signals.h"
#include "pc/dos.h"
#include "pc/dos_state.h"
#include "pc/process.h"

namespace pc {

namespace {


// A key typed for the child: raised as the keyboard interrupt. The handler
// chain either stores it in the BIOS buffer (then it is the child's) or
// takes it.
bool TakenByKeyboardInterrupt(Machine& m, const host::KeyEvent& key) {
    // The buffer is emptied first, so a word found after KeyArrived can only come from this key,
    // and emptied again so that nothing stays for the program.
    uint16_t w;
    while (m.BufferGet(w)) {}
    m.KeyArrived(key);
    bool passed = m.BufferGet(w);
    while (m.BufferGet(w)) {}
    return !passed;
}

}  // namespace

uint16_t ExecErrorOf(int err) {
    switch (err) {
        case ENOENT: case ENOTDIR: return doserr::FileNotFound;
        case EACCES: case EPERM: return doserr::AccessDenied;
        case ENOMEM: return doserr::InsufficientMemory;
        case E2BIG: return doserr::BadEnvironment;
        default: return doserr::BadFormat;
    }
}

bool IsCommandProcessor(Machine& m, const std::string& hostPath) {
    const char* comspec = EnvironmentValue(m, "COMSPEC");
    host::Resolved res;
    if (!comspec || !*comspec || host::ResolveDosName(comspec, res) != 0 || !res.exists) return false;
    return res.host == hostPath;
}

void RunCommandProcessor(Machine& m, Regs& r, const std::string& hostPath, const std::vector<std::string>& argv) {
    host::WindowSize size;
    m.Console().WindowSize(size.rows, size.cols);
    host::ChildProcess child;
    if (int err = host::StartChildOnPty(hostPath, argv, size, child)) {
        DosFail(r, ExecErrorOf(err));
        return;
    }
    DosState& dos = m.Dos();
    dos.hostChild = &child;
    dos.childKilled = false;
    host::Console& console = m.Console();
    console.BeginRelay(child.pty);
    auto takeKey = [&m](const host::KeyEvent& key) { return TakenByKeyboardInterrupt(m, key); };
    try {
        for (;;) {
            if (host::TerminationRequested()) throw SessionEnd{ExitEndOfInput, ""};
            m.SetInDos(host::ChildHoldsForeground(child));
            if (!console.Relay(child.pty, takeKey, 20)) throw SessionEnd{ExitEndOfInput, ""};   // hung up
            if (host::PollChild(child)) break;
        }
        // What the shell wrote last ("exit") still reaches the user.
        for (int i = 0; i < 5; ++i) console.Relay(child.pty, takeKey, 0);
    } catch (...) {
        host::HangUpChild(child);
        dos.hostChild = nullptr;
        throw;
    }
    // Keys typed right after "exit" that the shell never read are the
    // editor's, as the keyboard buffer kept them for the program that
    // comes back.
    const std::string unread = host::TakeUnreadInput(child);
    host::CloseChildPty(child);
    dos.hostChild = nullptr;
    m.SetInDos(true);
    uint16_t w;
    while (m.BufferGet(w)) {}
    console.EndRelay();
    console.TypedAhead(unread.data(), unread.size());
    dos.lastExit = dos.childKilled ? dos.killCode : static_cast<uint16_t>(child.exitCode & 0xFF);
    DosOk(r);
}

}  // namespace pc
