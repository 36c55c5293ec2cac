/*
 * Fills a view that has no content yet with a title and one fixed note; each refresh raises a
 * counter and leaves the widgets as they are.
 */
#include "gui/views/placeholder_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "gui/style/styles.h"

namespace mcd::gui {

PlaceholderView::PlaceholderView(QWidget* parent, ViewController& controller, const QString& title)
    : BaseView(parent, controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("viewTitle"));
    set_style(heading, Style::Hero);
    layout->addWidget(heading);
    auto* note = new QLabel(QStringLiteral("Diese Ansicht folgt in Kürze."), this);
    note->setObjectName(QStringLiteral("viewNote"));
    set_style(note, Style::Meta);
    layout->addWidget(note);
    // The stretch takes up the spare height, so both labels stay at the top.
    layout->addStretch(1);
}

void PlaceholderView::refresh(const AppState& /*state*/) {
    ++refresh_count_;
}

}  // namespace mcd::gui
