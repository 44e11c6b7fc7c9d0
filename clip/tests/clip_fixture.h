// A booted headless machine with the record manager resident, its current
// directory a fresh temporary one, and helpers to prepare and read
// RNTCLIP.DAT behind the dialogs' back.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "clip/clipboard.h"
#include "clip/clipboard_file.h"
#include "host/files.h"
#include "pc/machine.h"
#include "pc/test_support.h"
#include "recmgr/resident.h"
#include "store/recmgr_call.h"
#include "tui/state.h"
#include "tui/video.h"

namespace cliptest {

namespace fs = std::filesystem;

constexpr uint16_t ScreenA = 0x07, FieldA = 0x1F, PromptA = 0x4F, WindowA = 0x3F, MenuA = 0x70,
                   HighA = 0x4E;
constexpr uint16_t EnterKey = 0x1C0D, EscKey = 0x011B, BackspaceKey = 0x0E08;
constexpr uint16_t UpKey = 0x4800, DownKey = 0x5000, PgUpKey = 0x4900, PgDnKey = 0x5100, HomeKey = 0x4700,
                   EndKey = 0x4F00;

struct Stored {
    uint16_t screen = 0, field = 0;
    std::string name;   // the 22 name bytes as stored
    std::string text;   // the bytes after the fixed part
    uint16_t length = 0;
};

inline std::string Name22(const std::string& name) {
    std::string n = name;
    n.resize(22, '\0');
    return n;
}

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/rsclipXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string path;
};

class ClipTest : public ::testing::Test {
protected:
    ClipTest() { host::FilesConfigure({{'C', "/"}}, dir.path); }
    void SetUp() override {
        tm = std::make_unique<pc::testing::TestMachine>();
        recmgr::InstallRecordManager(tm->machine);
        VideoInit();
        Settings().ScreenAttr = ScreenA;
        Settings().FieldAttr = FieldA;
        Settings().PromptAttr = PromptA;
        Settings().WindowAttr = WindowA;
        Settings().MenuTextAttr = MenuA;
        Settings().HighlightAttr = HighA;
        Session().ScreenNo = 3;
        Session().NextField = 0;
        tm->console.refill = [this](host::HeadlessConsole& c) {
            if (stage_ >= stages_.size()) return false;
            stages_[stage_++](c);
            return true;
        };
    }
    void TearDown() override {
        tm.reset();
        host::FilesReset();
    }

    // What happens at each key wait, in order: look at the screen, push keys.
    using Stage = std::function<void(host::HeadlessConsole&)>;
    void Script(std::vector<Stage> stages) {
        stages_ = std::move(stages);
        stage_ = 0;
    }
    static Stage Press(std::vector<uint16_t> keys, std::function<void()> look = {}) {
        return [keys, look](host::HeadlessConsole& c) {
            if (look) look();
            for (uint16_t k : keys) c.Push(k);
        };
    }
    static Stage Type(const std::string& s, std::function<void()> look = {}) {
        std::vector<uint16_t> keys;
        for (unsigned char ch : s) keys.push_back(ch);
        return Press(keys, look);
    }
    // Runs a dialog; fails when it waited for more keys than the script has
    // or left some unread.
    void Run(const std::function<void()>& body) {
        try {
            body();
        } catch (const pc::SessionEnd&) {
            ADD_FAILURE() << "the dialog wanted another key after stage " << stage_;
        }
        EXPECT_EQ(stage_, stages_.size()) << "stages left unused";
        EXPECT_EQ(tm->console.Pending(), 0u) << "keys left unread";
    }

    // The field editor's part: a field's text in a buffer one longer than it.
    void Field(int screen, int field) {
        Session().ScreenNo = static_cast<int16_t>(screen);
        Session().NextField = static_cast<int16_t>(field);
    }

    std::string Row(int row, int col = 0, int count = 80) const { return tm->Row(row, col, count); }
    uint8_t Attr(int row, int col) const { return tm->Attr(row, col); }
    std::string Video() const { return std::string(reinterpret_cast<const char*>(tm->CellAt(0, 0)), 4000); }

    // ---- the file behind the dialogs' back ---------------------------------

    // Stores one record as given (any length of 26 or more).
    uint16_t Put(uint16_t screen, uint16_t field, const std::string& name, const std::string& text,
                 bool withNul = true) {
        uint8_t pb[128] = {};
        if (uint16_t st = OpenClipFile(pb, 0)) return st;
        std::vector<uint8_t> rec(26, 0);
        rec[0] = static_cast<uint8_t>(screen);
        rec[1] = static_cast<uint8_t>(screen >> 8);
        rec[2] = static_cast<uint8_t>(field);
        rec[3] = static_cast<uint8_t>(field >> 8);
        std::memcpy(rec.data() + 4, name.data(), std::min<size_t>(name.size(), 22));
        rec.insert(rec.end(), text.begin(), text.end());
        if (withNul) rec.push_back(0);
        uint8_t key[26];
        std::memcpy(key, rec.data(), 26);
        uint16_t len = static_cast<uint16_t>(rec.size());
        uint16_t st = CallRecordManagerQuiet(2, pb, rec.data(), &len, key, 0);
        CloseClipFile(pb);
        return st;
    }

    // Every record of the file in key order, read with a buffer larger than
    // any record.
    std::vector<Stored> All(const std::string& dosName = "RNTCLIP.DAT") {
        std::vector<Stored> out;
        uint8_t pb[128] = {};
        char name[160] = {};
        std::snprintf(name, sizeof name, "%s", dosName.c_str());
        char owner[2] = {};
        uint16_t len = 2;
        if (CallRecordManagerQuiet(0, pb, owner, &len, name, 0) != 0) return out;
        static uint8_t buf[4096];
        uint8_t key[64] = {};
        int op = 12;   // Get First, then Get Next
        for (;;) {
            len = sizeof buf;
            if (CallRecordManagerQuiet(op, pb, buf, &len, key, 0) != 0) break;
            Stored s;
            s.screen = static_cast<uint16_t>(buf[0] | buf[1] << 8);
            s.field = static_cast<uint16_t>(buf[2] | buf[3] << 8);
            s.name.assign(reinterpret_cast<char*>(buf + 4), 22);
            s.text.assign(reinterpret_cast<char*>(buf + 26), len - 26u);
            s.length = len;
            out.push_back(s);
            op = 6;
        }
        CloseClipFile(pb);
        return out;
    }

    TempDir dir;
    std::unique_ptr<pc::testing::TestMachine> tm;

private:
    std::vector<Stage> stages_;
    size_t stage_ = 0;
};

}  // namespace cliptest
