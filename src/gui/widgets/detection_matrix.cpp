#include "gui/widgets/detection_matrix.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

#include "gui/style/styles.h"
#include "gui/text.h"
#include "gui/widgets/results_view.h"
#include "gui/widgets/roles.h"

namespace mcd::gui {

namespace {
constexpr int MATRIX_ROW_HEIGHT = 24;
constexpr int MATRIX_LINES = 6;
}  // namespace

DetectionMatrix::DetectionMatrix(QWidget* parent)
    : QGroupBox(QStringLiteral("Meldungsmatrix: Programme \u00d7 Meldungsarten"), parent),
      model_(new MatrixModel(this)),
      view_(new ResultsView(this)) {
    setObjectName(QStringLiteral("detectionMatrix"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    view_->setObjectName(QStringLiteral("matrix"));
    view_->setModel(model_);
    view_->set_visible_rows(MATRIX_LINES);
    view_->setFont(results_font());
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(MATRIX_ROW_HEIGHT);
    QHeaderView* header = view_->horizontalHeader();
    header->setFont(results_heading_font());
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setDefaultSectionSize(KIND_WIDTH);
    header->setStretchLastSection(false);
    header->setSectionsClickable(false);
    header->setTextElideMode(Qt::ElideRight);
    view_->setTextElideMode(Qt::ElideRight);
    layout->addWidget(view_, 1);
    // Six lines when there is room; below the results of a low window it may shrink to the headings, one
    // line and the scroll bar.
    view_->setMinimumHeight(view_->horizontalHeader()->sizeHint().height() + MATRIX_ROW_HEIGHT +
                            view_->horizontalScrollBar()->sizeHint().height() + 2 * view_->frameWidth());
    show_data({});
}

void DetectionMatrix::show_data(MatrixData matrix) {
    model_->set_data(std::move(matrix));
    if (view_->horizontalHeader()->sectionSize(0) != PROGRAM_WIDTH) {
        view_->horizontalHeader()->resizeSection(0, PROGRAM_WIDTH);
    }
}

bool DetectionMatrix::refresh(const std::vector<core::FolderFileResult>& records, std::size_t budget,
                              const RecordChanges* changes) {
    if (auto matrix = cache_.update(records, budget, changes)) {
        show_data(std::move(*matrix));
    }
    return cache_.complete();
}

bool DetectionMatrix::refresh(const std::vector<core::WebsiteFileResult>& records, std::size_t budget,
                              const RecordChanges* changes) {
    if (auto matrix = cache_.update(records, budget, changes)) {
        show_data(std::move(*matrix));
    }
    return cache_.complete();
}

}  // namespace mcd::gui
