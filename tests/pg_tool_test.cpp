// rentsched-report against the shared engine, and its copy between the
// engines: every report and clipboard entry moved, compared, and a copy
// that would mix two offices' files refused.
#include "clip/clipboard_file.h"
#include "recmgr/tests/engine_fixture.h"
#include "session/init_record.h"
#include "tests/support/init_file.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;

namespace recmgr::testing {
namespace {

struct Result {
    int exit = -1;
    std::string out, err;
};

class PgToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server = PgServer::Shared(&why);
        if (!server) GTEST_SKIP() << why;
        char tmpl[] = "/tmp/rspgtoolXXXXXX";
        dir = ::mkdtemp(tmpl);
        fs::create_directory(fs::path(dir) / "data");
        // The data path is absolute, so this test's ADDM.DAT has a name of
        // its own on the shared server.
        InitSettings s;
        rstest::SetDataPath(s, dir + "/data/APR.DAT");
        std::ofstream(fs::path(dir) / "init.dat", std::ios::binary) << rstest::InitFileBytes(s);
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    Result Run(std::vector<std::string> args, const std::string& engine = "", const std::string& cwd = "") {
        args.insert(args.begin(), RS_REPORT_TOOL);
        std::vector<std::string> env = {"RENTSCHED_TEST_CLOCK=20260301120000"};
        if (!engine.empty()) env.push_back("RENTSCHED_RECMGR=" + engine);
        rstest::ToolRun run = rstest::RunTool(cwd.empty() ? dir : cwd, args, env);
        return {run.code, std::move(run.out), std::move(run.err)};
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(fs::path(dir) / name, std::ios::binary) << text;
        return (fs::path(dir) / name).string();
    }
    // The clipboard's records as one engine holds them, by the name the
    // program opens (the plain name in the working directory).
    std::vector<Bytes> Clipboard(Engine& e) {
        std::string was = fs::current_path();
        fs::current_path(dir);
        Handle h(e);
        Request r;
        r.op = op::Open;
        r.posBlock = h.pos;
        r.key = h.key;
        r.keyLength = MaxKeyLength;
        r.dosName = "RNTCLIP.DAT";
        r.hostPath = dir + "/RNTCLIP.DAT";
        std::vector<Bytes> all;
        if (e.Call(r) == status::Ok) {
            Bytes rec;
            for (uint16_t st = h.Get(op::GetFirst, rec); st == status::Ok; st = h.Get(op::GetNext, rec))
                all.push_back(rec);
        }
        fs::current_path(was);
        return all;
    }

