// The record manager calls a program makes, seen on their way: a handler
// placed in front of the resident's interrupt (7Bh) notes each operation and
// passes the call on. Tests count writes and reads with it, or act between
// the calls (a server stopped, another program's save).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/machine.h"
#include "recmgr/engine.h"
#include "recmgr/resident.h"

namespace rstest {

struct RecordManagerCalls {
    explicit RecordManagerCalls(pc::Machine& m) : machine(m), old(m.GetVector(0x7B)) {
        pc::Regs r;
        // The block holds the handler's byte at HandlerOffset, so that no
        // later block (a window's save area) lies over it.
        r.ah(0x48);
        r.bx = static_cast<uint16_t>(recmgr::HandlerOffset / 16 + 1);
        m.Int(0x21, r);
        at = pc::FarPtr{r.ax, recmgr::HandlerOffset};
        m.PlaceCode(at, [this](pc::Machine& mm, pc::Regs& regs) {
            uint32_t pb = pc::map::Linear(regs.ds, regs.dx);
            uint16_t op = mm.Read16(pb + recmgr::param::Function);
            const uint32_t fcb = pc::map::Linear(mm.Read16(pb + recmgr::param::Fcb + 2), mm.Read16(pb + recmgr::param::Fcb));
            ops.push_back(op);
            files.push_back(fcb);
            if (op == recmgr::op::Update || op == recmgr::op::Insert) ++writes;
            if (before) before(op);
            mm.CallFar(old, regs);
            if (after) after(op);
        });
        m.SetVector(0x7B, at);
    }
    ~RecordManagerCalls() {
        machine.SetVector(0x7B, old);
        machine.RemoveCode(at);
    }
    RecordManagerCalls(const RecordManagerCalls&) = delete;
    RecordManagerCalls& operator=(const RecordManagerCalls&) = delete;

    // How many calls of op were made, on the file of the position block at
    // that linear address (0: on any file).
    int Count(uint16_t op, uint32_t posBlock = 0) const {
        int n = 0;
        for (size_t i = 0; i < ops.size(); ++i) n += ops[i] == op && (posBlock == 0 || files[i] == posBlock);
        return n;
    }

    pc::Machine& machine;
    pc::FarPtr old, at{};
    std::vector<uint16_t> ops;
    std::vector<uint32_t> files;   // the position block of each call
    int writes = 0;
    std::function<void(uint16_t)> before, after;
};

}  // namespace rstest
