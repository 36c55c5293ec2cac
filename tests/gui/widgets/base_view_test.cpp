#include "gui/views/base_view.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "gui/rows/descriptions.h"
#include "gui/rows/result_rows.h"
#include "gui/state/app_state.h"
#include "gui/widgets/sortable_table.h"
#include "rows/record_builders.h"
#include "support/fake_actions.h"
#include "widgets/table_fixture.h"

namespace mcd::gui {

namespace {

// The smallest view: a folder table whose double-click goes to the folder run actions.
class FolderResultsView : public BaseView {
  public:
    FolderResultsView(QWidget* parent, FolderRunActions& actions) : BaseView(parent), actions_(actions) {
        TableOptions options;
        options.descriptions = FOLDER_TABLE_DESCRIPTIONS;
        options.on_activate = [this](const RowMap& row) { actions_.show_folder_result(row); };
        table_ =
            new SortableTable(this, {{"status", "Status", 125}, {"file", "Datei", 165}}, std::move(options));
        (new QVBoxLayout(this))->addWidget(table_);
    }
    void refresh(const AppState& state) override { table_->set_rows(folder_result_rows(state)); }
    SortableTable* table() const override { return table_; }

  private:
    FolderRunActions& actions_;
    SortableTable* table_;
};

TEST(BaseView, AViewRefreshesFromTheStateAndCallsItsActionsWithTheChosenRow) {
    testing::FakeActions controller;
    FolderResultsView view(nullptr, controller);
    view.resize(800, 400);
    view.show();
    BaseView& base = view;
    AppState state;
    state.folder_records = {testing::folder_record("/p/b.exe", "sha-b", "clean"),
                            testing::folder_record("/p/a.exe", "sha-a", "warning")};
    base.refresh(state);
    ASSERT_NE(base.table(), nullptr);
    ASSERT_EQ(base.table()->row_count(), 2u);
    SortableTable& table = *base.table();
    QTest::mouseClick(table.tree()->viewport(), Qt::LeftButton, {}, testing::row_point(table, 1));
    QTest::mouseDClick(table.tree()->viewport(), Qt::LeftButton, {}, testing::row_point(table, 1));
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"show_folder_result sha-b"}));
}

}  // namespace
}  // namespace mcd::gui
