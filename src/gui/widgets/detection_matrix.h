#pragma once

#include <QGroupBox>

#include <vector>

#include "core/folder_workflow/run_records.h"
#include "core/website_workflow/run_records.h"
#include "gui/rows/matrix_data.h"
#include "gui/widgets/matrix_model.h"

namespace mcd::gui {

class ResultsView;

// The detection matrix under the folder and website tables. Its data are built from the records through a
// cache that keeps each record's counts, and taken into the model in place where they can be.
class DetectionMatrix : public QGroupBox {
    Q_OBJECT

  public:
    static constexpr int PROGRAM_WIDTH = 240;
    static constexpr int KIND_WIDTH = MatrixModel::KIND_WIDTH;

    explicit DetectionMatrix(QWidget* parent = nullptr);

    // At most `budget` records are gone through anew; false while records are left for a later refresh.
    // With the list's change journal, only the records written since the last refresh are looked at.
    bool refresh(const std::vector<core::FolderFileResult>& records,
                 std::size_t budget = MatrixCache::UNLIMITED, const RecordChanges* changes = nullptr);
    bool refresh(const std::vector<core::WebsiteFileResult>& records,
                 std::size_t budget = MatrixCache::UNLIMITED, const RecordChanges* changes = nullptr);

    // Frees a slice of the lines of records that left the list; whether any still wait.
    void release_retired() { cache_.release_retired(); }
    bool releasing() const { return cache_.releasing(); }

    MatrixModel* model() const { return model_; }
    ResultsView* view() const { return view_; }

  private:
    void show_data(MatrixData matrix);

    MatrixCache cache_;
    MatrixModel* model_;
    ResultsView* view_;
};

}  // namespace mcd::gui
