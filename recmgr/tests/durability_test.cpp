// A write either happens whole or not at all: with a fault at each I/O call
// of the write, and with the writing process killed at random moments.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "recmgr/io.h"
#include "recmgr/tests/engine_fixture.h"
#include "tests/support/child.h"

namespace recmgr::testing {
namespace {

// Runs each test once per engine name. An engine that cannot run on this machine skips the test
// instead of failing it.
class DurabilityTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (std::string why = EngineMissing(GetParam()); !why.empty()) GTEST_SKIP() << why;
    }
    // The armed fault belongs to the process, not to a handle. A failed ASSERT leaves a test
    // early, so the fault is cleared here, where it cannot reach the next test.
    void TearDown() override { io::DisarmFault(); }

    // Everything the file holds, in key 0 order, read by a fresh engine.
    std::vector<Bytes> Contents(const std::string& path) {
        // A separate engine and position block, so that the comparison rests on what the file
        // holds and not on the state of the handle under test.
        auto e = MakeTestEngine(GetParam());
        Handle h(*e);
        EXPECT_EQ(h.Open(path), status::Ok);
        std::vector<Bytes> all;
        Bytes rec;
        uint16_t st = h.Get(op::GetFirst, rec);
        while (st == status::Ok) {
            all.push_back(rec);
            st = h.Get(op::GetNext, rec);
        }
        // Any other ending is a failed read; without this check it would pass for a file with
        // fewer records.
        EXPECT_EQ(st, status::EndOfFile);
        return all;
    }

    TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Engines, DurabilityTest, ::testing::Values(std::string("sqlite"), std::string("postgresql")));

// One write under test. run answers the status of its first failing step, so a failed Get before
// an Update or Delete shows as well.
struct Write {
    const char* name;
    std::function<uint16_t(Handle&)> run;
};

// A file opened again writes with synchronous FULL, whether the engine set
// it or this build of SQLite starts each connection so: the journal is
// synced before the file is written and again once its header is, then the
// file itself (NORMAL would sync the journal once).
TEST_P(DurabilityTest, AnUpdateOfAnOpenedFileSyncsTheJournalTwiceAndTheFileOnce) {
    if (GetParam() != "sqlite") GTEST_SKIP() << "host file syncs: the shared engine's are the server's";
    std::string path = dir / "ADDM.DAT";
    {
        auto e = MakeTestEngine(GetParam());
        Handle h(*e);
        ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
        ASSERT_EQ(h.Open(path), status::Ok);
        ASSERT_EQ(h.Insert(AddendumRecord("F1", 8, 1, 1, 2000, 1)), status::Ok);
    }
    auto e = MakeTestEngine(GetParam());
    Handle h(*e);
    ASSERT_EQ(h.Open(path), status::Ok);
    Bytes rec, k = AddendumKey("F1", 8);
    ASSERT_EQ(h.Get(op::GetEqual, rec, 0, &k), status::Ok);
    io::ResetCounts();
    ASSERT_EQ(h.Update(AddendumRecord("F1", 8, 2, 2, 2001, 2)), status::Ok);
    EXPECT_EQ(io::CallCounts().syncs, 3);
}

