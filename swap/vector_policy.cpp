#include "swap/vector_policy.h"

#include "pc/dos_calls.h"
#include "pc/loadmap.h"
#include "swap/kernel_data.h"

using pc::FarPtr;
using pc::Regs;

namespace swap {

namespace {

// The kernel's own record that IRQ 3 or 4 was masked in this run (the flag
// word has room above the documented bits).
constexpr uint16_t IrqMasked = 0x0100;
constexpr uint16_t KernelBits = kd::FromKeeper | kd::Replaced | IrqMasked;

FarPtr NullHandler() { return kd::At(kd::NullHandler); }
FarPtr CriticalHandler() { return kd::At(kd::CriticalHandler); }

FarPtr ProgramTerminate() {
    pc::Machine& m = pc::M();
    return FarPtr{m.Read16(pc::map::Linear(pc::map::PspSeg, pc::map::PspTerminate + 2)),
                  m.Read16(pc::map::Linear(pc::map::PspSeg, pc::map::PspTerminate))};
}

bool IsIrq(uint8_t v) { return v == 0x0B || v == 0x0C; }

// Mask IRQ 3 (vector 0Bh) or 4 (0Ch) at the interrupt controller; the mask
// of before the first change of the run is kept. (The model has no
// interrupt flag to clear; nothing interrupts between the two port calls.)
void MaskIrq(uint8_t v) {
    pc::Machine& m = pc::M();
    bool first = !(kd::VectorFlags(0x0B) & IrqMasked) && !(kd::VectorFlags(0x0C) & IrqMasked);
    if (first) kd::Put8(kd::SavedMask, m.In(0x21));
    m.Out(0x21, static_cast<uint8_t>(m.In(0x21) | (v == 0x0B ? 0x08 : 0x10)));
    kd::SetVectorFlags(v, kd::VectorFlags(v) | IrqMasked);
}

// The kernel's own replacement of a vector that gets no keeper value.
FarPtr OwnReplacement(uint8_t v) {
    if (v == 0x22) return ProgramTerminate();
    if (v == 0x24) return CriticalHandler();
    return NullHandler();
}

void Apply(uint8_t v, FarPtr value, uint16_t extra) {
    kd::SetVectorFlags(v, kd::VectorFlags(v) | kd::Replaced | extra);
    pc::DosSetVector(v, value);
}

// False when the vector may not be replaced (KeeperOnly, no keeper).
bool Replace(uint8_t v) {
    kd::Put8(kd::VectorsReplaced, 1);
    if (IsIrq(v)) {
        MaskIrq(v);
        return true;
    }
    if (v == 0x22 || v == 0x24) {
        Apply(v, OwnReplacement(v), 0);
        return true;
    }
    FarPtr value;
    if (KeeperValue(v, value)) {
        Apply(v, value, kd::FromKeeper);
        return true;
    }
    if (kd::VectorFlags(v) & kd::KeeperOnly) return false;
    Apply(v, NullHandler(), 0);
    return true;
}

// One keeper call (INT 2Fh, AH CBh); true when it answered with AX and BX 0.
bool KeeperCall(uint8_t function, Regs& r) {
    r.ax = static_cast<uint16_t>(0xCB00 | function);
    r.bx = 0xFFFF;
    pc::Int86(0x2F, r);
    return r.ax == 0 && r.bx == 0;
}

bool KeeperPresent() {
    Regs r;
    FarPtr name = kd::At(kd::KeeperName);
    r.ds = name.seg;
    r.dx = name.off;
    return KeeperCall(0x00, r);
}

}  // namespace

bool PointsIntoSwapped(FarPtr v) {
    uint32_t para = pc::Machine::Wrap(v.Linear()) >> 4;
    uint16_t count = kd::Get16(kd::BlockCount);
    for (uint16_t i = 0; i < count; ++i) {
        kd::ChainEntry e = kd::GetEntry(i);
        if (para < e.mcb) return false;
        uint32_t end = static_cast<uint32_t>(e.mcb) + e.paras + 1;
        if ((e.flags & kd::BlockWhole) && para < end) return true;
        if ((e.flags & kd::BlockCut) && para >= kd::Get16(kd::SwapFirst) && para < end) return true;
    }
    return false;
}

bool KeeperValue(uint8_t n, FarPtr& value) {
    if (!KeeperPresent()) return false;
    Regs r;
    FarPtr sig = kd::At(kd::Signature);
    r.es = sig.seg;
    r.di = sig.off;
    if (!KeeperCall(0x02, r) || r.dx != 0) return false;
    pc::Machine& m = pc::M();
    uint32_t entry = pc::map::Linear(r.es, static_cast<uint16_t>(r.cx + n * 4));
    value = FarPtr{m.Read16(entry + 2), m.Read16(entry)};
    kd::Put16(kd::LookupResult, value.seg);
    kd::Put16(kd::LookupResult + 2, value.off);
    return true;
}

uint16_t ReplacePass() {
    for (int v = 0; v < 256; ++v)
        kd::SetVectorFlags(static_cast<uint8_t>(v), kd::VectorFlags(static_cast<uint8_t>(v)) & ~KernelBits);
    if (kd::Get8(kd::ReplacePassOff)) return 0;
    for (int i = 0; i < 256; ++i) {
        uint8_t v = static_cast<uint8_t>(i);
        uint16_t f = kd::VectorFlags(v);
        bool replace = (f & kd::AlwaysReplace) ||
                       ((f & kd::ReplaceIfSwapped) && PointsIntoSwapped(kd::SavedVector(v)));
        if (replace && !Replace(v)) return static_cast<uint16_t>(13 + v * 256);
    }
    return 0;
}

void AfterChildPass() {
    for (int i = 0; i < 256; ++i) {
        uint8_t v = static_cast<uint8_t>(i);
        uint16_t f = kd::VectorFlags(v);
        FarPtr value;
        if (f & kd::FromKeeper) {
            // A keeper that stopped answering: the null handler is still safe.
            pc::DosSetVector(v, KeeperValue(v, value) ? value : NullHandler());
        } else if (f & kd::Replaced) {
            pc::DosSetVector(v, OwnReplacement(v));
        } else if (f & kd::RestoreAfter) {
            pc::DosSetVector(v, kd::SavedVector(v));
        }
    }
}

void FinalRestore() {
    for (int i = 0; i < 256; ++i) {
        uint8_t v = static_cast<uint8_t>(i);
        if (kd::VectorFlags(v) & (kd::Replaced | kd::FromKeeper | kd::RestoreAfter))
            pc::DosSetVector(v, kd::SavedVector(v));
    }
    if ((kd::VectorFlags(0x0B) | kd::VectorFlags(0x0C)) & IrqMasked) pc::M().Out(0x21, kd::Get8(kd::SavedMask));
}

void FatalExitCheck() {
    int first = -1;
    for (int v = 0; v < 256 && first < 0; ++v) {
        if (v == 0x0B || v == 0x0C || v == 0x22 || v == 0x24) continue;
        if (kd::VectorFlags(static_cast<uint8_t>(v)) & (kd::FromKeeper | kd::Replaced)) first = v;
    }
    if (first < 0) return;
    if (kd::VectorFlags(static_cast<uint8_t>(first)) & kd::FromKeeper) {
        for (int v = 255; v >= 1; --v) {
            FarPtr value;
            if ((kd::VectorFlags(static_cast<uint8_t>(v)) & kd::Replaced) && KeeperValue(static_cast<uint8_t>(v), value))
                pc::DosSetVector(static_cast<uint8_t>(v), value);
        }
        return;
    }
    pc::DosPrintString(kd::At(kd::RebootMsg));
    for (;;) {
        Regs r;
        r.ah(0x00);
        pc::Int86(0x16, r);
        uint8_t scan = r.ah();
        if (scan == 0x13) {   // R: restart the machine
            Regs jump;
            pc::M().CallFar(FarPtr{0xFFFF, 0x0000}, jump);
            return;
        }
        if (scan == 0x21) {   // F: every saved value back, lost image or not
            FinalRestore();
            return;
        }
    }
}

void SetReplacePassEnabled(bool on) { kd::Put8(kd::ReplacePassOff, on ? 0 : 1); }

}  // namespace swap
