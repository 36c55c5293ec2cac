// A real website scan of the stand-in's loopback site with three downloads (one flagged, one clean, one
// behind a redirect that the service does not know until it is uploaded): the address, the upload
// question, the finished scan with its closing message.
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <string>

#include "gui/views/website_view.h"
#include "screenshot/shot_list.h"
#include "standin_process.h"

namespace mcd::gui::testing {

void shoot_website_scan(ShotSession& session) {
    MainWindow& window = session.window();
    window.switch_view("website");
    auto& view = *dynamic_cast<WebsiteView*>(window.view("website"));
    view.address_field()->setEditText(QString::fromStdString(session.standin().site_url() + "/"));
    for (QRadioButton* radio : view.findChildren<QRadioButton*>()) {
        if (radio != view.hash_radio() && radio->group() == view.hash_radio()->group()) {
            radio->click();
        }
    }
    session.save("window-website-address");

    session.capture_box("Webseiten-Upload bestätigen", "dialog-website-upload-question");
    session.dialogs().answer("Webseiten-Upload bestätigen", Answer::Yes);
    session.capture_box("Webseiten-Scan abgeschlossen", "dialog-website-scan-done");
    view.start_button()->click();
    session.wait_idle("Webseiten-Scan");
    const auto& records = window.state().website_records;
    int uploaded = 0;
    int flagged = 0;
    for (const auto& record : records) {
        uploaded += record.uploaded ? 1 : 0;
        flagged += record.detection_count() > 0 ? 1 : 0;
    }
    if (records.size() != 3 || uploaded != 1 || flagged != 1) {
        throw ShotFailure("Webseiten-Scan: " + std::to_string(records.size()) + " Einträge, " +
                          std::to_string(uploaded) + " hochgeladen, " + std::to_string(flagged) +
                          " mit Befund; erwartet 3, 1 und 1. " + window.state().website_summary);
    }
    session.save("window-website-scan");
}

}  // namespace mcd::gui::testing
