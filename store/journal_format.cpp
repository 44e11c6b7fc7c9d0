/*
 * Turns changes to an AddendumRecord into journal entries and plays them back. The Put functions
 * append entries to the caller's string: length, kind, payload, then a CRC over those three,
 * numbers lowest byte first. ReadJournal expects a header, an optional base, a record and then
 * changes, which it applies in turn until the bytes end or an entry fails. Keystroke entries hold
 * one text splice, and writer and replay share ApplySplice so that both agree; the other change
 * kinds hold spans of new bytes.
 */
#include "store/journal_format.h"

#include <array>
#include <cstring>

namespace journal {

namespace {

constexpr char Magic[4] = {'R', 'S', 'J', '1'};
constexpr uint16_t Version = 1;
// Records are stored as their raw memory bytes, so altering AddendumRecord's layout alters the
// file format and calls for a new Version.
constexpr size_t RecordSize = sizeof(AddendumRecord);
constexpr size_t FrameBytes = 4 + 1 + 4;   // length, kind, CRC
// No entry is longer than a whole record spelled out as spans, plus slack.
constexpr size_t PayloadMax = 4 * RecordSize;
// Equal bytes shorter than this between two changed runs go into one span.
constexpr size_t SpanGap = 8;

const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

void Put16(std::string& out, size_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutText(std::string& out, const std::string& t) {
    size_t n = t.size() > 0xFFFF ? 0xFFFF : t.size();
    Put16(out, n);
    out.append(t, 0, n);
}

// A bounded reader over one payload: every read checks what is left.
struct Cursor {
    const uint8_t* p;
    size_t left;
    // Once a read fails this stays false and later reads yield zeros or empty text, so callers may
    // read several fields and test once.
    bool ok = true;
    bool Take(void* dst, size_t n) {
        if (!ok || n > left) return ok = false;
        std::memcpy(dst, p, n);
        p += n;
        left -= n;
        return true;
    }
    size_t U16() {
        uint8_t b[2] = {};
        Take(b, 2);
        return b[0] | (b[1] << 8);
    }
    uint64_t U64() {
        uint8_t b[8] = {};
        Take(b, 8);
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
        return v;
    }
    std::string Text() {
        size_t n = U16();
        if (!ok || n > left) {
            ok = false;
            return {};
        }
        std::string t(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        return t;
    }
};

uint32_t Get32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ReadHeader(Cursor c, HeaderInfo& h) {
    char magic[4];
    if (!c.Take(magic, 4) || std::memcmp(magic, Magic, 4) != 0 || c.U16() != Version) return false;
    c.Take(h.started, 12);
    h.started[12] = '\0';
    h.storedDigest = c.U64();
    h.engine = c.Text();
    h.dosName = c.Text();
    h.hostPath = c.Text();
    h.fileId = c.Text();
    return c.ok && c.left == 0;
}

// Applies the change on a copy and keeps it only when all of it is valid,
// so no entry is ever applied in part.
bool ApplyChange(Kind kind, Cursor c, AddendumRecord& r) {
    AddendumRecord next = r;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&next);
    if (kind == Keystroke) {
        size_t offset = c.U16(), size = c.U16(), pos = c.U16(), removed = c.U16(), count = c.U16();
        if (!c.ok || size == 0 || offset + size > RecordSize || count != c.left) return false;
        if (!ApplySplice(bytes + offset, size, pos, removed, c.p, count)) return false;
    } else {
        if (c.left == 0) return false;
        while (c.left > 0) {
            size_t offset = c.U16(), count = c.U16();
            if (!c.ok || count == 0 || offset + count > RecordSize || !c.Take(bytes + offset, count)) return false;
        }
    }
    r = next;
    return true;
}

bool IsChangeKind(uint8_t k) {
    switch (k) {
        case Keystroke: case FieldText: case Clipboard: case Grid: case Erase: case Undo: case Library: case Diff:
            return true;
        default: return false;
    }
}

}  // namespace

uint32_t Crc32(const void* bytes, size_t n) {
    const auto& t = CrcTable();
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint64_t RecordDigest(const AddendumRecord& r) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < RecordSize; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// start lets the CRC cover this entry alone when out already holds others. An 11-byte payload
// makes an entry of 4 + 1 + 11 + 4 = 20 bytes.
void PutEntry(std::string& out, Kind kind, const void* payload, size_t n) {
    const size_t start = out.size();
    Put32(out, static_cast<uint32_t>(n));
    out.push_back(static_cast<char>(kind));
    out.append(static_cast<const char*>(payload), n);
    Put32(out, Crc32(out.data() + start, out.size() - start));
}

void PutHeader(std::string& out, const HeaderInfo& h) {
    std::string p(Magic, 4);
    Put16(p, Version);
    char started[12];
    // A short stamp is filled up with '0' characters, since ReadHeader takes exactly 12: 2024
    // becomes 202400000000.
    std::memset(started, '0', sizeof started);
    std::memcpy(started, h.started, strnlen(h.started, sizeof started));
    p.append(started, sizeof started);
    for (int i = 0; i < 8; ++i) p.push_back(static_cast<char>((h.storedDigest >> (8 * i)) & 0xFF));
    PutText(p, h.engine);
    PutText(p, h.dosName);
    PutText(p, h.hostPath);
    PutText(p, h.fileId);
    PutEntry(out, Header, p.data(), p.size());
}

void PutRecord(std::string& out, const AddendumRecord& r) { PutEntry(out, Record, &r, RecordSize); }
void PutBase(std::string& out, const AddendumRecord& base) { PutEntry(out, Base, &base, RecordSize); }

// Writes the changed places as offset, count and new bytes. kind must be a change kind other than
// Keystroke, whose payload ApplyChange reads as a splice.
void PutSpans(std::string& out, Kind kind, const AddendumRecord& before, const AddendumRecord& after) {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&before);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&after);
    std::string p;
    size_t i = 0;
    while (i < RecordSize) {
        if (a[i] == b[i]) {
            ++i;
            continue;
        }
        size_t end = i + 1, equal = 0;
        // Changes at 10 and 18 have seven equal bytes between them and share one span of 9 bytes;
        // at 10 and 19 there are eight, so two spans result.
        for (size_t j = end; j < RecordSize && equal < SpanGap; ++j) {
            if (a[j] != b[j]) {
                end = j + 1;
                equal = 0;
            } else {
                ++equal;
            }
        }
        Put16(p, i);
        Put16(p, end - i);
        p.append(reinterpret_cast<const char*>(b + i), end - i);
        i = end;
    }
    // Equal records write nothing: ApplyChange refuses an empty payload, and the replay would stop
    // there.
    if (!p.empty()) PutEntry(out, kind, p.data(), p.size());
}

// Writes the slot's whole content as a single span, changed or not; a slot reaching past the
// record is skipped.
void PutSlot(std::string& out, Kind kind, const AddendumRecord& r, size_t offset, size_t size) {
    if (size == 0 || offset + size > RecordSize) return;
    std::string p;
    Put16(p, offset);
    Put16(p, size);
    p.append(reinterpret_cast<const char*>(&r) + offset, size);
    PutEntry(out, kind, p.data(), p.size());
}

// Replaces removed characters at pos with the inserted ones, or returns false with the slot
// untouched. In a slot of 6 holding ABCD, pos 1, removed 2 and an inserted X give tail 1, newLen 3
// and the text AXD.
bool ApplySplice(uint8_t* slot, size_t size, size_t pos, size_t removed, const uint8_t* inserted,
                 size_t insertedCount) {
    if (size == 0) return false;
    const size_t oldLen = strnlen(reinterpret_cast<const char*>(slot), size - 1);
    if (pos > oldLen || removed > oldLen - pos) return false;
    const size_t tail = oldLen - pos - removed;
    const size_t newLen = pos + insertedCount + tail;
    if (insertedCount > size || newLen > size - 1) return false;
    // The tail moves before the insertion is copied, which could otherwise overwrite it; memmove
    // because the ranges may overlap.
    std::memmove(slot + pos + insertedCount, slot + pos + removed, tail);
    std::memcpy(slot + pos, inserted, insertedCount);
    // Clears what a shorter text leaves behind, up to the old NUL; a longer text skips the loop
    // and gets its NUL below.
    for (size_t q = newLen; q <= oldLen; ++q) slot[q] = 0;
    slot[newLen] = 0;
    return true;
}

// Describes the step from before to after as one splice inside the given slot, or returns false
// with out unchanged when a splice cannot reproduce after exactly.
bool PutKeystroke(std::string& out, const AddendumRecord& before, const AddendumRecord& after, size_t offset,
                  size_t size) {
    if (size == 0 || offset + size > RecordSize) return false;
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&before);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&after);
    if (std::memcmp(a, b, offset) != 0 || std::memcmp(a + offset + size, b + offset + size,
                                                     RecordSize - offset - size) != 0)
        return false;
    const char* oldText = reinterpret_cast<const char*>(a + offset);
    const char* newText = reinterpret_cast<const char*>(b + offset);
    const size_t oldLen = strnlen(oldText, size - 1), newLen = strnlen(newText, size - 1);
    size_t pre = 0;
    while (pre < oldLen && pre < newLen && oldText[pre] == newText[pre]) ++pre;
    // The suffix may not reach into the shared prefix. From AA to AAA, pre is 2 and suf stays 0,
    // so one A is inserted; without the limit suf would be 2 and removed would wrap.
    size_t suf = 0;
    while (suf < oldLen - pre && suf < newLen - pre && oldText[oldLen - 1 - suf] == newText[newLen - 1 - suf]) ++suf;
    const size_t removed = oldLen - pre - suf, inserted = newLen - pre - suf;

    // Replays the splice on a copy and compares the whole slot, since bytes after the NUL may
    // differ in ways a splice does not carry.
    uint8_t check[RecordSize];
    std::memcpy(check, a + offset, size);
    if (!ApplySplice(check, size, pre, removed, b + offset + pre, inserted)) return false;
    if (std::memcmp(check, b + offset, size) != 0) return false;

    std::string p;
    Put16(p, offset);
    Put16(p, size);
    Put16(p, pre);
    Put16(p, removed);
    Put16(p, inserted);
    p.append(newText + pre, inserted);
    PutEntry(out, Keystroke, p.data(), p.size());
    return true;
}

