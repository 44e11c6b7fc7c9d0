// A scratch directory for one fuzzing process and a small driver that
// walks every key of an open file both ways.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/scratch_dir.h"
#include "recmgr/engine.h"

namespace recmgr::fuzz {

inline const std::string& ScratchDir() {
    static std::string dir = fuzzing::MakeScratchDir("recmgr-fuzz");
    return dir;
}

struct Call {
    Engine& engine;
    uint8_t pos[PositionBlockSize] = {};
    uint8_t key[MaxKeyLength] = {};
    uint8_t data[8192] = {};

    uint16_t Run(uint16_t op, uint16_t length, int keyNumber, const std::string& path = {}) {
        Request r;
        r.op = op;
        r.posBlock = pos;
        r.data = data;
        r.dataLength = length;
        r.key = key;
        r.keyLength = MaxKeyLength;
        r.keyNumber = static_cast<int16_t>(keyNumber);
        r.dosName = "FUZZ.DAT";
        r.hostPath = path;
        return engine.Call(r);
    }
};

// Every status is one of the classic ones; anything else is a fault.
inline void CheckStatus(uint16_t st) {
    if (st > 100) __builtin_trap();
}

inline void WalkAll(Call& c) {
    for (int k = 0; k < PosMaxKeys && c.pos[PosKeyLengths + k]; ++k) {
        int steps = 0;
        uint16_t st = c.Run(op::GetFirst, sizeof c.data, k);
        while (st == status::Ok && ++steps < 64) st = c.Run(op::GetNext, sizeof c.data, k);
        CheckStatus(st);
        while (st != status::InvalidPositioning && ++steps < 128 &&
               (st = c.Run(op::GetPrevious, sizeof c.data, k)) == status::Ok) {}
        CheckStatus(st);
        CheckStatus(c.Run(op::GetKeyGreaterOrEqual, sizeof c.data, k));
    }
}

}  // namespace recmgr::fuzz
