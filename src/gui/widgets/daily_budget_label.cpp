#include "gui/widgets/daily_budget_label.h"

#include "core/budget/daily_budget.h"
#include "core/service/vt_client.h"
#include "core/support/clock.h"
#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

namespace {

constexpr int REFRESH_MS = 1000;

}  // namespace

DailyBudgetLabel::DailyBudgetLabel(QWidget* parent, ClientSource client, const support::Clock& clock)
    : QLabel(parent), client_(std::move(client)), clock_(clock) {
    setObjectName(QStringLiteral("dailyBudgetText"));
    setTextFormat(Qt::PlainText);
    new ToolTip(
        this,
        QStringLiteral("Anfragen, die dieses Programm heute (UTC-Tag) an VirusTotal gesendet hat. Bei "
                       "der Grenze hält es an, damit vom Tageskontingent eine Reserve bleibt; der Zähler "
                       "beginnt um 00:00 UTC neu (hier in Ortszeit). Anfragen anderer Programme mit "
                       "demselben Schlüssel zählen erst mit, nachdem das Kontingent bei VirusTotal "
                       "abgefragt wurde."),
        250);
    timer_.setInterval(REFRESH_MS);
    connect(&timer_, &QTimer::timeout, this, &DailyBudgetLabel::refresh);
    timer_.start();
    refresh();
}

void DailyBudgetLabel::refresh() {
    const core::VirusTotalClient* client = client_ ? client_() : nullptr;
    if (client == nullptr) {
        setVisible(false);
        return;
    }
    const QString text = QString::fromStdString(
        core::daily_budget_text(client->last_known_today(), client->daily_request_limit()) + " · " +
        core::next_reset_text(clock_.now()));
    if (text != this->text()) {
        setText(text);
    }
    setVisible(true);
}

}  // namespace mcd::gui
