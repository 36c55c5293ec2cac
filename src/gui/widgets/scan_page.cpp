#include "gui/widgets/scan_page.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace mcd::gui {

namespace {

// The height the form's content needs at a width.
int needed_height(const QWidget* content, int width) {
    return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

// Form over results: the form its needed height unless that leaves the results less than their share,
// the results the rest.
class FormOverResults : public QLayout {
  public:
    FormOverResults(QWidget* page, QScrollArea* form_area, QWidget* results)
        : QLayout(page), form_area_(form_area), results_(results) {
        setContentsMargins(0, 0, 0, 0);
        addWidget(form_area);
        addWidget(results);
    }
    ~FormOverResults() override {
        for (QLayoutItem* item : items_) {
            delete item;
        }
    }

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) {
            return nullptr;
        }
        QLayoutItem* item = items_[static_cast<std::size_t>(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

    QSize sizeHint() const override {
        const int width = std::max(form_width(false), results_->sizeHint().width());
        return {width, form_need(width) + ScanPage::SPACING + results_->sizeHint().height()};
    }
    QSize minimumSize() const override {
        const int width = std::max(form_width(true), results_->minimumSizeHint().width());
        return {width, std::min(form_need(width), ScanPage::FORM_MIN_HEIGHT) + ScanPage::SPACING +
                           ScanPage::RESULTS_MIN_HEIGHT};
    }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const int need = form_need(rect.width());
        const int results = std::max(ScanPage::RESULTS_MIN_HEIGHT,
                                     static_cast<int>(rect.height() * ScanPage::RESULTS_MIN_SHARE));
        const int room = rect.height() - ScanPage::SPACING - results;
        const int form = std::max(0, std::min(need, std::max(ScanPage::FORM_MIN_HEIGHT, room)));
        form_area_->setGeometry(rect.x(), rect.y(), rect.width(), form);
        const int top = rect.y() + form + ScanPage::SPACING;
        results_->setGeometry(rect.x(), top, rect.width(), std::max(0, rect.bottom() + 1 - top));
    }

  private:
    int form_need(int width) const {
        const QWidget* content = form_area_->widget();
        return content == nullptr ? 0 : needed_height(content, width) + 2 * form_area_->frameWidth();
    }
    // The content's width, and room for the scroll bar that appears when the form scrolls.
    int form_width(bool minimum) const {
        const QWidget* content = form_area_->widget();
        if (content == nullptr) {
            return 0;
        }
        const int width = minimum ? content->minimumSizeHint().width() : content->sizeHint().width();
        return width + form_area_->verticalScrollBar()->sizeHint().width() + 2 * form_area_->frameWidth();
    }

    QScrollArea* form_area_;
    QWidget* results_;
    std::vector<QLayoutItem*> items_;
};

}  // namespace

ScanPage::ScanPage(QWidget* parent)
    : QWidget(parent), form_(new QWidget), form_area_(new QScrollArea(this)), splitter_(new QSplitter(this)) {
    setObjectName(QStringLiteral("scanPage"));
    form_area_->setObjectName(QStringLiteral("formArea"));
    form_area_->setFrameShape(QFrame::NoFrame);
    form_area_->setWidgetResizable(true);
    form_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    form_area_->verticalScrollBar()->setSingleStep(20);
    // The page's own background, as around the results.
    form_area_->viewport()->setObjectName(QStringLiteral("formViewport"));
    form_area_->viewport()->setStyleSheet(QStringLiteral("QWidget#formViewport { background: #f4f6f9; }"));
    form_->setObjectName(QStringLiteral("form"));
    form_->setStyleSheet(QStringLiteral("QWidget#form { background: #f4f6f9; }"));
    form_area_->setWidget(form_);
    form_->installEventFilter(this);

    splitter_->setObjectName(QStringLiteral("resultsSplitter"));
    splitter_->setOrientation(Qt::Vertical);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(7);
    splitter_->installEventFilter(this);
    // A move by the user sets the matrix's height; a change of the window's height then goes to the
    // results alone (QSplitter by itself would shrink both).
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        wanted_matrix_height_ = splitter_->sizes().value(1);
        emit split_moved();
    });
    new FormOverResults(this, form_area_, splitter_);
}

int ScanPage::matrix_height() const {
    const QList<int> sizes = splitter_->sizes();
    return sizes.size() == 2 && splitter_->isVisible() ? sizes[1] : wanted_matrix_height_;
}

void ScanPage::set_matrix_height(int height) {
    wanted_matrix_height_ = std::max(0, height);
    apply_matrix_height();
}

void ScanPage::apply_matrix_height() {
    if (splitter_->count() != 2 || splitter_->height() <= 0) {
        return;
    }
    const int total = splitter_->height() - splitter_->handleWidth();
    QWidget* matrix = splitter_->widget(1);
    const int smallest = matrix->minimumSizeHint().height();
    const int largest = std::max(smallest, total - splitter_->widget(0)->minimumSizeHint().height());
    const int wanted =
        wanted_matrix_height_ > 0 ? wanted_matrix_height_ : std::min(matrix->sizeHint().height(), total / 4);
    const int height = std::clamp(wanted, smallest, largest);
    if (splitter_->sizes() != QList<int>{total - height, height}) {
        splitter_->setSizes({total - height, height});
    }
}
void ScanPage::set_results(QWidget* results, QWidget* matrix) {
    splitter_->addWidget(results);
    splitter_->addWidget(matrix);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
}

bool ScanPage::eventFilter(QObject* watched, QEvent* event) {
    // The form's needed height changed (a longer summary, a wrapped line): place form and results anew.
    if (watched == form_ && event->type() == QEvent::LayoutRequest && layout() != nullptr) {
        layout()->invalidate();
    }
    if (watched == splitter_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        apply_matrix_height();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mcd::gui
