#include "gui/dialogs/about_dialog.h"

#include <QCursor>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtGlobal>

#include "core/setup/components.h"
#include "core/setup/config.h"
#include "core/support/text.h"
#include "gui/dialogs/dialogs.h"
#include "gui/style/styles.h"
#include "gui/text.h"

namespace mcd::gui {

namespace {

QLabel* text_label(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (name != nullptr) {
        label->setObjectName(QString::fromLatin1(name));
    }
    return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent, Dialogs& dialogs, const QPixmap& logo,
                         const std::filesystem::path& data_folder)
    : QDialog(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("Info"));
    setModal(true);
    resize(720, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 8);
    column->setSpacing(8);
    column->addWidget(build_header(logo));

    auto* folder_row = new QHBoxLayout();
    QLabel* folder_name = text_label(QStringLiteral("Datenordner:"), this);
    folder_name->setWordWrap(false);
    set_style(folder_name, Style::FieldName);
    folder_row->addWidget(folder_name, 0, Qt::AlignTop);
    data_folder_ = text_label(qs(support::path_to_utf8(data_folder)), this, "aboutDataFolder");
    data_folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folder_row->addWidget(data_folder_, 1);
    column->addLayout(folder_row);

    QLabel* heading = text_label(QStringLiteral("Verwendete Bibliotheken und ihre Lizenzen"), this);
    set_style(heading, Style::Section);
    column->addWidget(heading);
    column->addWidget(build_libraries(), 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("aboutClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

QWidget* AboutDialog::build_header(const QPixmap& logo) {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* image = new QLabel(header);
    image->setObjectName(QStringLiteral("aboutLogo"));
    image->setPixmap(logo);
    row->addWidget(image, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout();
    lines->setSpacing(3);
    QLabel* name = text_label(qs(std::string(core::APP_NAME)), header, "aboutName");
    set_style(name, Style::Hero);
    lines->addWidget(name);
    lines->addWidget(text_label(qs("Version " + std::string(core::APP_VERSION)), header, "aboutVersion"));
    lines->addWidget(text_label(
        QStringLiteral("Halbautomatische Neuanalyse und False-Positive-Unterstützung für eigene Software."),
        header));
    lines->addWidget(text_label(qs("Kontakt: " + core::author_email()), header, "aboutContact"));
    link_ = text_label(qs(core::website_url()), header, "aboutLink");
    link_->setStyleSheet(QStringLiteral("color: #0645ad;"));
    link_->setCursor(QCursor(Qt::PointingHandCursor));
    link_->installEventFilter(this);
    lines->addWidget(link_);
    lines->addStretch(1);
    row->addLayout(lines, 1);
    return header;
}

QWidget* AboutDialog::build_libraries() {
    std::vector<core::Component> components = core::program_components();
    components.insert(components.begin(), {"Qt", qVersion(), "GNU LGPL 3.0"});
    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("aboutLibraries"));
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    libraries_ = new QWidget(area);
    auto* grid = new QGridLayout(libraries_);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(2, 1);
    const QString headings[] = {QStringLiteral("Bibliothek"), QStringLiteral("Version"),
                                QStringLiteral("Lizenz")};
    for (int column = 0; column < 3; ++column) {
        QLabel* label = text_label(headings[column], libraries_);
        set_style(label, Style::FieldName);
        grid->addWidget(label, 0, column);
    }
    int row = 1;
    for (const core::Component& component : components) {
        grid->addWidget(text_label(qs(component.name), libraries_), row, 0);
        grid->addWidget(
            text_label(component.version.empty() ? QStringLiteral("–") : qs(component.version), libraries_),
            row, 1);
        grid->addWidget(text_label(qs(component.licence), libraries_), row, 2);
        ++row;
    }
    grid->setRowStretch(row, 1);
    area->setWidget(libraries_);
    return area;
}

void AboutDialog::open_link() {
    dialogs_.open_url(core::website_url());
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == link_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        open_link();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace mcd::gui
