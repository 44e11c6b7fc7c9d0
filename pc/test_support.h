// A fresh program for a test: a booted headless machine with the program
// loaded into it (every block of its data at its start value), installed
// as the running machine; scripted keys in, cells out. Everything the
// program keeps is in the machine, so a test that makes its own has
// nothing else to reset.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "host/headless.h"
#include "pc/boot.h"
#include "pc/image_data.h"
#include "pc/machine.h"

namespace pc::testing {

class TestMachine {
public:
    explicit TestMachine(BootOptions options = {}) : machine(&console) {
        Boot(machine, options);
        InstallMachine(&machine);
    }
    ~TestMachine() { InstallMachine(nullptr); }

    // The program loaded afresh into this machine, for a test or fuzz
    // target that keeps one machine from case to case: its data back to the
    // start values, the machine's residents (the record manager and its
    // open files) as they are.
    void FreshProgram() { LoadImageData(machine); }

    void Keys(std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) console.Push(w);
    }
    void Type(const std::string& text) {
        for (unsigned char c : text) console.Push(static_cast<uint16_t>(c));
    }
    const uint8_t* CellAt(int row, int col) const {
        return machine.Mem() + map::Linear(machine.VideoSeg(), static_cast<uint16_t>((row * 80 + col) * 2));
    }
    char Char(int row, int col) const { return static_cast<char>(CellAt(row, col)[0]); }
    uint8_t Attr(int row, int col) const { return CellAt(row, col)[1]; }
    // The characters of a screen row from col, count cells long.
    std::string Row(int row, int col = 0, int count = 80) const {
        std::string s;
        for (int c = col; c < col + count && c < 80; ++c) s += Char(row, c);
        return s;
    }
    int CursorRow() const { return machine.Read8(map::Linear(map::BdaSeg, map::BdaCursorPos + 1)); }
    int CursorCol() const { return machine.Read8(map::Linear(map::BdaSeg, map::BdaCursorPos)); }

    host::HeadlessConsole console;
    Machine machine;
};

// The swappable part of the program's block (above the kernel's resident
// part), as a swap writes it out, poisons it while the child runs and reads
// it back.
inline uint32_t SwappedStart() { return map::Linear(map::ImageSeg, map::ResidentEnd); }
inline uint32_t SwappedEnd() { return map::Linear(static_cast<uint16_t>(map::PspSeg + map::ProgParas), 0); }
inline std::vector<uint8_t> CopyOutImage(const Machine& m) {
    return std::vector<uint8_t>(m.Mem() + SwappedStart(), m.Mem() + SwappedEnd());
}
inline void PoisonImage(Machine& m, uint8_t poison) {
    for (uint32_t a = SwappedStart(); a < SwappedEnd(); ++a) m.Write8(a, poison);
}
inline void CopyBackImage(Machine& m, const std::vector<uint8_t>& image) {
    for (uint32_t i = 0; i < image.size(); ++i) m.Write8(SwappedStart() + i, image[i]);
}

}  // namespace pc::testing
