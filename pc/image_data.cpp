/*
 * Collects the start values registered during static initialisation and copies them into the load
 * image at each program load.
 */
#include "pc/image_data.h"

#include <cstring>
#include <vector>

namespace pc {

namespace {

struct Block {
    uint16_t off;
    const void* initial;
    uint16_t size;
};

std::vector<Block>& Blocks() {
    // Built on first use, so registration works in whatever order the modules' static objects are
    // initialised.
    static std::vector<Block> blocks;
    return blocks;
}

}  // namespace

ImageData::ImageData(uint16_t off, const void* initial, uint16_t size) {
    Blocks().push_back(Block{off, initial, size});
}

void LoadImageData(Machine& m) {
    m.DropProgramParts();
    for (const Block& b : Blocks()) std::memcpy(m.Ptr(map::ImageSeg, b.off), b.initial, b.size);
}

}  // namespace pc
