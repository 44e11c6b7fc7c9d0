// The far heap is DOS memory: every block is a real arena block, so a
// shortage is a real "insufficient memory" answer and the blocks travel
// with the program's memory image.
#include "tui/far_heap.h"

pc::FarPtr FarAlloc(uint32_t bytes) {
    uint32_t paras = (bytes + 15) / 16;
    if (paras > 0xFFFF) return {};
    pc::Regs r;
    r.ah(0x48);
    r.bx = static_cast<uint16_t>(paras);
    pc::Int86(0x21, r);
    if (r.cf) return {};
    return pc::FarPtr{r.ax, 0};
}

void FarFree(pc::FarPtr block) {
    if (block.seg == 0 && block.off == 0) return;
    pc::Regs r;
    r.ah(0x49);
    r.es = block.seg;
    pc::Int86(0x21, r);
}
