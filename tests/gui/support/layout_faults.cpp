#include "support/layout_faults.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QScrollBar>
#include <QWidget>

#include <filesystem>
#include <sstream>

namespace mcd::gui::testing {

namespace {

constexpr const char* WINE_TAHOMA = "/usr/share/wine/fonts/tahoma.ttf";
int tahoma_id = -1;

std::string name_of(const QWidget* widget) {
    std::string name = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) {
        name.append("#").append(widget->objectName().toStdString());
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        name += " \"" + label->text().left(60).toStdString() + "\"";
    }
    return name;
}

std::string size_text(const QSize& size) {
    return std::to_string(size.width()) + "×" + std::to_string(size.height());
}

// Inside an item view (headers, editors, its scroll bars) the view itself decides what is shown; inside a
// drop-down list, the list.
bool inside_item_view(const QWidget* widget) {
    for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(up) != nullptr ||
            qobject_cast<const QComboBox*>(up) != nullptr) {
            return true;
        }
    }
    return false;
}

// The viewport of a scroll area lets its content be taller than itself; the area's own range says
// whether it is wider.
bool is_viewport(const QWidget* widget) {
    const auto* area = widget->parentWidget() != nullptr
                           ? qobject_cast<const QAbstractScrollArea*>(widget->parentWidget())
                           : nullptr;
    return area != nullptr && area->viewport() == widget;
}

// The size the layout must give the widget at least, as Qt's layouts compute it.
QSize smallest_size(const QWidget* widget) {
    const QSizePolicy policy = widget->sizePolicy();
    const QSize hint = widget->sizeHint();
    const QSize minimum_hint = widget->minimumSizeHint();
    int width = 0;
    if (policy.horizontalPolicy() != QSizePolicy::Ignored) {
        width = (policy.horizontalPolicy() & QSizePolicy::ShrinkFlag) != 0
                    ? minimum_hint.width()
                    : std::max(hint.width(), minimum_hint.width());
    }
    int height = 0;
    const auto* label = qobject_cast<const QLabel*>(widget);
    const bool wrapping = label != nullptr && label->wordWrap();
    if (wrapping) {
        height = widget->heightForWidth(widget->width());
    } else if (policy.verticalPolicy() != QSizePolicy::Ignored) {
        height = (policy.verticalPolicy() & QSizePolicy::ShrinkFlag) != 0
                     ? minimum_hint.height()
                     : std::max(hint.height(), minimum_hint.height());
    }
    if (widget->minimumWidth() > 0) {
        width = widget->minimumWidth();
    }
    if (widget->minimumHeight() > 0 && !wrapping) {
        height = widget->minimumHeight();
    }
    return {width, height};
}

void check_label(const QLabel* label, std::vector<std::string>& faults) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) {
        return;
    }
    const QSize size = label->size();
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(size.width());
        if (needed > size.height()) {
            faults.push_back(name_of(label) + ": umbrochener Text braucht " + std::to_string(needed) +
                             " px Höhe, hat " + size_text(size));
        }
        const int word = label->minimumSizeHint().width();
        if (word > size.width()) {
            faults.push_back(name_of(label) + ": längstes Wort braucht " + std::to_string(word) +
                             " px Breite, hat " + size_text(size));
        }
        return;
    }
    const QSize needed = label->sizeHint();
    if (needed.width() > size.width() || needed.height() > size.height()) {
        faults.push_back(name_of(label) + ": Text braucht " + size_text(needed) + ", hat " + size_text(size));
    }
}

void check_widget(const QWidget* widget, std::vector<std::string>& faults) {
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget)) {
        if (qobject_cast<const QAbstractItemView*>(widget) == nullptr &&
            area->horizontalScrollBar()->maximum() > 0) {
            faults.push_back(name_of(widget) + ": waagerecht verschiebbar um " +
                             std::to_string(area->horizontalScrollBar()->maximum()) + " px");
        }
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        check_label(label, faults);
    }
    const QWidget* parent = widget->parentWidget();
    if (widget->isWindow() || parent == nullptr || is_viewport(widget)) {
        return;
    }
    // The content of a scroll area may be taller than what shows; the area's range covers its width.
    const bool scrolled_content = is_viewport(parent);
    if (!scrolled_content && qobject_cast<const QScrollBar*>(widget) == nullptr) {
        const QSize smallest = smallest_size(widget);
        if (smallest.width() > widget->width() || smallest.height() > widget->height()) {
            faults.push_back(name_of(widget) + ": braucht mindestens " + size_text(smallest) + ", hat " +
                             size_text(widget->size()));
        }
        const QRect in_parent = widget->geometry();
        if (in_parent.right() >= parent->width() || in_parent.bottom() >= parent->height() ||
            in_parent.left() < 0 || in_parent.top() < 0) {
            faults.push_back(name_of(widget) + ": ragt über " + name_of(parent) + " hinaus (" +
                             std::to_string(in_parent.left()) + "," + std::to_string(in_parent.top()) + " " +
                             size_text(in_parent.size()) + " in " + size_text(parent->size()) + ")");
        }
    }
}

void visit(const QWidget* widget, std::vector<std::string>& faults) {
    check_widget(widget, faults);
    if (qobject_cast<const QAbstractItemView*>(widget) != nullptr) {
        return;
    }
    for (const QObject* child : widget->children()) {
        const auto* child_widget = qobject_cast<const QWidget*>(child);
        if (child_widget != nullptr && !child_widget->isWindow() && child_widget->isVisible() &&
            !inside_item_view(child_widget)) {
            visit(child_widget, faults);
        }
    }
}

}  // namespace

std::vector<std::string> layout_faults(QWidget* root) {
    std::vector<std::string> faults;
    visit(root, faults);
    return faults;
}

std::string fault_text(const std::vector<std::string>& faults) {
    std::ostringstream text;
    for (const std::string& fault : faults) {
        text << "\n  " << fault;
    }
    return text.str();
}

bool add_tahoma() {
    if (tahoma_id >= 0) {
        return true;
    }
    if (!std::filesystem::exists(WINE_TAHOMA)) {
        return false;
    }
    tahoma_id = QFontDatabase::addApplicationFont(QString::fromLatin1(WINE_TAHOMA));
    return tahoma_id >= 0;
}

void remove_tahoma() {
    if (tahoma_id >= 0) {
        QFontDatabase::removeApplicationFont(tahoma_id);
        tahoma_id = -1;
    }
}

std::string tahoma_resolves_to() {
    return QFontInfo(QFont(QStringLiteral("Tahoma"), 10)).family().toStdString();
}

}  // namespace mcd::gui::testing
