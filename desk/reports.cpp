#include "desk/reports.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "host/files.h"
#include "host/settings.h"
#include "pc/journal.h"
#include "recmgr/engine.h"
#include "recmgr/resident.h"
#include "recmgr/status_text.h"
#include "review/review_rules.h"
#include "store/addendum_file.h"
#include "store/journal_format.h"
#include "store/recmgr_call.h"
#include "tui/text.h"

namespace desk {

namespace {

constexpr uint16_t ReportFormNumber = 8;   // the addendum's form number, part of its key
namespace op = recmgr::op;
namespace st = recmgr::status;

struct Key {
    char fileId[10];
    uint8_t form[2];
};
static_assert(sizeof(Key) == 12);

// A file ID's text into its 10-byte slot; a shorter text is not read past
// its end.
void PutFileId(char (&slot)[10], const char* fileId) {
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, fileId, strnlen(fileId, sizeof slot - 1));
}

Key KeyOf(const char* fileId) {
    Key k{};
    PutFileId(k.fileId, fileId);
    k.form[0] = ReportFormNumber & 0xFF;
    k.form[1] = ReportFormNumber >> 8;
    return k;
}

// One open of the data file: its position block, closed when it goes.
struct OpenFile {
    uint8_t pos[recmgr::PositionBlockSize] = {};
    uint16_t status = 0;
    bool open = false;
    // create: a missing file is made, as the editor's first save makes it.
    explicit OpenFile(bool create) {
        char name[80];
        std::strncpy(name, AddendumFileName(), sizeof name - 1);
        name[sizeof name - 1] = '\0';
        uint16_t len = 0;
        status = CallRecordManagerQuiet(op::Open, pos, nullptr, &len, name, 0);
        if (status == st::FileNotFound && create) {
            uint8_t spec[AddendumSpecLength];
            std::memcpy(spec, AddendumFileSpec(), AddendumSpecLength);
            uint16_t specLen = AddendumSpecLength;
            uint8_t createPos[recmgr::PositionBlockSize] = {};
            status = CallRecordManagerQuiet(op::Create, createPos, spec, &specLen, name, 0);
            if (status == 0) status = CallRecordManagerQuiet(op::Open, pos, nullptr, &len, name, 0);
        }
        open = status == 0;
    }
    ~OpenFile() {
        if (!open) return;
        uint16_t len = 0;
        CallRecordManagerQuiet(op::Close, pos, nullptr, &len, nullptr, 0);
    }
    uint16_t Call(int operation, void* data, uint16_t length, Key& key, uint16_t* outLen = nullptr) {
        uint16_t len = length;
        uint16_t s = CallRecordManagerQuiet(operation, pos, data, &len, &key, 0);
        if (outLen) *outLen = len;
        return s;
    }
};

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Journals are looked at only where a file of their name exists, so a list
// of many reports costs one folder read.
struct JournalMarks {
    std::unordered_set<std::string> present;
    pc::JournalReport report;
    JournalMarks() {
        for (std::string& n : pc::JournalFilesPresent()) present.insert(std::move(n));
        if (!present.empty()) report = pc::JournalReportOf(AddendumFileName(), "");
    }
    bool Present(const char* fileId) {
        if (present.empty()) return false;
        report.fileId = std::string(SlotText(fileId, 10));
        return present.count(pc::JournalFileNameOf(report)) != 0;
    }
    bool Unsaved(const AddendumRecord& stored) {
        if (!Present(stored.FileId)) return false;
        std::string bytes;
        if (!pc::JournalPeek(report, bytes)) return false;
        journal::Replay r = journal::ReadJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (r.status != journal::Replay::Good && r.status != journal::Replay::Damaged) return false;
        return std::memcmp(&r.record, &stored, sizeof stored) != 0;
    }
};

}  // namespace

bool SameVersion(const recmgr::KeptRecord& a, const recmgr::KeptRecord& b) {
    // The record's row, its version and its file; the flags say only how
    // the block came to hold it.
    constexpr size_t from = recmgr::PosRowId - recmgr::PosFlags;
    return a.Valid() && b.Valid() && std::memcmp(a.bytes + from, b.bytes + from, sizeof a.bytes - from) == 0;
}

RecordDate Today() {
    RecordDate d{};
    StoreSaveDate(TodayText(), d);
    return d;
}

AddendumRecord BlankReport(const char* fileId) {
    AddendumRecord r{};
    PutFileId(r.FileId, fileId);
    r.FormNumber = ReportFormNumber;
    r.SaveDate = Today();
    return r;
}

