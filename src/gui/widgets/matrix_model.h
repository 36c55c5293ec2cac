#pragma once

#include <QAbstractTableModel>

#include "gui/rows/matrix_data.h"

namespace mcd::gui {

// Programs × kinds of findings, with a sum line at the bottom: column "Programm", then one column per
// kind ("{engine}: {result}"), an empty cell where a program has no such finding.
class MatrixModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // Width of a kind's column; longer headings are shortened to it.
    static constexpr int KIND_WIDTH = 150;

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

}  // namespace mcd::gui
