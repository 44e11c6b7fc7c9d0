// The memory image store: where the memory file goes, what it holds, and
// the failures before anything of the program is lost.
#include <fcntl.h>
#include <sys/stat.h>

#include <regex>

#include "host/settings.h"
#include "host/test_users.h"
#include "pc/dos_memory.h"
#include "swap/kernel_upper.h"
#include "swap/tests/kernel_fixture.h"

namespace swap::testing {
namespace {

struct PlaceCase {
    const char* name;
    const char* tmp;            // the location list as the launcher passes it
    uint16_t result;
    const char* dir;            // host directory of the file (relative to root), when placed
    const char* fileName;       // its exact name, or nullptr for eight hex digits
    bool dFull = false;
};

class ImageStore : public KernelTest {};

TEST_F(ImageStore, PlacesTheMemoryFileByTheLocationList) {
    const std::string longPath = "C:\\" + std::string(70, 'x') + ";";
    const PlaceCase cases[] = {
        {"TMP unset: the current directory", "", 0, "c/work", nullptr},
        {"C:\\TEMP", "C:\\TEMP;", 0, "c/TEMP", nullptr},
        {"D:\\ : the root with no extra separator", "D:\\;", 0, "d", nullptr},
        {"an existing file is never overwritten", "C:\\EXIST.TXT;", 16, nullptr, nullptr},
        {"a missing directory with a trailing backslash", "C:\\NODIR\\;", 15, nullptr, nullptr},
        {"a missing name in an existing directory becomes the file", "C:\\NODIR;", 0, "c", "NODIR"},
        {"first drive full: the second entry", "D:\\;C:\\TEMP;", 0, "c/TEMP", nullptr, true},
        {"only drive full", "D:\\;", 10, nullptr, nullptr, true},
        {"a drive that does not exist", "Q:\\;", 11, nullptr, nullptr},
        {"a relative entry in the current directory", "sub;", 0, "c/work/sub", nullptr},
        {"a path longer than 64", longPath.c_str(), 15, nullptr, nullptr},
    };
    const std::regex hex("[0-9A-F]{8}");
    for (const PlaceCase& c : cases) {
        TearDown();
        SetUp();
        HostWrite("c/EXIST.TXT", "keep");
        mkdir((root + "/c/work/sub").c_str(), 0755);
        if (c.dFull) pc::SetDiskFreeOverride(m(), 'D', 0);
        std::string placed;
        mode_t mode = 0;
        g_child = [&](Machine&) {
            placed = MemoryFileHostPath();
            struct stat st{};
            if (lstat(placed.c_str(), &st) == 0) mode = st.st_mode & 0777;
        };
        EXPECT_EQ(SwapExec(c.tmp), c.result) << c.name;
        pc::SetDiskFreeOverride(m(), 'D', std::nullopt);
        EXPECT_EQ(HostRead(root + "/c/EXIST.TXT"), "keep") << c.name;
        if (!c.dir) {
            EXPECT_EQ(g_childRuns, 0) << c.name;
            continue;
        }
        std::string dir = root + "/" + c.dir;
        size_t cut = placed.find_last_of('/');
        ASSERT_NE(cut, std::string::npos) << c.name;
        EXPECT_EQ(placed.substr(0, cut), dir) << c.name;
        std::string name = placed.substr(cut + 1);
        if (c.fileName) EXPECT_EQ(name, c.fileName) << c.name;
        else EXPECT_TRUE(std::regex_match(name, hex)) << c.name << ": " << name;
        EXPECT_EQ(mode, 0600u) << c.name;
        EXPECT_NE(access(placed.c_str(), F_OK), 0) << c.name << ": the memory file is gone after the run";
    }
}

TEST_F(ImageStore, ThreeBlockChainImageIsTheUpperProgramBlockThenTheHeap) {
    std::string image;
    g_child = [&](Machine&) { image = HostRead(MemoryFileHostPath()); };
    // The expected image, taken before the run.
    uint16_t first = static_cast<uint16_t>(pc::map::ImageSeg + (pc::map::ResidentEnd >> 4) + 1);
    uint32_t progEnd = pc::map::Linear(static_cast<uint16_t>(pc::map::PspSeg + pc::map::ProgParas), 0);
    std::string expected(reinterpret_cast<const char*>(m().Mem()) + pc::map::Linear(first, 0),
                         progEnd - pc::map::Linear(first, 0));
    expected.append(reinterpret_cast<const char*>(m().Mem()) + pc::map::Linear(heap, 0), 0x100 * 16);
    ASSERT_EQ(SwapExec(""), 0);
    EXPECT_EQ(image.size(), expected.size());
    EXPECT_TRUE(image == expected) << "the image is the cut block's upper part, then the heap block";
    kd::ChainEntry prog = kd::GetEntry(0), heapEntry = kd::GetEntry(1), freeEntry = kd::GetEntry(2);
    EXPECT_EQ(kd::Get16(kd::BlockCount), 3);
    EXPECT_EQ(prog.flags, kd::BlockCut);
    EXPECT_EQ(heapEntry.flags, kd::BlockWhole);
    EXPECT_EQ(freeEntry.flags, kd::BlockFree);
    EXPECT_EQ(kd::Get16(kd::SwapFirst), first);
}

TEST_F(ImageStore, EightyBlocksAreTooMany) {
    for (int i = 0; i < 77; ++i) Allocate(1);   // program, heap, 77 more and the free block: 80
    EXPECT_EQ(SwapExec("C:\\TEMP;"), 18);
    EXPECT_EQ(g_childRuns, 0);
    EXPECT_TRUE(Files("c/TEMP").empty());
}

TEST_F(ImageStore, DamagedChain) {
    m().Write8(pc::map::Linear(static_cast<uint16_t>(heap - 1), 0), 'X');
    EXPECT_EQ(SwapExec("C:\\TEMP;"), 7);
    EXPECT_TRUE(Files("c/TEMP").empty());
}

// RENTSCHED_TEST_CLOCK for one test.
struct FixedClock {
    explicit FixedClock(const char* moment) {
        setenv("RENTSCHED_TEST_CLOCK", moment, 1);
        host::ReloadConfig();
    }
    ~FixedClock() {
        unsetenv("RENTSCHED_TEST_CLOCK");
        host::ReloadConfig();
    }
};

// The clock's name at 14:05:<seconds>.<hundredths>.
std::string ClockNameAt(int seconds, int hundredths) {
    char n[9];
    std::snprintf(n, sizeof n, "%02X%02X0E05", seconds, hundredths);
    return n;
}

// Names already taken (a file, a link that leads nowhere) are passed over as
// the clock moves on, but only 64 of them: then the directory is one where
// the file cannot be created (DOS's 5), with nothing written there.
TEST_F(ImageStore, TakenClockNamesArePassedOverOnlySoOften) {
    {
        FixedClock clock("19880105140509");
        HostWrite("c/TEMP/" + ClockNameAt(9, 0), "taken");
        ASSERT_EQ(symlink("/nonexistent/x", (root + "/c/TEMP/" + ClockNameAt(9, 1)).c_str()), 0);
        EXPECT_EQ(SwapExec("C:\\TEMP;"), 0);
        EXPECT_EQ(MemoryFileDosPath(), "C:\\TEMP\\" + ClockNameAt(9, 2));
        EXPECT_EQ(Files("c/TEMP").size(), 2u);
    }
    for (int planted : {64, 63}) {
        FixedClock clock(planted == 64 ? "19880105140510" : "19880105140511");
        int seconds = planted == 64 ? 10 : 11;
        for (int h = 0; h < planted; ++h)
            ASSERT_EQ(symlink("/nonexistent/x", (root + "/c/work/" + ClockNameAt(seconds, h)).c_str()), 0);
        uint16_t result = SwapExec("");
        EXPECT_EQ(result, planted == 64 ? 5 : 0) << planted;
        if (result == 0) { EXPECT_EQ(MemoryFileDosPath(), "C:\\work\\" + ClockNameAt(seconds, 63)); }
        std::vector<std::string> left = Files("c/work");
        EXPECT_EQ(left.size(), planted == 64 ? 64u : 127u) << "only the planted names stay";
    }
}

void FailingWrite(Machine&, Regs& r) { pc::DosFail(r, 29); }

TEST_F(ImageStore, WriteFailureLeavesNoFile) {
    m().SetVector(0x1C, ProgramCode(0));
    std::vector<FarPtr> before = Vectors();
    pc::RegisterDosService(m(), 0x40, FailingWrite);
    EXPECT_EQ(SwapExec("C:\\TEMP;"), 12);
    EXPECT_EQ(g_childRuns, 0);
    EXPECT_TRUE(Files("c/TEMP").empty());
    EXPECT_EQ(Vectors(), before);
}

// The memory file opened again must be the file that was written, holding
// the bytes written. Another user's file renamed over it in a folder open to
// all, or the file changed while the shell ran, is the missing memory file:
// the insert-disk prompt, then on Esc the fatal exit; never the program.
TEST_F(ImageStore, AMemoryFileThatIsNotTheOneWrittenIsMissing) {
    enum Attack { OtherUsersFileRenamedOver, OverwrittenInPlace, CutShort, SameBytesNewInode };
    struct Case {
        const char* what;
        Attack attack;
    } cases[] = {
        {"another user renames their file over it", OtherUsersFileRenamedOver},
        {"2,000 bytes written over in place", OverwrittenInPlace},
        {"cut short", CutShort},
        {"the same bytes under a new inode", SameBytesNewInode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.attack == OtherUsersFileRenamedOver && !host::testing::NoOtherUser().empty()) continue;
        TearDown();
        SetUp();
        // TMP open to everyone, without the sticky bit.
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        ASSERT_EQ(chmod((root + "/c").c_str(), 0755), 0);
        ASSERT_EQ(chmod((root + "/c/TEMP").c_str(), 0777), 0);
        std::string theirs;
        g_child = [&](Machine&) {
            const std::string path = MemoryFileHostPath();
            std::string bytes = HostRead(path);
            switch (c.attack) {
                case OtherUsersFileRenamedOver: {
                    // Their own memory file: the same length, other contents.
                    for (size_t i = 0; i < bytes.size(); i += 97) bytes[i] = static_cast<char>(bytes[i] ^ 0x20);
                    theirs = bytes;
                    const std::string planted = root + "/c/TEMP/theirs";
                    EXPECT_EQ(host::testing::AsOtherUser([&] {
                        std::ofstream(planted, std::ios::binary) << bytes;
                        return std::rename(planted.c_str(), path.c_str()) == 0 ? 0 : 1;
                    }), 0);
                    break;
                }
                case OverwrittenInPlace: {
                    int fd = open(path.c_str(), O_WRONLY);
                    std::string junk(2000, 'J');
                    EXPECT_EQ(pwrite(fd, junk.data(), junk.size(), 8000), 2000);
                    close(fd);
                    break;
                }
                case CutShort: EXPECT_EQ(truncate(path.c_str(), 1000), 0); break;
                case SameBytesNewInode: {   // a copy put in its place (the old one still there meanwhile)
                    const std::string copy = path + ".copy";
                    std::ofstream(copy, std::ios::binary) << bytes;
                    chmod(copy.c_str(), 0600);
                    EXPECT_EQ(std::rename(copy.c_str(), path.c_str()), 0);
                    break;
                }
            }
        };
        t->console.Push(0x011B);   // Esc at the insert-disk prompt
        t->console.Push(0x2166);   // F at the question that follows
        int code = -1;
        try {
            SwapExec("C:\\TEMP;");
        } catch (const pc::SessionEnd& e) {
            code = e.exitCode;
        }
        EXPECT_EQ(code, 2);
        std::string text = ConsoleText();
        EXPECT_NE(text.find("Please insert the disk with the memory file in drive C:"), std::string::npos) << text;
        EXPECT_NE(text.find("FATAL ERROR: The memory file is missing!"), std::string::npos) << text;
        if (c.attack == OtherUsersFileRenamedOver) {
            // Theirs stays theirs: the fatal exit deletes only what it wrote.
            std::vector<std::string> left = Files("c/TEMP");
            ASSERT_EQ(left.size(), 1u);
            EXPECT_TRUE(HostRead(root + "/c/TEMP/" + left[0]) == theirs);
        }
    }
}

// Only a correct read-back restores the program: the child overwrites all
// the memory it was given, and everything from the cut upwards comes back.
TEST_F(ImageStore, RoundTripRestoresEveryByteFromTheCut) {
    uint16_t first = static_cast<uint16_t>(pc::map::ImageSeg + (pc::map::ResidentEnd >> 4) + 1);
    // The record, the screen image and the program's state blocks, all
    // given contents of their own (the run-time library's code is left).
    Fill(first, static_cast<uint16_t>((pc::map::ProgDataEnd >> 4) - (first - pc::map::ImageSeg)), 0x21);
    // The block data from the cut up to the heap's header, and the heap block.
    auto snapshot = [&] {
        const char* mem = reinterpret_cast<const char*>(m().Mem());
        uint32_t cut = pc::map::Linear(first, 0), heapHeader = pc::map::Linear(static_cast<uint16_t>(heap - 1), 0);
        return std::string(mem + cut, heapHeader - cut) + std::string(mem + pc::map::Linear(heap, 0), 0x100 * 16) +
               std::string(mem + pc::map::Linear(0xB800, 0), 4000);
    };
    std::string before = snapshot();
    g_child = [&](Machine& mm) {
        // Everything free for the child is written over.
        pc::WalkArena(mm, [&](const pc::ArenaBlock& b) {
            if (b.owner != 0) return;
            for (uint32_t i = 0; i < b.paras * 16u; ++i) mm.Write8(pc::map::Linear(static_cast<uint16_t>(b.mcb + 1), 0) + i, 0xEE);
        });
    };
    ASSERT_EQ(SwapExec(""), 0);
    EXPECT_TRUE(snapshot() == before) << "memory from the cut upwards is byte-identical";
    EXPECT_TRUE(pc::WalkArena(m(), [](const pc::ArenaBlock&) {})) << "the chain is whole";
    EXPECT_TRUE(Files("c/work").empty()) << "the memory file is deleted";
}

}  // namespace
}  // namespace swap::testing

