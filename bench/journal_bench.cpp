// The recovery journal's cost. In process: one typed character in a long
// field recorded (CPU per character, counting the write) against the same
// edit with the journal off, and leaving a changed field (one fdatasync).
// Whole program: the editor in a pseudo-terminal, one process with the
// journal and one without, fed keys in turn; the time from writing a key to
// the first byte of the answer, median and 90th percentile of each, and
// their ratio (goal: at most 1.2).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/run_program.h"
#include "host/journal.h"
#include "host/settings.h"
#include "pc/test_support.h"
#include "store/report_journal.h"
#include "tests/support/init_file.h"
#include "tui/state.h"

namespace fs = std::filesystem;

namespace {

std::string TempDir() {
    char tmpl[] = "/tmp/rs_journal_bench_XXXXXX";
    return ::mkdtemp(tmpl);
}

// ---- in process ----------------------------------------------------------

struct InProcess {
    std::string dir = TempDir();
    pc::testing::TestMachine t;
    char* text = RecordBuffer().Comments;
    explicit InProcess(bool journal) {
        ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
        if (journal) ::unsetenv("RENTSCHED_JOURNAL");
        else ::setenv("RENTSCHED_JOURNAL", "off", 1);
        host::ReloadConfig();
        std::snprintf(Session().FileId, sizeof Session().FileId, "    BENCH");
        StartJournal();
        JournalEnterField(text, 1399);
    }
    ~InProcess() {
        StopJournal();
        fs::remove_all(dir);
    }
};

void TypeOneCharacter(benchmark::State& state, bool journal) {
    InProcess p(journal);
    size_t i = 0;
    for (auto _ : state) {
        p.text[i % 1000] = static_cast<char>('a' + i % 26);   // typeover inside the text
        if (p.text[i % 1000 + 1] == '\0' && i % 1000 + 1 < 1000) p.text[i % 1000 + 1] = 'x';
        JournalChanges(journal::Keystroke);
        ++i;
    }
}
void BM_TypedCharacterWithJournal(benchmark::State& s) { TypeOneCharacter(s, true); }
void BM_TypedCharacterWithoutJournal(benchmark::State& s) { TypeOneCharacter(s, false); }
BENCHMARK(BM_TypedCharacterWithJournal);
BENCHMARK(BM_TypedCharacterWithoutJournal);

void BM_LeaveAChangedField(benchmark::State& state) {
    InProcess p(true);
    long syncs = host::JournalFileSyncCount();
    size_t i = 0;
    for (auto _ : state) {
        JournalEnterField(p.text, 1399);
        p.text[0] = static_cast<char>('a' + i++ % 26);
        JournalChanges(journal::Keystroke);
        JournalLeaveField();
        JournalFieldDone();
    }
    state.counters["fdatasync_per_leave"] =
        static_cast<double>(host::JournalFileSyncCount() - syncs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LeaveAChangedField);

// ---- the whole program ---------------------------------------------------

// The editor on report BENCH of a folder of its own, with or without the
// journal.
struct Editor {
    bench::TempDir temp{TempDir()};   // removed after the editor is killed
    bench::OnPty pty;

    explicit Editor(bool journal) : pty(Prepared(temp.path), {RS_EDITOR, "-IBENCH"}, Environment(journal)) {
        pty.WaitIdle();
    }
    // The folder with its init file.
    static fs::path Prepared(const fs::path& dir) {
        std::ofstream(dir / "init.dat", std::ios::binary) << rstest::InitFileBytes(rstest::TestUserSettings());
        return dir;
    }
    std::vector<std::string> Environment(bool journal) const {
        const std::string dir = temp.path.string();
        std::vector<std::string> env = {"HOME=" + dir, "TERM=xterm-256color", "LC_ALL=C.UTF-8",
                                        "XDG_STATE_HOME=" + dir + "/state"};
        if (!journal) env.push_back("RENTSCHED_JOURNAL=off");
        return env;
    }
    // Microseconds from writing the key to the first byte of the answer.
    double Key(const char* bytes) {
        auto t0 = std::chrono::steady_clock::now();
        pty.Send(bytes);
        pollfd fd{pty.master, POLLIN, 0};
        if (::poll(&fd, 1, 10000) <= 0) std::abort();
        auto t1 = std::chrono::steady_clock::now();
        pty.WaitIdle();
        return std::chrono::duration<double, std::micro>(t1 - t0).count();
    }
};

double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// Characters typed into the comment of screen 3, with a Backspace after
// each so the text never fills: every key changes the report.
void BM_KeyToFirstByte(benchmark::State& state) {
    Editor with(true), without(false);
    for (Editor* e : {&with, &without}) e->Key("\x1b[1;2R");   // Shift+F3: the comments
    std::vector<double> a, b;
    int i = 0;
    // Which editor gets the key first alternates, so neither gains from
    // the order.
    for (auto _ : state) {
        const char* key = (i % 2) ? "\x7f" : "k";
        if ((i / 2) % 2) {
            a.push_back(with.Key(key));
            b.push_back(without.Key(key));
        } else {
            b.push_back(without.Key(key));
            a.push_back(with.Key(key));
        }
        ++i;
    }
    state.counters["with_median_us"] = Percentile(a, 0.5);
    state.counters["without_median_us"] = Percentile(b, 0.5);
    state.counters["with_p90_us"] = Percentile(a, 0.9);
    state.counters["without_p90_us"] = Percentile(b, 0.9);
    state.counters["ratio_median"] = Percentile(a, 0.5) / Percentile(b, 0.5);
}
BENCHMARK(BM_KeyToFirstByte)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
