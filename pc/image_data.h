// The program's own state in its load image. Each module of the program
// that keeps state blocks in its data (at the offsets of the load map)
// registers their start values here; loading the program copies them into
// model memory, as DOS's loader copies a program's initialised data from its
// file. The blocks are then used in place, through ImageView, never copied.
#pragma once
#include <cstdint>
#include <type_traits>

#include "pc/machine.h"

namespace pc {

// Registers, at static initialisation, the start value of the block at
// image offset `off` (in map::ImageSeg).
class ImageData {
public:
    ImageData(uint16_t off, const void* initial, uint16_t size);
};

// Copy every registered start value into the load image (program load);
// what the program kept in C++ memory goes (Machine::ProgramPart).
void LoadImageData(Machine& m);

// The block of type T at image offset off, in the machine's memory.
template <class T>
T& ImageView(uint16_t off) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>,
                  "a block in model memory is plain bytes");
    static_assert(alignof(T) <= 16, "blocks start on a paragraph");
    return *reinterpret_cast<T*>(M().Ptr(map::ImageSeg, off));
}

}  // namespace pc
