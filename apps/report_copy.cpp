/*
 * Copies three record files from one record manager engine to another and checks each copy by
 * reading both sides again. CopyReports makes the two engines and takes the files in turn,
 * stopping at the first that fails. For each, CopyFile reads the whole source into memory, creates
 * and opens the destination, refuses it if it already holds a record, then inserts and compares.
 * File sends the engine requests and keeps the position block and key buffer that a walk through
 * the records depends on. The engines must outlive the File objects, whose destructors may still
 * send a Close.
 */
#include "apps/report_copy.h"

#include <cstring>
#include <memory>
#include <vector>

#include "clip/clipboard_file.h"
#include "host/files.h"
#include "recmgr/engine.h"
#include "recmgr/pg_engine.h"
#include "recmgr/status_text.h"
#include "store/addendum_file.h"
#include "store/comp_library.h"
#include "tui/user_path.h"

namespace {

using recmgr::Engine;
using recmgr::Request;
namespace op = recmgr::op;
namespace status = recmgr::status;

// One open file of one engine.
class File {
public:
    File(Engine& e, std::string dosName) : engine_(e), dosName_(std::move(dosName)) {
        host::MapDosPath(dosName_, hostPath_);
    }
    ~File() {
        // Close is sent only after a successful Open; a File that never got that far sends nothing
        // when it goes.
        if (open_) Call(op::Close, nullptr, nullptr);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    uint16_t Open() {
        uint16_t st = Call(op::Open, nullptr, nullptr);
        open_ = st == status::Ok;
        return st;
    }
    // Creates the file unless it is there already.
    uint16_t CreateIfMissing(const uint8_t* spec, int length) {
        // Request takes a writable pointer and spec is const, so the engine is handed a copy.
        std::vector<uint8_t> bytes(spec, spec + length);
        uint16_t n = static_cast<uint16_t>(length);
        uint16_t st = Call(op::Create, bytes.data(), &n, -1);
        // A file that is there already counts as success and is used as it stands; its layout is
        // not compared with spec.
        return st == status::FileExists ? status::Ok : st;
    }
    // Get First or Get Next over key 0 into record.
    uint16_t Step(bool first, std::vector<uint8_t>& record) {
        record.assign(0xFFFF, 0);
        // The length goes in as the room available and comes back as the record's size. A 300-byte
        // record turns 65,535 into 300 and the buffer is cut to that; after any other status than
        // Ok the record is left empty.
        uint16_t n = 0xFFFF;
        uint16_t st = Call(first ? op::GetFirst : op::GetNext, record.data(), &n);
        record.resize(st == status::Ok ? n : 0);
        return st;
    }
    // Taken by value because the request needs writable data; the caller's list must stay
    // unchanged for the comparison later.
    uint16_t Insert(std::vector<uint8_t> record) {
        uint16_t n = static_cast<uint16_t>(record.size());
        return Call(op::Insert, record.data(), &n);
    }
    // Every record in key 0 order; the status that ended the walk is 9
    // when it went through.
    uint16_t All(std::vector<std::vector<uint8_t>>& records) {
        records.clear();
        std::vector<uint8_t> r;
        uint16_t st = Step(true, r);
        while (st == status::Ok) {
            records.push_back(r);
            st = Step(false, r);
        }
        return st;
    }

private:
    uint16_t Call(uint16_t code, uint8_t* data, uint16_t* length, int keyNumber = 0) {
        Request r;
        r.op = code;
        // Every call of one File passes the same position block and key buffer, so Get Next
        // continues from where the previous call left them.
        r.posBlock = pos_;
        r.data = data;
        r.dataLength = length ? *length : 0;
        r.key = key_;
        r.keyLength = recmgr::MaxKeyLength;
        r.keyNumber = static_cast<int16_t>(keyNumber);
        // Only Open and Create carry the names; later calls are tied to the file by the position
        // block.
        if (code == op::Open || code == op::Create) {
            r.dosName = dosName_;
            r.hostPath = hostPath_;
        }
        uint16_t st = engine_.Call(r);
        if (length) *length = r.dataLength;
        return st;
    }

    Engine& engine_;
    std::string dosName_, hostPath_;
    uint8_t pos_[recmgr::PositionBlockSize] = {};
    uint8_t key_[recmgr::MaxKeyLength] = {};
    bool open_ = false;
};

struct Copied {
    bool ok = false;
    size_t records = 0;
};

Copied CopyFile(Engine& from, Engine& to, const std::string& name, const uint8_t* spec, int specLength,
                std::ostream& out, std::ostream& err) {
    Copied result;
    // The file as the engine names it, and the engine's own cause when
    // the status alone would blame the wrong thing.
    auto fail = [&](Engine& engine, const std::string& what, uint16_t st) {
        std::string path;
        if (!engine.OnHostFiles() || !host::MapDosPath(name, path)) path = name;
        std::string cause = engine.LastFailure();
        if (cause.empty()) cause = recmgr::StatusText(st);
        err << "rentsched-report: " << path << ": " << what << ": " << cause << " (status " << st << ")\n";
        return result;
    };
    File src(from, name);
    uint16_t st = src.Open();
    if (st == status::FileNotFound) {
        out << name << ": not in the source, nothing to copy\n";
        // A missing source file is a success with no records, so an office without a comparables
        // library can still copy the rest.
        result.ok = true;
        return result;
    }
    if (st != status::Ok) return fail(from, "the source cannot be opened", st);
    std::vector<std::vector<uint8_t>> records;
    if ((st = src.All(records)) != status::EndOfFile) return fail(from, "the source cannot be read", st);

    File dst(to, name);
    if ((st = dst.CreateIfMissing(spec, specLength)) != status::Ok) return fail(to, "the destination cannot be created", st);
    if ((st = dst.Open()) != status::Ok) return fail(to, "the destination cannot be opened", st);
    std::vector<uint8_t> probe;
    // End of file on the very first read is the one answer that lets the copy go on: it proves the
    // destination empty.
    st = dst.Step(true, probe);
    if (st == status::Ok) {
        err << "rentsched-report: " << name << ": the destination already holds records; nothing copied\n";
        return result;
    }
    if (st != status::EndOfFile) return fail(to, "the destination cannot be read", st);

    // Records go in one by one in the source's key 0 order, and the first refusal ends the copy.
    for (const auto& r : records)
        if ((st = dst.Insert(r)) != status::Ok) return fail(to, "a record could not be stored", st);

    // Both sides, read again, must hold the same records in the same order.
    std::vector<std::vector<uint8_t>> again, copied;
    // All starts with Get First, so the source is walked from its beginning again. Comparing with
    // this second reading, not with the list in memory, also catches a source that changed during
    // the copy.
    if ((st = src.All(again)) != status::EndOfFile) return fail(from, "the source cannot be read again", st);
    if ((st = dst.All(copied)) != status::EndOfFile) return fail(to, "the copy cannot be read", st);
    if (again != copied) {
        err << "rentsched-report: " << name << ": the copy differs from the source\n";
        return result;
    }
    out << name << ": " << copied.size() << " records copied and compared\n";
    result.ok = true;
    result.records = copied.size();
    return result;
}

}  // namespace

int CopyReports(const std::string& from, const std::string& to, std::ostream& out, std::ostream& err) {
    // The settings themselves are never echoed: a connection string may
    // carry what must not be shown.
    std::string whyNot;
    // The module is loaded before any engine is made, and only when one of the two settings names
    // PostgreSQL.
    if ((recmgr::IsPgTarget(from) || recmgr::IsPgTarget(to)) && !recmgr::LoadPgModule(&whyNot)) {
        err << "rentsched-report: " << whyNot << "\n";
        return 1;
    }
    std::unique_ptr<Engine> source = recmgr::MakeEngine(from, &whyNot);
    if (!source) {
        err << "rentsched-report: --from: " << whyNot << "\n";
        return 2;
    }
    std::unique_ptr<Engine> dest = recmgr::MakeEngine(to, &whyNot);
    if (!dest) {
        err << "rentsched-report: --to: " << whyNot << "\n";
        return 2;
    }
    if (from == to) {
        err << "rentsched-report: --from and --to name the same engine\n";
        return 2;
    }
    std::string addm = AddendumFileName();
    std::string clip = UserPath("RNTCLIP.DAT", true);
    Copied a = CopyFile(*source, *dest, addm, AddendumFileSpec(), AddendumSpecLength, out, err);
    // Exit code 1 stands for a failed copy and 2 for settings that cannot be used. Files copied
    // before the failure stay in the destination.
    if (!a.ok) return 1;
    Copied c = CopyFile(*source, *dest, clip, ClipFileSpec(), ClipSpecLength, out, err);
    if (!c.ok) return 1;
    Copied library = CopyFile(*source, *dest, CompFileName(), CompFileSpec(), CompSpecLength, out, err);
    return library.ok ? 0 : 1;
}
