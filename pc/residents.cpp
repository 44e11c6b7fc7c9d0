/*
 * Stands in for resident software by placing handlers at fixed model addresses, pointing vectors
 * at them and answering their calls through the register file. The settings live in this unit's
 * globals rather than in the Machine, so they outlast any one machine until ResetResidents clears
 * them. The mouse state and the keeper's table lie in model memory instead, where the program can
 * read and write them. The free-space override needs no handler: it is a map that DOS 36h looks up
 * by drive number.
 */
#include "pc/residents.h"

#include <map>

#include "pc/dos.h"

namespace pc {

namespace {

uint16_t g_mouseStateSize = 0;
bool g_keeperSilent = false;
// The INT 2Fh handler found at install time, which the keeper chains to.
FarPtr g_keeperNext{};
std::map<int, uint16_t> g_diskFree;   // drive 0 = A:

constexpr char KeeperName[] = "TSRINT()";
constexpr char KernelName[] = "Zedozu";

// The offset wraps at 64 KiB as on the real CPU. The length is passed in, so the caller's text
// needs no terminating zero.
bool Matches(const Machine& m, FarPtr at, const char* text, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i)
        if (m.Read8(map::Linear(at.seg, static_cast<uint16_t>(at.off + i))) != static_cast<uint8_t>(text[i])) return false;
    return true;
}

void Mouse(Machine& m, Regs& r) {
    uint32_t state = map::Linear(MouseSeg, MouseStateOff);
    switch (r.ax) {
        // Function 15h gives the buffer size the caller must provide at ES:DX for 16h (save) and
        // 17h (restore).
        case 0x15: r.bx = g_mouseStateSize; break;
        case 0x16:
            for (uint16_t i = 0; i < g_mouseStateSize; ++i)
                m.Write8(map::Linear(r.es, static_cast<uint16_t>(r.dx + i)), m.Read8(state + i));
            break;
        case 0x17:
            for (uint16_t i = 0; i < g_mouseStateSize; ++i)
                m.Write8(state + i, m.Read8(map::Linear(r.es, static_cast<uint16_t>(r.dx + i))));
            break;
        default: break;
    }
}

}  // namespace

void InstallMouseDriver(Machine& m, uint16_t stateSize) {
    g_mouseStateSize = stateSize;
    m.PlaceCode(MouseEntry, Mouse);   // first byte STI, not IRET: a driver is there
    // The pattern runs 1, 8, 15 and so on, so misplaced bytes show up after a save and restore.
    // The limit of 0x300 ends the fill at linear 0x1400, where KeeperSeg begins.
    for (uint16_t i = 0; i < stateSize && i < 0x300; ++i)
        m.Write8(map::Linear(MouseSeg, static_cast<uint16_t>(MouseStateOff + i)), static_cast<uint8_t>(i * 7 + 1));
    m.SetVector(0x33, MouseEntry);
}

void InstallVectorKeeper(Machine& m) {
    g_keeperSilent = false;
    // Taken before the vector is replaced below; read afterwards, it would be the keeper itself
    // and chaining would never end. The table likewise records the old INT 2Fh, at offset 0x100 +
    // 0x2F * 4 = 0x1BC.
    g_keeperNext = m.GetVector(0x2F);
    for (int v = 0; v < 256; ++v) {
        FarPtr p = m.GetVector(static_cast<uint8_t>(v));
        m.Write16(map::Linear(KeeperSeg, static_cast<uint16_t>(KeeperTableOff + v * 4)), p.off);
        m.Write16(map::Linear(KeeperSeg, static_cast<uint16_t>(KeeperTableOff + v * 4 + 2)), p.seg);
    }
    m.PlaceCode(KeeperEntry, [](Machine& mm, Regs& r) {
        bool ours = !g_keeperSilent && r.ah() == 0xCB && r.bx == 0xFFFF;
        if (ours && r.al() == 0x00 && Matches(mm, FarPtr{r.ds, r.dx}, KeeperName, 8)) {
            r.ax = 0;
            r.bx = 0;
            return;
        }
        // The caller proves itself with a signature at ES:DI, then gets the table's address back
        // in ES:CX.
        if (ours && r.al() == 0x02 && Matches(mm, FarPtr{r.es, r.di}, KernelName, 6)) {
            r.ax = r.bx = r.dx = 0;
            r.es = KeeperSeg;
            r.cx = KeeperTableOff;
            return;
        }
        mm.CallFar(g_keeperNext, r);   // every other request: what was there before
    });
    m.SetVector(0x2F, KeeperEntry);
}

void SilenceVectorKeeper(bool silent) { g_keeperSilent = silent; }

void SetDiskFreeOverride(char letter, std::optional<uint16_t> freeClusters) {
    // Clearing bit 20h turns a lower-case letter into upper case: 'c' (63h) becomes 'C' (43h),
    // which is drive 2.
    int drive = (letter & ~0x20) - 'A';
    if (freeClusters) g_diskFree[drive] = *freeClusters;
    else g_diskFree.erase(drive);
}

bool DiskFreeOverride(int drive, Regs& r) {
    auto it = g_diskFree.find(drive);
    if (it == g_diskFree.end()) return false;
    // 64 sectors of 512 bytes make the 32 KiB cluster; DX is the total cluster count.
    r.ax = 64;
    r.bx = it->second;
    r.cx = 512;
    r.dx = 0xFFFF;
    return true;
}

void InstallRestartEntry(Machine& m) {
    // The first byte 0xEA is a far jump, the instruction a PC has at its reset address.
    m.PlaceCode(RestartEntry, [](Machine&, Regs&) {
        // A reboot: nothing of the program runs any more and nothing is saved.
        throw SessionEnd{ExitRestart, ""};
    }, 0xEA);
}

// Handlers and vectors already placed in a machine stay there. InstallVectorKeeper sets
// g_keeperNext afresh, so it needs no clearing.
void ResetResidents() {
    g_mouseStateSize = 0;
    g_keeperSilent = false;
    g_diskFree.clear();
}

}  // namespace pc
