#include "pc/journal.h"

#include "host/files.h"
#include "host/journal.h"
#include "host/settings.h"

namespace pc {

namespace {

// Reads are capped far above the size at which the journal is compacted:
// anything longer is damaged anyway.
constexpr size_t JournalReadMax = 8u << 20;

// The engine's whole connection text takes part, so two servers never share
// a journal; only the engine's kind is written into the journal itself.
std::string DigestedIdentity(const JournalReport& r) {
    return host::Config().recmgr + '\n' + r.dosName + '\n' + r.hostPath + '\n' + r.fileId;
}

}  // namespace

JournalReport JournalReportOf(const char* dosDataFile, const char* fileId) {
    JournalReport r;
    const bool embedded = host::Config().recmgr == "sqlite";
    r.engine = embedded ? "sqlite" : "postgresql";
    r.dosName = dosDataFile;
    if (embedded && !host::MapDosPath(r.dosName, r.hostPath)) r.hostPath.clear();
    r.fileId = fileId;
    return r;
}

JournalState JournalOpenReport(const JournalReport& report) {
    return static_cast<JournalState>(host::JournalFileOpen(DigestedIdentity(report)));
}
bool JournalForeignSetAside() { return host::JournalForeignSetAside(); }
void JournalClose() { host::JournalClose(); }
bool JournalIsOpen() { return host::JournalIsOpen(); }
bool JournalReadExisting(std::string& bytes) { return host::JournalReadExisting(bytes, JournalReadMax); }
bool JournalPeek(const JournalReport& report, std::string& bytes) {
    return host::JournalPeek(DigestedIdentity(report), bytes, JournalReadMax);
}
std::vector<std::string> JournalFilesPresent() { return host::JournalFilesPresent(); }
std::string JournalFileNameOf(const JournalReport& report) { return host::JournalFileName(DigestedIdentity(report)); }
bool JournalAppend(const void* bytes, size_t n) { return host::JournalAppend(bytes, n); }
bool JournalDataSync() { return host::JournalFileSync(); }
bool JournalRewrite(const void* bytes, size_t n) { return host::JournalRewrite(bytes, n); }
bool JournalRemove(bool syncFolder) { return host::JournalRemove(syncFolder); }
bool JournalSetAside(const char* suffix) { return host::JournalSetAside(suffix); }
size_t JournalSize() { return host::JournalSize(); }

}  // namespace pc
