// Widget tests: one QApplication for the whole run, offscreen unless the caller chose a platform. Warnings
// of Qt's model tester fail the running test.

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gui/dialogs/qt_dialogs.h"
#include "gui/style/styles.h"

namespace {

void fail_on_model_warnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool model_check =
        context.category != nullptr && std::string(context.category).rfind("qt.modeltest", 0) == 0;
    if (model_check && type != QtDebugMsg && type != QtInfoMsg) {
        ADD_FAILURE() << "Model check: " << message.toStdString();
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    setenv("MCD_QA_WINDOWED", "1", 0);
    qInstallMessageHandler(fail_on_model_warnings);
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    mcd::gui::install_german_translation(app);
    mcd::gui::install_styles(app);
    return RUN_ALL_TESTS();
}
