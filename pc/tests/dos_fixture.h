// A booted headless machine whose drive C: is a fresh temporary directory,
// with helpers to make DOS calls on names and buffers in model memory.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "host/files.h"
#include "host/settings.h"
#include "pc/test_support.h"

namespace pc::testing {

class DosFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/rs_dos_XXXXXX";
        // mkdtemp fills in the X characters in place, so the template has to be a writable array.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        mkdir((root + "/work").c_str(), 0755);
        // The drive map is set before the machine is built, and TearDown undoes the two in reverse
        // order.
        host::FilesConfigure({{'C', root}}, root + "/work");
        t = std::make_unique<TestMachine>();
    }
    void TearDown() override {
        t.reset();
        host::FilesReset();
        // Tests may take write permission away, and rm cannot empty a directory that lacks it, so
        // the permission is given back first.
        std::string cmd = "chmod -R u+w '" + root + "' && rm -rf '" + root + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    Machine& m() { return t->machine; }

    // Scratch memory for names and buffers, in the program's data.
    static constexpr uint16_t Seg = map::ImageSeg;
    // The name area ends where the buffer begins, so a name with its zero must fit in 0x200 bytes.
    static constexpr uint16_t NameOff = map::ProgDataOff;
    static constexpr uint16_t BufOff = map::ProgDataOff + 0x200;

    // Registers go in by value: the caller's copy changes only if it assigns the result.
    Regs Call(Regs r) {
        Int86(0x21, r);
        return r;
    }
    Regs NameCall(uint16_t ax, const std::string& name, uint16_t cx = 0) {
        PutBytes(NameOff, name + std::string(1, '\0'));
        Regs r;
        r.ax = ax;
        r.cx = cx;
        r.ds = Seg;
        r.dx = NameOff;
        return Call(r);
    }
    void PutBytes(uint16_t off, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) m().Write8(map::Linear(Seg, static_cast<uint16_t>(off + i)), static_cast<uint8_t>(s[i]));
    }
    std::string GetBytes(uint16_t off, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += static_cast<char>(m().Read8(map::Linear(Seg, static_cast<uint16_t>(off + i))));
        return s;
    }
    // Empty data gives CX = 0, which DOS takes as an order to set the end of the file at the
    // current position.
    Regs Write(uint16_t handle, const std::string& data) {
        PutBytes(BufOff, data);
        Regs r;
        r.ah(0x40);
        r.bx = handle;
        r.cx = static_cast<uint16_t>(data.size());
        r.ds = Seg;
        r.dx = BufOff;
        return Call(r);
    }
    // AX holds the count actually read, so a short read returns a shorter string.
    std::string Read(uint16_t handle, uint16_t n) {
        Regs r;
        r.ah(0x3F);
        r.bx = handle;
        r.cx = n;
        r.ds = Seg;
        r.dx = BufOff;
        r = Call(r);
        EXPECT_FALSE(r.cf);
        return GetBytes(BufOff, r.ax);
    }
    Regs Close(uint16_t handle) {
        Regs r;
        r.ah(0x3E);
        r.bx = handle;
        return Call(r);
    }

    void HostWrite(const std::string& rel, const std::string& data) {
        // The temporary stream closes at the end of the statement, so the data is on the host
        // before the next DOS call.
        std::ofstream(root + "/" + rel, std::ios::binary) << data;
    }
    // A missing file also reads as an empty string; HostExists tells the two apart.
    std::string HostRead(const std::string& rel) {
        std::ifstream in(root + "/" + rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool HostExists(const std::string& rel) { return access((root + "/" + rel).c_str(), F_OK) == 0; }

    std::string root;
    std::unique_ptr<TestMachine> t;
};

}  // namespace pc::testing
