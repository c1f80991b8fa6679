// The one QApplication of the Qt widget tests (the controls' and the window's), created before
// the first test and destroyed after the last, on the offscreen platform with a 1920 x 1080 screen
// at ratio 1 unless QT_QPA_PLATFORM says otherwise. The offscreen platform's notes on what it
// cannot do (masks, raising, grabbing the keyboard) are left out of the output.
#include <errno.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QByteArray>
#include <QtGlobal>
#include <memory>

namespace {

QtMessageHandler g_previous = nullptr;

void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previous)
        g_previous(type, context, message);
}

class QtApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM",
                    QByteArray("offscreen:configfile=" TQV_TEST_BINARY_DIR "/screens-1x.json"));
        }
        g_previous = qInstallMessageHandler(QuietOffscreenNotes);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    // The test executable's own name.
    char* argv_[2] = {program_invocation_short_name, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
