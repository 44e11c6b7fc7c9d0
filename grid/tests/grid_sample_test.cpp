// The demo's sample report carries the figures the editor computes for it.
#include <fstream>
#include <sstream>

#include "grid/tests/grid_fixture.h"
#include "store/report_json.h"

namespace grid_test {
namespace {

using SampleReportTest = GridTest;

TEST_F(SampleReportTest, StoredFiguresAreTheComputedOnes) {
    std::ifstream in(RS_SOURCE_DIR "/demo/sample-report.json");
    ASSERT_TRUE(in) << "demo/sample-report.json";
    std::stringstream json;
    json << in.rdbuf();
    std::string error;
    ASSERT_TRUE(ReportFromJson(json.str(), RecordBuffer(), error)) << error;

    // The loaded results are kept here and their fields blanked before anything is recomputed, so
    // a match below can only come from ComputeTotals, not from text left in the fields.
    std::string stored[3][6];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 6; ++i) {
            stored[k][i] = Result(k, i);
            // Results of successive comparables lie 8 table entries apart: k = 1, i = 2 is entry
            // 14.
            SetFieldText(FieldTable[4 + 8 * k + i], "", 0);
        }
    Settings().MarkChar = 'X';   // the demo user's mark (demo/init-args)
    for (int k = 0; k < 3; ++k) {
        ComputeTotals(k);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(Result(k, i), stored[k][i]) << "comparable " << k + 1 << " result " << i;
        // Blank stored amounts would also equal blank computed ones, so this rules out an empty
        // match.
        EXPECT_NE(stored[k][NetAmount], "");
    }
}

}  // namespace
}  // namespace grid_test
