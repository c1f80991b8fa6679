// The image button on a shown window: placement, the three looks over the parent's painting, the
// order in which a paint picks its look, hover by enter and leave, the brightened hover look,
// the one-time background snapshot, ResetLooks, missing pictures and the @2x pictures; the focus
// ring and Space.
#include "controls/image_button.h"

#include <gtest/gtest.h>
#include <QtTest/QTest>
#include <memory>
#include <vector>

#include "controls/skin_layout.h"
#include "tests/controls/controls_test_support.h"

namespace tqv {
namespace {

using test::At;
using test::Framed;
using test::Grab;
using test::Host;
using test::Near;
using test::ProcessPaints;
using test::Ratio;
using test::SkinFolder;
using test::Solid;

const QColor kBackground(40, 60, 80);
const QColor kNormal(200, 0, 0);
const QColor kPressed(0, 160, 0);
const QColor kHover(0, 0, 200);
// Where the main window's Set button stands.
constexpr int kX = layout::kSetButton.x;
constexpr int kY = layout::kSetButton.y;

class ButtonTest : public ::testing::Test {
  protected:
    ButtonTest() {
        normal_ = folder_.Write("B.png", Framed(30, 30, 4, kNormal));
        pressed_ = folder_.Write("B_P.png", Framed(30, 30, 4, kPressed));
        hover_ = folder_.Write("B_H.png", Framed(30, 30, 4, kHover));
    }
    // Leaves the mouse away from where the next test's button appears.
    ~ButtonTest() override {
        if (host_.isVisible())
            MoveMouseAway();
    }

    // A button with the three pictures at (kX, kY) on the shown host.
    ImageButton& MakeButton(int id = 1002) {
        buttons_.push_back(std::make_unique<ImageButton>(id, &host_));
        ImageButton& button = *buttons_.back();
        button.SetPosition(kX, kY);
        button.LoadImages(normal_, pressed_, hover_);
        button.show();
        host_.ShowAndWait();
        MoveMouseAway();
        return button;
    }

    // What the window shows at the button's middle and inside its transparent border.
    QColor Middle() {
        ProcessPaints();
        return At(Grab(host_), kX + 15, kY + 15);
    }
    QColor Border() {
        ProcessPaints();
        return At(Grab(host_), kX + 1, kY + 1);
    }

    void MoveMouseOnto(ImageButton& button) { QTest::mouseMove(&button, QPoint(15, 15)); }
    // The host active, holding the focus itself as the windows do, so no button has it yet.
    void ActivateHost() {
        host_.setFocus(Qt::OtherFocusReason);
        host_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
    }
    void MoveMouseAway() { QTest::mouseMove(&host_, QPoint(500, 300)); }

