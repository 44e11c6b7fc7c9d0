/*
 * Fills the kernel's data area in model memory with its starting contents and reads and writes its
 * texts and chain table. InitKernelData gives every vector a default flag, overrides the listed
 * ranges, then stores the texts and initial paths through PutText and PutString. Neither of these
 * knows the size of the target field, so the caller must make sure the text fits.
 */
#include "swap/kernel_data.h"

#include <cstring>

namespace kd {

namespace {

// Both ends are included. The flags replace the default rather than add to it, so each range
// repeats RestoreAfter.
struct FlagRange {
    uint8_t first, last;
    uint16_t flags;
};

// The vectors that need more than RestoreAfter; every other one has only it.
constexpr FlagRange FlagRanges[] = {
    {0x00, 0x03, AlwaysReplace | RestoreAfter}, {0x1B, 0x1B, AlwaysReplace | RestoreAfter},
    {0x23, 0x24, AlwaysReplace | RestoreAfter},
    {0x04, 0x07, ReplaceIfSwapped | RestoreAfter}, {0x0B, 0x0C, ReplaceIfSwapped | RestoreAfter},
    {0x1C, 0x1C, ReplaceIfSwapped | RestoreAfter}, {0x22, 0x22, ReplaceIfSwapped | RestoreAfter},
    {0x2B, 0x2D, ReplaceIfSwapped | RestoreAfter}, {0x30, 0x30, ReplaceIfSwapped | RestoreAfter},
    {0x33, 0x3F, ReplaceIfSwapped | RestoreAfter},
    {0x08, 0x09, ReplaceIfSwapped | KeeperOnly | RestoreAfter}, {0x0D, 0x14, ReplaceIfSwapped | KeeperOnly | RestoreAfter},
    {0x16, 0x17, ReplaceIfSwapped | KeeperOnly | RestoreAfter}, {0x19, 0x1A, ReplaceIfSwapped | KeeperOnly | RestoreAfter},
    {0x21, 0x21, ReplaceIfSwapped | KeeperOnly | RestoreAfter}, {0x25, 0x2A, ReplaceIfSwapped | KeeperOnly | RestoreAfter},
    {0x2E, 0x2F, ReplaceIfSwapped | KeeperOnly | RestoreAfter}, {0x40, 0x46, ReplaceIfSwapped | KeeperOnly | RestoreAfter},
    {0x48, 0x4A, ReplaceIfSwapped | KeeperOnly | RestoreAfter}, {0x59, 0x5D, ReplaceIfSwapped | KeeperOnly | RestoreAfter},
    {0x68, 0x68, ReplaceIfSwapped | KeeperOnly | RestoreAfter},
};

constexpr char KeeperText[] = "TSRINT()";

}  // namespace

void PutText(uint16_t off, const char* text, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) Put8(static_cast<uint16_t>(off + i), static_cast<uint8_t>(text[i]));
}

void PutString(uint16_t off, const char* text) {
    PutText(off, text, static_cast<uint16_t>(std::strlen(text) + 1));
}

// Returns max when no NUL turns up, and never reads past it.
uint16_t TextLength(uint16_t off, uint16_t max) {
    uint16_t n = 0;
    while (n < max && Get8(static_cast<uint16_t>(off + n)) != 0) ++n;
    return n;
}

// Entry 3 starts 24 bytes into the table. The index must be below ChainEntries, and the field
// order must match PutEntry.
ChainEntry GetEntry(uint16_t i) {
    uint16_t at = static_cast<uint16_t>(ChainTable + i * ChainEntrySize);
    return ChainEntry{Get16(at), Get16(at + 2), Get16(at + 4), Get16(at + 6)};
}

void PutEntry(uint16_t i, const ChainEntry& e) {
    uint16_t at = static_cast<uint16_t>(ChainTable + i * ChainEntrySize);
    Put16(at, e.mcb);
    Put16(at + 2, e.paras);
    Put16(at + 4, e.flags);
    Put16(at + 6, e.owner);
}

void InitKernelData() {
    for (int v = 0; v < 256; ++v) SetVectorFlags(static_cast<uint8_t>(v), RestoreAfter);
    for (const FlagRange& r : FlagRanges)
        for (int v = r.first; v <= r.last; ++v) SetVectorFlags(static_cast<uint8_t>(v), r.flags);
    PutText(Signature, SignatureText, SignatureSize);
    // Messages lie end to end and finish with '$', so the NUL is left off; it would fall on the
    // next field's first byte.
    PutText(FatalPrefixMsg, FatalPrefixText, sizeof FatalPrefixText - 1);
    PutText(MissingMsg, MissingText, sizeof MissingText - 1);
    PutText(InsertDiskMsg, InsertDiskText, sizeof InsertDiskText - 1);
    PutText(NewLineMsg, NewLineText, sizeof NewLineText - 1);
    PutText(RebootMsg, RebootText, sizeof RebootText - 1);
    // Nine bytes: eight characters and the NUL.
    PutText(ComspecName, "COMSPEC=", 9);
    PutString(ComspecPath, "C:\\COMMAND.COM");
    PutString(MemFilePath, "C:\\");
    // Exactly eight bytes, since NullHandler starts right behind the name.
    PutText(KeeperName, KeeperText, 8);
}

}  // namespace kd
