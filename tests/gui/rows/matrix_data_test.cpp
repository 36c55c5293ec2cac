#include "gui/rows/matrix_data.h"

#include <gtest/gtest.h>

#include "rows/record_builders.h"

namespace mcd::gui {
namespace {

using testing::folder_record;
using testing::report_of;
using testing::website_record;

TEST(MatrixData, RecordsWithoutDetectionsGiveOnlyLines) {
    const MatrixData data = _matrix_data(std::vector<core::FolderFileResult>{
        folder_record("/p/a.exe", "1", "clean", report_of({{"A", "undetected", ""}})),
        folder_record("/p/b.exe", "2", "pending"), folder_record("", "3", "error")});
    EXPECT_TRUE(data.kinds.empty());
    EXPECT_TRUE(data.totals.empty());
    ASSERT_EQ(data.lines.size(), 3u);
    EXPECT_EQ(data.lines[0].name, "a.exe");
    EXPECT_EQ(data.lines[2].name, "Datei");
}

TEST(MatrixData, SharedKindsShareAColumnSortedIgnoringCase) {
    const core::FileReport first = report_of(
        {{"Bkav", "malicious", "W32.AIDetectMalware"}, {"avast", "suspicious", ""}, {"X", "undetected", ""}});
    const core::FileReport second =
        report_of({{"Bkav", "malicious", "W32.AIDetectMalware"}, {"Cylance", "malicious", "Unsafe"}});
    const MatrixData data = _matrix_data(std::vector<core::WebsiteFileResult>{
        website_record("https://example.org/eins.exe", "1", "warning", first),
        website_record("https://example.org/zwei.exe", "2", "warning", second),
        website_record("https://example.org/drei.exe", "", "error")});
    EXPECT_EQ(data.kinds, (std::vector<std::string>{"avast: Verdächtig", "Bkav: W32.AIDetectMalware",
                                                    "Cylance: Unsafe"}));
    EXPECT_EQ(data.totals, (std::vector<int>{1, 2, 1}));
    ASSERT_EQ(data.lines.size(), 3u);
    EXPECT_EQ(data.lines[0].name, "eins.exe");
    EXPECT_EQ(data.lines[2].name, "drei.exe");
    const int expected[3][3] = {{1, 1, 0}, {0, 1, 1}, {0, 0, 0}};
    for (std::size_t line = 0; line < 3; ++line) {
        for (std::size_t kind = 0; kind < 3; ++kind) {
            EXPECT_EQ(data.count(line, kind), expected[line][kind]) << line << "/" << kind;
        }
    }
}

TEST(MatrixData, OneProgramWithTheSameFindingTwiceCountsTwo) {
    const MatrixData data = _matrix_data(std::vector<core::FolderFileResult>{
        folder_record("/p/a.exe", "1", "warning",
                      report_of({{"Gen", "malicious", "Heur"}, {"Gen", "malicious", "Heur"}}))});
    ASSERT_EQ(data.kinds.size(), 1u);
    EXPECT_EQ(data.count(0, 0), 2);
    EXPECT_EQ(data.totals[0], 2);
}

}  // namespace
}  // namespace mcd::gui