// Once a first record is read, r.record holds the state after the last accepted entry and
// goodBytes the length up to that entry's end.
Replay ReadJournal(const uint8_t* bytes, size_t n) {
    Replay r;
    if (n == 0) return r;
    r.status = Replay::WrongHeader;
    size_t at = 0;
    int entry = 0;
    for (;;) {
        if (at == n) break;
        if (n - at < FrameBytes) break;
        const size_t len = Get32(bytes + at);
        // The size test above keeps this subtraction from wrapping; a length running past the end,
        // as in an entry cut short, stops the replay.
        if (len > PayloadMax || len > n - at - FrameBytes) break;
        const uint8_t kind = bytes[at + 4];
        const uint8_t* payload = bytes + at + 5;
        if (Get32(payload + len) != Crc32(bytes + at, 5 + len)) break;
        Cursor c{payload, len};
        bool ok;
        // The first record stands right after the header, or after the
        // base that follows the header; changes come after it.
        const int firstRecord = r.hasBase ? 2 : 1;
        if (entry == 0) {
            ok = kind == Header && ReadHeader(c, r.header);
        } else if (entry == 1 && kind == Base) {
            ok = len == RecordSize;
            if (ok) std::memcpy(&r.base, payload, RecordSize);
            r.hasBase = ok;
        } else if (kind == Record) {
            // A later record is accepted too and replaces the state built so far, while changes
            // goes on counting.
            ok = len == RecordSize && entry >= firstRecord;
            if (ok) std::memcpy(&r.record, payload, RecordSize);
            if (ok && entry == firstRecord) r.status = Replay::Good;
        } else {
            ok = entry > firstRecord && IsChangeKind(kind) && ApplyChange(static_cast<Kind>(kind), c, r.record);
            if (ok) ++r.changes;
        }
        if (!ok) break;
        at += FrameBytes + len;
        r.goodBytes = at;
        ++entry;
    }
    // The status stays WrongHeader until a first record is read, so a lone header ends here too.
    // The results are emptied, but header keeps whatever was read.
    if (r.status == Replay::WrongHeader) {
        r.goodBytes = 0;
        r.changes = 0;
        r.hasBase = false;
        r.base = AddendumRecord{};
        r.record = AddendumRecord{};
    } else if (at != n) {
        // The loop stopped before the end; record and goodBytes still describe the state before
        // the refused entry.
        r.status = Replay::Damaged;
    }
    return r;
}

}  // namespace journal
