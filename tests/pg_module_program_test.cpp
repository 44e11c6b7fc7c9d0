// The shared engine is a module the programs load only when the setting
// names a PostgreSQL server: no program links the client library, and one
// that cannot load the module says what to install before it draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/harness/pty_session.h"

namespace {

std::string Ldd(const std::string& program) {
    std::string out;
    std::FILE* p = ::popen(("ldd '" + program + "' 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    return out;
}

TEST(PgModule, NoProgramLinksTheClientLibraryOrCairo) {
    for (const char* name : {"rentsched", "rentsched-report", "rentsched-init", "rentsched-keys"}) {
        std::string libs = Ldd(rstest::Program(name));
        ASSERT_NE(libs.find("libc.so"), std::string::npos) << name << ": " << libs;
        EXPECT_EQ(libs.find("libpq"), std::string::npos) << name << ": " << libs;
        EXPECT_EQ(libs.find("libcairo"), std::string::npos) << name << ": " << libs;
    }
}

std::string Fixture(const char* kind) { return std::string(RS_PG_FIXTURES) + "/pg_fixture_" + kind + ".so"; }

// A shared object of this build's kind with the ELF header's machine
// changed to another one (AArch64 for x86-64, x86-64 otherwise).
std::string ForAnotherMachine(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    if (bytes.size() < 20) return bytes;
    const bool x86 = bytes[18] == 62 && bytes[19] == 0;
    bytes[18] = static_cast<char>(x86 ? 183 : 62);
    bytes[19] = 0;
    return bytes;
}

// A module that is missing, not a shared object, some other library, one
// of an older interface (whose entry answers null, is data, or takes other
// arguments), one that names this interface but is not of this build, or
// one for another machine: one line naming the package, exit 1, nothing
// drawn, and nothing of the module called. The editor and the report tool
// alike.
TEST(PgModule, AModuleThatCannotBeLoadedIsReportedBeforeAnythingIsDrawn) {
    struct Case {
        std::string module;
        const char* says;
    };
    const std::string notOurs = "is not the PostgreSQL engine of this build";
    const Case cases[] = {
        {"/nonexistent/rentsched-pg.so", "rentsched-pg.so: cannot open shared object file"},
        {"./not-a-module.so", "(./not-a-module.so: "},
        {"libm.so.6", notOurs.c_str()},
        {Fixture("old_revision"), notOurs.c_str()},
        {Fixture("old_entry_is_data"), notOurs.c_str()},
        {Fixture("old_signature"), notOurs.c_str()},
        {Fixture("other_revision"), notOurs.c_str()},
        {Fixture("functions_in_data"), notOurs.c_str()},
        {"./other-machine.so", "(./other-machine.so: not a module for this machine)"},
    };
    const std::string otherMachine = ForAnotherMachine(Fixture("other_revision"));
    for (const Case& c : cases) {
        for (const char* program : {"rentsched", "rentsched-report"}) {
            rstest::PtyOptions o;
            o.binary = rstest::Program(program);
            if (std::string(program) == "rentsched-report") o.args = {"list"};
            o.files = {{"not-a-module.so", "no ELF here"}, {"other-machine.so", otherMachine}};
            o.env = {{"RENTSCHED_RECMGR", "host=/nonexistent dbname=rent"}, {"RENTSCHED_PG_MODULE", c.module}};
            o.sync = false;
            o.cols = 250;   // the whole line on one row
            rstest::PtySession s(o);
            EXPECT_EQ(s.Exit(), 1) << program << " " << c.module;
            std::string line = s.Text(0);
            EXPECT_EQ(line.rfind(std::string(program) + ": ", 0), 0u) << s.Dump();
            EXPECT_NE(line.find(c.says), std::string::npos) << s.Dump();
            EXPECT_TRUE(line.ends_with("; install the rentsched-postgresql package")) << s.Dump();
            EXPECT_EQ(s.Text(1), "") << s.Dump();
        }
    }
}

}  // namespace
