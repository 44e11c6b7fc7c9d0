// Random DOS file calls on a drive C: that is a scratch directory: every
// answer must be a DOS answer, with no crash and no byte outside the model.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/scratch_dir.h"
#include "host/files.h"
#include "host/printer.h"
#include "pc/test_support.h"

namespace {

// Turns each fuzz input into at most 64 DOS calls on a new machine model; the answers are not
// compared with anything, so a run fails only by breaking down. Prepare first rebuilds the scratch
// directory behind drive C:, so files left by one input do not reach the next. Each step then
// draws a name, a function number and registers from Input, puts the name into the machine's
// memory and raises interrupt 0x21.
class NullPrinter : public host::PrinterSink {
public:
    bool Write(const char*, size_t) override { return true; }
};

std::string g_root;

void Prepare() {
    static bool done = false;
    if (!done) {
        g_root = fuzzing::MakeScratchDir("rs_fuzz_dos");
        // Static because the sink is handed over by address and must outlive this call.
        static NullPrinter printer;
        host::SetPrinterSink(&printer);
        done = true;
    }
    // With an error code the filesystem calls do not throw; their failures are ignored.
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
    std::filesystem::create_directories(g_root + "/Sub/deeper", ec);
    host::FilesConfigure({{'C', g_root}}, g_root + "/Sub");
}

struct Input {
    const uint8_t* p;
    size_t n;
    // Gives 0 once the input is used up, so a step that has begun can still finish.
    uint8_t Byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
};

const char* const kPieces[] = {"A", "b.DAT", "SUB\\", "sub/", "..\\", ".\\", "*.*", "?", "x.y", "C:",
                               "\\", "PRN", "NUL", "DEEPER\\", "*", "Q:", "long name.text", "ADDM.DAT"};

std::string Name(Input& in) {
    std::string s;
    // Zero to three parts, so an empty name is possible too.
    uint8_t parts = in.Byte() % 4;
    for (uint8_t i = 0; i < parts; ++i) {
        uint8_t pick = in.Byte();
        if (pick < 0xF0) {
            // A pick of 20 gives 20 % 18 = 2, the piece "SUB\".
            s += kPieces[pick % (sizeof kPieces / sizeof *kPieces)];
        } else {   // a few raw bytes
            uint8_t len = in.Byte() % 6;
            for (uint8_t k = 0; k < len; ++k) {
                char c = static_cast<char>(in.Byte());
                // A zero byte would end the name early in the machine's memory, so it is left out.
                if (c) s += c;
            }
        }
    }
    return s;
}

constexpr uint16_t Seg = pc::map::ImageSeg;
constexpr uint16_t NameOff = pc::map::ProgDataOff;
constexpr uint16_t BufOff = pc::map::ProgDataOff + 0x400;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Prepare();
    pc::testing::TestMachine t;
    pc::Machine& m = t.machine;
    Input in{data, size};
    try {
        // Name takes at least one byte, so every step shortens the input.
        for (int step = 0; step < 64 && in.n; ++step) {
            pc::Regs r;
            std::string name = Name(in);
            // Running up to and including the name's size writes the closing zero; the 0x300 limit
            // keeps the name below the buffer at 0x400.
            for (size_t i = 0; i <= name.size() && i < 0x300; ++i)
                m.Write8(pc::map::Linear(Seg, static_cast<uint16_t>(NameOff + i)),
                         i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
            r.ds = Seg;
            r.dx = NameOff;
            static const uint8_t kFunctions[] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44,
                                                 0x4E, 0x4F, 0x1A, 0x2F, 0x47, 0x36, 0x5B, 0x0E, 0x19, 0x0D};
            uint8_t fn = kFunctions[in.Byte() % sizeof kFunctions];
            r.ah(fn);
            r.al(in.Byte());
            r.bx = in.Byte() % 24;
            r.cx = in.Word() & 0x0FFF;
            // The cases narrow registers to ranges where valid values are common but invalid ones
            // still occur.
            switch (fn) {
                case 0x3D: r.al(r.al() % 4); break;
                // Reads and writes use the separate buffer, not the name's bytes.
                case 0x3F: case 0x40: r.dx = BufOff; break;
                // Seek origins are 0 to 2, so 3 tests the refusal; CX and DX together form the
                // offset.
                case 0x42: r.al(r.al() % 4); r.cx = in.Word(); r.dx = in.Word(); break;
                case 0x43: r.al(r.al() % 3); r.cx = in.Byte(); break;
                case 0x44: r.al(r.al() % 3); r.dx = in.Word(); break;
                case 0x1A: r.dx = static_cast<uint16_t>(BufOff + in.Word() % 0x800); break;
                case 0x47: case 0x36: case 0x0E: r.dl(in.Byte() % 28); r.si = BufOff; break;
                // The mask 0x27 keeps the read-only, hidden, system and archive bits and drops
                // volume label and directory.
                case 0x3C: case 0x5B: r.cx = in.Byte() & 0x27; break;
                default: break;
            }
            if (fn == 0x3F && r.bx <= 2) continue;   // console input would wait for keys
            m.Int(0x21, r);
        }
    } catch (const pc::SessionEnd&) {
        // The end of scripted input: a clean way out.
    }
    return 0;
}
