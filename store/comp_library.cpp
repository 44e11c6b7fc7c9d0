// RNTCOMP.DAT: its record, key layout and creation, the newer-wins store,
// and the entries a report's save gives.
#include "store/comp_library.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "pc/dos_calls.h"
#include "pc/machine.h"
#include "recmgr/engine.h"
#include "store/addendum_file.h"
#include "store/recmgr_call.h"
#include "tui/text.h"

namespace {

// Key 0 is the address key and the lease key as one run of bytes. StoreCompEntry and ReadCompEntry
// copy this many bytes starting at AddressKey, so LeaseKey must stay right behind AddressKey in
// CompEntry.
constexpr uint16_t KeyLength0 = AddressKeySize + sizeof(CompEntry::LeaseKey);
constexpr uint16_t KeyLength1 = CompStampChars + KeyLength0;

// Low byte first: 1024 becomes the bytes 00 04.
constexpr void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The first 16 bytes describe the file and each key segment takes 16 more, so the five segments
// end at byte 96. Positions count from 1, hence the 1 + offsetof. A segment has 0x10 in its flags
// when another segment of the same key follows it.
constexpr std::array<uint8_t, CompSpecLength> MakeSpec() {
    std::array<uint8_t, CompSpecLength> b{};
    // File specification: record length, page size, keys; fixed-length
    // records.
    Put16(b.data() + 0, sizeof(CompEntry));
    Put16(b.data() + 2, 1024);
    Put16(b.data() + 4, 2);
    struct Seg { uint16_t pos, len, flags; };
    const Seg segs[5] = {
        // Key 0: address, lease begin. Never changed by an Update.
        {1, AddressKeySize, 0x10},
        {1 + offsetof(CompEntry, LeaseKey), sizeof(CompEntry::LeaseKey), 0x00},
        // Key 1: the stamp, newest first, then key 0.
        {1 + offsetof(CompEntry, Stored), CompStampChars, 0x52},
        {1, AddressKeySize, 0x12},
        {1 + offsetof(CompEntry, LeaseKey), sizeof(CompEntry::LeaseKey), 0x02},
    };
    for (int i = 0; i < 5; ++i) {
        uint8_t* s = b.data() + 16 + 16 * i;
        Put16(s + 0, segs[i].pos);
        Put16(s + 2, segs[i].len);
        Put16(s + 4, segs[i].flags);
    }
    return b;
}
// Built from offsetof and sizeof at compile time, so a change to CompEntry changes the
// specification too. A library created before such a change is caught by the key lengths in
// OpenCompLibrary or, record by record, by EntryFromRecord.
constexpr std::array<uint8_t, CompSpecLength> CompSpec = MakeSpec();

// The length leaves out the terminating NUL, so the slot in the entry is length + 1 bytes; code
// that copies or clears a whole slot has to add the 1.
#define RS_COMP(member, name, label, compMember, subjectOffset, subjectLength)                                   \
    CompField {                                                                                                  \
        name, label, static_cast<uint16_t>(offsetof(CompEntry, member)),                                         \
            static_cast<uint16_t>(sizeof(CompEntry::member) - 1),                                                \
            static_cast<uint16_t>(offsetof(ComparableBlock, compMember)), subjectOffset, subjectLength         \
    }
// Signed, so that -1 can stand in the table for a field with no place in the subject.
#define RS_SUBJ(member) static_cast<int16_t>(offsetof(SubjectBlock, member))

// The comparable's fields are exactly as long as the entry's; the subject
// takes the address and the description rows, some narrower.
static_assert(sizeof(CompEntry::Address1) == 21 && sizeof(CompEntry::Rent) == 20 && sizeof(CompEntry::Gla) == 6);

}  // namespace