    SkinFolder folder_;
    QString normal_, pressed_, hover_;
    Host host_{kBackground};
    std::vector<std::unique_ptr<ImageButton>> buttons_;
};

TEST_F(ButtonTest, TakesTheNormalPictureSizeAtItsPosition) {
    ImageButton& button = MakeButton();
    EXPECT_EQ(button.geometry(), QRect(kX, kY, 30, 30));
    const QImage grab = Grab(host_);
    EXPECT_EQ(At(grab, kX + 15, kY + 15), kNormal);
    EXPECT_EQ(At(grab, kX, kY), kBackground);  // the picture's transparent border
    EXPECT_EQ(At(grab, kX + 4, kY + 4), kNormal);
    EXPECT_EQ(At(grab, kX - 1, kY + 15), kBackground);
    EXPECT_EQ(At(grab, kX + 30, kY + 15), kBackground);
    EXPECT_EQ(At(grab, kX + 15, kY + 30), kBackground);
    EXPECT_TRUE(button.looksBuilt());
    EXPECT_EQ(button.currentLook(), ImageButton::Look::Normal);
}

TEST_F(ButtonTest, HoverFollowsEnterAndLeaveAndAPressShowsThePressedLook) {
    ImageButton& button = MakeButton(1004);
    int clicks = 0;
    int lastId = 0;
    QObject::connect(&button, &ImageButton::command, [&](int id) {
        ++clicks;
        lastId = id;
    });

    MoveMouseOnto(button);
    EXPECT_EQ(Middle(), kHover);
    MoveMouseAway();
    EXPECT_EQ(Middle(), kNormal);
    MoveMouseOnto(button);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(Middle(), kPressed);
    EXPECT_EQ(Border(), kBackground);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(Middle(), kHover);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(lastId, 1004);
    MoveMouseAway();
    EXPECT_EQ(Middle(), kNormal);
}

struct LookCase {
    const char* name;
    bool selected;
    bool toggleMode;
    int toggleState;
    bool hoverFirst;  // the button showed its hover look before the toggle state was set
    bool mouseOver;
    bool mouseDown;
    QColor expected;
};

void PrintTo(const LookCase& c, std::ostream* os) {
    *os << c.name;
}

class ButtonLookOrderTest : public ButtonTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(ButtonLookOrderTest, ChoosesTheLook) {
    const LookCase& c = GetParam();
    ImageButton& button = MakeButton();
    if (c.hoverFirst) {
        MoveMouseOnto(button);
        ASSERT_EQ(Middle(), kHover);
    }
    button.SetSelected(c.selected);
    button.SetToggleMode(c.toggleMode);
    button.SetToggleState(c.toggleState);
    if (c.mouseOver || c.mouseDown) {
        MoveMouseOnto(button);
    } else {
        MoveMouseAway();
    }
    if (c.mouseDown)
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(Middle(), c.expected);
    if (c.mouseDown)
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(15, 15));
    // Moving away changes nothing for a selected or toggled button.
    MoveMouseAway();
    if (c.selected || c.toggleMode) {
        EXPECT_EQ(Middle(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, ButtonLookOrderTest,
    ::testing::Values(LookCase{"normal", false, false, 0, false, false, false, kNormal},
                      LookCase{"hover", false, false, 0, false, true, false, kHover},
                      LookCase{"pressed_over_hover", false, false, 0, false, true, true, kPressed},
                      LookCase{"selected", true, false, 0, false, false, false, kPressed},
                      LookCase{"selected_over_hover", true, false, 0, false, true, false, kPressed},
                      LookCase{"selected_over_toggle_0", true, true, 0, false, true, false,
                               kPressed},
                      LookCase{"toggle_0_over_press", false, true, 0, false, true, true, kNormal},
                      LookCase{"toggle_1", false, true, 1, false, false, false, kPressed},
                      LookCase{"toggle_1_over_hover", false, true, 1, false, true, false, kPressed},
                      LookCase{"toggle_2_keeps_normal", false, true, 2, false, true, true, kNormal},
                      LookCase{"toggle_2_keeps_hover", false, true, 2, true, false, false, kHover}),
    [](const ::testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, ToggleStateTwoOnTheFirstPaintShowsTheNormalLook) {
    auto button = std::make_unique<ImageButton>(1014, &host_);
    button->SetToggleMode(true);
    button->SetToggleState(2);
    button->SetPosition(kX, kY);
    button->LoadImages(normal_, pressed_, hover_);
    host_.ShowAndWait();
    EXPECT_EQ(Middle(), kNormal);
    EXPECT_EQ(button->currentLook(), ImageButton::Look::Normal);
}

TEST_F(ButtonTest, WithoutAHoverPictureTheHoverLookIsTheNormalPictureBrightened) {
    // Opaque in the middle, half transparent in a band at the bottom.
    QImage picture = Framed(30, 30, 4, QColor(100, 50, 200));
    for (int y = 20; y < 26; ++y) {
        for (int x = 4; x < 26; ++x)
            picture.setPixelColor(x, y, QColor(100, 50, 200, 128));
    }
    normal_ = folder_.Write("Bright.png", picture);
    hover_.clear();
    ImageButton& button = MakeButton();
    EXPECT_TRUE(Near(Middle(), QColor(100, 50, 200), 0));

    MoveMouseOnto(button);
    // 1.05 × value + 0.05 × 255: 117.75, 65.25, 222.75.
    EXPECT_TRUE(Near(Middle(), QColor(118, 65, 223), 1))
        << test::At(Grab(host_), kX + 15, kY + 15).name().toStdString();
    EXPECT_EQ(Border(), kBackground);
    const QColor band = At(Grab(host_), kX + 15, kY + 22);
    const QColor expected((118 + 40) / 2, (65 + 60) / 2, (223 + 80) / 2);
    EXPECT_TRUE(Near(band, expected, 3)) << band.name().toStdString();
}

TEST_F(ButtonTest, BrighteningSaturatesAtFullScale) {
    EXPECT_EQ(BrightenedForHover(Solid(1, 1, QColor(250, 0, 243))).pixelColor(0, 0),
              QColor(255, 13, 255));
    EXPECT_EQ(BrightenedForHover(Solid(1, 1, QColor(255, 255, 255, 0))).pixelColor(0, 0).alpha(),
              0);
}

TEST_F(ButtonTest, MissingPressedOrHoverFileLeavesTheBareBackground) {
    hover_ = folder_.Missing("Gone_H.png");
    pressed_ = folder_.Missing("Gone_P.png");
    ImageButton& button = MakeButton();
    EXPECT_EQ(Middle(), kNormal);
    MoveMouseOnto(button);
    EXPECT_EQ(Middle(), kBackground);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(Middle(), kBackground);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(15, 15));
}

TEST_F(ButtonTest, MissingNormalPictureMakesAZeroSizeButton) {
    normal_ = folder_.Missing("Gone.png");
    ImageButton& button = MakeButton();
    EXPECT_EQ(button.geometry(), QRect(kX, kY, 0, 0));
    EXPECT_EQ(Middle(), kBackground);
}

TEST_F(ButtonTest, KeepsTheBackgroundItCapturedAtItsFirstPaint) {
    ImageButton& button = MakeButton();
    EXPECT_EQ(Border(), kBackground);
    host_.SetColour(QColor(200, 200, 0));
    button.update();
    EXPECT_EQ(Border(), kBackground);
    EXPECT_EQ(At(Grab(host_), kX - 5, kY + 15), QColor(200, 200, 0));
    MoveMouseOnto(button);
    EXPECT_EQ(Border(), kBackground);
    EXPECT_EQ(Middle(), kHover);
}

TEST_F(ButtonTest, NewPicturesShowAfterResetLooksOverAFreshBackground) {
    ImageButton& button = MakeButton();
    EXPECT_EQ(Middle(), kNormal);
    host_.SetColour(QColor(10, 10, 10));
    const QString other = folder_.Write("Other.png", Framed(30, 30, 4, QColor(250, 250, 250)));
    button.LoadImages(other, other, other);
    // The looks built at the first paint stay until they are reset.
    EXPECT_EQ(Middle(), kNormal);
    button.ResetLooks();
    EXPECT_EQ(Middle(), QColor(250, 250, 250));
    EXPECT_EQ(Border(), QColor(10, 10, 10));
}

TEST_F(ButtonTest, SnapshotHoldsTheParentsOwnPaintingOnly) {
    QWidget sibling(&host_);
    sibling.setAutoFillBackground(true);
    QPalette palette = sibling.palette();
    palette.setColor(QPalette::Window, Qt::yellow);
    sibling.setPalette(palette);
    sibling.setGeometry(kX - 10, kY - 10, 50, 50);
    MakeButton();
    EXPECT_EQ(Border(), kBackground);
}

TEST_F(ButtonTest, DrawsTheTwoXPictureDeviceForDeviceAtRatioTwo) {
    // The @2x picture: left half cyan, right half magenta, split at its 31st column.
    QImage twoX = Solid(60, 60, Qt::cyan);
    for (int y = 0; y < 60; ++y) {
        for (int x = 30; x < 60; ++x)
            twoX.setPixelColor(x, y, Qt::magenta);
    }
    normal_ = folder_.WriteWith2x("Hd.png", Solid(30, 30, kNormal), twoX);
    ImageButton& button = MakeButton();
    EXPECT_EQ(button.geometry(), QRect(kX, kY, 30, 30));
    const QImage grab = Grab(host_);
    if (Ratio() > 1) {
        const int left = static_cast<int>(kX * Ratio());
        const int top = static_cast<int>(kY * Ratio());
        EXPECT_EQ(grab.pixelColor(left + 29, top + 10), QColor(Qt::cyan));
        EXPECT_EQ(grab.pixelColor(left + 30, top + 10), QColor(Qt::magenta));
        EXPECT_EQ(grab.pixelColor(left + 59, top + 59), QColor(Qt::magenta));
        EXPECT_EQ(grab.pixelColor(left + 60, top + 59), kBackground);
    } else {
        EXPECT_EQ(At(grab, kX + 15, kY + 15), kNormal);
    }
}

// The device pixel at logical (x, y) plus `dx`, `dy` device pixels.
QColor DevicePixel(const QImage& grab, int x, int y, int dx, int dy) {
    const qreal ratio = grab.devicePixelRatio();
    return QColor::fromRgba(
        grab.pixel(static_cast<int>(x * ratio) + dx, static_cast<int>(y * ratio) + dy));
}

TEST_F(ButtonTest, TabFocusDrawsACrispRingInsideTheEdgeAndAClickLeavesNone) {
    ImageButton& button = MakeButton();
    ActivateHost();
    const QColor ring = QColor::fromRgba(ImageButton::kFocusRingColour);

    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(15, 15));
    MoveMouseAway();
    EXPECT_FALSE(button.hasFocus());
    EXPECT_FALSE(button.focusRingShown());
    EXPECT_EQ(Border(), kBackground);

    button.setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button.focusRingShown());
    ProcessPaints();
    const QImage grab = Grab(host_);
    const int edge = static_cast<int>(ImageButton::kFocusRingWidth * grab.devicePixelRatio());
    // Every device pixel of the two logical pixels at the top, left, bottom and right edges'
    // middles is the ring's colour, and the next one inwards is the button's own.
    for (int d = 0; d < edge; ++d) {
        EXPECT_EQ(DevicePixel(grab, kX + 15, kY, 0, d), ring) << "top, device row " << d;
        EXPECT_EQ(DevicePixel(grab, kX, kY + 15, d, 0), ring) << "left, device column " << d;
        EXPECT_EQ(DevicePixel(grab, kX + 15, kY + 30, 0, -1 - d), ring) << "bottom " << d;
        EXPECT_EQ(DevicePixel(grab, kX + 30, kY + 15, -1 - d, 0), ring) << "right " << d;
    }
    EXPECT_EQ(DevicePixel(grab, kX + 15, kY, 0, edge), kBackground);
    EXPECT_EQ(DevicePixel(grab, kX + 15, kY - 1, 0, 0), kBackground);
    EXPECT_EQ(Middle(), kNormal);

    // A click on another button takes no focus; moving the focus on takes the ring away.
    button.clearFocus();
    EXPECT_FALSE(button.focusRingShown());
    EXPECT_EQ(Border(), kBackground);

    // The focus given otherwise than from the keyboard shows no ring.
    button.setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(button.hasFocus());
    EXPECT_FALSE(button.focusRingShown());
    EXPECT_EQ(Border(), kBackground);
}

TEST_F(ButtonTest, SpacePressesAndClicksTheFocusedButton) {
    ImageButton& button = MakeButton(1003);
    ActivateHost();
    int clicks = 0;
    QObject::connect(&button, &ImageButton::command, [&](int id) {
        EXPECT_EQ(id, 1003);
        ++clicks;
    });
    button.FocusByKeyboard();
    ASSERT_TRUE(button.focusRingShown());
    QTest::keyPress(&button, Qt::Key_Space);
    EXPECT_EQ(Middle(), kPressed);
    EXPECT_EQ(clicks, 0);
    QTest::keyRelease(&button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Middle(), kNormal);
    EXPECT_TRUE(button.focusRingShown());
}

}  // namespace
}  // namespace tqv