    PgServer* server = nullptr;
    std::string dir;
};

TEST_F(PgToolTest, CopyMovesEveryReportAndClipboardEntryToTheServerAndBack) {
    std::string sample = std::string(RS_SOURCE_DIR) + "/demo/sample-report.json";
    ASSERT_EQ(Run({"import", sample}).exit, 0);
    ASSERT_EQ(Run({"import", Write("b.json", R"({"file_id":"777","appraiser":"Ann Lee"})")}).exit, 0);
    {
        auto lite = MakeEngine("sqlite");
        Handle h(*lite);
        Bytes spec(ClipFileSpec(), ClipFileSpec() + ClipSpecLength);
        ASSERT_EQ(h.Create(dir + "/RNTCLIP.DAT", spec), status::Ok);
        ASSERT_EQ(h.Open(dir + "/RNTCLIP.DAT"), status::Ok);
        for (int i = 0; i < 3; ++i) {
            Bytes e(26, 0);
            Put16(e, 0, 5);
            Put16(e, 2, static_cast<uint16_t>(i));
            std::string name = "Name " + std::to_string(i), text = std::string(40 * i, 'x');
            std::memcpy(e.data() + 4, name.data(), name.size());
            e.insert(e.end(), text.begin(), text.end());
            e.push_back(0);
            ASSERT_EQ(h.Insert(e), status::Ok);
        }
    }
    Result listed = Run({"list"});
    ASSERT_EQ(listed.exit, 0) << listed.err;
    ASSERT_EQ(Run({"comps", "import", Write("mls.csv", "Address,Rent\n1 Copy Ln,900\n2 Copy Ln,950\n")}).exit, 0);
    Result comps = Run({"comps", "export"});
    ASSERT_EQ(comps.exit, 0) << comps.err;

    Result copy = Run({"copy", "--from", "sqlite", "--to", server->Uri()});
    ASSERT_EQ(copy.exit, 0) << copy.err;
    EXPECT_NE(copy.out.find("ADDM.DAT: 2 records copied and compared"), std::string::npos) << copy.out;
    EXPECT_NE(copy.out.find("RNTCLIP.DAT: 3 records copied and compared"), std::string::npos) << copy.out;
    EXPECT_NE(copy.out.find("RNTCOMP.DAT: "), std::string::npos) << copy.out;
    EXPECT_EQ(Run({"comps", "export"}, server->Uri()).out, comps.out);

    // The report tool on the server sees what it saw in the files.
    Result pgList = Run({"list"}, server->Uri());
    ASSERT_EQ(pgList.exit, 0) << pgList.err;
    EXPECT_EQ(pgList.out, listed.out);
    Result a = Run({"export", "1042"}), b = Run({"export", "1042"}, server->Uri());
    ASSERT_EQ(b.exit, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    auto lite = MakeEngine("sqlite");
    auto pg = MakeEngine(server->Uri());
    std::vector<Bytes> clip = Clipboard(*lite);
    ASSERT_EQ(clip.size(), 3u);
    EXPECT_EQ(Clipboard(*pg), clip);

    // A second copy would mix the files: refused, nothing written.
    Result again = Run({"copy", "--from", "sqlite", "--to", server->Uri()});
    EXPECT_EQ(again.exit, 1);
    EXPECT_NE(again.err.find("already holds records"), std::string::npos) << again.err;
    EXPECT_EQ(Run({"list"}, server->Uri()).out, listed.out);

    // And back to files on a machine that has none yet.
    fs::remove(fs::path(dir) / "data" / "ADDM.DAT");
    fs::remove(fs::path(dir) / "RNTCLIP.DAT");
    fs::remove(fs::path(dir) / "data" / "RNTCOMP.DAT");
    Result back = Run({"copy", "--from", server->Uri(), "--to", "sqlite"});
    ASSERT_EQ(back.exit, 0) << back.err;
    EXPECT_EQ(Run({"comps", "export"}).out, comps.out);
    EXPECT_EQ(Run({"list"}).out, listed.out);
    EXPECT_EQ(Run({"export", "1042"}).out, a.out);
    EXPECT_EQ(Clipboard(*lite), clip);
}

// The server's engine stores an import's entries one by one (it serves no
// Insert Extended), the files' engine many at a time: the same library.
TEST_F(PgToolTest, AnImportOnTheServerStoresWhatItStoresInTheFiles) {
    std::string csv = "Address,City,Rent,Lease Date\n";
    for (int i = 0; i < 25; ++i) csv += std::to_string(10 + i) + " Server Ln,Salem," + std::to_string(900 + i) + ",03/01/2026\n";
    csv += "12 Server Lane,Salem,1999,3/1/26\n";   // a lease of line 4 again
    const std::string file = Write("mls.csv", csv);
    std::vector<Result> lite, pg;
    for (const std::string& engine : {std::string(), server->Uri()}) {
        std::vector<Result>& out = engine.empty() ? lite : pg;
        out.push_back(Run({"comps", "import", file}, engine));
        out.push_back(Run({"comps", "import", file}, engine));   // again: each replaces itself
        out.push_back(Run({"comps", "export"}, engine));
    }
    for (size_t i = 0; i < lite.size(); ++i) {
        ASSERT_EQ(lite[i].exit, 0) << lite[i].err;
        EXPECT_EQ(pg[i].exit, lite[i].exit) << pg[i].err;
        EXPECT_EQ(pg[i].out, lite[i].out);
        EXPECT_EQ(pg[i].err, lite[i].err);
    }
    EXPECT_NE(lite[0].out.find("26 comparables stored from " + file + " (1 replacing"), std::string::npos) << lite[0].out;
    EXPECT_NE(lite[1].out.find("(26 replacing"), std::string::npos) << lite[1].out;
    EXPECT_NE(lite[2].out.find("\"1999\""), std::string::npos);
}

TEST_F(PgToolTest, CopyRefusesSettingsThatNameNoEngineWithoutShowingThem) {
    struct Case {
        std::vector<std::string> args;
        int exit;
    };
    const Case cases[] = {
        {{"copy", "--from", "sqlite", "--to", "postgresql://ann:s3cret@office/rent"}, 2},
        {{"copy", "--from", "host=office password=s3cret", "--to", "sqlite"}, 2},
        {{"copy", "--from", "sqlite", "--to", "sqlite"}, 2},
        {{"copy", "--from", "sqlite"}, 2},
    };
    for (const Case& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.exit, c.exit) << c.args.back();
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
    }
    // A source with nothing in it copies nothing and says so.
    Result empty = Run({"copy", "--from", "sqlite", "--to", server->Uri()});
    EXPECT_EQ(empty.exit, 0) << empty.err;
    EXPECT_NE(empty.out.find("ADDM.DAT: not in the source"), std::string::npos) << empty.out;
}

// A user of the office who may not create tables (the first user made the
// others, as the README's grants say): the library the first save or
// rebuild would make is refused with one line that says why, and the
// reports stay reachable.
TEST_F(PgToolTest, AUserWhoMayNotCreateTheLibrarysTableIsToldSoInOneLine) {
    // The first user stores a report without comparables, so the catalog
    // and ADDM.DAT exist and the library is not made yet.
    ASSERT_EQ(Run({"import", Write("b.json", R"({"file_id":"777","appraiser":"Ann Lee"})")}, server->Uri()).exit, 0);
    ASSERT_TRUE(server->Sql("CREATE ROLE clerk LOGIN; "
                            "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO clerk; "
                            "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO clerk; "
                            "REVOKE CREATE ON SCHEMA public FROM PUBLIC"));
    std::string clerk = server->Uri();
    clerk.replace(clerk.find("user=postgres"), std::string("user=postgres").size(), "user=clerk");
    ASSERT_EQ(Run({"list"}, clerk).exit, 0);
    Result r = Run({"comps", "rebuild"}, clerk);
    EXPECT_EQ(r.exit, 1);
    // The server's own words for it.
    EXPECT_NE(r.err.find("RNTCOMP.DAT: the server at \"" + server->Directory() + "\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("permission denied for schema public (status 46)"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Once the first user has made it, the clerk uses it.
    ASSERT_EQ(Run({"comps", "rebuild"}, server->Uri()).exit, 0);
    ASSERT_TRUE(server->Sql("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO clerk; "
                            "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO clerk"));
    r = Run({"comps", "import", Write("mls.csv", "Address,Rent\n1 Clerk Ln,900\n")}, clerk);
    EXPECT_EQ(r.exit, 0) << r.err;
}

}  // namespace
}  // namespace recmgr::testing
