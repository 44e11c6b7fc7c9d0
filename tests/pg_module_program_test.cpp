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

// A module that is missing, not a shared object, or some other library:
// one line naming the package, exit 1, nothing drawn. The editor and the
// report tool alike.
TEST(PgModule, AModuleThatCannotBeLoadedIsReportedBeforeAnythingIsDrawn) {
    struct Case {
        const char* module;
        const char* says;
    };
    const Case cases[] = {
        {"/nonexistent/rentsched-pg.so", "rentsched-pg.so: cannot open shared object file"},
        {"not-a-module.so", "(./not-a-module.so: "},
        {"libm.so.6", "is not the PostgreSQL engine of this build"},
    };
    for (const Case& c : cases) {
        for (const char* program : {"rentsched", "rentsched-report"}) {
            rstest::PtyOptions o;
            o.binary = rstest::Program(program);
            if (std::string(program) == "rentsched-report") o.args = {"list"};
            o.files = {{"not-a-module.so", "no ELF here"}};
            o.env = {{"RENTSCHED_RECMGR", "host=/nonexistent dbname=rent"},
                     {"RENTSCHED_PG_MODULE", c.module[0] == 'n' ? "./not-a-module.so" : c.module}};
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
