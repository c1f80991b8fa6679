// What screen readers learn of the skinned controls through Qt's accessibility: roles, names,
// states, values and the button's actions, as they change.
#include "controls/accessible_controls.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>

#include "controls/arc_gauge.h"
#include "controls/image_button.h"
#include "controls/skin_text.h"
#include "controls/text_label.h"
#include "controls/value_bar.h"
#include "tests/controls/controls_test_support.h"

namespace tqv {
namespace {

using test::Framed;
using test::Host;
using test::SkinFolder;

QAccessibleInterface* Accessible(QWidget& widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&widget);
    EXPECT_NE(iface, nullptr);
    return iface;
}

class AccessibleControlsTest : public ::testing::Test {
  protected:
    AccessibleControlsTest() {
        const QImage picture = Framed(30, 30, 4, QColor(200, 0, 0));
        normal_ = folder_.Write("B.png", picture);
        pressed_ = folder_.Write("B_P.png", picture);
        hover_ = folder_.Write("B_H.png", picture);
    }

    SkinFolder folder_;
    QString normal_, pressed_, hover_;
    Host host_{QColor(20, 30, 60)};
};

TEST_F(AccessibleControlsTest, AButtonIsNamedPressedByItsActionAndFocusableByTab) {
    ImageButton button(1000, &host_);
    button.SetPosition(1005, 20);
    button.LoadImages(normal_, pressed_, hover_);
    button.setAccessibleName(QStringLiteral("Close"));
    host_.ShowAndWait();
    int commands = 0;
    QObject::connect(&button, &ImageButton::command, [&] { ++commands; });

    QAccessibleInterface* iface = Accessible(button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Close"));
    EXPECT_TRUE(iface->state().focusable);
    EXPECT_FALSE(iface->state().checkable);
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);

    QAccessibleActionInterface* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    EXPECT_EQ(actions->actionNames().first(), QAccessibleActionInterface::pressAction());
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(commands, 1);

    button.hide();
    EXPECT_TRUE(iface->state().invisible);
}

TEST_F(AccessibleControlsTest, ASwitchIsCheckableAndCheckedWhileItShowsItsChosenLook) {
    ImageButton button(1014, &host_);
    button.SetSwitch(true);
    QAccessibleInterface* iface = Accessible(button);
    ASSERT_NE(iface, nullptr);
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_TRUE(iface->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::toggleAction()));

    const struct {
        const char* name;
        bool selected;
        bool toggleMode;
        int toggleState;
        bool checked;
    } cases[] = {
        {"plain", false, false, 1, false},   {"selected", true, false, 0, true},
        {"toggle 0", false, true, 0, false}, {"toggle 1", false, true, 1, true},
        {"toggle 2", false, true, 2, false}, {"selected over toggle 0", true, true, 0, true},
    };
    for (const auto& c : cases) {
        button.SetSelected(c.selected);
        button.SetToggleMode(c.toggleMode);
        button.SetToggleState(c.toggleState);
        EXPECT_EQ(iface->state().checked, c.checked) << c.name;
    }
}

TEST_F(AccessibleControlsTest, ALabelIsStaticTextNamedByItsWholeTextAsItChanges) {
    TextLabel label(&host_);
    label.CreateTextFont(SkinFontFamily(), 13);
    label.SetBox(0, 0, 60, 25);
    label.SetElided(true);
    QAccessibleInterface* iface = Accessible(label);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::StaticText);

    label.SetText(QStringLiteral("37 %"));
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("37 %"));
    const QString wide = QStringLiteral("A value far wider than sixty pixels");
    label.SetText(wide);
    EXPECT_EQ(iface->text(QAccessible::Name), wide);

    label.setAccessibleDescription(QStringLiteral("CPU load"));
    EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("CPU load"));
    label.setAccessibleName(QStringLiteral("Fixed"));
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Fixed"));
}

TEST_F(AccessibleControlsTest, ABarIsAProgressBarWithItsValueAndRange) {
    ValueBar bar(&host_);
    bar.SetRange(0, 5000);
    bar.setAccessibleName(QStringLiteral("CPU clock"));
    QAccessibleInterface* iface = Accessible(bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("CPU clock"));
    EXPECT_TRUE(iface->state().readOnly);
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 5000);

    bar.SetValue(3600);
    EXPECT_EQ(value->currentValue().toInt(), 3600);
    EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("3600"));
    // A value above the range fills the bar, and says so.
    bar.SetValue(6000);
    EXPECT_EQ(value->currentValue().toInt(), 5000);
    // One below it changes nothing.
    bar.SetValue(-1);
    EXPECT_EQ(value->currentValue().toInt(), 5000);
}

TEST_F(AccessibleControlsTest, AGaugeIsNamedByItsCaptionValueAndUnit) {
    ArcGauge gauge(&host_);
    QAccessibleInterface* iface = Accessible(gauge);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Temperature"));
    EXPECT_FALSE(iface->valueInterface()->currentValue().isValid());

    const struct {
        int which;
        int value;
        int unit;
        QString name;
        int shown;
    } cases[] = {
        {ArcGauge::kCpu, 45, ArcGauge::kCelsius, QStringLiteral("CPU temperature 45 \u2103"), 45},
        {ArcGauge::kGpu, 45, ArcGauge::kFahrenheit, QStringLiteral("GPU temperature 113 \u2109"),
         113},
        {ArcGauge::kGpu, -5, ArcGauge::kCelsius, QStringLiteral("GPU temperature -5 \u2103"), -5},
    };
    for (const auto& c : cases) {
        gauge.SetValue(c.which, c.value, c.unit);
        EXPECT_EQ(iface->text(QAccessible::Name), c.name);
        EXPECT_EQ(iface->valueInterface()->currentValue().toInt(), c.shown);
    }
}

}  // namespace
}  // namespace tqv
