// Any bytes as an MLS export: the reader ends on every input, names a line
// for every refusal, and every entry it hands on has an address and texts
// that end inside their fields. The same bytes as a map file are read too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "comps/mls_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ImportReport report;
    size_t handed = 0;
    bool ok = ReadMlsExport(bytes, "fuzz.csv", BuiltinMapping(), "20240101000000",
                            [&](const CompEntry& e, size_t line) {
                                if (!EntryHasAddress(e) || line == 0) std::abort();
                                for (int i = 0; i < CompFieldCount; ++i)
                                    if (strnlen(CompText(e, CompFields[i]), CompFields[i].length + 1u) >
                                        CompFields[i].length)
                                        std::abort();
                                if (strnlen(e.AddressKey, sizeof e.AddressKey) >= sizeof e.AddressKey) std::abort();
                                ++handed;
                                return true;
                            },
                            report);
    if (ok != report.errors.empty()) std::abort();
    if (handed > report.entries || report.entries > report.rows) std::abort();

    ImportMapping map;
    std::string why;
    if (MappingFromJson(bytes, map, why)) {
        ReadMlsExport(bytes, "fuzz.csv", map, "20240101000000", [](const CompEntry&, size_t) { return true; },
                      report);
    } else if (why.empty()) {
        std::abort();   // a refused map always says why
    }
    return 0;
}
