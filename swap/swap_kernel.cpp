// The run sequence. Steps 1 to 12 run in the swappable part; steps 13 to 27
// are code at the resident address kd::ResidentRun, called there, so that
// they run only while the resident part is whole. The handlers the child can
// reach (null, critical error, kill key) are code in the resident part too.
#include "swap/swap_kernel.h"

#include <cstring>

#include "pc/dos.h"
#include "pc/dos_calls.h"
#include "pc/dos_exec.h"
#include "swap/image_store.h"
#include "swap/kernel_data.h"
#include "swap/kernel_upper.h"
#include "swap/vector_policy.h"

using pc::FarPtr;
using pc::Regs;

namespace swap {

namespace {

namespace map = pc::map;


// ---- resident handlers ----------------------------------------------------

// INT 24h during the child: ignore under DOS 2, fail under DOS 3 and later.
void CriticalError(pc::Machine&, Regs& r) { r.al(kd::Get8(kd::DosMajor) >= 3 ? 3 : 0); }

// INT 09h during the child: Ctrl+Alt+Ins ends the running program when DOS
// is not busy; every other key goes to the keyboard handler of before.
void KillKey(pc::Machine& m, Regs& r) {
    uint8_t flags = m.Read8(map::Linear(map::BdaSeg, map::BdaShiftFlags));
    bool ctrlAlt = (flags & 0x0C) == 0x0C;
    if (!ctrlAlt || (m.In(0x60) & 0x7F) != 0x52) {
        m.CallFar(kd::GetFar(kd::SavedKeyboard), r);
        return;
    }
    uint8_t p61 = m.In(0x61);
    m.Out(0x61, p61 | 0x80);   // acknowledge the key to the keyboard
    m.Out(0x61, p61);
    m.Out(0x20, 0x20);         // end of interrupt
    FarPtr inDos = kd::GetFar(kd::InDosPtr);
    if (m.Read8(inDos.Linear()) != 0) return;   // DOS busy: the key is lost
    Regs t;
    t.ax = 0x4C00;
    m.Int(0x21, t);
}

[[noreturn]] void Fatal(uint16_t text) {
    if (kd::Get8(kd::ImageWritten)) DeleteMemoryFile();
    pc::DosPrintString(kd::At(kd::FatalPrefixMsg));
    pc::DosPrintString(kd::At(text));
    FatalExitCheck();
    pc::DosTerminate(2);
    throw pc::SessionEnd{2, ""};   // not reached: 4Ch ends the program
}

void Fill(uint16_t off, uint16_t n, uint8_t v) {
    for (uint16_t i = 0; i < n; ++i) kd::Put8(static_cast<uint16_t>(off + i), v);
}

void SavePspHandles() {
    pc::Machine& m = pc::M();
    uint16_t psp = kd::Get16(kd::SwapPsp);
    kd::Put16(kd::SavedPsp2E, m.Read16(map::Linear(psp, map::PspDword2E)));
    kd::Put16(kd::SavedPsp2E + 2, m.Read16(map::Linear(psp, map::PspDword2E + 2)));
    kd::Put16(kd::SavedHandleCount, m.Read16(map::Linear(psp, map::PspHandleCount)));
    kd::Put16(kd::SavedHandlePtr, m.Read16(map::Linear(psp, map::PspHandleTable)));
    kd::Put16(kd::SavedHandlePtr + 2, m.Read16(map::Linear(psp, map::PspHandleTable + 2)));
}

void CopyHandleTable(bool toKernel) {
    pc::Machine& m = pc::M();
    FarPtr table = kd::GetFar(kd::SavedHandlePtr);
    uint16_t count = kd::Get16(kd::SavedHandleCount);
    for (uint16_t h = 0; h < count; ++h) {
        uint32_t at = map::Linear(table.seg, static_cast<uint16_t>(table.off + h));
        if (toKernel) kd::Put8(static_cast<uint16_t>(kd::HandleCopy + h), m.Read8(at));
        else m.Write8(at, kd::Get8(static_cast<uint16_t>(kd::HandleCopy + h)));
    }
}

void RestorePspHandles() {
    pc::Machine& m = pc::M();
    uint16_t psp = kd::Get16(kd::SwapPsp);
    m.Write16(map::Linear(psp, map::PspDword2E), kd::Get16(kd::SavedPsp2E));
    m.Write16(map::Linear(psp, map::PspDword2E + 2), kd::Get16(kd::SavedPsp2E + 2));
    m.Write16(map::Linear(psp, map::PspHandleCount), kd::Get16(kd::SavedHandleCount));
    m.Write16(map::Linear(psp, map::PspHandleTable), kd::Get16(kd::SavedHandlePtr));
    m.Write16(map::Linear(psp, map::PspHandleTable + 2), kd::Get16(kd::SavedHandlePtr + 2));
    CopyHandleTable(false);
}

void FillExecBlock() {
    uint16_t psp = kd::Get16(kd::SwapPsp);
    kd::Put16(kd::ExecBlock, 0);   // the child gets a copy of the environment
    kd::PutFar(kd::ExecBlock + 2, kd::At(kd::CommandTail));
    kd::PutFar(kd::ExecBlock + 6, FarPtr{psp, map::PspFcb1});
    kd::PutFar(kd::ExecBlock + 10, FarPtr{psp, map::PspFcb2});
}

// Steps 13 to 27, while the image is out (or was never written).
void ResidentSteps(pc::Machine& m, Regs&) {
    kd::Put16(kd::OutcomeFailure, 0);
    kd::Put16(kd::OutcomeExecError, 0);
    if (kd::Get8(kd::DosMajor) >= 3) {                            // 13
        SavePspHandles();
        if (kd::Get16(kd::SavedHandleCount) > 255) {
            if (kd::Get8(kd::ImageWritten)) DeleteMemoryFile();
            kd::Put16(kd::OutcomeFailure, SwapTooManyHandles);
            return;
        }
        CopyHandleTable(true);
    }
    if (kd::Get8(kd::ImageWritten)) RebuildChain();              // 14
    kd::PutFar(kd::SavedKeyboard, pc::DosGetVector(0x09));       // 15
    pc::DosSetVector(0x09, kd::At(kd::KillKeyHandler));
    FillExecBlock();                                              // 16
    kd::Put16(kd::SavedStack, 0);                                 // 17: the model has no SS:SP to switch
    kd::Put16(kd::SavedStack + 2, 0);
    uint16_t err = 0;
    try {
        err = pc::DosExec(kd::At(kd::ComspecPath), kd::At(kd::ExecBlock));
    } catch (...) {
        // The editor ends while the child runs (hang-up, termination): the
        // memory file goes; nothing of the program's own code runs.
        if (kd::Get8(kd::ImageWritten)) {
            pc::EndingDosCalls ending;
            DeleteMemoryFile();
        }
        throw;
    }
    kd::Put8(static_cast<uint16_t>(kd::CommandTail + 1), static_cast<uint8_t>(err));   // 18
    pc::DosSetVector(0x09, kd::GetFar(kd::SavedKeyboard));       // 19
    AfterChildPass();                                             // 20
    if (kd::Get8(kd::DosMajor) >= 3) RestorePspHandles();        // 21
    if (kd::Get8(kd::ImageWritten)) RestoreChain();              // 22
    pc::DosSetDta(kd::GetFar(kd::SavedDta));                      // 23
    if (ReadBack() != 0) Fatal(kd::MissingMsg);                   // 24
    kd::Put8(kd::VectorsReplaced, 0);                             // 25
    FinalRestore();
    if (kd::Get8(kd::ImageWritten)) DeleteMemoryFile();          // 26
    (void)m;                                                      // 27: nothing to reload
    kd::Put16(kd::OutcomeExecError, err);
}

// ---- the swappable part ------------------------------------------------------

void PlaceResidentCode() {
    pc::Machine& m = pc::M();
    m.PlaceNullHandler(kd::At(kd::NullHandler));
    m.PlaceCode(kd::At(kd::CriticalHandler), CriticalError);
    m.PlaceCode(kd::At(kd::KillKeyHandler), KillKey);
    m.PlaceCode(kd::At(kd::ResidentRun), ResidentSteps);
}

// The kernel data is filled once, at the first run; the flag table and the
// paths keep their values from one run to the next.
void EnsureKernelData() {
    bool filled = true;
    for (uint16_t i = 0; i < kd::SignatureSize; ++i)
        if (kd::Get8(static_cast<uint16_t>(kd::Signature + i)) != static_cast<uint8_t>(kd::SignatureText[i])) filled = false;
    if (!filled) kd::InitKernelData();
    if (!pc::M().HasCode(kd::At(kd::ResidentRun))) PlaceResidentCode();
}

void SaveMouseState() {
    kd::UPut8(kd::MouseSaved, 0);
    FarPtr v = pc::DosGetVector(0x33);
    if (v.off == 0 || pc::M().Read8(v.Linear()) == 0xCF) return;
    Regs r;
    r.ax = 0x15;
    pc::Int86(0x33, r);
    if (r.bx > kd::MouseStateSize) return;
    Regs s;
    s.ax = 0x16;
    s.es = kd::UpperSeg;
    s.dx = kd::MouseState;
    pc::Int86(0x33, s);
    kd::UPut8(kd::MouseSaved, 1);
}

void RestoreMouseState() {
    if (!kd::UGet8(kd::MouseSaved)) return;
    Regs r;
    r.ax = 0x17;
    r.es = kd::UpperSeg;
    r.dx = kd::MouseState;
    pc::Int86(0x33, r);
}

void SaveVideo() {
    Regs r;
    r.ah(0x0F);
    pc::Int86(0x10, r);
    const uint8_t mode = r.al();
    kd::Put8(kd::SavedVideoMode, mode);
    kd::Put8(kd::SavedColumns, r.ah());
    Regs c;
    c.ah(0x03);
    c.bh(r.bh());
    pc::Int86(0x10, c);
    kd::Put16(kd::SavedCursor, c.dx);
    kd::Put16(kd::SavedCursor + 2, c.cx);
    if (mode <= 3 || mode == 7) {
        Regs s;
        s.ah(0x01);
        s.cx = mode == 7 ? 0x0C0D : 0x0607;
        pc::Int86(0x10, s);
    }
}

void RestoreVideoMode() {
    Regs r;
    r.ah(0x0F);
    pc::Int86(0x10, r);
    const uint8_t mode = kd::Get8(kd::SavedVideoMode);
    if (r.al() == mode && r.ah() == kd::Get8(kd::SavedColumns)) return;
    Regs s;
    s.ah(0x00);
    s.al(mode);
    pc::Int86(0x10, s);
}

// COMSPEC from the environment (byte by byte, case-sensitive, at the start
// of an entry); a value without a drive keeps the path's drive.
void TakeComspec() {
    pc::Machine& m = pc::M();
    uint16_t env = m.Read16(map::Linear(kd::Get16(kd::SwapPsp), map::PspEnvSeg));
    uint16_t at = 0;
    while (m.Read8(map::Linear(env, at)) != 0) {
        bool match = true;
        for (uint16_t i = 0; i < 8 && match; ++i)
            match = m.Read8(map::Linear(env, static_cast<uint16_t>(at + i))) == kd::Get8(static_cast<uint16_t>(kd::ComspecName + i));
        uint16_t end = at;
        while (m.Read8(map::Linear(env, end)) != 0 && end < 0xFFF0) ++end;
        if (match) {
            uint16_t value = static_cast<uint16_t>(at + 8);
            bool drive = m.Read8(map::Linear(env, static_cast<uint16_t>(value + 1))) == ':';
            uint16_t dest = drive ? kd::ComspecPath : static_cast<uint16_t>(kd::ComspecPath + 2);
            uint16_t room = static_cast<uint16_t>(kd::ComspecPath + kd::ComspecPathSize - 1 - dest);
            // A value longer than the buffer is cut to what it holds.
            uint16_t n = 0;
            for (; n < room && value + n < end; ++n)
                kd::Put8(static_cast<uint16_t>(dest + n), m.Read8(map::Linear(env, static_cast<uint16_t>(value + n))));
            kd::Put8(static_cast<uint16_t>(dest + n), 0);
            return;
        }
        at = static_cast<uint16_t>(end + 1);
    }
}

// Steps 1 to 12; 0, or the failure code.
uint16_t Prepare(const char* locations) {
    kd::Put16(kd::CallerDs, map::ImageSeg);                       // 1
    SaveMouseState();                                             // 2
    kd::Put8(kd::VectorsReplaced, 0);                             // 3
    kd::Put8(kd::DosMajor, pc::DosMajorVersion());
    for (int v = 0; v < 256; ++v)                                 // 4
        kd::PutFar(static_cast<uint16_t>(kd::SavedVectors + v * 4), pc::DosGetVector(static_cast<uint8_t>(v)));
    kd::PutFar(kd::InDosPtr, pc::DosInDosAddress());              // 5
    kd::PutFar(kd::SavedDta, pc::DosGetDta());                    // 6
    pc::DosSetDta(kd::At(kd::KernelDta));
    SaveVideo();                                                  // 7
    kd::Put8(kd::ImageWritten, 0);                                // 8
    kd::Put16(kd::SwapPsp, pc::DosCurrentPspSeg());
    TakeComspec();
    if (pc::DosFindFirst(kd::At(kd::ComspecPath), 0x27) != 0) return SwapNoCommandProcessor;
    Fill(kd::CommandTail, 128, 0);
    kd::Put8(kd::CommandTail, 0);
    kd::Put8(kd::CommandTail + 1, '\r');
    if (uint16_t r = WalkChain()) return r;                       // 9
    // 10: the paragraph after the one that holds the last resident byte.
    kd::Put16(kd::SwapFirst, static_cast<uint16_t>(map::ImageSeg + (map::ResidentEnd >> 4) + 1));
    if (uint16_t r = PlanAndWrite(locations)) return r;           // 11
    pc::DosDiskReset();                                           // 12
    return 0;
}

}  // namespace

uint16_t SwapExec(const char* locations) {
    EnsureKernelData();
    uint16_t result = Prepare(locations);
    if (result == 0) {
        Regs r;
        pc::M().CallFar(kd::At(kd::ResidentRun), r);              // steps 13 to 27
        result = kd::Get16(kd::OutcomeFailure);
        const uint16_t execError = kd::Get16(kd::OutcomeExecError);
        if (!result) result = execError == pc::doserr::InsufficientMemory ? SwapExecNoMemory : execError;
    }
    // 28: the one fatal code comes from the read-back, which ends the program.
    RestoreVideoMode();                                           // 29
    RestoreMouseState();                                          // 30
    if (kd::Get8(kd::VectorsReplaced)) {                          // 31
        kd::Put8(kd::VectorsReplaced, 0);
        FinalRestore();
    }
    return result;                                                // 32
}

}  // namespace swap
