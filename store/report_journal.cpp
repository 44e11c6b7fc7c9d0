#include "store/report_journal.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/crt.h"
#include "pc/journal.h"
#include "pc/machine.h"
#include "store/addendum_file.h"
#include "store/editor_memory.h"
#include "tui/edit_text.h"
#include "tui/format.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/window.h"

namespace {

// Past this size the journal is rewritten as one whole record.
constexpr size_t CompactAt = 64 * 1024;
constexpr char PressEnter[] = "YN\x1B";

constexpr char LockedText[] = "Report open in another editor: changes are not journaled.  Press <Enter>...";
constexpr char UnavailableText[] = "No recovery journal can be kept for this report.  Press <Enter> to continue...";
// The same said while the user types: shown, not asked.
constexpr char StoppedText[] = "No recovery journal can be kept for this report.";
constexpr char DamagedText[] = "Unreadable unsaved changes were set aside.  Press <Enter> to continue...";

constexpr size_t RecordSize = sizeof(AddendumRecord);

bool Recording() {
    const JournalSession& J = Memory().journal;
    return J.active && !J.paused;
}

// YYYYMMDDhhmm from the DOS clock.
void NowText(char out[13]) {
    // DOS function 2Ch returns the hour in CH and the minute in CL; the remainders hold each to
    // two digits, so 9:05 adds "0905" and the text fits 13 bytes.
    pc::Regs r;
    r.ah(0x2C);
    pc::Int86(0x21, r);
    std::snprintf(out, 13, "%.8s%02d%02d", TodayText(), r.ch() % 100, r.cl() % 100);
}

// "YYYY-MM-DD hh:mm" of a header's start.
std::string StartedText(const journal::HeaderInfo& h) {
    const char* s = h.started;
    char t[20];
    // The twelve digits have no separators, so each precision stops its piece after 4 or 2
    // characters.
    std::snprintf(t, sizeof t, "%.4s-%.2s-%.2s %.2s:%.2s", s, s + 4, s + 6, s + 8, s + 10);
    return t;
}

void Notice(const char* text) { MessagePrompt(text, Settings().PromptAttr, PressEnter); }

// A write that fails (a full disk) ends the journal for this run, said once
// on row 24 without waiting: it comes while the user types, and a question
// there would swallow the keys typed after it. The file stays until a save
// or a discard clears it.
void Write(const std::string& bytes, bool rewrite) {
    JournalSession& J = Memory().journal;
    bool ok = rewrite ? pc::JournalRewrite(bytes.data(), bytes.size()) : pc::JournalAppend(bytes.data(), bytes.size());
    if (ok) return;
    J.active = false;
    ClearLine(24, Settings().PromptAttr);
    PutStr(24, 0, Settings().PromptAttr, StoppedText);
}

// The header, the base the changes are made against (the stored record as
// this editor loaded or last saved it, so that a recovered session can
// merge), and the record as it stands.
void PutStart(std::string& out) {
    JournalSession& J = Memory().journal;
    J.header.storedDigest = ReportBaseDigest();
    journal::PutHeader(out, J.header);
    journal::PutBase(out, ReportBase());
    journal::PutRecord(out, J.shadow);
}

// The shadow already contains every entry written so far, so one header and record can replace
// them all.
void Compact() {
    std::string out;
    PutStart(out);
    Write(out, true);
}

// A move inside a text that runs over rows (a comment): the keys that take
// a grid's cursor to another field, and so end its field there.
bool MovesInsideALongText(KeyCode k, size_t fieldSize) {
    constexpr size_t RowLength = 80;
    if (fieldSize <= RowLength + 1) return false;
    switch (k) {
        case key::Enter:
        case key::Up:
        case key::Down:
        case key::Left:
        case key::Right:
        case key::Home:
        case key::End:
            return true;
        default:
            return false;
    }
}

void WriteFieldLeft();

// What the last key changed goes into the journal before the next key is
// read. A long text is left only at the screen's end, so a move inside it
// after a change counts as leaving it, as a move to the next field does in
// the grid: the field-left entry and the sync come then, not only at the
// screen change.
void OnKeyRead(KeyCode handled) {
    const JournalSession& J = Memory().journal;
    JournalChanges(J.fieldOffset >= 0 ? journal::Keystroke : journal::Diff);
    if (J.fieldOffset < 0 || !J.fieldChanged || !MovesInsideALongText(handled, J.fieldSize)) return;
    WriteFieldLeft();
    JournalSync();
}

// The same report but for what a save writes itself (file ID, form
// number, save date): a journal whose removal after a save did not reach
// the disk holds nothing unsaved.
bool SameBarTheSave(const AddendumRecord& a, const AddendumRecord& b) {
    constexpr size_t from = offsetof(AddendumRecord, Subject);
    return std::memcmp(reinterpret_cast<const uint8_t*>(&a) + from, reinterpret_cast<const uint8_t*>(&b) + from,
                       RecordSize - from) == 0;
}

bool SameReport(const journal::HeaderInfo& h) {
    JournalSession& J = Memory().journal;
    return h.engine == J.report.engine && h.dosName == J.report.dosName && h.hostPath == J.report.hostPath &&
           h.fileId == J.report.fileId;
}

// Row 24 asks; the long form's first half stands on row 23 above it.
bool AskRecover(const journal::HeaderInfo& h, bool savedSince) {
    char line[100];
    if (!savedSince) {
        std::snprintf(line, sizeof line, "Unsaved changes from %s found. Recover them? (Y/N) Y", StartedText(h).c_str());
        return MessagePrompt(line, Settings().PromptAttr, "YN") == 'Y';
    }
    // This text takes 76 characters, which leaves no room for the question on an 80-column row.
    std::snprintf(line, sizeof line, "Unsaved changes from %s found, but the report was saved since.",
                  StartedText(h).c_str());
    ClearLine(23, Settings().PromptAttr);
    PutStr(23, 0, Settings().PromptAttr, line);
    bool yes = MessagePrompt("Recover them? (Y/N) N", Settings().PromptAttr, "YN") == 'Y';
    ClearLine(23, Settings().ScreenAttr);
    return yes;
}

// The journal renamed aside. When even that cannot be done, the file stays
// exactly as it is (never written after its unreadable bytes, never removed)
// and this run keeps no journal; only a set-aside that happened is said.
bool SetAside(const char* suffix, bool say) {
    JournalSession& J = Memory().journal;
    if (pc::JournalSetAside(suffix)) {
        if (say) Notice(DamagedText);
        return true;
    }
    pc::JournalClose();
    J.active = false;
    Notice(UnavailableText);
    return false;
}

// What a previous run left: offered when it holds changes; damage is set
// aside whole, so nothing is lost, and reported once.
void OfferRecovery() {
    JournalSession& J = Memory().journal;
    std::string bytes;
    if (!pc::JournalReadExisting(bytes)) return;
    journal::Replay r = journal::ReadJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (r.status == journal::Replay::Empty) {
        pc::JournalRemove();
        return;
    }
    if (r.status == journal::Replay::WrongHeader || !SameReport(r.header)) {
        SetAside("damaged", true);
        return;
    }
    const bool damaged = r.status == journal::Replay::Damaged;
    if (damaged) SetAside("damaged", true);   // what can be read is still offered
    if (SameBarTheSave(r.record, RecordBuffer())) {
        if (!damaged) pc::JournalRemove();   // nothing in it that is not stored
        return;
    }
    const bool savedSince = r.header.storedDigest != ReportBaseDigest();
    if (AskRecover(r.header, savedSince)) {
        // The next save merges the recovered changes against what they
        // were made on.
        if (savedSince) TakeRecoveredBase(r.hasBase ? &r.base : nullptr);
        RecordBuffer() = r.record;
        Entry().RecordChanged = 1;
        J.shadow = r.record;
        std::memcpy(J.header.started, r.header.started, sizeof J.header.started);
        J.started = true;
        if (J.active) Compact();
    } else if (!damaged) {
        SetAside("discarded", false);
    }
}

}  // namespace

