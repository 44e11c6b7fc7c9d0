// DOS memory services over a real chain of block headers in model memory.
// Free neighbours are merged lazily, as DOS does, when a walk for 48h or 4Ah
// passes them.
#include "pc/dos_memory.h"

#include "pc/dos.h"
#include "pc/dos_state.h"

namespace pc {

namespace {

uint32_t At(uint16_t mcb) { return map::Linear(mcb, 0); }

ArenaBlock ReadMcb(const Machine& m, uint16_t mcb) {
    return ArenaBlock{mcb, m.Read8(At(mcb)), m.Read16(At(mcb) + 1), m.Read16(At(mcb) + 3)};
}

// Replaces the whole 16-byte header: bytes 5 to 15 are zeroed too, so nothing from the block's
// former contents stays in it.
void WriteMcb(Machine& m, uint16_t mcb, uint8_t type, uint16_t owner, uint16_t paras) {
    m.Write8(At(mcb), type);
    m.Write16(At(mcb) + 1, owner);
    m.Write16(At(mcb) + 3, paras);
    for (uint16_t i = 5; i < 16; ++i) m.Write8(At(mcb) + i, 0);
}

// The end is worked out in 32 bits so that a huge size can't wrap round and look valid: a header
// at 9000h with FFFFh paragraphs ends at 19000h and is refused. An 'M' block must end strictly
// below ArenaEnd, because another header has to follow it.
bool Sound(const ArenaBlock& b) {
    if (b.type != McbMore && b.type != McbLast) return false;
    uint32_t end = uint32_t{b.mcb} + 1 + b.paras;
    if (b.type == McbLast) return end == map::ArenaEnd;
    return end < map::ArenaEnd;
}

// Call it only on a block that passed Sound and is not the last; otherwise the cast may wrap or
// the result may not be a header.
uint16_t Next(const ArenaBlock& b) { return static_cast<uint16_t>(b.mcb + 1 + b.paras); }

// Merge every run of free blocks into one. False when the chain is damaged.
bool Coalesce(Machine& m) {
    uint16_t mcb = map::FirstMcb;
    for (;;) {
        ArenaBlock b = ReadMcb(m, mcb);
        if (!Sound(b)) return false;
        if (b.type == McbLast) return true;
        ArenaBlock n = ReadMcb(m, Next(b));
        if (!Sound(n)) return false;
        // The swallowed header becomes data, hence the extra 1: free blocks of 10h and 20h
        // paragraphs give one of 31h. Taking n's type keeps the chain's end marked when n was the
        // last block.
        if (b.owner == 0 && n.owner == 0) {
            WriteMcb(m, mcb, n.type, 0, static_cast<uint16_t>(b.paras + 1 + n.paras));
            continue;   // look at the merged block again
        }
        mcb = Next(b);
    }
}

// Cut block b to paras, leaving the rest as a free block after it.
void Split(Machine& m, const ArenaBlock& b, uint16_t paras, uint16_t owner) {
    // The new header costs one paragraph: cutting 100h to 40h leaves BFh free, and cutting 41h to
    // 40h leaves a free block of size 0. The rest inherits b's type because b may have been the
    // last block. On an equal size only the owner changes.
    if (b.paras > paras) {
        uint16_t rest = static_cast<uint16_t>(b.mcb + 1 + paras);
        WriteMcb(m, rest, b.type, 0, static_cast<uint16_t>(b.paras - paras - 1));
        WriteMcb(m, b.mcb, McbMore, owner, paras);
    } else {
        WriteMcb(m, b.mcb, b.type, owner, b.paras);
    }
}

// The block whose data starts at seg, checked against the chain. Returns 0
// on success, else the DOS error.
uint16_t FindBlock(const Machine& m, uint16_t seg, ArenaBlock& out) {
    // Segment 0 has no paragraph before it; the subtraction below would wrap to FFFFh.
    if (seg == 0) return doserr::InvalidBlock;
    uint16_t want = static_cast<uint16_t>(seg - 1);
    // Tested before the walk, so a segment with no signature in front of it is an invalid block
    // even when the chain is damaged.
    uint8_t sig = m.Read8(At(want));
    if (sig != McbMore && sig != McbLast) return doserr::InvalidBlock;
    uint16_t mcb = map::FirstMcb;
    for (;;) {
        ArenaBlock b = ReadMcb(m, mcb);
        if (!Sound(b)) return doserr::ArenaTrashed;
        if (b.mcb == want) { out = b; return 0; }
        // Headers only ascend, so once past want the search is over. The signature alone proves
        // nothing: ordinary data may hold that byte, and a header swallowed by Coalesce keeps it.
        if (b.type == McbLast || b.mcb > want) return doserr::InvalidBlock;
        mcb = Next(b);
    }
}

void AllocateMemory(Machine& m, Regs& r) {        // 48h
    uint16_t want = r.bx;
    // Merging first makes largest the true maximum and shows the chain to be sound, which is why
    // the result of WalkArena below can be ignored.
    if (!Coalesce(m)) { DosFail(r, doserr::ArenaTrashed); return; }
    const uint8_t strategy = m.Dos().allocStrategy;
    const uint16_t owner = m.Dos().allocOwner;
    bool found = false;
    ArenaBlock pick{};
    uint16_t largest = 0;
    WalkArena(m, [&](const ArenaBlock& b) {
        if (b.owner != 0) return;
        if (b.paras > largest) largest = b.paras;
        if (b.paras < want) return;
        // First fit keeps the first candidate. Best fit replaces it only by a strictly smaller
        // one, so the lower block wins a tie. Last fit replaces it each time and ends on the
        // highest.
        bool take = !found || (strategy == 1 && b.paras < pick.paras) || strategy == 2;
        if (take) { pick = b; found = true; }
    });
    if (!found) {
        DosFail(r, doserr::InsufficientMemory);
        // A caller can ask for FFFFh paragraphs, more than the arena holds, to learn the largest
        // free size from BX.
        r.bx = largest;
        return;
    }
    if (strategy == 2 && pick.paras > want) {
        // Last fit: the new block is the top of the free one.
        uint16_t keep = static_cast<uint16_t>(pick.paras - want - 1);
        uint16_t top = static_cast<uint16_t>(pick.mcb + 1 + keep);
        // With a free block at 4000h of 1000h paragraphs and want = 100h, keep is EFFh, the new
        // header lies at 4F00h and AX returns 4F01h. The upper part takes the old type, since it
        // now ends where the free block ended.
        WriteMcb(m, top, pick.type, owner, want);
        WriteMcb(m, pick.mcb, McbMore, 0, keep);
        r.ax = static_cast<uint16_t>(top + 1);
    } else {
        Split(m, pick, want, owner);
        r.ax = static_cast<uint16_t>(pick.mcb + 1);
    }
    DosOk(r);
}

void FreeMemory(Machine& m, Regs& r) {            // 49h
    ArenaBlock b{};
    if (uint16_t err = FindBlock(m, r.es, b)) { DosFail(r, err); return; }
    // Only the owner word changes in effect; the size stands until a later merge. Freeing a block
    // that is already free succeeds.
    WriteMcb(m, b.mcb, b.type, 0, b.paras);
    DosOk(r);
}

void ResizeMemory(Machine& m, Regs& r) {          // 4Ah
    uint16_t want = r.bx;
    ArenaBlock b{};
    if (uint16_t err = FindBlock(m, r.es, b)) { DosFail(r, err); return; }
    if (!Coalesce(m)) { DosFail(r, doserr::ArenaTrashed); return; }
    // Read again because the merge may have rewritten headers since FindBlock filled b.
    b = ReadMcb(m, b.mcb);
    if (want <= b.paras) {
        Split(m, b, want, b.owner);
        Coalesce(m);   // the cut-off rest joins a free neighbour
        DosOk(r);
        return;
    }
    // After the merge no two free blocks adjoin, so looking at one neighbour is enough. Its header
    // counts as room: 100h paragraphs beside a free 80h give 181h.
    uint32_t room = b.paras;
    ArenaBlock n{};
    if (b.type == McbMore) {
        n = ReadMcb(m, Next(b));
        if (n.owner == 0) room += 1u + n.paras;
    }
    if (room < want) {
        DosFail(r, doserr::InsufficientMemory);
        // On failure the block keeps its size, and BX tells how far it could grow in place; blocks
        // are never moved.
        r.bx = static_cast<uint16_t>(room);
        return;
    }
    // Swallow the free neighbour, then give back what is not wanted.
    ArenaBlock grown{b.mcb, n.type, b.owner, static_cast<uint16_t>(room)};
    // Getting here means want exceeds b.paras, so room includes the neighbour and n holds a real
    // header. From 181h, growing to 140h leaves a free block of 40h.
    WriteMcb(m, b.mcb, n.type, b.owner, static_cast<uint16_t>(room));
    Split(m, grown, want, b.owner);
    DosOk(r);
}

void AllocationStrategy(Machine& m, Regs& r) {      // 58h
    if (r.al() == 0) {
        r.ax = m.Dos().allocStrategy;
        DosOk(r);
    } else if (r.al() == 1 && (r.bx & 0x3F) <= 2) {
        // Only the low six bits are tested and kept: BX = 0041h selects best fit, while 0003h is
        // refused.
        m.Dos().allocStrategy = static_cast<uint8_t>(r.bx & 0x3F);
        DosOk(r);
    } else {
        DosFail(r, doserr::InvalidFunction);
    }
}

}  // namespace

// The visitor runs as the walk goes, so on a damaged chain it has already seen the blocks before
// the damage when false comes back.
bool WalkArena(const Machine& m, const std::function<void(const ArenaBlock&)>& visit) {
    uint16_t mcb = map::FirstMcb;
    for (;;) {
        ArenaBlock b = ReadMcb(m, mcb);
        if (!Sound(b)) return false;
        visit(b);
        if (b.type == McbLast) return true;
        mcb = Next(b);
    }
}

void SetAllocOwner(Machine& m, uint16_t psp) { m.Dos().allocOwner = psp; }
uint16_t AllocOwner(const Machine& m) { return m.Dos().allocOwner; }

void InitArena(Machine& m) {
    m.Dos().allocOwner = map::PspSeg;
    m.Dos().allocStrategy = 0;
    WriteMcb(m, map::EarlyResidentMcb, McbMore, map::DosOwner, map::EarlyResidentParas);
    WriteMcb(m, map::EnvMcb, McbMore, map::PspSeg, map::EnvParas);
    WriteMcb(m, map::ProgMcb, McbMore, map::PspSeg, map::ProgParas);
    // PspSeg is one past its header, so adding the size gives the next header: 0283h + 3000h =
    // 3283h, leaving 6D7Ch paragraphs free. The blocks must abut exactly or Sound fails.
    uint16_t freeMcb = static_cast<uint16_t>(map::PspSeg + map::ProgParas);
    WriteMcb(m, freeMcb, McbLast, 0, static_cast<uint16_t>(map::ArenaEnd - freeMcb - 1));
}

void RegisterMemoryServices(Machine& m) {
    RegisterDosService(m, 0x48, AllocateMemory);
    RegisterDosService(m, 0x49, FreeMemory);
    RegisterDosService(m, 0x4A, ResizeMemory);
    RegisterDosService(m, 0x58, AllocationStrategy);
}

}  // namespace pc
