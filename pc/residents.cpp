/*
 * Places handlers in low model memory and points interrupt vectors at them, so that later
 * interrupts reach code that acts on the caller's registers. What a handler must remember between
 * calls is read back from machine memory each time, not from captured variables. The keeper
 * answers two identified requests and hands the rest to the earlier handler, while the disk
 * figures bypass interrupts and sit in the machine's DOS state.
 */
#include "pc/residents.h"

#include "pc/dos.h"

namespace pc {

namespace {

// Each resident keeps its own variables in its own memory, as a resident
// program does: the mouse driver its state size, the keeper the INT 2Fh it
// chains to and whether it answers.
constexpr uint16_t MouseStateSizeOff = 0x0020;   // word
constexpr uint16_t KeeperNextOff = 0x0010;       // far pointer: offset, segment
constexpr uint16_t KeeperSilentOff = 0x0014;     // byte

uint16_t MouseStateSize(const Machine& m) { return m.Read16(map::Linear(MouseSeg, MouseStateSizeOff)); }
FarPtr KeeperNext(const Machine& m) {
    // The offset is stored first, as in the interrupt table, while FarPtr takes the segment first.
    return FarPtr{m.Read16(map::Linear(KeeperSeg, KeeperNextOff + 2)), m.Read16(map::Linear(KeeperSeg, KeeperNextOff))};
}

constexpr char KeeperName[] = "TSRINT()";
constexpr char KernelName[] = "Zedozu";

bool Matches(const Machine& m, FarPtr at, const char* text, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i)
        if (m.Read8(map::Linear(at.seg, static_cast<uint16_t>(at.off + i))) != static_cast<uint8_t>(text[i])) return false;
    return true;
}

void Mouse(Machine& m, Regs& r) {
    uint32_t state = map::Linear(MouseSeg, MouseStateOff);
    switch (r.ax) {
        case 0x15: r.bx = MouseStateSize(m); break;
        case 0x16:
            // The offset wraps at 64 KiB within the caller's segment, as real-mode addressing
            // does.
            for (uint16_t i = 0; i < MouseStateSize(m); ++i)
                m.Write8(map::Linear(r.es, static_cast<uint16_t>(r.dx + i)), m.Read8(state + i));
            break;
        case 0x17:
            for (uint16_t i = 0; i < MouseStateSize(m); ++i)
                m.Write8(state + i, m.Read8(map::Linear(r.es, static_cast<uint16_t>(r.dx + i))));
            break;
        default: break;
    }
}

}  // namespace

void InstallMouseDriver(Machine& m, uint16_t stateSize) {
    m.Write16(map::Linear(MouseSeg, MouseStateSizeOff), stateSize);
    m.PlaceCode(MouseEntry, Mouse);   // first byte STI, not IRET: a driver is there
    // The bytes start 1, 8, 15, so neighbours differ and a shifted or lost restore shows.
    for (uint16_t i = 0; i < stateSize && i < 0x300; ++i)
        m.Write8(map::Linear(MouseSeg, static_cast<uint16_t>(MouseStateOff + i)), static_cast<uint8_t>(i * 7 + 1));
    m.SetVector(0x33, MouseEntry);
}

void InstallVectorKeeper(Machine& m) {
    // Read before vector 2Fh is replaced below; otherwise the keeper would chain to itself.
    FarPtr next = m.GetVector(0x2F);
    m.Write16(map::Linear(KeeperSeg, KeeperNextOff), next.off);
    m.Write16(map::Linear(KeeperSeg, KeeperNextOff + 2), next.seg);
    m.Write8(map::Linear(KeeperSeg, KeeperSilentOff), 0);
    for (int v = 0; v < 256; ++v) {
        FarPtr p = m.GetVector(static_cast<uint8_t>(v));
        // Vector 21h, for example, has its offset at 0x100 + 0x84 = 0x184 and its segment at
        // 0x186.
        m.Write16(map::Linear(KeeperSeg, static_cast<uint16_t>(KeeperTableOff + v * 4)), p.off);
        m.Write16(map::Linear(KeeperSeg, static_cast<uint16_t>(KeeperTableOff + v * 4 + 2)), p.seg);
    }
    m.PlaceCode(KeeperEntry, [](Machine& mm, Regs& r) {
        bool silent = mm.Read8(map::Linear(KeeperSeg, KeeperSilentOff)) != 0;
        bool ours = !silent && r.ah() == 0xCB && r.bx == 0xFFFF;
        if (ours && r.al() == 0x00 && Matches(mm, FarPtr{r.ds, r.dx}, KeeperName, 8)) {
            r.ax = 0;
            r.bx = 0;
            return;
        }
        // Both signatures are compared without a terminating zero: 6 characters here, 8 above.
        if (ours && r.al() == 0x02 && Matches(mm, FarPtr{r.es, r.di}, KernelName, 6)) {
            r.ax = r.bx = r.dx = 0;
            r.es = KeeperSeg;
            r.cx = KeeperTableOff;
            return;
        }
        mm.CallFar(KeeperNext(mm), r);   // every other request: what was there before
    });
    m.SetVector(0x2F, KeeperEntry);
}

void SilenceVectorKeeper(Machine& m, bool silent) { m.Write8(map::Linear(KeeperSeg, KeeperSilentOff), silent ? 1 : 0); }

void SetDiskFreeOverride(Machine& m, char letter, std::optional<uint16_t> freeClusters, uint16_t bytesPerSector,
                         uint16_t sectorsPerCluster) {
    // Clearing bit 5 folds the case: 'c' (0x63) becomes 'C' (0x43), which gives drive 2.
    int drive = (letter & ~0x20) - 'A';
    if (freeClusters) m.Dos().diskFree[drive] = {*freeClusters, bytesPerSector, sectorsPerCluster};
    else m.Dos().diskFree.erase(drive);
}

// Without an entry the registers stay untouched, so the caller can still fill in the host's
// figure.
bool DiskFreeOverride(Machine& m, int drive, Regs& r) {
    auto it = m.Dos().diskFree.find(drive);
    if (it == m.Dos().diskFree.end()) return false;
    r.ax = it->second.sectorsPerCluster;
    r.bx = it->second.freeClusters;
    r.cx = it->second.bytesPerSector;
    r.dx = 0xFFFF;
    return true;
}

void InstallRestartEntry(Machine& m) {
    m.PlaceCode(RestartEntry, [](Machine&, Regs&) {
        // A reboot: nothing of the program runs any more and nothing is saved.
        throw SessionEnd{ExitRestart, ""};
    }, 0xEA);
}

}  // namespace pc
