#include "gui/widgets/sortable_table.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

#include "gui/keyboard/mnemonics.h"
#include "gui/style/shared_row_height.h"
#include "gui/style/styles.h"
#include "gui/text.h"
#include "gui/widgets/header_tip.h"
#include "gui/widgets/results_view.h"
#include "gui/widgets/roles.h"
#include "gui/widgets/tip_window.h"
#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

namespace {

constexpr int ROW_TIP_WRAP = 480;
constexpr int FILTER_WIDTH = 300;

// A cell value on one line of copied text: tabs and line breaks would start a new cell or row.
std::string one_line(std::string value) {
    for (char& c : value) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return value;
}

}  // namespace

SortableTable::SortableTable(QWidget* parent, const std::vector<ColumnDef>& columns, TableOptions options)
    : QFrame(parent),
      model_(new TableModel(columns, std::move(options.identity_keys), this)),
      view_(new ResultsView(this)),
      on_activate_(std::move(options.on_activate)) {
    setObjectName(QStringLiteral("sortableTable"));
    if (!options.filter_keys.empty()) {
        model_->set_filter_keys(std::move(options.filter_keys));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    build_toolbar();
    layout->addWidget(columns_button_->parentWidget());

    view_->setObjectName(QStringLiteral("tree"));
    view_->setModel(model_);
    view_->set_visible_rows(options.height);
    view_->setFont(results_font());
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(options.multi_select ? QAbstractItemView::ExtendedSelection
                                                 : QAbstractItemView::SingleSelection);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* rows = view_->verticalHeader();
    rows->setMinimumSectionSize(16);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(SharedRowHeight::instance().height());
    connect(&SharedRowHeight::instance(), &SharedRowHeight::changed, rows,
            &QHeaderView::setDefaultSectionSize);

    QHeaderView* header = view_->horizontalHeader();
    header->setFont(results_heading_font());
    header->setMinimumSectionSize(MIN_COLUMN_WIDTH);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < model_->columnCount(); ++column) {
        header->resizeSection(column, model_->columns()[static_cast<std::size_t>(column)].base_width);
    }
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        model_->set_column_width(column, width);
        if (!scaling_ && !applying_layout_ && width > 0) {
            widths_by_user_ = true;
            capture_widths();
        }
        if (!applying_layout_) {
            emit layout_changed();
        }
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (!applying_layout_) {
            emit layout_changed();
        }
    });
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { sort_by(model_->columns()[static_cast<std::size_t>(column)].key); });
    header_tip_ = new HeaderTip(header, std::move(options.descriptions));

    connect(view_, &QAbstractItemView::doubleClicked, this, &SortableTable::activate);
    connect(view_, &ResultsView::activation_requested, this, &SortableTable::activate);
    connect(view_, &ResultsView::copy_requested, this, &SortableTable::copy_selected_rows);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { open_row_menu(position); });
    viewport_ = view_->viewport();
    viewport_->installEventFilter(this);
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SortableTable::follow_scroll_with_row_tip);
    layout->addWidget(view_, 1);

    optimise_retry_.setSingleShot(true);
    optimise_retry_.setInterval(OPTIMISE_RETRY_MS);
    connect(&optimise_retry_, &QTimer::timeout, this, &SortableTable::ensure_initial_optimization);
    filter_delay_.setSingleShot(true);
    filter_delay_.setInterval(FILTER_DELAY_MS);
    connect(&filter_delay_, &QTimer::timeout, this, &SortableTable::apply_filter);
}

SortableTable::~SortableTable() {
    hide_row_tip();
}

