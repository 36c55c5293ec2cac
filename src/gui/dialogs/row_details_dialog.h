#pragma once

#include <QDialog>

#include <string>

#include "gui/rows/row_map.h"

class QPlainTextEdit;

namespace mcd::gui {

// "{label}:\n{value}\n\n" for each of engine, result, category, version, update and status that the row
// holds, in that order; an empty value shows as the dash.
std::string row_details_text(const RowMap& row);

// "Vollständige Ergebnisdetails": the row's details, read-only, with "Schließen".
class RowDetailsDialog : public QDialog {
    Q_OBJECT

  public:
    RowDetailsDialog(QWidget* parent, const RowMap& row);
    QPlainTextEdit* text_area() const { return text_; }

  private:
    QPlainTextEdit* text_;
};

}  // namespace mcd::gui
