// The memory file's host side: the digest that tells an intact image from a
// changed one, and the records by which a later run finds the memory files
// of editors that no longer run, removing only those.
#include "host/memory_image.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/settings.h"
#include "host/test_files.h"
#include "host/test_users.h"

namespace fs = std::filesystem;

namespace {

uint64_t DigestOf(const std::string& bytes, std::vector<size_t> pieces) {
    host::ImageDigest d;
    size_t at = 0;
    for (size_t n : pieces) {
        d.Add(bytes.data() + at, n);
        at += n;
    }
    d.Add(bytes.data() + at, bytes.size() - at);
    return d.Value();
}

TEST(ImageDigest, DependsOnEveryByteAndTheLengthNotOnThePieces) {
    std::string image(190192, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 131) ^ (i >> 7));
    const uint64_t whole = DigestOf(image, {});
    EXPECT_EQ(DigestOf(image, {64512, 64512}), whole);
    EXPECT_EQ(DigestOf(image, {1, 30, 33, 7, 100000}), whole);
    struct Change {
        const char* what;
        std::string bytes;
    };
    std::vector<Change> changes = {{"one bit of the first byte", image}, {"one bit of the last byte", image},
                                   {"a byte in the tail", image},        {"one byte longer", image + '\0'},
                                   {"one byte shorter", image.substr(0, image.size() - 1)},
                                   {"two words swapped", image}};
    changes[0].bytes[0] ^= 0x01;
    changes[1].bytes.back() ^= 0x80;
    changes[2].bytes[image.size() - 5] ^= 0x10;
    std::swap(changes[5].bytes[8000], changes[5].bytes[8008]);
    changes[5].bytes[8001] = 'x', changes[5].bytes[8009] = 'y';
    for (const Change& c : changes) EXPECT_NE(DigestOf(c.bytes, {}), whole) << c.what;
    EXPECT_NE(DigestOf("", {}), DigestOf(std::string(1, '\0'), {})) << "the empty stream";
}

class ImageRecords : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", (dir_.path() / "state").c_str(), 1);
        host::ReloadConfig();
        fs::create_directories(dir_.path() / "tmp");
    }
    void TearDown() override {
        ::unsetenv("XDG_STATE_HOME");
        host::ReloadConfig();
    }
    fs::path Records() const { return dir_.path() / "state/rentsched/images"; }
    size_t RecordCount() const {
        if (!fs::exists(Records())) return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator(Records()), fs::directory_iterator()));
    }
    // A memory file made and recorded as a process of its own would.
    static bool MakeImage(const fs::path& path) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ::write(fd, "image", 5) != 5) return false;
        host::FileIdentity id;
        bool ok = host::IdentityOf(fd, id);
        ::close(fd);
        return ok && host::RecordImage(path.string(), id);
    }
    // The same by a child process that then ends (or waits until killed).
    pid_t MakeImageElsewhere(const fs::path& path, bool staysRunning) {
        int ready[2];
        if (::pipe(ready) != 0) return -1;
        pid_t pid = ::fork();
        if (pid == 0) {
            bool ok = MakeImage(path);
            if (::write(ready[1], ok ? "y" : "n", 1) != 1) _exit(1);
            if (staysRunning) ::pause();
            _exit(0);
        }
        char b = 'n';
        if (::read(ready[0], &b, 1) != 1 || b != 'y') ADD_FAILURE() << "no image made";
        ::close(ready[0]);
        ::close(ready[1]);
        if (!staysRunning) ::waitpid(pid, nullptr, 0);
        return pid;
    }
    host::testing::TempDir dir_{"/tmp/rs_images_XXXXXX"};
};