void SortableTable::build_toolbar() {
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("tableToolbar"));
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);

    columns_button_ = new QToolButton(toolbar);
    columns_button_->setObjectName(QStringLiteral("columnsButton"));
    columns_button_->setText(QStringLiteral("Spalten"));
    columns_button_->setPopupMode(QToolButton::InstantPopup);
    columns_menu_ = new QMenu(columns_button_);
    columns_menu_->setTearOffEnabled(false);
    for (std::size_t column = 1; column < model_->columns().size(); ++column) {
        const ColumnDef& def = model_->columns()[column];
        QAction* action = columns_menu_->addAction(qs(def.label));
        action->setCheckable(true);
        action->setChecked(true);
        action->setData(qs(def.key));
        connect(action, &QAction::toggled, this, [this] { apply_visible_columns(); });
    }
    columns_button_->setMenu(columns_menu_);
    set_style(columns_button_, Style::Toolbar);
    new ToolTip(columns_button_, QStringLiteral("Einzelne Tabellenspalten ein- oder ausblenden."));

    wrap_button_ = new QPushButton(QStringLiteral("Umbruch: Ein"), toolbar);
    wrap_button_->setObjectName(QStringLiteral("wrapButton"));
    set_style(wrap_button_, Style::Toolbar);
    connect(wrap_button_, &QPushButton::clicked, this, &SortableTable::toggle_wrap);
    new ToolTip(wrap_button_, QStringLiteral("Lange Zellinhalte umbrechen oder für die Übersicht kürzen."));

    optimize_button_ = new QPushButton(QStringLiteral("Breite optimieren"), toolbar);
    optimize_button_->setObjectName(QStringLiteral("optimizeButton"));
    set_style(optimize_button_, Style::Toolbar);
    connect(optimize_button_, &QPushButton::clicked, this, &SortableTable::optimize_widths);
    new ToolTip(optimize_button_,
                QStringLiteral("Sichtbare Spalten einmalig an die verfügbare Breite anpassen."));

    row->addWidget(columns_button_);
    row->addWidget(wrap_button_);
    row->addWidget(optimize_button_);
    row->addStretch(1);
    row->addWidget(build_filter(toolbar));
    // The field is no taller than the toolbar's buttons: the rows below keep the height.
    filter_->setMaximumHeight(optimize_button_->sizeHint().height());
}