void StartJournal() {
    JournalSession& J = Memory().journal;
    J = JournalSession{};
    J.report = pc::JournalReportOf(AddendumFileName(), Session().FileId);
    J.header.engine = J.report.engine;
    J.header.dosName = J.report.dosName;
    J.header.hostPath = J.report.hostPath;
    J.header.fileId = J.report.fileId;
    J.shadow = RecordBuffer();
    switch (pc::JournalOpenReport(J.report)) {
        case pc::JournalState::Ready: break;
        case pc::JournalState::Off: return;
        case pc::JournalState::Locked: Notice(LockedText); return;
        default: Notice(UnavailableText); return;
    }
    J.active = true;
    SetBeforeKeyRead(OnKeyRead);
    if (pc::JournalForeignSetAside()) Notice(DamagedText);   // planted: never offered
    OfferRecovery();
}

void StopJournal() {
    JournalSession& J = Memory().journal;
    SetBeforeKeyRead(nullptr);
    pc::JournalClose();
    J.active = false;
}

void JournalEnterField(const char* text, int length) {
    JournalSession& J = Memory().journal;
    const long offset = reinterpret_cast<const uint8_t*>(text) - RecordBytes();
    const bool inRecord = offset >= 0 && length > 0 && static_cast<size_t>(offset) + length + 1 <= RecordSize;
    J.fieldOffset = inRecord ? offset : -1;
    J.fieldSize = inRecord ? static_cast<size_t>(length) + 1 : 0;
    J.fieldChanged = false;
}

