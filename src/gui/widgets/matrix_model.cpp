#include "gui/widgets/matrix_model.h"

#include <QFont>
#include <QFontMetrics>

#include "gui/style/styles.h"
#include "gui/text.h"
#include "gui/widgets/roles.h"

namespace mcd::gui {

void MatrixModel::set_data(MatrixData data) {
    const std::size_t before = data_.lines.size();
    const std::size_t after = data.lines.size();
    // New lines reset the model: the sum line under them changes with them, which an insertion cannot say.
    bool in_place = data.kinds == data_.kinds && after == before;
    for (std::size_t line = 0; in_place && line < before; ++line) {
        in_place = data.lines[line].name == data_.lines[line].name;
    }
    if (!in_place) {
        beginResetModel();
        data_ = std::move(data);
        endResetModel();
        return;
    }
    int first = -1;
    int last = -1;
    for (std::size_t line = 0; line < before; ++line) {
        if (data.lines[line].counts != data_.lines[line].counts) {
            first = first < 0 ? static_cast<int>(line) : first;
            last = static_cast<int>(line);
        }
    }
    const bool totals_changed = data.totals != data_.totals;
    if (after > before) {
        beginInsertRows({}, static_cast<int>(before), static_cast<int>(after) - 1);
        data_ = std::move(data);
        endInsertRows();
    } else {
        data_ = std::move(data);
    }
    const int last_column = columnCount() - 1;
    if (first >= 0) {
        emit dataChanged(index(first, 0), index(last, last_column));
    }
    const int sum_line = static_cast<int>(data_.lines.size());
    if (totals_changed || after > before) {
        emit dataChanged(index(sum_line, 0), index(sum_line, last_column));
    }
}

int MatrixModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(data_.lines.size()) + 1;  // and the sum line
}

int MatrixModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(data_.kinds.size()) + 1;
}

QVariant MatrixModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    const bool sum_line = row == data_.lines.size();
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue((column == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    }
    if (role == Qt::FontRole && sum_line) {
        QFont font = results_font();
        font.setBold(true);
        return font;
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (column == 0) {
        return sum_line ? QStringLiteral("Summe: %1 Programme").arg(data_.lines.size())
                        : qs(data_.lines[row].name);
    }
    const int count = sum_line ? data_.totals[column - 1] : data_.count(row, column - 1);
    return count == 0 ? QString() : QString::number(count);
}

QVariant MatrixModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const auto column = static_cast<std::size_t>(section);
    switch (role) {
        case Qt::DisplayRole:
            if (column == 0) {
                return QStringLiteral("Programm");
            }
            // Long kinds end in "…"; the whole label is the heading's tip.
            return QFontMetrics(results_heading_font())
                .elidedText(qs(data_.kinds[column - 1]), Qt::ElideRight, KIND_WIDTH - 14);
        case Qt::ToolTipRole:
            return column == 0 ? QVariant() : QVariant(qs(data_.kinds[column - 1]).toHtmlEscaped());
        case ColumnKeyRole:
            return column == 0 ? QStringLiteral("program") : QStringLiteral("type_%1").arg(column - 1);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue((column == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
        default:
            return {};
    }
}

Qt::ItemFlags MatrixModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

}  // namespace mcd::gui