TEST_P(DurabilityTest, FaultAtEachIoCallOfAWriteAnswersIoErrorAndKeepsTheLastState) {
    if (GetParam() != "sqlite") GTEST_SKIP() << "host file I/O faults: the shared engine's are in its server tests";
    // Every trial starts from a copy of one base file, so that each write
    // makes the same I/O calls every time.
    std::string base = dir / "base.dat";
    {
        // This scope ends the engine before base is copied for the first time.
        auto e = MakeTestEngine(GetParam());
        Handle h(*e);
        ASSERT_EQ(h.Create(base, AddendumSpec()), status::Ok);
        ASSERT_EQ(h.Open(base), status::Ok);
        // Records F0 to F29 share one date, so the date key is a single run of duplicates; F7 and
        // F12 are the ones written to below.
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(h.Insert(AddendumRecord("F" + std::to_string(i), 8, 1, 1, 2000, uint8_t(i))), status::Ok);
    }
    std::string path = dir / "ADDM.DAT";
    // A journal left by the trial before must go as well: SQLite would take it for an interrupted
    // transaction of the new copy and roll it back into the file.
    auto fresh = [&] {
        std::filesystem::copy_file(base, path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(path + "-journal");
    };
    const std::vector<Write> writes = {
        {"update", [](Handle& h) {
             // Update and Delete work on the current record, so the Get has to come first. The new
             // date makes this write change the date key as well as the record.
             Bytes rec, k = AddendumKey("F7", 8);
             if (uint16_t st = h.Get(op::GetEqual, rec, 0, &k)) return st;
             return h.Update(AddendumRecord("F7", 8, 9, 2, 2001, 0x77));
         }},
        {"insert", [](Handle& h) { return h.Insert(AddendumRecord("NEW", 8, 3, 3, 2003, 0x5A)); }},
        {"delete", [](Handle& h) {
             Bytes rec, k = AddendumKey("F12", 8);
             if (uint16_t st = h.Get(op::GetEqual, rec, 0, &k)) return st;
             return h.Delete();
         }},
    };
    const io::Fault faults[] = {io::Fault::WriteFails, io::Fault::DiskFull, io::Fault::SyncFails,
                                io::Fault::DeleteFails};
    for (const Write& w : writes) {
        for (io::Fault fault : faults) {
            // How many calls of this kind the write makes.
            fresh();
            // A run without a fault counts the calls, and each of them then gets a trial of its
            // own: 5 writes give trials with nth from 1 to 5.
            int calls = 0;
            {
                auto e = MakeTestEngine(GetParam());
                Handle h(*e);
                ASSERT_EQ(h.Open(path), status::Ok);
                io::ArmFault(io::Fault::None, 0);
                ASSERT_EQ(w.run(h), status::Ok) << w.name;
                io::Counts c = io::CallCounts();
                // WriteFails and DiskFull both strike at writes, so they share that count.
                calls = fault == io::Fault::SyncFails ? c.syncs : fault == io::Fault::DeleteFails ? c.deletes : c.writes;
            }
            // With no calls the loop below would run no trial and the test would pass without
            // proving anything.
            ASSERT_GT(calls, 0) << w.name;
            for (int nth = 1; nth <= calls; ++nth) {
                fresh();
                // Read before the fault is armed, so that these reads meet no fault.
                std::vector<Bytes> before = Contents(path);
                {
                    auto e = MakeTestEngine(GetParam());
                    Handle h(*e);
                    ASSERT_EQ(h.Open(path), status::Ok);
                    io::ArmFault(fault, nth);
                    uint16_t st = w.run(h);
                    // Asked before the fault is disarmed. A fault that did not fire would mean the
                    // trial tested an undisturbed write.
                    bool fired = io::FaultFired();
                    io::DisarmFault();
                    ASSERT_TRUE(fired) << w.name << " call " << nth;
                    EXPECT_EQ(st, status::IoError) << w.name << " fault " << int(fault) << " call " << nth;
                }
                // The engine that failed is gone by now, so a new one has to find the old state
                // from the files alone.
                EXPECT_EQ(Contents(path), before) << w.name << " fault " << int(fault) << " call " << nth;
            }
        }
    }
    // A disk that stays full: nothing changes, and afterwards writes work again.
    fresh();
    std::vector<Bytes> before = Contents(path);
    auto e = MakeTestEngine(GetParam());
    Handle h(*e);
    ASSERT_EQ(h.Open(path), status::Ok);
    // The last argument keeps the fault on after its first hit; otherwise the second write would
    // meet a working disk.
    io::ArmFault(io::Fault::DiskFull, 1, true);
    EXPECT_EQ(writes[0].run(h), status::IoError);
    EXPECT_EQ(writes[1].run(h), status::IoError);
    io::DisarmFault();
    EXPECT_EQ(Contents(path), before);
    // The same handle writes again without a new Open, so the failures have not spoiled its
    // connection.
    EXPECT_EQ(writes[0].run(h), status::Ok);
    EXPECT_NE(Contents(path), before);
}

// The record body repeats one byte, with its sequence number at 16: a torn
// write shows as a mixed body.
Bytes CrashRecord(int slot, uint32_t seq) {
    // Every byte follows from slot and seq, which lets Whole rebuild the record. For seq 100000
    // the date is day 13, month 5, year 1990 and the fill byte is 102.
    Bytes r = AddendumRecord("S" + std::to_string(slot), 8, uint8_t(1 + seq % 28), uint8_t(1 + seq % 12),
                             uint16_t(1990 + seq % 20), uint8_t(seq % 251));
    // Low byte first, just after the 16 bytes of ID, form and date: 100000 is stored as A0 86 01
    // 00.
    for (int b = 0; b < 4; ++b) r[16 + b] = static_cast<uint8_t>(seq >> (8 * b));
    return r;
}

bool Whole(const Bytes& r) {
    // Tested first, so that the fixed offsets below stay inside the record.
    if (r.size() != 5088) return false;
    uint32_t seq = r[16] | r[17] << 8 | r[18] << 16 | uint32_t(r[19]) << 24;
    // The digits after the S give the slot; the zero padding of the ID ends the number. A damaged
    // ID or sequence number rebuilds a different record and so fails the comparison.
    Bytes want = CrashRecord(std::atoi(reinterpret_cast<const char*>(r.data()) + 1), seq);
    return r == want;
}

// Body of the forked writer, which runs until it is killed. It leaves by _exit, so the child runs
// neither the test framework's exit code nor the destructor that removes the shared directory.
// Exit 2 means Open failed, 3 that a write did.
[[noreturn]] void Writer(const std::string& kind, const std::string& path, unsigned seed) {
    auto e = MakeTestEngine(kind);
    Handle h(*e);
    if (h.Open(path) != status::Ok) _exit(2);
    std::mt19937 rng(seed);
    // Round 1 counts from 100000 and round 2 from 200000, so rounds use separate numbers as long
    // as one makes fewer than 100000 steps.
    for (uint32_t seq = seed * 100000u;; ++seq) {
        int slot = int(rng() % 12);
        Bytes rec, k = AddendumKey("S" + std::to_string(slot), 8);
        uint16_t st = h.Get(op::GetEqual, rec, 0, &k);
        // About a quarter of the records found are deleted and the others updated; a missing one
        // is inserted. All three kinds of write are thus under way when the kill comes.
        if (st == status::Ok && rng() % 4 == 0) st = h.Delete();
        else if (st == status::Ok) st = h.Update(CrashRecord(slot, seq));
        else if (st == status::KeyNotFound) st = h.Insert(CrashRecord(slot, seq));
        if (st != status::Ok && st != status::DuplicateKey) _exit(3);
    }
}

// Runs a writer in a child process and kills it after minUs plus a random
// part of spreadUs microseconds, in the middle of whatever it was writing.
void KillWriterAtRandom(std::mt19937& rng, unsigned minUs, unsigned spreadUs, const std::function<void()>& writer) {
    const pid_t child = rstest::ForkChild([&] {
        writer();
        return 0;
    });
    ASSERT_GE(child, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(minUs + rng() % spreadUs));
    ::kill(child, SIGKILL);
    const int code = rstest::WaitChild(child);
    ASSERT_EQ(code, 128 + SIGKILL) << "writer ended by itself, status " << code;
}

TEST_P(DurabilityTest, KilledWritersLeaveEveryRecordWhole) {
    std::string path = dir / "ADDM.DAT";
    {
        auto e = MakeTestEngine(GetParam());
        Handle h(*e);
        ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
        ASSERT_EQ(h.Open(path), status::Ok);
        for (int i = 0; i < 12; ++i) ASSERT_EQ(h.Insert(CrashRecord(i, uint32_t(i))), status::Ok);
    }
    std::mt19937 rng(11);
    for (unsigned round = 1; round <= 40; ++round) {
        ASSERT_NO_FATAL_FAILURE(KillWriterAtRandom(rng, 2000, 40000, [&] { Writer(GetParam(), path, round); }));
        WaitForKilledClients(GetParam());

        auto e = MakeTestEngine(GetParam());
        Handle h(*e);
        ASSERT_EQ(h.Open(path), status::Ok) << "round " << round;
        size_t byKey0 = 0, byKey1 = 0;
        Bytes rec;
        for (uint16_t st = h.Get(op::GetFirst, rec, 0); st == status::Ok; st = h.Get(op::GetNext, rec, 0)) {
            ASSERT_TRUE(Whole(rec)) << "round " << round;
            Bytes again, k(rec.begin(), rec.begin() + 12);
            Handle probe(*e);
            ASSERT_EQ(probe.Open(path), status::Ok);
            ASSERT_EQ(probe.Get(op::GetEqual, again, 0, &k), status::Ok);
            ASSERT_EQ(again, rec);
            ++byKey0;
        }
        for (uint16_t st = h.Get(op::GetFirst, rec, 1); st == status::Ok; st = h.Get(op::GetNext, rec, 1)) {
            ASSERT_TRUE(Whole(rec)) << "round " << round;
            ++byKey1;
        }
        EXPECT_EQ(byKey0, byKey1) << "round " << round;
        EXPECT_LE(byKey0, 12u);
    }
}

// What a commit wrote is in the file itself once the call returns, not
// held back by the program, whether the commit waits for the disk or not:
// a copy of the file's bytes taken then, while the connection stays open,
// holds every record.
TEST_P(DurabilityTest, ACommittedTransactionIsInTheFileWhenItsCallReturns) {
    if (GetParam() != "sqlite") GTEST_SKIP() << "the embedded engine's own writing of the host file";
    for (int mode : {0, -1}) {
        std::string path = dir / ("M" + std::to_string(-mode) + ".DAT");
        auto e = MakeTestEngine(GetParam());
        Handle h(*e);
        ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
        ASSERT_EQ(h.Open(path, mode), status::Ok);
        uint16_t n = 0;
        ASSERT_EQ(h.Call(op::BeginTransaction, nullptr, n), status::Ok);
        for (int i = 0; i < 400; ++i)
            ASSERT_EQ(h.Insert(AddendumRecord("T" + std::to_string(1000 + i), 8, 1, 1, 2000, 7)), status::Ok);
        ASSERT_EQ(h.Call(op::EndTransaction, nullptr, n), status::Ok);
        ASSERT_EQ(h.Insert(AddendumRecord("ALONE", 8, 1, 1, 2000, 7)), status::Ok);
        const std::string copy = path + ".copy";
        std::filesystem::copy_file(path, copy);
        EXPECT_EQ(Contents(copy).size(), 401u) << "mode " << mode;
    }
}

// Transactions large enough that their pages pass through the file while
// they run (SQLite's page cache spills) and that the embedded engine holds
// some of the file's writes to make them as one: a writer killed at any
// moment, also inside a commit, leaves every transaction whole or absent,
// whether its commits wait for the disk or not (accelerated).
constexpr int TransactionRecords = 300;

void TransactionWriter(const std::string& param, const std::string& path, unsigned round) {
    auto e = MakeTestEngine(param);
    Handle h(*e);
    if (h.Open(path, round % 2 ? -1 : 0) != status::Ok) _exit(2);
    for (unsigned batch = 0;; ++batch) {
        uint16_t n = 0;
        if (h.Call(op::BeginTransaction, nullptr, n) != status::Ok) _exit(3);
        for (int i = 0; i < TransactionRecords; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "%02u%04u%03d", round % 100, batch % 10000, i);
            if (h.Insert(AddendumRecord(id, 8, 1, 1, 2000, static_cast<uint8_t>(batch), 2500)) != status::Ok) _exit(4);
        }
        if (h.Call(op::EndTransaction, nullptr, n) != status::Ok) _exit(5);
    }
}

