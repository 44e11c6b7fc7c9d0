#include "store/recmgr_call.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "pc/image_data.h"
#include "pc/machine.h"
#include "recmgr/engine.h"
#include "recmgr/resident.h"
#include "tui/format.h"
#include "tui/state.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {

// The once-made check for the multi-user interface and the first error
// status shown, in the program's data.
struct CallData {
    uint8_t checked;
    uint8_t multiUser;
    uint16_t firstError;
};
static_assert(sizeof(CallData) <= pc::map::RecmgrCallDataSize);
const CallData StartCallData{};
const pc::ImageData CallStartValues(pc::map::RecmgrCallDataOff, &StartCallData, sizeof StartCallData);
CallData& Call() { return pc::ImageView<CallData>(pc::map::RecmgrCallDataOff); }

constexpr uint8_t ErrorLineAttr = 0x70;

// The multi-user variant answers on the multiplex interrupt; asked once,
// and only on DOS 3 or later, as the interface prescribes.
void CheckMultiUser(pc::Machine& m) {
    if (Call().checked) return;
    Call().checked = true;
    pc::Regs r;
    r.ah(0x30);
    m.Int(0x21, r);
    if (r.al() < 3) return;
    pc::Regs x;
    x.ax = 0xAB00;
    m.Int(0x2F, x);
    Call().multiUser = x.al() == 'M';
}

bool InModel(pc::Machine& m, const void* p, size_t length) {
    auto* b = static_cast<const uint8_t*>(p);
    return b >= m.Mem() && b + length <= m.Mem() + pc::map::MemorySize;
}

pc::FarPtr FarOf(uint32_t linear) {
    return pc::FarPtr{static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 0xF)};
}

void PutFar(pc::Machine& m, uint32_t at, pc::FarPtr p) {
    m.Write16(at, p.off);
    m.Write16(at + 2, p.seg);
}

// One argument as the record manager sees it: the caller's memory when it
// lies in model memory, otherwise the scratch area with a copy.
struct Arg {
    void* host = nullptr;
    size_t length = 0;
    uint8_t* scratch = nullptr;
    pc::FarPtr far{};

    void Bind(pc::Machine& m, void* p, size_t n, uint16_t scratchOff) {
        host = p;
        length = n;
        if (!p) return;
        if (InModel(m, p, n)) {
            far = FarOf(static_cast<uint32_t>(static_cast<uint8_t*>(p) - m.Mem()));
            return;
        }
        scratch = m.Ptr(recmgr_scratch::Seg, scratchOff);
        std::memcpy(scratch, p, n);
        far = pc::FarPtr{recmgr_scratch::Seg, scratchOff};
    }
    void CopyBack() {
        if (scratch && length) std::memcpy(host, scratch, length);
    }
};

// How many key bytes this call may read or write: a file name for Open and
// Create, otherwise the length of the key as the open file's position block
// records it.
size_t KeyBytes(int op, const uint8_t* posBlock, const void* key, int keyNum) {
    if (!key) return 0;
    if (op == recmgr::op::Open || op == recmgr::op::Create)
        return strnlen(static_cast<const char*>(key), recmgr::MaxKeyLength - 1) + 1;
    if (!posBlock || keyNum < 0 || keyNum >= recmgr::PosMaxKeys) return 0;
    return posBlock[recmgr::PosKeyLengths + keyNum];
}

}  // namespace

uint16_t FirstRecordManagerError() { return Call().firstError; }

std::string FirstRecordManagerErrorLine(std::string* cause) {
    for (const pc::Machine::EndNote& n : pc::M().EndNotes()) {
        if (!n.code) continue;
        if (cause) *cause = n.cause;
        return n.line;
    }
    return "";
}