uint16_t ReadReports(std::vector<Listed>& out) {
    out.clear();
    std::vector<size_t> journaled;
    {
        OpenFile file(false);
        if (file.status == st::FileNotFound) return 0;
        if (!file.open) return file.status;
        JournalMarks marks;
        // What a line shows before its rent: the head and both address
        // lines, the first 64 bytes; the rest stays in the file.
        constexpr uint16_t head = offsetof(AddendumRecord, Subject) + offsetof(SubjectBlock, LeaseBegin);
        AddendumRecord r{};
        Key key{};
        uint16_t status = 0;
        out.reserve(1024);
        for (int operation = op::GetFirst;; operation = op::GetNext) {
            uint16_t got = 0;
            status = file.Call(operation, &r, head, key, &got);
            if (status != 0 && status != st::DataBufferLength) break;
            if (got < head) std::memset(reinterpret_cast<char*>(&r) + got, 0, head - got);
            if (r.FormNumber != ReportFormNumber) continue;
            Listed& l = out.emplace_back();
            std::memcpy(l.fileId, r.FileId, sizeof l.fileId);
            l.fileId[9] = '\0';
            l.date = r.SaveDate;
            l.address1 = TrimmedEnd(SlotText(r.Subject.Address1, sizeof r.Subject.Address1));
            l.address2 = TrimmedEnd(SlotText(r.Subject.Address2, sizeof r.Subject.Address2));
            l.kept = recmgr::KeepCurrentRecord(file.pos);
            const char* id = l.fileId;
            while (*id == ' ') ++id;
            l.search.reserve(std::strlen(id) + l.address1.size() + l.address2.size() + 2);
            l.search.append(id).append(1, '\n').append(l.address1).append(1, '\n').append(l.address2);
            l.search = Lower(std::move(l.search));
            if (marks.Present(l.fileId)) journaled.push_back(out.size() - 1);
        }
        if (status != st::EndOfFile) return status;
    }
    // The few with a journal file: marked when the journal holds what the
    // stored record does not.
    if (!journaled.empty()) {
        JournalMarks marks;
        AddendumRecord r;
        for (size_t i : journaled)
            if (FetchReport(out[i].fileId, r) == 0) out[i].journal = marks.Unsaved(r);
    }
    return 0;
}

void ReadDetails(const std::vector<Listed*>& lines) {
    if (lines.empty()) return;
    OpenFile file(false);
    // Read into RecordBuffer, in model memory: the record manager writes it
    // in place instead of through the scratch area.
    AddendumRecord& r = RecordBuffer();
    std::string limitsWhy;   // a setting it cannot read: the defaults, as the editor uses them
    const ReviewLimits limits = ConfiguredReviewLimits(limitsWhy);
    for (Listed* l : lines) {
        l->detailsRead = true;
        if (!file.open) continue;
        Key key = KeyOf(l->fileId);
        uint16_t s = file.Call(op::GetEqual, &r, sizeof r, key);
        if (s != 0 && s != st::DataBufferLength) continue;
        l->rent = Trimmed(SlotText(r.EstimateRent, sizeof r.EstimateRent));
        l->reviewError = HasError(ReviewReport(r, limits));
    }
    std::memset(&r, 0, sizeof r);
}

std::string StoreFailure(uint16_t status) {
    std::string where;
    if (host::Config().recmgr != "sqlite" || !host::MapDosPath(AddendumFileName(), where)) where = AddendumFileName();
    // A server that cannot be reached says why in its own words.
    std::string server = recmgr::LastEngineFailure(pc::M());
    return where + ": " + (server.empty() ? recmgr::StatusText(status) : server) + " (status " +
           std::to_string(status) + ")";
}

uint16_t FetchReport(const char* fileId, AddendumRecord& out) {
    OpenFile file(false);
    if (file.status == st::FileNotFound) return st::KeyNotFound;
    if (!file.open) return file.status;
    Key key = KeyOf(fileId);
    std::memset(&out, 0, sizeof out);
    uint16_t status = file.Call(op::GetEqual, &out, sizeof out, key);
    return status == st::DataBufferLength ? 0 : status;
}

Stored StoreAsGiven(const AddendumRecord& record, bool replace, uint16_t& status) {
    OpenFile file(true);
    status = file.status;
    if (!file.open) return Stored::Failed;
    AddendumRecord copy = record;
    for (;;) {
        Key key = KeyOf(record.FileId);
        uint8_t head[16];
        status = file.Call(op::GetEqual, head, sizeof head, key);
        bool found = status == 0 || status == st::DataBufferLength;
        if (found && !replace) return Stored::Exists;
        if (!found && status != st::KeyNotFound) return Stored::Failed;
        status = file.Call(found ? op::Update : op::Insert, &copy, sizeof copy, key);
        if (status == st::Conflict) continue;   // changed by another program meanwhile: again
        if (status == st::DuplicateKey && !replace) return Stored::Exists;   // another desk was first
        if (status != 0) return Stored::Failed;
        return found ? Stored::Replaced : Stored::Inserted;
    }
}

Deleted DeleteIfUnchanged(const char* fileId, const recmgr::KeptRecord& listed,
                          const std::function<bool(const AddendumRecord&)>& keep, uint16_t& status) {
    OpenFile file(false);
    status = file.status;
    if (status == st::FileNotFound) return Deleted::Gone;
    if (!file.open) return Deleted::Failed;
    Key key = KeyOf(fileId);
    AddendumRecord r{};
    status = file.Call(op::GetEqual, &r, sizeof r, key);
    if (status == st::KeyNotFound) return Deleted::Gone;
    if (status != 0 && status != st::DataBufferLength) return Deleted::Failed;
    if (!SameVersion(recmgr::KeepCurrentRecord(file.pos), listed)) return Deleted::Changed;
    if (!keep(r)) return Deleted::Kept;
    // The block holds the version the Get read: a save by another program
    // since then answers 80 and nothing is deleted.
    status = file.Call(op::Delete, &r, sizeof r, key);
    if (status == st::Conflict) return Deleted::Changed;
    return status == 0 ? Deleted::Done : Deleted::Failed;
}

}  // namespace desk