TEST_P(DurabilityTest, KilledWritersLeaveEveryTransactionWholeOrAbsent) {
    if (GetParam() != "sqlite") GTEST_SKIP() << "the embedded engine's own writing of the host file";
    std::string path = dir / "ADDM.DAT";
    {
        auto e = MakeTestEngine(GetParam());
        Handle h(*e);
        ASSERT_EQ(h.Create(path, AddendumSpec()), status::Ok);
    }
    std::mt19937 rng(5);
    for (unsigned round = 1; round <= 10; ++round) {
        ASSERT_NO_FATAL_FAILURE(
            KillWriterAtRandom(rng, 5000, 60000, [&] { TransactionWriter(GetParam(), path, round); }));

        std::map<std::string, int> batches;   // round and batch: records
        size_t byKey1 = 0;
        {
            auto e = MakeTestEngine(GetParam());
            Handle h(*e);
            ASSERT_EQ(h.Open(path), status::Ok) << "round " << round;
            Bytes rec;
            for (uint16_t st = h.Get(op::GetFirst, rec, 0); st == status::Ok; st = h.Get(op::GetNext, rec, 0))
                ++batches[std::string(reinterpret_cast<const char*>(rec.data()), 6)];
            for (uint16_t st = h.Get(op::GetFirst, rec, 1); st == status::Ok; st = h.Get(op::GetNext, rec, 1)) ++byKey1;
        }
        // A writer's transactions are kept in the order they ended: each
        // round's are its first ones, none missing before the last kept.
        size_t byKey0 = 0;
        std::map<int, int> kept;   // round: transactions
        for (const auto& [batch, records] : batches) {
            EXPECT_EQ(records, TransactionRecords) << "round " << round << ", transaction " << batch;
            byKey0 += static_cast<size_t>(records);
            const int r = std::stoi(batch.substr(0, 2)), b = std::stoi(batch.substr(2));
            EXPECT_EQ(b, kept[r]++) << "round " << round << ": a transaction before " << batch << " is missing";
        }
        EXPECT_EQ(byKey0, byKey1) << "round " << round;
    }
}

}  // namespace
}  // namespace recmgr::testing

