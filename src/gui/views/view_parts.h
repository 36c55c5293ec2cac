#pragma once

#include <QComboBox>
#include <QString>

#include <functional>
#include <vector>

#include "gui/style/styles.h"
#include "gui/widgets/sortable_table.h"

class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace mcd::gui {

// Small builders the single-file views share.

// A plain-text label in a named style.
// A plain-text label in a named style; with a wrap width it breaks its lines at that width.
QLabel* styled_label(const QString& text, QWidget* parent, Style style, const char* object_name = nullptr,
                     int wrap_width = 0);

// A plain-text label without a named style.
QLabel* plain_label(const QString& text, QWidget* parent, const char* object_name = nullptr);

// A push button with an optional style, a tip (empty: none) and a click action guarded like every
// window callback.
QPushButton* action_button(const QString& text, QWidget* parent, const char* object_name,
                           std::function<void()> action, const QString& tip = {},
                           Style style = Style::Button);

// A push button of the scan views: a style and an optional tip (empty: none).
QPushButton* view_button(const QString& text, QWidget* parent, const QString& tip = {},
                         Style style = Style::Button);
// A labelled frame with the given padding.
QGroupBox* labelled_frame(const QString& title, int padding, QWidget* parent);

// A drop-down list that says when it is about to open.
class OpeningComboBox : public QComboBox {
  public:
    using QComboBox::QComboBox;
    std::function<void()> on_opening;
    void showPopup() override;
};

class DetectionMatrix;

// The lower half of the folder and website views: the summary frame, the line about double-clicks, an
// optional bar (the website view's filters), the result table and the detection matrix.
struct ResultsSectionParts {
    QString summary;           // text until the first run
    const char* summary_name;  // object names
    const char* table_name;
    QString activation_hint;
    QWidget* bar = nullptr;
    std::vector<ColumnDef> columns;
    TableOptions table;
};
struct ResultsSection {
    QLabel* summary = nullptr;
    SortableTable* table = nullptr;
    DetectionMatrix* matrix = nullptr;
};
// Adds the section to `grid` (one column) from `row` on; the table's row stretches.
ResultsSection add_results_section(QGridLayout* grid, int row, QWidget* parent, ResultsSectionParts parts);

}  // namespace mcd::gui