// A killed editor's memory file goes at the next run; a running editor's,
// this process's own, and one that is no longer the recorded file stay.
TEST_F(ImageRecords, OnlyTheMemoryFilesOfEditorsThatNoLongerRunAreRemoved) {
    const fs::path tmp = dir_.path() / "tmp";
    MakeImageElsewhere(tmp / "0A0B0C0D", false);
    pid_t running = MakeImageElsewhere(tmp / "11111111", true);
    ASSERT_TRUE(MakeImage(tmp / "22222222"));
    MakeImageElsewhere(tmp / "33333333", false);
    // That one was put aside and another file stands under its name.
    fs::rename(tmp / "33333333", tmp / "moved");
    std::ofstream(tmp / "33333333") << "someone else's";
    ASSERT_EQ(RecordCount(), 4u);

    EXPECT_EQ(host::RemoveStaleImages(), 2);
    EXPECT_FALSE(fs::exists(tmp / "0A0B0C0D")) << "the killed editor's";
    EXPECT_TRUE(fs::exists(tmp / "11111111")) << "a running editor's";
    EXPECT_TRUE(fs::exists(tmp / "22222222")) << "this process's own";
    EXPECT_EQ(host::testing::ReadAll(tmp / "33333333"), "someone else's");
    EXPECT_TRUE(fs::exists(tmp / "moved"));
    EXPECT_EQ(RecordCount(), 2u);

    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    EXPECT_EQ(host::RemoveStaleImages(), 1);
    EXPECT_FALSE(fs::exists(tmp / "11111111"));
    EXPECT_TRUE(fs::exists(tmp / "22222222"));
}

// What a record says is checked against the file and the process: a file
// that has become another user's, or has a second name, is never removed;
// a process ID now used by a later process, or a record from before the
// machine last started, names an editor that is gone; another host's record
// is left for that host.
TEST_F(ImageRecords, ARecordRemovesOnlyTheUsersOwnFileOfAGoneEditor) {
    const fs::path tmp = dir_.path() / "tmp";
    MakeImageElsewhere(tmp / "linked", false);
    fs::create_hard_link(tmp / "linked", dir_.path() / "second-name");
    if (host::testing::NoOtherUser().empty()) {
        MakeImageElsewhere(tmp / "theirs", false);
        ASSERT_EQ(::chown((tmp / "theirs").c_str(), host::testing::OtherUid, host::testing::OtherUid), 0);
    }
    EXPECT_GE(host::RemoveStaleImages(), 1);
    EXPECT_TRUE(fs::exists(tmp / "linked"));
    if (host::testing::NoOtherUser().empty()) { EXPECT_TRUE(fs::exists(tmp / "theirs")); }
    EXPECT_EQ(RecordCount(), 0u) << "the records of gone editors go";

    // Records as another run would have written them, about this very
    // process ID: another start time, another boot, another host.
    ASSERT_TRUE(MakeImage(tmp / "own"));
    std::string mine;
    for (const auto& e : fs::directory_iterator(Records()))
        if (e.path().filename().string().rfind("editor." + std::to_string(::getpid()) + ".", 0) == 0)
            mine = host::testing::ReadAll(e.path());
    ASSERT_FALSE(mine.empty());
    auto field = [&](const std::string& key) {
        size_t at = mine.find("\n" + key + "=") + key.size() + 2;
        return mine.substr(at, mine.find('\n', at) - at);
    };
    struct Case {
        const char* what;
        std::string started, boot, host;
        bool removed;
    } cases[] = {
        {"a later process with the same ID", "1", field("boot"), field("host"), true},
        {"before the machine last started", field("started"), "00000000-0000-0000-0000-000000000000", field("host"), true},
        {"another host", field("started"), field("boot"), "elsewhere.example", false},
        {"this very process", field("started"), field("boot"), field("host"), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path image = tmp / ("case" + std::to_string(n));
        std::ofstream(image) << "image";
        fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write);
        struct stat st{};
        ASSERT_EQ(::stat(image.c_str(), &st), 0);
        std::string hex;
        for (unsigned char ch : image.string()) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", ch);
            hex += b;
        }
        std::ofstream(Records() / ("editor.case" + std::to_string(n)))
            << "rentsched memory images\npid=" << ::getpid() << "\nstarted=" << c.started << "\nboot=" << c.boot
            << "\nhost=" << c.host << "\nimage=" << st.st_dev << " " << st.st_ino << " " << hex << "\n";
        host::RemoveStaleImages();
        EXPECT_EQ(fs::exists(image), !c.removed) << c.what;
        ++n;
    }
    EXPECT_TRUE(fs::exists(tmp / "own"));
}

}  // namespace
