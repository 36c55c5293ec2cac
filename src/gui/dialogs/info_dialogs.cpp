#include "gui/dialogs/info_dialogs.h"

#include <QCursor>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "core/setup/config.h"
#include "gui/dialogs/dialogs.h"
#include "gui/rows/shown_values.h"
#include "gui/text.h"

namespace mcd::gui {

std::string format_bytes(double value) {
    static constexpr std::array<const char*, 5> UNITS = {"Byte", "KiB", "MiB", "GiB", "TiB"};
    double size = std::isnan(value) || value < 0 ? 0.0 : value;
    for (std::size_t unit = 0; unit < UNITS.size(); ++unit) {
        if (size < 1024 || unit + 1 == UNITS.size()) {
            if (unit == 0) {
                return fmt::format("{} Byte", static_cast<long long>(size));
            }
            return with_decimal_comma(fmt::format("{:.2f} {}", size, UNITS[unit]));
        }
        size /= 1024;
    }
    return {};  // not reached: the last unit always answers
}

std::string help_text() {
    return "MERLICON-DESK\n\n"
           "1. Datei wählen: Die App berechnet SHA-256 ausschließlich lokal.\n"
           "2. Bericht prüfen: Ist der Hash bekannt, wird der bestehende VirusTotal-Bericht geladen.\n"
           "3. Neuanalyse: Die offizielle VirusTotal-API fordert eine neue Analyse an. Der Automatiklauf "
           "wartet kontingentschonend.\n"
           "4. Hersteller melden: Texte und Kontaktseiten werden vorbereitet. CAPTCHA, Anhänge und "
           "endgültiges Absenden bleiben manuell.\n\n"
           "Ansichten können jederzeit über Assistent, Prüfwerkbank, Fallakte Automatiklauf und Ordnerlauf "
           "gewechselt werden.\n\n"
           "Upload-Modi: Im sicheren Modus braucht jede unbekannte Datei eine Einzelbestätigung. Im "
           "Vollautomatikmodus für eigene Dateien wird diese Freigabe gespeichert; unbekannte ausgewählte "
           "Dateien werden dann ohne erneute Rückfrage hochgeladen.\n\n"
           "Ordnerlauf: Ein ausdrücklich ausgewählter Ordner wird rekursiv nach EXE-Dateien durchsucht. "
           "Doppelte SHA-256 werden nur einmal abgefragt. Verknüpfungen und Junctions werden nicht verfolgt. "
           "Unbekannte Dateien werden nur nach der Sammelbestätigung für genau diesen Ordner hochgeladen. "
           "Der "
           "Lauf ist fortsetzbar.\n\n"
           "Der API-Schlüssel wird aus der Umgebung (VT_API_KEY) oder dem Schlüsselspeicher des Systems "
           "gelesen "
           "(Extras → API-Schlüssel…) und nie angezeigt. Bei "
           "einem Tageskontingent von 500 stoppen automatische Aufrufe bei 480; 20 Aufrufe bleiben als "
           "Sicherheitsreserve frei. Der Zähler wechselt um 00:00 UTC.\n\n"
           "Dieses Programm ist kein offizielles VirusTotal-Produkt.";
}

std::string privacy_text() {
    return "Die App verarbeitet Dateipfad, SHA-256, Signaturstatus und VirusTotal-Ergebnisse lokal. Lokale "
           "Fallakten und vorbereitete Meldetexte bleiben auf diesem Computer.\n\n"
           "Bei einer reinen Hashabfrage wird keine lokale Datei übertragen. Ist die Datei VirusTotal "
           "unbekannt, fragt der sichere Modus vor dem Upload. Im ausdrücklich aktivierten "
           "Vollautomatikmodus "
           "wird die ausgewählte eigene Datei ohne neue Einzelabfrage übertragen. Diese lokale Freigabe wird "
           "in den App-Einstellungen gespeichert und kann jederzeit ausgeschaltet werden. Ein Upload kann "
           "die "
           "Datei VirusTotal und beteiligten Sicherheitsanbietern zugänglich machen.\n\n"
           "Beim Ordnerlauf gilt die Upload-Freigabe nur für den ausdrücklich bestätigten Ordner. "
           "Unterordner werden rekursiv geprüft; Verknüpfungen und Junctions bleiben ausgeschlossen.\n\n"
           "Herstellerformulare werden nur geöffnet. Die App umgeht keine CAPTCHAs und sendet Formulare "
           "nicht "
           "selbst ab.\n\n"
           "Der API-Schlüssel wird weder angezeigt noch in Dateien geschrieben oder protokolliert; "
           "gespeichert wird er "
           "nur im Schlüsselspeicher des Systems.";
}

TextDialog::TextDialog(QWidget* parent, Dialogs& dialogs, const std::string& title, const std::string& body,
                       bool link)
    : QDialog(parent), dialogs_(dialogs), text_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("textDialog"));
    setWindowTitle(qs(title));
    setModal(true);
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    text_->setObjectName(QStringLiteral("textDialogBody"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont font(QStringLiteral("Tahoma"), 10);
    font.setStyleHint(QFont::SansSerif);
    text_->setFont(font);
    text_->document()->setDocumentMargin(14);
    text_->setPlainText(qs(body));
    layout->addWidget(text_, 1);

    if (link) {
        link_ = new QLabel(qs(core::website_url()), this);
        link_->setObjectName(QStringLiteral("textDialogLink"));
        link_->setTextFormat(Qt::PlainText);
        link_->setStyleSheet(QStringLiteral("color: #0645ad;"));
        link_->setCursor(QCursor(Qt::PointingHandCursor));
        // The address can also be selected and copied; a click without a selection opens it.
        link_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        link_->installEventFilter(this);
        layout->addWidget(link_, 0, Qt::AlignLeft);
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("textDialogClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TextDialog::open_link() {
    dialogs_.open_page(core::website_url(), "Die Webseite", this);
}

bool TextDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == link_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !link_->hasSelectedText()) {
        open_link();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QDialog* open_text_dialog(QWidget* parent, Dialogs& dialogs, const std::string& title,
                          const std::string& body, bool link) {
    auto* dialog = new TextDialog(parent, dialogs, title, body, link);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace mcd::gui
