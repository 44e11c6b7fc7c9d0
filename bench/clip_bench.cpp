// One key in the retrieve list: a move (Down, then Up back, alternately) and
// a search (a typed letter, then Backspace, alternately), with n entries in
// the current field and n in the fields around it. The cost must not grow
// with n: every step is one keyed look-up, never a walk over the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "clip/clipboard.h"
#include "host/files.h"
#include "pc/test_support.h"
#include "recmgr/resident.h"
#include "store/recmgr_call.h"
#include "tui/state.h"
#include "tui/video.h"

namespace fs = std::filesystem;

namespace {

void Put(uint8_t* pb, uint16_t screen, uint16_t field, const char* name, const char* text) {
    ClipEntry e{};
    e.Screen = screen;
    e.Field = field;
    std::memcpy(e.Name, name, strnlen(name, sizeof e.Name - 1));
    std::snprintf(e.Text, sizeof e.Text, "%s", text);
    uint8_t key[26];
    std::memcpy(key, &e, sizeof key);
    uint16_t len = static_cast<uint16_t>(26 + std::strlen(e.Text) + 1);
    CallRecordManagerQuiet(2, pb, &e, &len, key, 0);
}

// One prepared directory per n, kept for the whole run (tmpfs where there is one).
std::string Prepared(int n) {
    static std::map<int, std::string> dirs;
    static const bool cleanup = [] {
        std::atexit([] {
            for (auto& d : dirs) fs::remove_all(d.second);
        });
        return true;
    }();
    (void)cleanup;
    auto it = dirs.find(n);
    if (it != dirs.end()) return it->second;
    std::string base = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/rsclipbenchXXXXXX";
    std::string dir = mkdtemp(tmpl.data());
    host::FilesConfigure({{'C', "/"}}, dir);
    pc::testing::TestMachine tm;
    recmgr::CloseRecordManager(pc::M());
    recmgr::InstallRecordManager(tm.machine);
    uint8_t pb[128] = {};
    OpenClipFile(pb, 0);
    const std::string text(300, 't');
    char name[24];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "ENTRY%05d", i);
        Put(pb, 3, 0, name, text.c_str());
        std::snprintf(name, sizeof name, "OTHER%05d", i);
        Put(pb, static_cast<uint16_t>(i % 2 ? 2 : 3), static_cast<uint16_t>(i % 2 ? 0 : 1), name, text.c_str());
    }
    CloseClipFile(pb);
    recmgr::CloseRecordManager(pc::M());
    dirs[n] = dir;
    return dir;
}

// Runs the retrieve dialog; every key it waits for is one iteration.
void RunKeys(benchmark::State& state, uint16_t first, uint16_t second) {
    std::string dir = Prepared(static_cast<int>(state.range(0)));
    host::FilesConfigure({{'C', "/"}}, dir);
    pc::testing::TestMachine tm;
    recmgr::CloseRecordManager(pc::M());
    recmgr::InstallRecordManager(tm.machine);
    VideoInit();
    Settings().ScreenAttr = 0x07;
    Settings().FieldAttr = 0x1F;
    Settings().PromptAttr = 0x4F;
    Session().ScreenNo = 3;
    Session().NextField = 0;
    bool odd = false;
    tm.console.refill = [&](host::HeadlessConsole& c) {
        if (state.KeepRunning()) {
            c.Push(odd ? second : first);
            odd = !odd;
        } else {
            c.Push(0x011B);   // Esc
        }
        return true;
    };
    char field[1320] = {};
    ClipboardMenu(field, 1319, 'R');
    recmgr::CloseRecordManager(pc::M());
    host::FilesReset();
}

void BM_MoveKey(benchmark::State& state) { RunKeys(state, 0x5000, 0x4800); }
void BM_SearchKey(benchmark::State& state) { RunKeys(state, 'E', 0x0E08); }

BENCHMARK(BM_MoveKey)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchKey)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