QWidget* SortableTable::build_filter(QWidget* toolbar) {
    auto* box = new QWidget(toolbar);
    box->setObjectName(QStringLiteral("filterBox"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    filter_count_ = new QLabel(box);
    filter_count_->setObjectName(QStringLiteral("filterCount"));
    filter_count_->setTextFormat(Qt::PlainText);
    filter_count_->hide();
    auto* label = new QLabel(QStringLiteral("&Filter:"), box);
    filter_ = new QLineEdit(box);
    filter_->setObjectName(QStringLiteral("tableFilter"));
    filter_->setPlaceholderText(QStringLiteral("Datei, Pfad, SHA-256, Engine oder Befund"));
    filter_->setClearButtonEnabled(true);
    filter_->setMinimumWidth(FILTER_WIDTH);
    label->setBuddy(filter_);
    new ToolTip(filter_, QStringLiteral("Nur Zeilen zeigen, deren Dateiname, Pfad, SHA-256, Engine oder "
                                        "Befund den Text enthält (Strg+F)."));
    connect(filter_, &QLineEdit::textChanged, this, [this] { filter_delay_.start(); });
    connect(filter_, &QLineEdit::returnPressed, this, &SortableTable::apply_filter);
    row->addWidget(filter_count_);
    row->addWidget(label);
    row->addWidget(filter_);
    return box;
}

void SortableTable::focus_filter() {
    filter_->setFocus(Qt::ShortcutFocusReason);
    filter_->selectAll();
}

void SortableTable::set_filter_text(const std::string& text) {
    filter_->setText(qs(text));
    apply_filter();
}

void SortableTable::apply_filter() {
    filter_delay_.stop();
    const std::string text = to_utf8(filter_->text());
    if (text == model_->filter()) {
        return;
    }
    hide_row_tip();
    const std::vector<std::string> identities = selected_identities();
    model_->set_filter(text);
    restore_selection(identities);
    update_filter_count();
}

void SortableTable::update_filter_count() {
    const bool filtered = model_->rowCount() != static_cast<int>(model_->total_count());
    filter_count_->setVisible(filtered);
    if (filtered) {
        filter_count_->setText(
            QStringLiteral("%1 von %2").arg(model_->rowCount()).arg(model_->total_count()));
    }
}

QTableView* SortableTable::tree() const {
    return view_;
}

QScrollBar* SortableTable::v_scroll() const {
    return view_->verticalScrollBar();
}

std::size_t SortableTable::row_count() const {
    return static_cast<std::size_t>(model_->rowCount());
}

std::size_t SortableTable::total_row_count() const {
    return model_->total_count();
}

std::string SortableTable::sort_column() const {
    const int column = model_->sort_column();
    return column < 0 ? std::string() : model_->columns()[static_cast<std::size_t>(column)].key;
}

std::vector<std::string> SortableTable::selected_identities() const {
    std::vector<std::string> identities;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        identities.push_back(model_->identity(index.row()));
    }
    return identities;
}

void SortableTable::restore_selection(const std::vector<std::string>& identities) {
    if (identities.empty() || model_->rowCount() == 0) {
        return;
    }
    const std::unordered_set<std::string> wanted(identities.begin(), identities.end());
    QItemSelection selection;
    int first = -1;
    const int last_column = model_->columnCount() - 1;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (wanted.count(model_->identity(row)) != 0) {
            selection.select(model_->index(row, 0), model_->index(row, last_column));
            first = first < 0 ? row : first;
        }
    }
    if (first >= 0) {
        view_->selectionModel()->setCurrentIndex(model_->index(first, 0), QItemSelectionModel::NoUpdate);
        view_->selectionModel()->select(selection,
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void SortableTable::set_rows(RowList rows) {
    SharedRows shared;
    shared.reserve(rows.size());
    for (RowMap& row : rows) {
        shared.push_back(std::make_shared<const RowMap>(std::move(row)));
    }
    set_shared_rows(std::move(shared));
}

void SortableTable::set_shared_rows(SharedRows rows) {
    // The selection and the scroll position survive an update in place by themselves; after a reset they
    // are put back by row identity and by value.
    const std::vector<std::string> identities = selected_identities();
    const int scrolled = v_scroll()->value();
    const TableModel::Update update = model_->set_shared_rows(std::move(rows));
    update_filter_count();
    if (update == TableModel::Update::in_place) {
        return;
    }
    hide_row_tip();
    restore_selection(identities);
    view_->doItemsLayout();  // the scroll range now, not at the next paint, so the old position fits
    v_scroll()->setValue(scrolled);
}

std::optional<RowMap> SortableTable::selected_row() const {
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return model_->row_copy(rows.front().row());
}

RowList SortableTable::selected_rows() const {
    RowList rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        rows.push_back(model_->row_copy(index.row()));
    }
    return rows;
}

void SortableTable::sort_by(const std::string& key) {
    const int column = model_->column_of(key);
    if (column < 0) {
        return;
    }
    hide_row_tip();
    const std::vector<std::string> identities = selected_identities();
    model_->sort_by_column(column);
    restore_selection(identities);
    emit layout_changed();
}

void SortableTable::toggle_wrap() {
    const bool wrap = !model_->wrap();
    // The new text keeps the button's mnemonic.
    const QChar letter = mnemonic_of(wrap_button_->text());
    const QString text = wrap ? QStringLiteral("Umbruch: Ein") : QStringLiteral("Umbruch: Aus");
    wrap_button_->setText(letter.isNull() ? text : with_mnemonic(text, letter));
    SharedRowHeight::instance().set_height(wrap ? WRAPPED_ROW_HEIGHT : SHORT_ROW_HEIGHT);
    model_->set_wrap(wrap);
}

std::string SortableTable::selected_rows_text() const {
    const QHeaderView* header = view_->horizontalHeader();
    std::vector<int> shown;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column != 0 && !view_->isColumnHidden(column)) {
            shown.push_back(column);
        }
    }
    QModelIndexList selected = view_->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        text += i > 0 ? "\t" : "";
        text += one_line(model_->columns()[static_cast<std::size_t>(shown[i])].label);
    }
    text += '\n';
    for (const QModelIndex& index : selected) {
        const RowMap row = model_->row_copy(index.row());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            text += i > 0 ? "\t" : "";
            text += one_line(row.at(model_->columns()[static_cast<std::size_t>(shown[i])].key));
        }
        text += '\n';
    }
    return text;
}

