// Any text fed to the report reader: it accepts or refuses, never crashes,
// and what it accepts exports and reads back to the same record.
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
    std::string text(reinterpret_cast<const char*>(data), size);
    AddendumRecord r;
    std::memset(&r, 0, sizeof r);
    std::string error;
    if (!ReportFromJson(text, r, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    AddendumRecord back;
    if (!ReportFromJson(ReportToJson(r), back, error)) std::abort();
    if (std::memcmp(&r, &back, sizeof r) != 0) std::abort();
    return 0;
}
