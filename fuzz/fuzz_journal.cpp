// Any bytes as a recovery journal: the reader stops at the first entry that
// is not whole and valid, and reading its good part again gives the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "store/journal_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    journal::Replay r = journal::ReadJournal(data, size);
    if (r.goodBytes > size || r.changes < 0) std::abort();
    if (r.status == journal::Replay::Good && r.goodBytes != size) std::abort();
    if (r.status != journal::Replay::Good && r.status != journal::Replay::Damaged) {
        if (r.goodBytes != 0 || r.changes != 0) std::abort();
        return 0;
    }
    journal::Replay again = journal::ReadJournal(data, r.goodBytes);
    if (again.status != journal::Replay::Good || again.changes != r.changes ||
        std::memcmp(&again.record, &r.record, sizeof r.record) != 0)
        std::abort();
    return 0;
}