namespace swap::testing {
namespace {

// ---- the transfers -------------------------------------------------------

struct Transfer {
    uint8_t ah;
    uint16_t seg, off, bytes;
    bool operator==(const Transfer&) const = default;
};
inline std::vector<Transfer> g_transfers;
void RecordWrite(Machine& m, Regs& r) {
    g_transfers.push_back({0x40, r.ds, r.dx, r.cx});
    g_dosBefore[0x40](m, r);
}
void RecordRead(Machine& m, Regs& r) {
    g_transfers.push_back({0x3F, r.ds, r.dx, r.cx});
    g_dosBefore[0x3F](m, r);
}

// The image goes out and comes back in DOS transfers of at most FC0h
// paragraphs, each from offset 0 of the segment that holds it: the cut
// block's upper part in pieces, then the heap block.
TEST_F(ImageStore, PiecesAreAtMostFC0hParagraphsFromOffsetZeroOfTheirSegment) {
    g_transfers.clear();
    WrapDosService(m(), 0x40, RecordWrite);
    WrapDosService(m(), 0x3F, RecordRead);
    ASSERT_EQ(SwapExec(""), 0);
    const uint16_t first = static_cast<uint16_t>(pc::map::ImageSeg + (pc::map::ResidentEnd >> 4) + 1);
    std::vector<Transfer> expected;
    for (uint8_t ah : {uint8_t(0x40), uint8_t(0x3F)}) {
        uint16_t seg = first;
        uint16_t left = static_cast<uint16_t>(pc::map::PspSeg + pc::map::ProgParas - first);
        while (left > 0) {
            uint16_t n = left < 0xFC0 ? left : 0xFC0;
            expected.push_back({ah, seg, 0, static_cast<uint16_t>(n * 16)});
            seg = static_cast<uint16_t>(seg + n);
            left = static_cast<uint16_t>(left - n);
        }
        expected.push_back({ah, heap, 0, 0x1000});
    }
    ASSERT_GE(expected.size(), 6u) << "the program's block takes more than two pieces";
    EXPECT_EQ(g_transfers, expected);
}

// A read-back that fails, comes up short or cannot close is the missing
// memory file: the fatal exit, never a program run on a half-read image.
enum class ReadFault { None, Fails, Short, CloseFails };
inline ReadFault g_readFault = ReadFault::None;
inline int g_reads = 0;
void FaultyRead(Machine& m, Regs& r) {
    g_dosBefore[0x3F](m, r);
    if (g_readFault == ReadFault::None || ++g_reads < 2) return;   // the second piece goes wrong
    if (g_readFault == ReadFault::Fails) pc::DosFail(r, 5);
    if (g_readFault == ReadFault::Short) r.ax = static_cast<uint16_t>(r.ax - 16);
}
void FaultyClose(Machine& m, Regs& r) {
    g_dosBefore[0x3E](m, r);
    if (g_readFault == ReadFault::CloseFails && g_reads > 0) pc::DosFail(r, 6);
}
void CountRead(Machine& m, Regs& r) {
    ++g_reads;
    g_dosBefore[0x3F](m, r);
}

TEST_F(ImageStore, AReadBackThatFailsComesUpShortOrCannotCloseIsFatal) {
    const struct {
        const char* what;
        ReadFault fault;
    } cases[] = {
        {"a read fails", ReadFault::Fails},
        {"a read comes up 16 bytes short", ReadFault::Short},
        {"the close fails", ReadFault::CloseFails},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        g_readFault = ReadFault::None;
        g_reads = 0;
        WrapDosService(m(), 0x3F, c.fault == ReadFault::CloseFails ? CountRead : FaultyRead);
        WrapDosService(m(), 0x3E, FaultyClose);
        g_child = [&](Machine&) { g_readFault = c.fault; };
        t->console.Push(0x2166);   // F at the question of the fatal exit
        int code = -1;
        try {
            SwapExec("C:\\TEMP;");
        } catch (const pc::SessionEnd& e) {
            code = e.exitCode;
        }
        g_readFault = ReadFault::None;
        EXPECT_EQ(code, 2);
        EXPECT_NE(ConsoleText().find("\r\nFATAL ERROR: The memory file is missing!"), std::string::npos);
        EXPECT_TRUE(Files("c/TEMP").empty()) << "the memory file is deleted";
    }
}

// ---- the memory file's name and place ------------------------------------

void FixedTime(Machine&, Regs& r) {   // 14:05:09.37
    r.ch(14);
    r.cl(5);
    r.dh(9);
    r.dl(37);
}

TEST_F(ImageStore, TheClockNameIsSecondsHundredthsHoursMinutes) {
    pc::RegisterDosService(m(), 0x2C, FixedTime);
    std::string placed;
    g_child = [&](Machine&) { placed = MemoryFileHostPath(); };
    ASSERT_EQ(SwapExec("C:\\TEMP;"), 0);
    EXPECT_EQ(placed, root + "/c/TEMP/09250E05");
}

// Free space of exactly the image's paragraphs is enough; one paragraph
// less is not (sectors of 16 bytes, one to a cluster: a cluster is a
// paragraph).
TEST_F(ImageStore, FreeSpaceOfExactlyTheImageIsEnough) {
    ASSERT_EQ(SwapExec("D:\\;"), 0);
    const uint16_t paras = kd::Get16(kd::ParasToWrite);
    ASSERT_GT(paras, 0x2000);
    std::string placed;
    g_child = [&](Machine&) { placed = MemoryFileHostPath(); };
    pc::SetDiskFreeOverride(m(), 'D', paras, 16, 1);
    EXPECT_EQ(SwapExec("D:\\;"), 0);
    EXPECT_EQ(placed.rfind(root + "/d/", 0), 0u) << placed;
    pc::SetDiskFreeOverride(m(), 'D', static_cast<uint16_t>(paras - 1), 16, 1);
    EXPECT_EQ(SwapExec("D:\\;"), 10);
    EXPECT_EQ(g_childRuns, 2);
}

}  // namespace
}  // namespace swap::testing