uint16_t CallRecordManagerQuiet(int op, uint8_t* posBlock, void* data, uint16_t* dataLen, void* key,
                                int keyNum) {
    pc::Machine& m = pc::M();
    CheckMultiUser(m);
    if (!Call().multiUser && m.GetVector(recmgr::Vector).off != recmgr::HandlerOffset) return recmgr::status::NotLoaded;

    uint16_t length = dataLen ? *dataLen : 0;
    if (data && !InModel(m, data, length) && length > recmgr_scratch::DataSize)
        return recmgr::status::DataBufferLength;   // too big to pass through the scratch area

    Arg pos, buf, k;
    pos.Bind(m, posBlock, recmgr::PositionBlockSize, recmgr_scratch::PosOff);
    buf.Bind(m, data, length, recmgr_scratch::DataOff);
    size_t keyBytes = KeyBytes(op, posBlock, key, keyNum);
    bool keyInModel = key && InModel(m, key, recmgr::MaxKeyLength);
    if (keyInModel) keyBytes = recmgr::MaxKeyLength;
    k.Bind(m, key, keyBytes, recmgr_scratch::KeyOff);

    const uint32_t pb = pc::map::Linear(recmgr_scratch::Seg, recmgr_scratch::ParamOff);
    const uint32_t statusAt = pc::map::Linear(recmgr_scratch::Seg, recmgr_scratch::StatusOff);
    PutFar(m, pb + recmgr::param::Data, buf.far);
    m.Write16(pb + recmgr::param::DataLength, length);
    pc::FarPtr fcb = pos.far;
    PutFar(m, pb + recmgr::param::Cur, pc::FarPtr{fcb.seg, static_cast<uint16_t>(fcb.off + recmgr::param::CurOffset)});
    PutFar(m, pb + recmgr::param::Fcb, fcb);
    m.Write16(pb + recmgr::param::Function, static_cast<uint16_t>(op));
    PutFar(m, pb + recmgr::param::Key, k.far);
    m.Write8(pb + recmgr::param::KeyLength, static_cast<uint8_t>(keyBytes));
    m.Write8(pb + recmgr::param::KeyNumber, static_cast<uint8_t>(keyNum & 0xFF));
    PutFar(m, pb + recmgr::param::Status, pc::FarPtr{recmgr_scratch::Seg, recmgr_scratch::StatusOff});
    m.Write16(pb + recmgr::param::InterfaceId, recmgr::param::Id);
    // A handler that does not answer leaves "not loaded" in the status word.
    m.Write16(statusAt, recmgr::status::NotLoaded);

    pc::Regs r;
    r.ds = recmgr_scratch::Seg;
    r.dx = recmgr_scratch::ParamOff;
    if (Call().multiUser) {
        r.ax = 0xAB01;
        m.Int(0x2F, r);
    } else {
        m.Int(recmgr::Vector, r);
    }

    uint16_t st = m.Read16(statusAt);
    pos.CopyBack();
    buf.CopyBack();
    k.CopyBack();
    if (dataLen) *dataLen = m.Read16(pb + recmgr::param::DataLength);
    return st;
}

uint16_t CallRecordManager(int op, uint8_t* posBlock, void* data, uint16_t* dataLen, void* key, int keyNum,
                           const char* acceptedStatuses) {
    uint16_t st = CallRecordManagerQuiet(op, posBlock, data, dataLen, key, keyNum);
    if (st == 0) return st;
    for (const char* a = acceptedStatuses; a && *a; ++a)
        if (static_cast<uint8_t>(*a) == st) return st;
    ShowRecordManagerError(st);
    return st;
}

std::string OnScreen(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return text;
}

void ShowRecordManagerError(uint16_t st) {
    if (Call().firstError == 0) Call().firstError = st;
    // The number is all row 24 says; the cause in words stands on row 23
    // while it does, and is said again on standard error at the end.
    const recmgr::Explanation why = recmgr::Explain(pc::M(), st);
    pc::M().NoteAtEnd(why.Line() + " (status " + std::to_string(st) + ")", pc::Machine::NoteKind::Program, st,
                      why.cause);
    // Row 23 holds the insert indicator: it comes back with the line.
    uint8_t saved[80 * 2];
    SaveRect(saved, 23, 0, 1, 80);
    // The file's name only when both fit.
    const std::string row23 = OnScreen(why.Line().size() <= 80 ? why.Line() : why.cause);
    PutStr(23, 0, Settings().PromptAttr, FormatValue(row23.c_str(), 80, FmtLeft, ' '));
    char line[100];
    std::snprintf(line, sizeof line, "Error on Btrieve Call error code = %d.  Press any key...", st);
    ShowErrorLine(line);
    RestoreRect(saved, 23, 0, 1, 80);
}

void ShowErrorLine(const char* text) {
    // Row 24 is restored before return.
    uint8_t saved[80 * 2];
    SaveRect(saved, 24, 0, 1, 80);
    PutStr(24, 0, ErrorLineAttr, FormatValue(text, 80, FmtLeft, ' '));
    // A print-only run goes on to say why it printed nothing when nobody is
    // left to answer (its input ended); the line already went to standard
    // error.
    if (Session().PrintOnly && pc::M().InputEnded()) pc::M().Render();   // the line is seen, as at a key read
    else GetKey();
    RestoreRect(saved, 24, 0, 1, 80);
}