namespace recmgr::testing {
namespace {

// Two programs creating the same missing file at once, as two editors on a
// fresh data directory do: exactly one creates it, the other is told it
// exists, and a record the winner stores is never wiped by the loser.
TEST_P(DurabilityTest, TwoProgramsCreatingOneFileLeaveOneWholeFile) {
    for (int round = 0; round < 20; ++round) {
        std::string path = dir / ("RACE" + std::to_string(round) + ".DAT");
        rstest::StartGate gate;
        ASSERT_TRUE(gate.Made());
        pid_t children[2];
        for (pid_t& child : children) {
            child = rstest::ForkChild([&] {
                gate.Wait();
                auto e = MakeTestEngine(GetParam());
                Handle h(*e);
                const uint16_t st = h.Create(path, AddendumSpec(), -1);
                if (st != status::Ok) return st == status::FileExists ? 1 : 2;
                return h.Open(path) == status::Ok && h.Insert(CrashRecord(1, 1)) == status::Ok ? 0 : 3;
            });
            ASSERT_GE(child, 0);
        }
        ASSERT_TRUE(gate.Open(2));
        int winners = 0;
        for (pid_t child : children) {
            const int code = rstest::WaitChild(child);
            ASSERT_TRUE(code == 0 || code == 1) << "round " << round << ": " << code;
            winners += code == 0;
        }
        EXPECT_EQ(winners, 1) << "round " << round;
        EXPECT_EQ(Contents(path).size(), 1u) << "round " << round;
    }
}

}  // namespace
}  // namespace recmgr::testing
