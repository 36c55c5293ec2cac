// Tab out of multi-line text fields, Ctrl+Tab into them, mnemonics given to buttons and dialogs.

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "gui/keyboard/keyboard_conventions.h"
#include "gui/keyboard/mnemonics.h"

namespace mcd::gui {
namespace {

TEST(KeyboardConventions, TabLeavesAMultiLineFieldAndCtrlTabTypesATab) {
    KeyboardConventions::install();
    KeyboardConventions::install();  // once only
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* text = new QPlainTextEdit(&window);
    auto* next = new QLineEdit(&window);
    layout->addWidget(text);
    layout->addWidget(next);
    window.show();
    QApplication::setActiveWindow(&window);
    text->setFocus();
    ASSERT_TRUE(text->hasFocus());

    QTest::keyClicks(text, "a");
    QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClicks(text, "b");
    EXPECT_EQ(text->toPlainText().toStdString(), "a\tb");
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(text->toPlainText().toStdString(), "a\tb");
    QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(text->hasFocus());
}

// Pixels of the focus colour in a grab of the widget.
int focus_pixels(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += static_cast<int>(image.pixelColor(x, y) == QColor(0x0b, 0x4e, 0xa2));
        }
    }
    return count;
}

TEST(KeyboardConventions, TheFocusedControlHasAFrameInTheFocusColour) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Prüfen"), &window);
    auto* field = new QLineEdit(&window);
    auto* box = new QCheckBox(QStringLiteral("Nur offene"), &window);
    for (QWidget* widget :
         {static_cast<QWidget*>(button), static_cast<QWidget*>(field), static_cast<QWidget*>(box)}) {
        layout->addWidget(widget);
    }
    auto* elsewhere = new QWidget(&window);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(elsewhere);
    window.show();
    QApplication::setActiveWindow(&window);
    for (QWidget* widget :
         {static_cast<QWidget*>(button), static_cast<QWidget*>(field), static_cast<QWidget*>(box)}) {
        SCOPED_TRACE(widget->metaObject()->className());
        elsewhere->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(focus_pixels(widget), 0);
        widget->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // At least a frame line along the widget's width.
        EXPECT_GT(focus_pixels(widget), widget->width());
    }
}

TEST(Mnemonics, EveryButtonGetsALetterOfItsOwnAndKeepsItWhenItsTextChanges) {
    QWidget scope;
    auto* start = new QPushButton(QStringLiteral("Ordnerlauf starten"), &scope);
    auto* stop = new QPushButton(QStringLiteral("Abbrechen"), &scope);
    auto* also = new QPushButton(QStringLiteral("Ergebnisse && Upload"), &scope);
    auto* given = new QPushButton(QStringLiteral("&Laufdaten öffnen"), &scope);
    auto* box = new QCheckBox(QStringLiteral("Nur offene"), &scope);
    // "o" and "a" belong to the window around the scope.
    const QString used = assign_mnemonics(&scope, QStringLiteral("oa"));
    EXPECT_EQ(start->text().toStdString(), "Ordnerlauf &starten");
    EXPECT_EQ(stop->text().toStdString(), "A&bbrechen");
    EXPECT_EQ(also->text().toStdString(), "&Ergebnisse && Upload");
    EXPECT_EQ(given->text().toStdString(), "&Laufdaten öffnen");
    EXPECT_EQ(shown_text(also->text()).toStdString(), "Ergebnisse & Upload");
    EXPECT_EQ(mnemonic_of(box->text()), QLatin1Char('n'));
    for (const QChar letter :
         {QChar('o'), QChar('a'), QChar('s'), QChar('b'), QChar('e'), QChar('l'), QChar('n')}) {
        EXPECT_EQ(used.count(letter), 1) << QString(letter).toStdString();
    }

    // A text set anew keeps the letter where it has it; the run's other text takes what is free.
    start->setText(QStringLiteral("Ordnerlauf starten (neu)"));
    assign_mnemonics(&scope, QStringLiteral("oa"));
    EXPECT_EQ(start->text().toStdString(), "Ordnerlauf &starten (neu)");
    EXPECT_EQ(free_letter(QStringLiteral("Öl"), QStringLiteral("")), QChar(0xf6));
    EXPECT_TRUE(free_letter(QStringLiteral("abc"), QStringLiteral("abc")).isNull());
}

TEST(Mnemonics, ADialogsButtonsGetThemWhenItIsShown) {
    KeyboardConventions::install();
    QDialog dialog;
    auto* save = new QPushButton(QStringLiteral("Speichern"), &dialog);
    auto* cancel = new QPushButton(QStringLiteral("Schließen"), &dialog);
    dialog.show();
    // The text with fewer free letters chooses first.
    EXPECT_EQ(cancel->text().toStdString(), "&Schließen");
    EXPECT_EQ(save->text().toStdString(), "S&peichern");
}

}  // namespace
}  // namespace mcd::gui
