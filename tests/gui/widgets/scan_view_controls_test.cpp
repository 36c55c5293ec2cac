// The run-control row the folder and website views share: each button, found by its text, calls its own
// command with the view's subject and the chosen upload mode, and the row keeps its left-to-right order.

#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/keyboard/mnemonics.h"
#include "gui/views/folder_view.h"
#include "gui/views/website_view.h"
#include "support/fake_actions.h"

namespace mcd::gui {
namespace {

QPushButton* button_with_text(QWidget& view, const QString& text) {
    for (QPushButton* button : view.findChildren<QPushButton*>()) {
        if (shown_text(button->text()) == shown_text(text)) {
            return button;
        }
    }
    return nullptr;
}

struct ScanViewCase {
    const char* name;
    std::function<std::unique_ptr<BaseView>(testing::FakeActions&)> make;
    QString start_text;
    std::function<std::vector<std::string>(BaseView&)> expected;  // after the clicks below
};

TEST(ScanViewControls, EachButtonCallsItsCommandAndTheRowKeepsItsOrder) {
    const ScanViewCase cases[] = {
        {"folder",
         [](testing::FakeActions& actions) {
             return std::make_unique<FolderView>(nullptr, actions.folder_view_actions());
         },
         QStringLiteral("Ordnerlauf starten"),
         [](BaseView&) {
             return std::vector<std::string>{"start_folder_run upload", "start_folder_run lookup", "cancel",
                                             "open_folder_run_data", "open_upload_review folder "};
         }},
        {"website",
         [](testing::FakeActions& actions) {
             return std::make_unique<WebsiteView>(nullptr, actions, actions, actions);
         },
         QStringLiteral("Webseiten-Scan starten"),
         [](BaseView& view) {
             const std::string url = dynamic_cast<WebsiteView&>(view).site_url();
             return std::vector<std::string>{"start_website_scan upload " + url,
                                             "start_website_scan lookup " + url, "cancel",
                                             "open_website_run_data", "open_upload_review website " + url};
         }},
    };
    for (const ScanViewCase& scan : cases) {
        SCOPED_TRACE(scan.name);
        testing::FakeActions controller;
        const std::unique_ptr<BaseView> view = scan.make(controller);
        view->resize(1200, 900);
        view->show();
        const QString texts[] = {scan.start_text, QStringLiteral("Abbrechen"),
                                 QStringLiteral("Laufdaten öffnen"), QStringLiteral("Ergebnisse && Upload")};
        std::vector<QPushButton*> row;
        for (const QString& text : texts) {
            row.push_back(button_with_text(*view, text));
            ASSERT_NE(row.back(), nullptr) << text.toStdString();
        }
        for (std::size_t i = 1; i < row.size(); ++i) {
            EXPECT_LT(row[i - 1]->mapTo(view.get(), QPoint()).x(), row[i]->mapTo(view.get(), QPoint()).x());
        }

        row[0]->click();  // the upload mode is chosen at first
        QRadioButton* hash = nullptr;
        for (QRadioButton* radio : view->findChildren<QRadioButton*>()) {
            if (radio->text().startsWith(QStringLiteral("Nur Hashes prüfen"))) {
                hash = radio;
            }
        }
        ASSERT_NE(hash, nullptr);
        hash->click();
        for (QPushButton* button : row) {
            button->click();
        }
        EXPECT_EQ(controller.calls, scan.expected(*view));
    }
}

}  // namespace
}  // namespace mcd::gui
