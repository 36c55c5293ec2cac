// The named styles side by side, on a page of the shot's size.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "gui/style/styles.h"
#include "gui/widgets/scrollable_view.h"
#include "screenshot/shot_list.h"

namespace mcd::gui::testing {

void shoot_styles(ShotSession& session) {
    QWidget page;
    page.resize(session.size().width, session.size().height);
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ScrollableView(&page);
    outer->addWidget(scroll);
    auto* layout = new QVBoxLayout(scroll->content());
    layout->setContentsMargins(8, 8, 8, 8);
    auto* heading = new QLabel(QStringLiteral("Benannte Stile"));
    set_style(heading, Style::HeroSmall);
    layout->addWidget(heading);
    const std::pair<Style, const char*> labels[] = {
        {Style::Hero, "Hero: Merlicon-Desk"},
        {Style::Summary, "Summary: 6 von 77 Engines melden einen Fund"},
        {Style::Section, "Section: Aktueller Lauf"},
        {Style::FieldName, "FieldName: SHA-256"},
        {Style::Meta, "Meta: Arbeitsverzeichnis"},
        {Style::Good, "Good: Bereit"},
        {Style::Info, "Info: Standard: nur Hashabfrage"},
        {Style::Safety, "Safety: Uploads nur nach Rückfrage"},
        {Style::RailTitle, "RailTitle: Schritte"},
        {Style::RailSub, "RailSub: Hash prüfen → Neuanalyse"},
        {Style::Step, "Step: Datei wählen"},
        {Style::StepNumber, "1"},
        {Style::StepNumberInactive, "2"},
        {Style::Checklist, "Checklist: Bericht geladen"}};
    for (const auto& [style, text] : labels) {
        auto* label = new QLabel(QString::fromUtf8(text));
        set_style(label, style);
        layout->addWidget(label, 0, Qt::AlignLeft);
    }
    const std::pair<Style, const char*> buttons[] = {{Style::Button, "Abbrechen"},
                                                     {Style::Primary, "Automatiklauf starten"},
                                                     {Style::Nav, "Ergebnisse"},
                                                     {Style::NavSelected, "Prüfen"},
                                                     {Style::Toolbar, "Breite optimieren"}};
    auto* row = new QHBoxLayout;
    for (const auto& [style, text] : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(text));
        set_style(button, style);
        row->addWidget(button);
    }
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    page.show();
    QApplication::processEvents();
    session.save_widget("styles", page);
}

}  // namespace mcd::gui::testing
