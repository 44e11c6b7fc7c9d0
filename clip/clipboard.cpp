// The clipboard dialogs: the menu, saving under a name, and the retrieve
// window with its list, type-to-search and preview.
#include "clip/clipboard.h"

#include <cstdio>
#include <cstring>

#include "pc/image_data.h"
#include "pc/machine.h"
#include "recmgr/engine.h"
#include "store/report_journal.h"
#include "store/recmgr_call.h"
#include "tui/far_heap.h"
#include "tui/format.h"
#include "tui/keys.h"
#include "tui/state.h"
#include "tui/text.h"
#include "tui/video.h"
#include "tui/window.h"

namespace {
const ClipData StartClipData{};
const pc::ImageData ClipStartValues(pc::map::ClipDataOff, &StartClipData, sizeof StartClipData);
ClipData& Data() { return pc::ImageView<ClipData>(pc::map::ClipDataOff); }
}  // namespace

char (&LastClipName())[22] { return Data().lastName; }
int16_t& LastClipScreen() { return Data().lastScreen; }
int16_t& LastClipField() { return Data().lastField; }
char (&MemoryClipText())[1400] { return Data().memoryText; }

namespace {

// Conflict and lock statuses 80 to 85.
const char ConflictStatuses[] = "PQRSTU";
// An Insert may also meet a name another program stored since the look-up:
// the store then starts again and finds it (the replace question).
const char InsertStatuses[] = "PQRSTU\x05";
const char NoSuchKey[] = {static_cast<char>(recmgr::status::EndOfFile), 0};

const char NameLine[] = "Enter Clipboard Name >";
constexpr int NameCol = 23;

// Retrieve window: inside rows 3 to 17, columns 3 to 68; the list left of
// the divider in column 26, the preview right of it.
constexpr int ListRow = 3, ListCol = 3, ListWidth = 20, ListRows = 15;
constexpr int DividerCol = 26;
constexpr int PreviewRow = 3, PreviewCol = 28, PreviewWidth = 40, PreviewRows = 15;

// The text saved to memory is offered as the list's first line, before the
// field's stored entries, while it holds a text; it has no record, so the
// record manager's position means nothing while it is the current line.
const char MemoryLineName[] = "<memory>";

// A dialog's working state, in the program's data like the rest of it.
struct ClipWorkData {
    uint8_t posBlock[128];   // the file's; RNTCLIP.DAT is open only inside one dialog
    pc::FarPtr work;         // the working buffer in the far heap, or 0:0
    uint8_t offerMemory;     // the memory text is the list's first line
    uint8_t onMemory;        // ... and the current one
    uint8_t* pos;            // the block the list's steps use while BrowseClip runs
};
static_assert(offsetof(ClipWorkData, work) == 128 && offsetof(ClipWorkData, offerMemory) == 132 &&
              offsetof(ClipWorkData, pos) == 136);
static_assert(sizeof(ClipWorkData) <= pc::map::ClipWorkSize);
constexpr ClipWorkData StartClipWork{};
const pc::ImageData ClipWorkStartValues(pc::map::ClipWorkOff, &StartClipWork, sizeof StartClipWork);
ClipWorkData& W() { return pc::ImageView<ClipWorkData>(pc::map::ClipWorkOff); }

ClipEntry& Work() { return *reinterpret_cast<ClipEntry*>(pc::M().Ptr(W().work)); }

uint16_t CurrentScreen() { return static_cast<uint16_t>(Session().ScreenNo); }
uint16_t CurrentField() { return static_cast<uint16_t>(Session().NextField); }

// A stored name may fill all 22 bytes; this copy always ends.
void NameOf(const ClipEntry& e, char (&out)[23]) {
    size_t n = strnlen(e.Name, sizeof e.Name);
    std::memcpy(out, e.Name, n);
    out[n] = '\0';
}

void CopyBounded(char* dst, size_t dstSize, const char* src) {
    size_t n = strnlen(src, dstSize - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// The key (screen, field, name) into the working buffer, the name NUL-filled.
void SetWorkKey(const char* name) {
    ClipEntry& w = Work();
    w.Screen = CurrentScreen();
    w.Field = CurrentField();
    std::memset(w.Name, 0, sizeof w.Name);
    std::memcpy(w.Name, name, strnlen(name, ClipNameChars));
}

bool WorkInField() {
    const ClipEntry& w = Work();
    return w.Screen == CurrentScreen() && w.Field == CurrentField();
}

// The memory line as the working buffer's entry: this field, no name.
void SetMemoryCurrent() {
    SetWorkKey("");
    std::memset(Work().Text, 0, sizeof Work().Text);
    W().onMemory = true;
}

// One key-only step; the found key lands in the working buffer.
uint16_t KeyStep(int op) {
    uint8_t scratch[ClipKeyLength];
    uint16_t len = sizeof scratch;
    return CallRecordManager(op, W().pos, scratch, &len, &Work(), 0, NoSuchKey);
}

// Positions on the field's first stored entry at or after this name: true
// when there is one.
bool SeekInField(const char* name) {
    SetWorkKey(name);
    return KeyStep(recmgr::op::GetKeyGreaterOrEqual) == 0 && WorkInField();
}

// A step that stays in the field's run: true when it moved onto an entry of
// this field. One that lands on another field's entry is taken back, so
// the position stays on the entry it started from.
bool StepInField(int op) {
    if (KeyStep(op) != 0) return false;
    if (WorkInField()) return true;
    KeyStep(op == recmgr::op::GetKeyNext ? recmgr::op::GetKeyPrevious : recmgr::op::GetKeyNext);
    return false;
}

// One line down the list: from the memory line to the field's first
// stored entry, else to the next entry of the field.
bool StepForward() {
    if (!W().onMemory) return StepInField(recmgr::op::GetKeyNext);
    if (SeekInField("")) {
        W().onMemory = false;
        return true;
    }
    SetMemoryCurrent();
    return false;
}

// One line up: before the field's first stored entry stands the memory line.
bool StepBack() {
    if (W().onMemory) return false;
    if (StepInField(recmgr::op::GetKeyPrevious)) return true;
    if (!W().offerMemory) return false;
    SetMemoryCurrent();
    return true;
}

// The current entry whole. A record longer than the buffer comes cut, and
// a text without its NUL ends at the buffer's last byte either way.
void ReadWorkEntry() {
    if (W().onMemory) {
        SetMemoryCurrent();
        return;
    }
    ClipEntry& w = Work();
    std::memset(w.Text, 0, sizeof w.Text);
    uint16_t len = sizeof(ClipEntry);
    const char accepted[] = {static_cast<char>(recmgr::status::DataBufferLength), 0};
    CallRecordManager(recmgr::op::GetEqual, W().pos, &w, &len, &w, 0, accepted);
    w.Text[sizeof w.Text - 1] = '\0';
}

void ShowNameLine() {
    PutStr(24, 0, Settings().FieldAttr, FormatValue(NameLine, 80, FmtLeft, ' '));
}

void ClearList(int row, int col, int width, int rows) {
    ScrollRegion(row, col + 1, rows - 1, width - 1, Settings().ScreenAttr, 0, 0);
}

// Positions on the first entry of this field at or after the typed name;
// with no name typed, that is the memory line when it is offered. A typed
// name after which no entry of the field follows loses its last character
// until one does. False when the field has no entry at all.
bool SearchTyped(char* typed) {
    for (;;) {
        W().onMemory = false;
        int n = static_cast<int>(std::strlen(typed));
        PutStr(24, NameCol, Settings().PromptAttr, FormatValue(typed, 22, FmtLeft, ' '));
        SetCursor(24, NameCol + n);
        if (n == 0 && W().offerMemory) {
            SetMemoryCurrent();
            return true;
        }
        if (SeekInField(typed)) return true;
        if (n == 0) return false;
        typed[n - 1] = '\0';
    }
}

// Draws the list from the current entry on, then makes its top entry
// current again. Keys are unique, so one look-up of the top key gets back
// there, where stepping back line by line would cost a call per line.
void FillList(int row, int col, int rows, ClipLineRoutine drawLine) {
    const bool topIsMemory = W().onMemory;
    uint8_t top[ClipKeyLength];
    std::memcpy(top, &Work(), sizeof top);
    int drawn = 0;
    for (;;) {
        drawLine(row + drawn, col + 1, Settings().ScreenAttr, 0);
        ++drawn;
        if (drawn >= rows || !StepForward()) break;
    }
    if (topIsMemory) {
        SetMemoryCurrent();
    } else if (drawn > 1) {
        std::memcpy(&Work(), top, sizeof top);
        KeyStep(recmgr::op::GetKeyGreaterOrEqual);
    }
}

}  // namespace

ClipEntry* ClipWork() {
    if (W().work.seg == 0 && W().work.off == 0) return nullptr;
    return &Work();
}

int ClipboardMenu(char* text, int length, int preset) {
    uint16_t keptPos = Entry().EditPos;
    W().work = FarAlloc(sizeof(ClipEntry));
    if (W().work.seg == 0 && W().work.off == 0) {
        MessagePrompt("ERROR - not enough memory.", Settings().PromptAttr, "YN'");
        return 0;
    }
    std::memset(&Work(), 0, sizeof(ClipEntry));

    if (Session().ScreenNo != LastClipScreen() || Session().NextField != LastClipField())
        std::memset(LastClipName(), 0, sizeof LastClipName());
    LastClipScreen() = Session().ScreenNo;
    LastClipField() = Session().NextField;

    int choice = preset;
    if (choice != 'R' && choice != 'S') {
        static const char* const items[] = {"Retrieve Text ", "Save Text", nullptr, "Select One"};
        static const KeyCode noKeys[] = {0};
        int selection = 0;
        WindowHandle window{};
        choice = MenuSelect(4, 30, items, &selection, 0, &window, noKeys, 1);
        MenuSelect(4, 30, items, &selection, 3, &window, noKeys, 1);
    }
    if (choice == 'R')
        RetrieveClip(text, length);
    else if (choice == 'S')
        SaveClip(text);

    Entry().EditPos = keptPos;
    FarFree(W().work);
    W().work = {};
    return 1;
}

void SaveClip(const char* text) {
    ClipEntry& w = Work();
    std::memset(&w, 0, sizeof w);
    w.Screen = CurrentScreen();
    w.Field = CurrentField();

    uint8_t row24[80 * 2];
    SaveRect(row24, 24, 0, 1, 80);
    PutStr(23, 0, Settings().FieldAttr,
           FormatValue("No response - Save to Memory      Esc - Return", 80, FmtCentre, ' '));
    ShowNameLine();

    // The entry field is 20 long; a longer remembered name is cut to fit it.
    std::memcpy(w.Name, LastClipName(), strnlen(LastClipName(), ListWidth));
    Entry().EditPos = 0;
    // Typing the name changes no report: the text entry's marks of a
    // change stay as the field left them.
    const uint16_t recordChanged = Entry().RecordChanged, fieldModified = Entry().FieldModified;
    KeyCode k = PromptEntry(w.Name, 24, NameCol, ListWidth, Settings().PromptAttr, 1, nullptr);
    Entry().RecordChanged = recordChanged;
    Entry().FieldModified = fieldModified;

    ClearLine(23, Settings().ScreenAttr);
    RestoreRect(row24, 24, 0, 1, 80);
    if (k == key::Esc) return;

    if (TrimText(w.Name)[0] == '\0') {
        CopyBounded(MemoryClipText(), sizeof MemoryClipText(), text);
        return;
    }
    CopyBounded(w.Text, sizeof w.Text, text);
    if (OpenClipFile(W().posBlock, 0) == 0) {
        StoreClip(W().posBlock);
        CloseClipFile(W().posBlock);
    }
}

uint16_t StoreClip(uint8_t* posBlock) {
    uint16_t status = 0;
    int duplicates = 0;
    for (;;) {
        ClipEntry& w = Work();
        char name[ClipNameChars + 1];
        CopyBounded(name, sizeof name, TrimText(w.Name));

        SetWorkKey(name);
        // The key copy is the fixed part just set: screen, field, name.
        uint8_t key[ClipKeyLength];
        std::memcpy(key, &w, sizeof key);
        if (name[0] == '\0') return 0;

        uint8_t probe[ClipKeyLength];
        uint16_t len = sizeof probe;
        const char probeAccepted[] = {static_cast<char>(recmgr::status::KeyNotFound),
                                      static_cast<char>(recmgr::status::EndOfFile),
                                      static_cast<char>(recmgr::status::DataBufferLength), 0};
        status = CallRecordManager(recmgr::op::GetEqual, posBlock, probe, &len, key, 0, probeAccepted);
        if (status == recmgr::status::DataBufferLength) status = 0;

        w.Text[sizeof w.Text - 1] = '\0';
        uint16_t textLength = static_cast<uint16_t>(std::strlen(w.Text));
        uint16_t writeLength = static_cast<uint16_t>(ClipFixedLength + textLength + 1);
        if (status == recmgr::status::KeyNotFound || status == recmgr::status::EndOfFile) {
            // A duplicate that keeps coming back is a real error: after a few
            // rounds it is shown like any other.
            status = CallRecordManager(recmgr::op::Insert, posBlock, &w, &writeLength, key, 0,
                                       duplicates < 3 ? InsertStatuses : ConflictStatuses);
            if (status == recmgr::status::DuplicateKey && duplicates++ < 3) continue;
        } else if (status == 0) {
            char question[80];
            std::snprintf(question, sizeof question, "Replace [%s]? (Y/N) Y", name);
            if (MessagePrompt(question, Settings().PromptAttr, "YN") == 'Y') {
                int op = textLength != 0 ? recmgr::op::Update : recmgr::op::Delete;
                status = CallRecordManager(op, posBlock, &w, &writeLength, key, 0, ConflictStatuses);
            }
        }
        if (status < 80 || status > 85) return status;
    }
}

void RetrieveClip(char* text, int length) {
    char typed[ListWidth + 1] = {};
    WindowHandle window = OpenWindow(1, ListRow, ListCol, ListRows, 66, Settings().FieldAttr,
                                     Settings().FieldAttr, 1);
    if (window.seg == 0 && window.off == 0) return;

    char top[40];
    int n = std::snprintf(top, sizeof top, " Retrieve Text ");
    for (int i = 0; i < 7; ++i) top[n++] = static_cast<char>(0xC4);
    top[n++] = static_cast<char>(0xC2);
    top[n++] = static_cast<char>(0xC4);
    std::snprintf(top + n, sizeof top - static_cast<size_t>(n), " Current Text");
    PutStr(ListRow - 1, ListCol + 1, Settings().FieldAttr, top);
    const char divider[] = {static_cast<char>(0xB3), 0};
    for (int r = ListRow; r < ListRow + ListRows; ++r) PutStr(r, DividerCol, Settings().FieldAttr, divider);
    const char junction[] = {static_cast<char>(0xC1), 0};
    PutStr(ListRow + ListRows, DividerCol, Settings().FieldAttr, junction);

    // The list takes over the message line; it is given back as it was.
    uint8_t row24[80 * 2];
    SaveRect(row24, 24, 0, 1, 80);
    int chosen = BrowseClip(typed, ListRow, ListCol, ListWidth, ListRows, DrawClipLine, W().posBlock);
    RestoreRect(row24, 24, 0, 1, 80);
    CloseWindow(window);
    if (!chosen) return;

    const ClipEntry& w = Work();
    const bool memory = W().onMemory;
    const char* insert = memory ? MemoryClipText() : w.Text;
    size_t have = strnlen(text, static_cast<size_t>(length));
    size_t room = static_cast<size_t>(length) - have;
    if (insert[0] == '\0') return;
    size_t add = strnlen(insert, room);
    std::memcpy(text + have, insert, add);
    text[have + add] = '\0';
    Entry().RecordChanged = 1;
    JournalChanges(journal::Clipboard);
    if (!memory) {
        char name[23];
        NameOf(w, name);
        CopyBounded(LastClipName(), sizeof LastClipName(), name);
    }
}

int BrowseClip(char* typed, int row, int col, int width, int rows, ClipLineRoutine drawLine,
               uint8_t* posBlock) {
    W().pos = posBlock;
    if (OpenClipFile(posBlock, 0) != 0) return 0;

    W().offerMemory = MemoryClipText()[0] != '\0';
    W().onMemory = false;
    const bool stored = SeekInField("");
    if (!stored && !W().offerMemory) {
        CloseClipFile(posBlock);
        return 0;
    }
    ShowNameLine();

    int chosen = 0;
    int line = 0;
    bool refill = true;
    for (;;) {
        if (refill) {
            if (!SearchTyped(typed)) break;   // the field's entries went away meanwhile
            FillList(row, col, rows, drawLine);
            line = 0;
            refill = false;
        }
        ReadWorkEntry();
        drawLine(row + line, col + 1, Settings().PromptAttr, 1);
        SetCursor(24, NameCol + static_cast<int>(std::strlen(typed)));
        KeyCode k = GetKey();

        if (k == key::Enter) {
            ReadWorkEntry();
            chosen = 1;
            break;
        }
        if (k == key::Esc) {
            std::memset(&Work(), 0, sizeof(ClipEntry));
            break;
        }
        if (k >= 0x20 && k <= 0x7E) {
            size_t n = std::strlen(typed);
            if (static_cast<int>(n) >= width) n = static_cast<size_t>(width - 1);
            typed[n] = static_cast<char>(k);
            typed[n + 1] = '\0';
            ClearList(row, col, width, rows);
            refill = true;
            continue;
        }
        if (k == key::Backspace) {
            size_t n = std::strlen(typed);
            if (n == 0) continue;
            typed[n - 1] = '\0';
            ClearList(row, col, width, rows);
            refill = true;
            continue;
        }
        if (k == key::Up || k == key::Down) {
            drawLine(row + line, col + 1, Settings().ScreenAttr, 0);
            bool up = k == key::Up;
            if (!(up ? StepBack() : StepForward())) continue;
            if (up) {
                if (line > 0)
                    --line;
                else
                    ScrollRegion(row, col + 1, rows - 1, width - 1, Settings().ScreenAttr, 1, 1);
            } else {
                if (line < rows - 1)
                    ++line;
                else
                    ScrollRegion(row, col + 1, rows - 1, width - 1, Settings().ScreenAttr, 1, 0);
            }
            continue;
        }
        if (k == key::PgUp || k == key::PgDn) {
            ClearList(row, col, width, rows);
            bool up = k == key::PgUp;
            int steps = up ? line + rows : rows - line;
            for (int i = 0; i < steps; ++i)
                if (!(up ? StepBack() : StepForward())) break;
            FillList(row, col, rows, drawLine);
            line = 0;
            continue;
        }
        // Any other key is ignored.
    }
    CloseClipFile(posBlock);
    return chosen;
}

void DrawClipLine(int row, int col, uint16_t attr, int current) {
    const ClipEntry& w = Work();
    char name[23];
    NameOf(w, name);
    PutStr(row, col, attr, FormatValue(W().onMemory ? MemoryLineName : name, ListWidth, FmtLeft, ' '));
    if (!current) return;

    uint16_t keptPos = Entry().EditPos;
    Entry().EditPos = 0;
    const char* text = W().onMemory ? MemoryClipText() : w.Text;
    for (int r = PreviewRow; r < PreviewRow + PreviewRows; ++r)
        PutStr(r, PreviewCol, Settings().ScreenAttr, FormatValue(NextLine(text, PreviewWidth), PreviewWidth, FmtLeft, ' '));
    Entry().EditPos = keptPos;
}
