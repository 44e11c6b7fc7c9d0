// A booted headless machine in a fresh working directory, with a recording
// printer on PRN and the printer stream in text mode as start-up leaves it.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/files.h"
#include "host/printer.h"
#include "pc/crt.h"
#include "pc/process.h"
#include "pc/test_support.h"
#include "print/printer.h"
#include "store/addendum_record.h"
#include "tui/state.h"

namespace printtest {

struct Recorder : host::PrinterSink {
    std::string bytes;
    bool fail = false;      // answer every write with a failure
    int writes = 0;
    bool Write(const char* b, size_t n) override {
        ++writes;
        if (fail) return false;
        bytes.append(b, n);
        return true;
    }
};

inline const std::string Esc = "\x1b";
inline const std::string Hcl6Select = "\x1b&l0O\x1b(0U\x1b(s1p6.0v0s0b125T";
inline const std::string PageSetUp = "\x1b(9210X\x1b&l48d8e6D\x1b&k10.0H\x1b&a0c0R";

class PrintFixture : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/rs_print_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        std::filesystem::current_path(dir_);
        host::FilesReset();   // the DOS current directory is taken from here
        machine_ = std::make_unique<pc::testing::TestMachine>();
        pc::InitProcess(machine_->machine, {});
        host::PrinterReset();
        host::SetPrinterSink(&prn);
        pc::CrtSetMode(4, pc::CrtTextMode);   // as start-up does
        std::memset(RecordBytes(), 0, sizeof(AddendumRecord));
        Settings().MenuTextAttr = 0x07;
        Settings().WindowAttr = 0x70;
    }
    void TearDown() override {
        host::SetPrinterSink(nullptr);
        machine_.reset();
        std::filesystem::current_path(old_);
        host::FilesReset();
        std::filesystem::remove_all(dir_);
    }
    pc::testing::TestMachine& tm() { return *machine_; }
    void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    Recorder prn;
    std::filesystem::path old_, dir_;
    std::unique_ptr<pc::testing::TestMachine> machine_;
};

// A line as the printer gets it: one blank, then the 93 columns (or more
// where a value runs past them).
inline std::string Blank(size_t n = 93) { return std::string(n, ' '); }

}  // namespace printtest
