#pragma once

#include <QAbstractTableModel>
#include <QGroupBox>

#include <vector>

#include "core/folder_workflow/run_records.h"
#include "core/website_workflow/run_store.h"
#include "gui/rows/matrix_data.h"

namespace mcd::gui {

class ResultsView;

// Programs × kinds of findings, with a sum line at the bottom: column "Programm", then one column per
// kind ("{engine}: {result}"), an empty cell where a program has no such finding.
class MatrixModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    using QAbstractTableModel::QAbstractTableModel;

    // Takes the new data in place where the kinds stayed and the lines so far kept their names: changed
    // lines are announced as changed, new ones as inserted before the sum line; otherwise a reset.
    void set_data(MatrixData data);
    const MatrixData& matrix() const { return data_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    MatrixData data_;
};

// The detection matrix under the folder and website tables. Its data are built from the records through a
// cache that keeps each record's counts, and taken into the model in place where they can be.
class DetectionMatrix : public QGroupBox {
    Q_OBJECT

  public:
    static constexpr int PROGRAM_WIDTH = 240;
    static constexpr int KIND_WIDTH = 150;

    explicit DetectionMatrix(QWidget* parent = nullptr);

    // At most `budget` records are gone through anew; false while records are left for a later refresh.
    // With the list's change journal, only the records written since the last refresh are looked at.
    bool refresh(const std::vector<core::FolderFileResult>& records,
                 std::size_t budget = MatrixCache::UNLIMITED, const RecordChanges* changes = nullptr);
    bool refresh(const std::vector<core::WebsiteFileResult>& records,
                 std::size_t budget = MatrixCache::UNLIMITED, const RecordChanges* changes = nullptr);

    MatrixModel* model() const { return model_; }
    ResultsView* view() const { return view_; }

  private:
    void show_data(MatrixData matrix);

    MatrixCache cache_;
    MatrixModel* model_;
    ResultsView* view_;
};

}  // namespace mcd::gui
