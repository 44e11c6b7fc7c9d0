// Create with any specification: it is refused with a status or makes a
// file that opens, takes records and walks in order.
#include <unistd.h>

#include "fuzz/recmgr/fuzz_support.h"
#include "recmgr/filespec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace recmgr;
    FileSpec spec;
    size_t used = 0;
    uint16_t parsed = ParseFileSpec(bytes, size, spec, &used);
    if (parsed == status::Ok && used > size) __builtin_trap();

    auto engine = MakeEngine("sqlite");
    fuzz::Call c{*engine};
    std::string path = fuzz::ScratchDir() + "/spec.dat";
    std::memcpy(c.data, bytes, size < sizeof c.data ? size : sizeof c.data);
    uint16_t st = c.Run(op::Create, static_cast<uint16_t>(size < sizeof c.data ? size : sizeof c.data), 0, path);
    if ((st == status::Ok) != (parsed == status::Ok)) __builtin_trap();
    if (st != status::Ok) return 0;
    if (c.Run(op::Open, 0, 0, path) != status::Ok) __builtin_trap();
    // A few records cut from the input itself.
    for (size_t i = 0; i < 6; ++i) {
        std::memset(c.data, 0, spec.recordLength);
        for (size_t b = 0; b < spec.recordLength; ++b) c.data[b] = bytes[(i * 7 + b) % size];
        fuzz::CheckStatus(c.Run(op::Insert, spec.recordLength, 0));
    }
    fuzz::WalkAll(c);
    c.Run(op::Close, 0, 0);
    ::unlink(path.c_str());
    return 0;
}
