#include "gui/style/styles.h"
#include "gui/style/shared_row_height.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <gtest/gtest.h>

namespace mcd::gui {
namespace {

TEST(Styles, ANamedStyleGivesItsFontAndColours) {
    struct Case {
        Style style;
        int point_size;
        bool bold;
        QColor text;
    };
    const QColor plain = QLabel().palette().color(QPalette::WindowText);
    const std::vector<Case> cases = {
        {Style::Hero, 18, true, plain},
        {Style::Good, 10, true, QColor("#1b7f24")},
        {Style::Meta, 10, false, QColor("#3d4755")},
        {Style::RailSub, 10, false, QColor("#5f6874")},
        {Style::StepNumber, 13, true, QColor("#ffffff")},
    };
    for (const Case& c : cases) {
        QLabel label(QStringLiteral("Text"));
        set_style(&label, c.style);
        label.ensurePolished();
        EXPECT_EQ(label.property("mcdStyle").toString(), style_name(c.style));
        EXPECT_EQ(label.font().pointSize(), c.point_size) << style_name(c.style);
        EXPECT_EQ(label.font().bold(), c.bold) << style_name(c.style);
        EXPECT_EQ(label.palette().color(QPalette::WindowText), c.text) << style_name(c.style);
    }
    QPushButton primary(QStringLiteral("Automatiklauf starten"));
    QPushButton plain_button(QStringLiteral("Abbrechen"));
    set_style(&primary, Style::Primary);
    primary.ensurePolished();
    plain_button.ensurePolished();
    EXPECT_EQ(primary.font().pointSize(), 11);
    EXPECT_TRUE(primary.font().bold());
    EXPECT_EQ(plain_button.font().pointSize(), 10);
    EXPECT_FALSE(plain_button.font().bold());
    EXPECT_GT(primary.sizeHint().height(), plain_button.sizeHint().height());
    // Naming another style later takes effect at once.
    set_style(&primary, Style::Toolbar);
    EXPECT_EQ(primary.font().pointSize(), 9);
    EXPECT_FALSE(primary.font().bold());
}

TEST(Styles, TheRowHeightIsOneForTheWholeApplication) {
    SharedRowHeight& height = SharedRowHeight::instance();
    EXPECT_EQ(&height, &SharedRowHeight::instance());
    int seen = 0;
    const auto connection =
        QObject::connect(&height, &SharedRowHeight::changed, [&seen](int h) { seen = h; });
    const int before = height.height();
    height.set_height(SHORT_ROW_HEIGHT);
    height.set_height(WRAPPED_ROW_HEIGHT);
    EXPECT_EQ(seen, WRAPPED_ROW_HEIGHT);
    height.set_height(before);
    QObject::disconnect(connection);
}

}  // namespace
}  // namespace mcd::gui
