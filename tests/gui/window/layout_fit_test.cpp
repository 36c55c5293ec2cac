// Every view of the real window fits the window's smallest size and a large one, with DejaVu Sans and with
// Wine's Tahoma (when installed): no sideways scrolling, no label or button text cut, no control past an
// edge. MCD_LAYOUT_SHOTS=FOLDER also writes each case as PNG there, to look at.

#include <QApplication>
#include <QDir>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gui/state/work_controller.h"
#include "gui/views/base_view.h"
#include "gui/widgets/scrollable_view.h"
#include "support/layout_faults.h"
#include "window/filled_window.h"
#include "window/window_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<QSize> SIZES = {{1080, 720}, {1600, 1000}};

void save_shot(MainWindow& window, const std::string& name) {
    const char* folder = std::getenv("MCD_LAYOUT_SHOTS");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    QDir().mkpath(QString::fromUtf8(folder));
    window.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromStdString(name) +
                       QStringLiteral(".png"));
}

class LayoutFitTest : public WindowTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            if (!add_tahoma()) {
                GTEST_SKIP() << "Wines Tahoma (Paket fonts-wine) ist nicht installiert.";
            }
            ASSERT_EQ(tahoma_resolves_to(), "Tahoma");
        } else {
            ASSERT_NE(tahoma_resolves_to(), "Tahoma");
        }
    }
    void TearDown() override {
        WindowTest::TearDown();
        remove_tahoma();
    }
    std::string font_name() const { return GetParam() ? "tahoma" : "dejavu"; }
};

TEST_P(LayoutFitTest, EveryViewFitsTheSmallestAndALargeWindow) {
    MainWindow& window = open_window();
    fill_state(window);
    for (const QSize& size : SIZES) {
        window.resize(size);
        settle_layout();
        ASSERT_EQ(window.size(), size);
        for (const std::string& key : MainWindow::view_keys()) {
            window.switch_view(key);
            settle_layout();
            const std::string where = font_name() + " " + std::to_string(size.width()) + "x" +
                                      std::to_string(size.height()) + " " + key;
            save_shot(window, font_name() + "-" + std::to_string(size.width()) + "-" + key);
            EXPECT_EQ(window.scroll()->horizontalScrollBar()->maximum(), 0) << where;
            const std::vector<std::string> faults = layout_faults(&window);
            EXPECT_TRUE(faults.empty()) << where << fault_text(faults);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, LayoutFitTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("Tahoma") : std::string("DejaVuSans");
                         });

}  // namespace
}  // namespace mcd::gui::testing