void SortableTable::copy_selected_rows() {
    if (actions_ == nullptr || view_->selectionModel()->selectedRows().isEmpty()) {
        return;
    }
    actions_->copy_text(selected_rows_text());
}

QMenu* SortableTable::open_row_menu(const QPoint& viewport_position) {
    QModelIndex index = view_->indexAt(viewport_position);
    if (!index.isValid()) {
        index = view_->currentIndex();  // the menu key: the current row
    }
    if (actions_ == nullptr || !index.isValid()) {
        return nullptr;
    }
    hide_row_tip();
    if (!view_->selectionModel()->isRowSelected(index.row(), {})) {
        view_->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    const RowMap row = model_->row_copy(index.row());
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const RowAction action : ROW_ACTIONS) {
        QAction* entry = menu->addAction(QString::fromUtf8(row_action_text(action)));
        entry->setEnabled(actions_->row_action_available(action, row));
        TableActions* actions = actions_;
        connect(entry, &QAction::triggered, this,
                [actions, action, row] { actions->row_action(action, row); });
    }
    const QPoint at =
        view_->indexAt(viewport_position).isValid() ? viewport_position : view_->visualRect(index).center();
    menu->popup(view_->viewport()->mapToGlobal(at));
    return menu;
}

void SortableTable::ensure_initial_optimization() {
    if (optimised_once_) {
        return;
    }
    if (view_->width() < MIN_OPTIMISE_WIDTH) {
        optimise_retry_.start();  // one pending retry per table, however often this is asked
        return;
    }
    optimize_widths();
}

void SortableTable::activate(const QModelIndex& index) {
    if (!on_activate_ || !index.isValid()) {
        return;
    }
    on_activate_(model_->row_copy(index.row()));
}

void SortableTable::hide_row_tip() {
    row_tip_identity_.clear();
    if (row_tip_ != nullptr) {
        row_tip_->close();
        row_tip_ = nullptr;
    }
}

void SortableTable::update_row_tip(const QPoint& position) {
    // The tip belongs to the row under the pointer: none there, none shown.
    const QModelIndex index = view_->indexAt(position);
    if (!index.isValid()) {
        hide_row_tip();
        return;
    }
    const std::string identity = model_->identity(index.row());
    if (row_tip_ != nullptr && identity == row_tip_identity_) {
        return;
    }
    if (identity == row_tip_pressed_) {
        return;  // clicked: quiet until the pointer goes to another row
    }
    row_tip_pressed_.clear();
    hide_row_tip();
    const QString text = model_->data(index, RowTipRole).toString();
    if (text.isEmpty()) {
        return;
    }
    row_tip_identity_ = identity;
    const QPoint pointer = view_->viewport()->mapToGlobal(position);
    row_tip_ = TipWindow::open(text, ROW_TIP_WRAP, pointer + QPoint(12, 18), pointer.y() - 4, this);
}

bool SortableTable::eventFilter(QObject* watched, QEvent* event) {
    // Compared by the pointer kept at construction: events also come while the view is taken down.
    if (watched == viewport_) {
        switch (event->type()) {
            case QEvent::MouseMove:
                row_tip_pointer_ = static_cast<QMouseEvent*>(event)->position().toPoint();
                update_row_tip(*row_tip_pointer_);
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                const QModelIndex index =
                    view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                row_tip_pressed_ = index.isValid() ? model_->identity(index.row()) : std::string();
                hide_row_tip();
                break;
            }
            case QEvent::Leave:
            case QEvent::Hide:
                row_tip_pointer_.reset();
                row_tip_pressed_.clear();
                hide_row_tip();
                break;
            case QEvent::Resize:
                follow_width(static_cast<QResizeEvent*>(event)->size().width());
                break;
            default:
                break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void SortableTable::follow_scroll_with_row_tip() {
    // Rows move under a resting pointer when the table scrolls: the tip follows the row now under it.
    if (row_tip_pointer_) {
        update_row_tip(*row_tip_pointer_);
    }
}

}  // namespace mcd::gui