// EntryFromComparable copies and EntryFromRecord terminates exactly the fields listed here; a text
// field added to CompEntry needs a row to get either. A row with an empty label continues the
// labelled one above it.
const CompField CompFields[] = {
    RS_COMP(Address1, "address1", "Address", Address1, RS_SUBJ(Address1), 17),
    RS_COMP(Address2, "address2", "", Address2, RS_SUBJ(Address2), 17),
    RS_COMP(LeaseBegin, "lease_begin", "Lease begins", LeaseBegin, -1, 0),
    RS_COMP(LeaseEnd, "lease_end", "Lease expires", LeaseEnd, -1, 0),
    RS_COMP(Rent, "rent", "Monthly rent", Rent, -1, 0),
    RS_COMP(Utilities, "utilities", "Utilities", Utilities, -1, 0),
    RS_COMP(Furniture, "furniture", "Furniture", Furniture, -1, 0),
    RS_COMP(Concessions, "concessions", "Concessions", Concessions, -1, 0),
    RS_COMP(Source1, "source1", "Data source", Source1, -1, 0),
    RS_COMP(Source2, "source2", "", Source2, -1, 0),
    RS_COMP(RentConc1, "rent_conc1", "Rent concess.", RentConc1, -1, 0),
    RS_COMP(RentConc2, "rent_conc2", "", RentConc2, -1, 0),
    RS_COMP(LocView1, "loc_view1", "Location/view", LocView1, RS_SUBJ(LocView1), 12),
    RS_COMP(LocView2, "loc_view2", "", LocView2, RS_SUBJ(LocView2), 12),
    RS_COMP(Design1, "design1", "Design/appeal", Design1, RS_SUBJ(Design1), 12),
    RS_COMP(Design2, "design2", "", Design2, RS_SUBJ(Design2), 12),
    RS_COMP(AgeCond1, "age_cond1", "Age/condition", AgeCond1, RS_SUBJ(AgeCond1), 12),
    RS_COMP(AgeCond2, "age_cond2", "", AgeCond2, RS_SUBJ(AgeCond2), 12),
    RS_COMP(RoomsTotal, "rooms_total", "Rooms", RoomsTotal, RS_SUBJ(RoomsTotal), 2),
    RS_COMP(Bedrooms, "bedrooms", "Bedrooms", Bedrooms, RS_SUBJ(Bedrooms), 2),
    RS_COMP(Baths, "baths", "Baths", Baths, RS_SUBJ(Baths), 4),
    RS_COMP(Gla, "gla", "Living area", Gla, RS_SUBJ(Gla), 5),
    RS_COMP(Other1, "other1", "Other", Other1, RS_SUBJ(Other1), 12),
    RS_COMP(Other2, "other2", "", Other2, RS_SUBJ(Other2), 12),
    RS_COMP(Other3, "other3", "", Other3, RS_SUBJ(Other3), 12),
    RS_COMP(Other4, "other4", "", Other4, RS_SUBJ(Other4), 12),
};
const int CompFieldCount = static_cast<int>(sizeof CompFields / sizeof CompFields[0]);

// ---- lease dates --------------------------------------------------------