void JournalChanges(journal::Kind why) {
    JournalSession& J = Memory().journal;
    if (!Recording()) return;
    const AddendumRecord& now = RecordBuffer();
    if (std::memcmp(&J.shadow, &now, RecordSize) == 0) return;
    std::string out;
    if (!J.started) {
        NowText(J.header.started);
        PutStart(out);
        J.started = true;
    }
    if (J.fieldOffset >= 0) {
        const auto* a = reinterpret_cast<const uint8_t*>(&J.shadow) + J.fieldOffset;
        const auto* b = reinterpret_cast<const uint8_t*>(&now) + J.fieldOffset;
        if (std::memcmp(a, b, J.fieldSize) != 0) J.fieldChanged = true;
    }
    if (why != journal::Keystroke || J.fieldOffset < 0 ||
        !journal::PutKeystroke(out, J.shadow, now, static_cast<size_t>(J.fieldOffset), J.fieldSize))
        journal::PutSpans(out, why == journal::Keystroke ? journal::Diff : why, J.shadow, now);
    J.shadow = now;
    Write(out, false);
    if (J.active && pc::JournalSize() > CompactAt) Compact();
}

namespace {
// The field's text as it was left, when it changed since it was entered
// (or last left inside a long text).
void WriteFieldLeft() {
    JournalSession& J = Memory().journal;
    if (Recording() && J.fieldChanged && J.fieldOffset >= 0) {
        std::string out;
        journal::PutSlot(out, journal::FieldText, J.shadow, static_cast<size_t>(J.fieldOffset), J.fieldSize);
        Write(out, false);
    }
    J.fieldChanged = false;
}
}  // namespace

void JournalLeaveField() {
    JournalChanges(journal::Keystroke);
    WriteFieldLeft();
    Memory().journal.fieldOffset = -1;
}

// The field is already unbound here, so what the screen computed goes out as spans. Syncing once
// per field spares a sync at each key.
void JournalFieldDone() {
    JournalChanges(journal::Grid);
    JournalSync();
}

void JournalSync() {
    JournalSession& J = Memory().journal;
    if (J.active) pc::JournalDataSync();
}

namespace {

void RemoveJournal(bool syncFolder) {
    JournalSession& J = Memory().journal;
    if (!pc::JournalIsOpen()) return;
    pc::JournalRemove(syncFolder);
    J.started = false;
    J.shadow = RecordBuffer();
    J.fieldChanged = false;
}

}  // namespace

// Also after a write failed: what the journal then holds is torn and older
// than the stored report, and must not be offered at the next start. After
// a save the removal needs no sync of its own: should the disk lose it, the
// journal that comes back holds nothing that is not stored (the next start
// removes it unasked, or after a merge offers it with N first, as saved
// since), and the save's sync calls stay those of the record's write.
void JournalClear() { RemoveJournal(false); }

void JournalDiscard() { RemoveJournal(true); }

void JournalPause() {
    JournalSession& J = Memory().journal;
    JournalSync();
    J.paused = true;
}

void JournalResume() {
    JournalSession& J = Memory().journal;
    J.paused = false;
    J.shadow = RecordBuffer();
}

std::string UnsavedJournalNotice() {
    pc::JournalReport report = pc::JournalReportOf(AddendumFileName(), Session().FileId);
    std::string bytes;
    if (!pc::JournalPeek(report, bytes)) return {};
    journal::Replay r = journal::ReadJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (r.status != journal::Replay::Good && r.status != journal::Replay::Damaged) return {};
    if (SameBarTheSave(r.record, RecordBuffer())) return {};
    char line[100];
    std::snprintf(line, sizeof line, "Unsaved changes from %s exist and were not printed.", StartedText(r.header).c_str());
    return line;
}
