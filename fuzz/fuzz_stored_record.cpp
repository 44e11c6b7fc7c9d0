// Any bytes as a stored record: the export stays valid JSON, and when every
// text fits its field it reads back to the same texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/test_support.h"
#include "store/report_json.h"

namespace {
// The report's routines (the file ID's formatting among them) run in the
// program's memory: one machine for the whole process.
pc::testing::TestMachine& Program() {
    static pc::testing::TestMachine program;
    return program;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Program();
    AddendumRecord r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(&r, data, size < sizeof r ? size : sizeof r);
    std::string json = ReportToJson(r);

    // The reader parses it once: a refusal may only be a text longer than
    // its field, never a text that is no JSON object.
    AddendumRecord back;
    std::string error;
    if (!ReportFromJson(json, back, error)) {
        if (error.rfind("not a JSON", 0) == 0) std::abort();
        return 0;
    }
    // Each text as stored, up to its NUL, comes back.
    const auto* a = reinterpret_cast<const char*>(&r);
    const auto* b = reinterpret_cast<const char*>(&back);
    for (const ReportKey& k : ReportKeys()) {
        if (k.name == "file_id") continue;   // formatted on import
        if (strnlen(a + k.offset, k.slot) != strnlen(b + k.offset, k.slot) ||
            std::memcmp(a + k.offset, b + k.offset, strnlen(a + k.offset, k.slot)) != 0)
            std::abort();
    }
    return 0;
}