namespace {

// The month 1 to 12 whose name begins with word, or 0. The word must be upper case already. Three
// letters are the least that tell all months apart (JUN and JUL, MAR and MAY), and longer cuts
// such as SEPT match as well.
int MonthOf(std::string_view word) {
    static const char* const names[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                        "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
    if (word.size() < 3) return 0;
    for (int m = 0; m < 12; ++m) {
        std::string_view n = names[m];
        if (word.size() <= n.size() && n.compare(0, word.size(), word) == 0) return m + 1;
    }
    return 0;
}

// The value of a run of digits of at most four.
int DigitsValue(std::string_view t) {
    int v = 0;
    for (char c : t) v = v * 10 + (c - '0');
    return v;
}

// Two digits below 50 fall in the 2000s and the rest in the 1900s: 49 is 2049, 50 is 1950. Any
// other length but four gives 0, which the range check in LeaseDateKey then refuses.
int YearOf(std::string_view t) {
    if (t.size() == 4) return DigitsValue(t);
    if (t.size() == 2) {
        int y = DigitsValue(t);
        return y < 50 ? 2000 + y : 1900 + y;
    }
    return 0;
}

// Fills from the right with leading zeros and writes no NUL: value 3 with count 2 gives "03".
void PutDigits(char* at, int value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

// A text read as a date becomes year, month and day in eight digits, so that keys sort by date and
// spellings agree: "3/15/2024", "15 March 2024" and "Mar 15, 24" all give "20240315". Any other
// text gives its letters and digits in upper case, so "month to month" is still a usable key.
std::string LeaseDateKey(std::string_view text) {
    // The letters and digits upper case, one after another; a token is a
    // run of digits or of letters. Only texts of two or three tokens are
    // dates, so no more than three are kept, and the count.
    std::string folded;
    folded.reserve(text.size());
    struct Token {
        size_t at, length;
        bool digits;
    };
    Token tokens[3] = {};
    size_t n = 0;
    bool inToken = false, digits = false;
    for (unsigned char c : text) {
        if (c == 0) break;
        bool digit = std::isdigit(c) != 0, letter = std::isalpha(c) != 0;
        if (!digit && !letter) {
            inToken = false;
            continue;
        }
        // A change between digits and letters starts a token just as a separator does, so
        // "15MAR24" is read like "15 MAR 24".
        if (!inToken || digit != digits) {
            // The count runs on past three although nothing more is kept: a text of four tokens
            // must match none of the date forms below.
            if (n < 3) tokens[n] = {folded.size(), 0, digit};
            ++n;
            inToken = true;
            digits = digit;
        }
        if (n <= 3) ++tokens[n - 1].length;
        folded += static_cast<char>(std::toupper(c));
    }
    auto tok = [&](size_t i) { return std::string_view(folded).substr(tokens[i].at, tokens[i].length); };
    // 0 a number, 1 a month's name, 2 another word
    auto kind = [&](size_t i) { return tokens[i].digits ? 0 : MonthOf(tok(i)) ? 1 : 2; };
    // A longer run gives -1, which fails every range checked below, and it is never summed up, so
    // a long number cannot overflow the int.
    auto num = [&](size_t i) { return tokens[i].length <= 4 ? DigitsValue(tok(i)) : -1; };

    int y = 0, m = 0, d = 0;
    if (n == 3 && kind(0) == 0 && kind(1) == 0 && kind(2) == 0) {
        // Four digits in front mean year, month, day ("2024-3-15"); otherwise the order is month,
        // day, year ("3/15/24").
        if (tokens[0].length == 4) y = num(0), m = num(1), d = num(2);
        else m = num(0), d = num(1), y = YearOf(tok(2));
    } else if (n == 2 && kind(0) == 0 && kind(1) == 0) {
        // With no day given d stays 0, so "3/2024" gives "20240300" and sorts ahead of every dated
        // lease of that month.
        if (tokens[0].length == 4) y = num(0), m = num(1);
        else m = num(0), y = YearOf(tok(1));
    } else if (n == 3 && kind(0) == 1 && kind(1) == 0 && kind(2) == 0) {
        m = MonthOf(tok(0)), d = num(1), y = YearOf(tok(2));
    } else if (n == 3 && kind(0) == 0 && kind(1) == 1 && kind(2) == 0) {
        d = num(0), m = MonthOf(tok(1)), y = YearOf(tok(2));
    } else if (n == 2 && kind(0) == 1 && kind(1) == 0 && tokens[1].length == 4) {
        // The year needs four digits here because "MAR 15" may mean a day or a year; such a text
        // is no date and stays "MAR15".
        m = MonthOf(tok(0)), y = YearOf(tok(1));
    }
    if (y >= 1900 && y <= 2099 && m >= 1 && m <= 12 && d >= 0 && d <= 31) {
        char key[8];
        PutDigits(key, y, 4);
        PutDigits(key + 4, m, 2);
        PutDigits(key + 6, d, 2);
        return std::string(key, sizeof key);
    }
    // Cut to leave room for the NUL: SetEntryKeys copies the result into LeaseKey without checking
    // its length again.
    if (folded.size() > sizeof(CompEntry::LeaseKey) - 1) folded.resize(sizeof(CompEntry::LeaseKey) - 1);
    return folded;
}

// ---- entries --------------------------------------------------------------

namespace {

// Copies at most slot - 1 characters and fills the rest with zeros, so the slot always ends in a
// NUL and no bytes of an earlier text stay behind it. The source may fill its slot without a NUL.
// The slot must have at least one byte.
void CopyText(char* dst, size_t slot, const char* src, size_t srcSlot) {
    size_t n = strnlen(src, srcSlot);
    if (n > slot - 1) n = slot - 1;
    std::memset(dst, 0, slot);
    std::memcpy(dst, src, n);
}

// A description that only rates the comparable against this report's
// subject says nothing in another report.
bool IsRelativeRating(const char* text) {
    // The whole trimmed text must be the rating, in any case: " Superior " is one, "Superior view"
    // is kept as a description.
    std::string t = TrimText(text);
    for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return t == "INFERIOR" || t == "SUPERIOR" || t == "EQUAL" || t == "COMPARABLE";
}

}  // namespace

// Fills the table's fields and the keys only. Origin and stamp are left as they are, so the caller
// starts from a zeroed entry and sets them itself, as ReportEntries does.
void EntryFromComparable(const ComparableBlock& comp, CompEntry& e) {
    const char* c = reinterpret_cast<const char*>(&comp);
    for (int i = 0; i < CompFieldCount; ++i) {
        const CompField& f = CompFields[i];
        char* slot = CompText(e, f);
        CopyText(slot, f.length + 1u, c + f.compOffset, f.length + 1u);
        // Only fields of the description length are tested; addresses, rents and dates of other
        // lengths are never blanked here.
        if (f.length == CompDescriptionChars && IsRelativeRating(slot)) std::memset(slot, 0, f.length + 1u);
    }
    // Last, because the keys are made from the address and lease texts just copied.
    SetEntryKeys(e);
}

// To be called again after any change to Address1, Address2 or LeaseBegin, or the entry is filed
// under its old key. The key slots are cleared first because the record manager compares them at
// full length, so leftover bytes after the text would make equal addresses differ.
void SetEntryKeys(CompEntry& e) {
    std::string address = NormalizeAddress(std::string_view(e.Address1, strnlen(e.Address1, sizeof e.Address1)),
                                           std::string_view(e.Address2, strnlen(e.Address2, sizeof e.Address2)));
    std::memset(e.AddressKey, 0, sizeof e.AddressKey);
    // NormalizeAddress gives at most AddressKeySize - 1 characters, so a NUL always remains.
    std::memcpy(e.AddressKey, address.data(), address.size());
    std::string lease = LeaseDateKey(std::string_view(e.LeaseBegin, strnlen(e.LeaseBegin, sizeof e.LeaseBegin)));
    std::memset(e.LeaseKey, 0, sizeof e.LeaseKey);
    std::memcpy(e.LeaseKey, lease.data(), lease.size());
}

// Only the first line counts: an entry with nothing but a second line is treated as having no
// address.
bool EntryHasAddress(const CompEntry& e) {
    return AddressLineHoldsAddress(std::string_view(e.Address1, strnlen(e.Address1, sizeof e.Address1)));
}

// Turns the bytes of a stored record into an entry. With a wrong length or format it returns false
// and leaves e all zeros; the length is tested first, so the format byte is read only from a
// record of full size.
bool EntryFromRecord(const uint8_t* bytes, size_t length, CompEntry& e) {
    std::memset(&e, 0, sizeof e);
    if (length != sizeof(CompEntry) || bytes[offsetof(CompEntry, Format)] != CompFormat) return false;
    std::memcpy(&e, bytes, sizeof e);
    // A record may come from disk with a slot filled to its last byte; ending each one here lets
    // later code read the slots as C strings.
    auto end = [](char* slot, size_t size) { slot[size - 1] = '\0'; };
    end(e.AddressKey, sizeof e.AddressKey);
    end(e.LeaseKey, sizeof e.LeaseKey);
    end(e.Stored, sizeof e.Stored);
    end(e.OriginName, sizeof e.OriginName);
    for (int i = 0; i < CompFieldCount; ++i) end(CompText(e, CompFields[i]), CompFields[i].length + 1u);
    return true;
}

// ---- the file -------------------------------------------------------------

std::string CompFileName() {
    // The library lies beside the report file: the last eight characters of that file's name are
    // replaced, so "DATA\ADDM.DAT" gives "DATA\RNTCOMP.DAT".
    std::string name = AddendumFileName();
    const size_t tail = std::strlen("ADDM.DAT");
    return name.substr(0, name.size() >= tail ? name.size() - tail : 0) + "RNTCOMP.DAT";
}

const uint8_t* CompFileSpec() { return CompSpec.data(); }

// On 0 the library is open and the caller must close it with CloseCompLibrary; on any other status
// it is not left open. With create false a missing file is reported and nothing is made.
uint16_t OpenCompLibrary(uint8_t* posBlock, bool create, int mode) {
    const std::string name = CompFileName();
    char key[160];
    std::snprintf(key, sizeof key, "%s", name.c_str());
    uint8_t none[1] = {};
    uint16_t len = 0;
    uint16_t st = CallRecordManagerQuiet(recmgr::op::Open, posBlock, none, &len, key, mode);
    if (st == recmgr::status::FileNotFound && create) {
        uint8_t spec[CompSpecLength];
        std::memcpy(spec, CompFileSpec(), sizeof spec);
        // The key buffer is also written by calls, so the name is put back before each further
        // one.
        std::snprintf(key, sizeof key, "%s", name.c_str());
        len = CompSpecLength;
        // Key number -1: another program's library, made since the open
        // found none, is kept.
        st = CallRecordManagerQuiet(recmgr::op::Create, posBlock, spec, &len, key, -1);
        // A file that exists by now is as good as one just created: either way it still has to be
        // opened.
        if (st == 0 || st == recmgr::status::FileExists) {
            std::snprintf(key, sizeof key, "%s", name.c_str());
            len = 0;
            st = CallRecordManagerQuiet(recmgr::op::Open, posBlock, none, &len, key, mode);
        }
    }
    if (st != 0) return st;
    // Another keyed file under this name is not ours to write.
    const uint8_t* lengths = posBlock + recmgr::PosKeyLengths;
    // The position block lists the key lengths; the 0 in third place means there are exactly two
    // keys.
    if (lengths[0] != KeyLength0 || lengths[1] != KeyLength1 || lengths[2] != 0) {
        CloseCompLibrary(posBlock);
        return recmgr::status::NotOurFile;
    }
    return 0;
}

uint16_t CloseCompLibrary(uint8_t* posBlock) {
    uint8_t none[1] = {};
    uint16_t len = 0;
    char key[256] = {};
    return CallRecordManagerQuiet(recmgr::op::Close, posBlock, none, &len, key, 0);
}

// Runs a begin, end or abort given as op. A caller that begins must finish with one of the other
// two before it closes the library.
uint16_t CompTransaction(uint8_t* posBlock, uint16_t op) {
    uint8_t none[1] = {};
    uint16_t len = 0;
    char key[256] = {};
    return CallRecordManagerQuiet(op, posBlock, none, &len, key, 0);
}

// Stores one entry under its address and lease, where the newer stamp wins. The keys must be set
// already; Format is set here. KeptNewer also returns 0, so only what, which may be null, tells
// whether the entry was written.
uint16_t StoreCompEntry(uint8_t* posBlock, const CompEntry& entry, CompStored* what) {
    CompEntry e = entry;
    e.Format = CompFormat;
    // Insert first: a lease not yet in the library costs one call. A
    // duplicate is then read and replaced unless it is newer; another
    // program between the two steps makes the loop look again.
    for (int tries = 0; tries < 8; ++tries) {
        char key[256] = {};
        uint16_t len = sizeof e;
        uint16_t st = CallRecordManagerQuiet(recmgr::op::Insert, posBlock, &e, &len, key, 0);
        if (st == 0) {
            if (what) *what = CompStored::Inserted;
            return 0;
        }
        if (st != recmgr::status::DuplicateKey) return st;
        CompEntry stored{};
        std::memcpy(key, e.AddressKey, KeyLength0);
        len = sizeof stored;
        // Besides fetching the stamp to compare, this makes the stored record the current one,
        // which the Update below replaces.
        st = CallRecordManagerQuiet(recmgr::op::GetEqual, posBlock, &stored, &len, key, 0);
        if (st == recmgr::status::KeyNotFound) continue;   // deleted meanwhile
        if (st != 0 && st != recmgr::status::DataBufferLength) return st;
        // Stamps are digits of fixed width, so byte order is time order: "20240315000000" is older
        // than "20240315093000". An equal stamp does not count as newer, so the later call
        // replaces the entry.
        if (std::memcmp(stored.Stored, e.Stored, CompStampChars) > 0) {
            if (what) *what = CompStored::KeptNewer;
            return 0;
        }
        len = sizeof e;
        st = CallRecordManagerQuiet(recmgr::op::Update, posBlock, &e, &len, key, 0);
        if (st == 0) {
            if (what) *what = CompStored::Replaced;
            return 0;
        }
        // A conflict means the record was changed after it was read; the next round starts over
        // with the insert and compares stamps afresh.
        if (st != recmgr::status::Conflict) return st;
    }
    return recmgr::status::Conflict;
}

namespace {
// An Insert Extended buffer is a word count, then a word length and the
// bytes of each entry. As many as the record manager's scratch area takes
// when no memory of the PC's own can be had for it; as many as the engine
// puts into one statement when it can.
constexpr size_t ScratchEntries = (recmgr_scratch::DataSize - 2) / (2 + sizeof(CompEntry));
constexpr size_t EntriesPerCall = 64;
constexpr size_t BufferBytes(size_t entries) { return 2 + entries * (2 + sizeof(CompEntry)); }
// The length is passed as a uint16_t and would wrap above this.
static_assert(BufferBytes(EntriesPerCall) <= 0xFFFF, "one call's data buffer");

// A DOS memory block for the buffer, given back when done.
struct PcBlock {
    uint16_t segment = 0;
    // DOS allocates in paragraphs of 16 bytes, so the size is rounded up: 33 bytes take 3. When no
    // memory is to be had the segment stays 0, which the user of the block must check.
    explicit PcBlock(size_t bytes) {
        uint16_t largest = 0;
        if (pc::DosAllocate(static_cast<uint16_t>((bytes + 15) / 16), segment, largest) != 0) segment = 0;
    }
    ~PcBlock() {
        if (segment) pc::DosFree(segment);
    }
    // A copy would free the same segment twice.
    PcBlock(const PcBlock&) = delete;
    PcBlock& operator=(const PcBlock&) = delete;
};
}  // namespace
const size_t CompEntriesPerCall = EntriesPerCall;

// Stores many entries with the same newer-wins result as StoreCompEntry. The array what needs
// count elements, and neither it nor failed may be null. On an error *failed is the index of the
// entry that could not be stored; those before it are done, and undoing them is left to the
// caller's transaction. On success *failed is not touched.
uint16_t StoreCompEntries(uint8_t* posBlock, const CompEntry* entries, size_t count, CompStored* what,
                          size_t* failed) {
    // In the PC's memory the buffer goes to the record manager as it is;
    // from the program's own it is copied through the scratch area.
    uint8_t scratchSized[BufferBytes(ScratchEntries)];
    std::optional<PcBlock> block;
    if (count > ScratchEntries) block.emplace(BufferBytes(std::min(count, EntriesPerCall)));
    // Without a DOS block, whether none was needed or none was free, the smaller local buffer is
    // used and the work takes more calls.
    uint8_t* buffer = block && block->segment ? pc::M().Ptr(block->segment, 0) : scratchSized;
    const size_t most = buffer == scratchSized ? ScratchEntries : EntriesPerCall;
    bool together = true;   // until the engine says it serves no Insert Extended
    size_t i = 0;
    while (i < count) {
        if (together && count - i > 1) {
            const size_t n = std::min(count - i, most);
            Put16(buffer, static_cast<uint16_t>(n));
            uint8_t* at = buffer + 2;
            for (size_t j = 0; j < n; ++j) {
                Put16(at, sizeof(CompEntry));
                std::memcpy(at + 2, &entries[i + j], sizeof(CompEntry));
                // Set in the buffer, since the caller's entries are const.
                at[2 + offsetof(CompEntry, Format)] = CompFormat;
                at += 2 + sizeof(CompEntry);
            }
            uint16_t len = static_cast<uint16_t>(at - buffer);
            char key[256] = {};
            uint16_t st = CallRecordManagerQuiet(recmgr::op::InsertExtended, posBlock, buffer, &len, key, -1);
            // The count stored comes back as the buffer's 2 bytes; a call
            // refused before any record leaves the buffer as it was.
            const size_t inserted = len == 2 ? std::min<size_t>(buffer[0] | (buffer[1] << 8), n) : 0;
            // The entries stored are the first ones of the batch, up to the one refused. With ten
            // sent and a duplicate at index 3, three are marked and i moves to 3; that entry goes
            // through StoreCompEntry below, and the next batch starts at 4.
            for (size_t j = 0; j < inserted; ++j) what[i + j] = CompStored::Inserted;
            i += inserted;
            if (st == 0) continue;
            // From here on the remaining entries go one at a time, without asking the engine
            // again.
            if (st == recmgr::status::InvalidOperation) together = false;
            else if (st != recmgr::status::DuplicateKey) {
                *failed = i;
                return st;
            }
        }
        // A lease the library holds already (or an engine without Insert
        // Extended): this entry alone.
        if (uint16_t st = StoreCompEntry(posBlock, entries[i], &what[i])) {
            *failed = i;
            return st;
        }
        ++i;
    }
    return 0;
}

// Only the AddressKey and LeaseKey of key are used. A record that is found but is no valid entry
// gives IoError, so out is usable only when 0 is returned.
uint16_t ReadCompEntry(uint8_t* posBlock, const CompEntry& key, CompEntry& out) {
    char k[256] = {};
    std::memcpy(k, key.AddressKey, KeyLength0);
    // One byte more than an entry, so that a record too long by one shows in its length and is
    // refused, not taken for a whole entry.
    uint8_t record[sizeof(CompEntry) + 1];
    uint16_t len = sizeof record;
    uint16_t st = CallRecordManagerQuiet(recmgr::op::GetEqual, posBlock, record, &len, k, 0);
    if (st != 0) return st;
    return EntryFromRecord(record, len, out) ? 0 : recmgr::status::IoError;
}

// Visits the entries by key 1, newest stamp first, until the visitor returns false; stopping early
// is also a 0. One entry object is reused for all visits, so a visitor that wants to keep it must
// copy it. Unreadable records are skipped and counted in damaged, which may be null.
uint16_t WalkCompEntries(uint8_t* posBlock, CompVisitor each, void* context, int* damaged) {
    if (damaged) *damaged = 0;
    char key[256] = {};
    uint8_t record[sizeof(CompEntry) + 1];
    CompEntry e;
    for (int op = recmgr::op::GetFirst;; op = recmgr::op::GetNext) {
        uint16_t len = sizeof record;
        uint16_t st = CallRecordManagerQuiet(op, posBlock, record, &len, key, 1);
        if (st == recmgr::status::EndOfFile) return 0;
        if (st == recmgr::status::DataBufferLength || (st == 0 && !EntryFromRecord(record, len, e))) {
            if (damaged) ++*damaged;
            continue;
        }
        if (st != 0) return st;
        if (!each(e, context)) return 0;
    }
}

// Deletes all leases of one address. The lease part of the search key is zeros, so the search
// lands on the first lease, and the others follow it in key 0. *deleted counts up only after a
// successful delete, so it is right on an error too.
uint16_t DeleteCompAddress(uint8_t* posBlock, const std::string& addressKey, int* deleted) {
    *deleted = 0;
    char key[256] = {};
    std::memcpy(key, addressKey.data(), std::min(addressKey.size(), AddressKeySize - 1));
    uint8_t record[sizeof(CompEntry) + 1];
    uint16_t len = sizeof record;
    uint16_t st = CallRecordManagerQuiet(recmgr::op::GetGreaterOrEqual, posBlock, record, &len, key, 0);
    // A record that does not fit the buffer is still deleted, since the key alone decides.
    while (st == 0 || st == recmgr::status::DataBufferLength) {
        // Compares the address part only, through its NUL, so "12 MAIN ST" does not take "12 MAIN
        // ST #2" with it.
        if (std::strncmp(key, addressKey.c_str(), AddressKeySize) != 0) return 0;
        uint16_t none = 0;
        st = CallRecordManagerQuiet(recmgr::op::Delete, posBlock, record, &none, key, 0);
        if (st != 0) return st;
        ++*deleted;
        len = sizeof record;
        st = CallRecordManagerQuiet(recmgr::op::GetNext, posBlock, record, &len, key, 0);
    }
    return st == recmgr::status::EndOfFile ? 0 : st;
}

// Lists the different addresses that equal addressKey or continue it with further words: "12 MAIN
// ST" finds "12 MAIN ST #2" but not "12 MAIN STONE". At most limit are returned, in key order.
uint16_t FindCompAddresses(uint8_t* posBlock, const std::string& addressKey, std::vector<std::string>& found,
                           size_t limit) {
    found.clear();
    if (addressKey.empty()) return 0;
    char key[256] = {};
    std::memcpy(key, addressKey.data(), std::min(addressKey.size(), AddressKeySize - 1));
    uint8_t record[sizeof(CompEntry) + 1];
    uint16_t len = sizeof record;
    // The key-only calls serve here because the address is read from the key buffer and the record
    // is not needed.
    uint16_t st = CallRecordManagerQuiet(recmgr::op::GetKeyGreaterOrEqual, posBlock, record, &len, key, 0);
    while (st == 0 && found.size() < limit) {
        std::string at(key, strnlen(key, AddressKeySize));
        bool same = at == addressKey;
        bool longer = at.size() > addressKey.size() && at.compare(0, addressKey.size(), addressKey) == 0 &&
                      at[addressKey.size()] == ' ';
        // The first key that does not match ends the search: a blank sorts before '#', digits and
        // letters, so all continued addresses come directly after the address itself.
        if (!same && !longer) break;
        // Leases of one address are neighbours in key 0, so comparing with the last one found is
        // enough to drop repeats.
        if (found.empty() || found.back() != at) found.push_back(at);
        len = sizeof record;
        st = CallRecordManagerQuiet(recmgr::op::GetKeyNext, posBlock, record, &len, key, 0);
    }
    return st == recmgr::status::EndOfFile || st == 0 ? 0 : st;
}

std::string CompStampNow() {
    pc::DosTime t = pc::DosGetTime();
    char s[24];
    std::snprintf(s, sizeof s, "%.8s%02d%02d%02d", TodayText(), t.hours % 100, t.minutes % 100, t.seconds % 100);
    return s;
}

// A date has no time of day, so midnight is used: 5 March 2024 gives "20240305000000". An entry
// stamped later on that day therefore wins over one made from the date.
std::string CompStampOfDate(const RecordDate& d) {
    char s[24];
    std::snprintf(s, sizeof s, "%04u%02u%02u000000", unsigned{d.Year} % 10000, unsigned{d.Month} % 100,
                  unsigned{d.Day} % 100);
    return s;
}

// Makes up to three entries, one for each comparable with an address, with their keys set and
// ready to store. OriginColumn counts from 1 and keeps the original column even when an earlier
// one was skipped.
std::vector<CompEntry> ReportEntries(const AddendumRecord& report, const std::string& stamp) {
    std::vector<CompEntry> entries;
    for (int k = 0; k < 3; ++k) {
        CompEntry e{};
        EntryFromComparable(report.Comp[k], e);
        if (!EntryHasAddress(e)) continue;   // an empty column, or one nothing could find again
        e.OriginKind = CompFromReport;
        e.OriginColumn = static_cast<uint8_t>(k + 1);
        CopyText(e.OriginName, sizeof e.OriginName, report.FileId, sizeof report.FileId);
        std::memcpy(e.Stored, stamp.data(), std::min<size_t>(stamp.size(), CompStampChars));
        entries.push_back(e);
    }
    return entries;
}

uint16_t StoreReportComps(const AddendumRecord& report, const std::string& stamp) {
    std::vector<CompEntry> entries = ReportEntries(report, stamp);
    // Checked before the open, so a report without usable comparables does not create the library.
    if (entries.empty()) return 0;
    uint8_t pos[recmgr::PositionBlockSize] = {};
    // Derived data: its commit need not wait for the disk.
    uint16_t st = OpenCompLibrary(pos, true, -1);
    if (st != 0) return st;
    // The report's entries go in together: if one fails, the abort takes back those before it.
    st = CompTransaction(pos, recmgr::op::BeginTransaction);
    if (st == 0) {
        for (const CompEntry& e : entries)
            if ((st = StoreCompEntry(pos, e)) != 0) break;
        uint16_t end = CompTransaction(pos, st == 0 ? recmgr::op::EndTransaction : recmgr::op::AbortTransaction);
        // A failed commit is reported, but the result of an abort never hides the error that
        // caused it.
        if (st == 0) st = end;
    }
    CloseCompLibrary(pos);
    return st;
}

// Goes through all saved reports and stores their comparables. The library is not emptied first:
// entries already there stay unless a report's is as new or newer. *entries counts those offered,
// including any that lost to a newer one, and after an error the counts cover work that was taken
// back.
uint16_t RebuildCompLibrary(int* reports, int* entries) {
    *reports = 0;
    *entries = 0;
    uint8_t pos[recmgr::PositionBlockSize] = {};
    uint16_t st = OpenCompLibrary(pos, true, -1);
    if (st != 0) return st;
    uint8_t addm[recmgr::PositionBlockSize] = {};
    char key[256];
    std::snprintf(key, sizeof key, "%s", AddendumFileName());
    uint8_t none[1] = {};
    uint16_t len = 0;
    st = CallRecordManagerQuiet(recmgr::op::Open, addm, none, &len, key, -2);
    if (st != 0) {
        CloseCompLibrary(pos);
        return st == recmgr::status::FileNotFound ? 0 : st;   // no report yet: nothing to fill it from
    }
    st = CompTransaction(pos, recmgr::op::BeginTransaction);
    if (st == 0) {
        std::vector<uint8_t> buffer(sizeof(AddendumRecord));
        for (int op = recmgr::op::GetFirst;; op = recmgr::op::GetNext) {
            // Cleared before each read so that a record shorter than the structure is followed by
            // zeros, not by the tail of the previous report.
            std::memset(buffer.data(), 0, buffer.size());
            len = static_cast<uint16_t>(buffer.size());
            std::memset(key, 0, sizeof key);
            st = CallRecordManagerQuiet(op, addm, buffer.data(), &len, key, 0);
            if (st == recmgr::status::EndOfFile) {
                // Reaching the end is the normal way out and must become 0, or the transaction
                // below would be aborted.
                st = 0;
                break;
            }
            if (st != 0 && st != recmgr::status::DataBufferLength) break;
            AddendumRecord report;
            std::memcpy(&report, buffer.data(), sizeof report);
            report.FileId[sizeof report.FileId - 1] = '\0';
            // Records with another form number are passed over and not counted.
            if (report.FormNumber != 8) continue;
            ++*reports;
            std::vector<CompEntry> column = ReportEntries(report, CompStampOfDate(report.SaveDate));
            for (const CompEntry& e : column)
                if ((st = StoreCompEntry(pos, e)) != 0) break;
            // The break above leaves only the loop over the entries, so the error is tested again
            // to stop the walk.
            if (st != 0) break;
            *entries += static_cast<int>(column.size());
        }
        uint16_t end = CompTransaction(pos, st == 0 ? recmgr::op::EndTransaction : recmgr::op::AbortTransaction);
        if (st == 0) st = end;
    }
    CloseCompLibrary(pos);
    len = 0;
    std::memset(key, 0, sizeof key);
    // Its status is dropped so that st still tells how the rebuild went.
    CallRecordManagerQuiet(recmgr::op::Close, addm, none, &len, key, 0);
    return st;
}
