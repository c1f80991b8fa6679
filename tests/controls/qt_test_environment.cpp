// The one QApplication of the controls tests, created before the first test and destroyed after
// the last. Without QT_QPA_PLATFORM set, the tests run on the offscreen platform with a
// 1920 x 1080 screen at ratio 1.
#include <gtest/gtest.h>
#include <QApplication>
#include <QByteArray>
#include <QtGlobal>
#include <memory>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM",
                    QByteArray("offscreen:configfile=" TQV_TEST_BINARY_DIR "/screens-1x.json"));
        }
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[16] = "controls_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
