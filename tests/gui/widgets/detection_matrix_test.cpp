#include "gui/widgets/detection_matrix.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>

#include <gtest/gtest.h>

#include "gui/text.h"
#include "gui/widgets/results_view.h"
#include "gui/widgets/roles.h"
#include "rows/record_builders.h"

namespace mcd::gui {
namespace {

using testing::folder_record;
using testing::report_of;

std::string cell(const MatrixModel& model, int row, int column) {
    return to_utf8(model.index(row, column).data().toString());
}

std::string head(const MatrixModel& model, int column, int role = Qt::DisplayRole) {
    return to_utf8(model.headerData(column, Qt::Horizontal, role).toString());
}

TEST(DetectionMatrix, ProgramsByKindsWithSumLineRebuiltAtEveryRefresh) {
    DetectionMatrix matrix;
    QAbstractItemModelTester tester(matrix.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(matrix.title(), "Meldungsmatrix: Programme × Meldungsarten");
    EXPECT_EQ(matrix.model()->rowCount(), 1);
    EXPECT_EQ(cell(*matrix.model(), 0, 0), "Summe: 0 Programme");

    matrix.refresh(std::vector<core::FolderFileResult>{
        folder_record("/p/<b>eins<b>.exe", "1", "warning",
                      report_of({{"Bkav", "malicious", "W32.AIDetectMalware"},
                                 {"Avast", "suspicious", ""},
                                 {"Zoner", "malicious", "<Gen>"}})),
        folder_record("/p/zwei.exe", "2", "warning",
                      report_of({{"Bkav", "malicious", "W32.AIDetectMalware"}}))});
    const MatrixModel& model = *matrix.model();
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(head(model, 3), "Zoner: <Gen>");
    EXPECT_EQ(head(model, 3, Qt::ToolTipRole), "Zoner: &lt;Gen&gt;");  // tips are rich text: escaped
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(head(model, 0), "Programm");
    EXPECT_EQ(head(model, 1), "Avast: Verdächtig");
    EXPECT_EQ(model.matrix().kinds.at(1), "Bkav: W32.AIDetectMalware");
    EXPECT_EQ(head(model, 2).substr(0, 9), "Bkav: W32");  // shortened to the column's width where needed
    EXPECT_EQ(head(model, 2, Qt::ToolTipRole), "Bkav: W32.AIDetectMalware");
    EXPECT_EQ(head(model, 2, ColumnKeyRole), "type_1");
    EXPECT_EQ(cell(model, 0, 0), "<b>eins<b>.exe");
    EXPECT_EQ(cell(model, 0, 1), "1");
    EXPECT_EQ(cell(model, 1, 1), "");
    EXPECT_EQ(cell(model, 2, 0), "Summe: 2 Programme");
    EXPECT_EQ(cell(model, 2, 2), "2");
    QHeaderView* header = matrix.view()->horizontalHeader();
    EXPECT_EQ(header->sectionSize(0), DetectionMatrix::PROGRAM_WIDTH);
    EXPECT_EQ(header->sectionSize(2), DetectionMatrix::KIND_WIDTH);

    matrix.refresh(std::vector<core::FolderFileResult>{folder_record("/p/drei.exe", "3", "clean")});
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(cell(model, 1, 0), "Summe: 1 Programme");
}

}  // namespace
}  // namespace mcd::gui
