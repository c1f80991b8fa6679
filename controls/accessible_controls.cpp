#include "controls/accessible_controls.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include "controls/arc_gauge.h"
#include "controls/image_button.h"
#include "controls/text_label.h"
#include "controls/value_bar.h"

namespace tqv {
namespace {

class ImageButtonAccessible : public QAccessibleWidget {
  public:
    explicit ImageButtonAccessible(ImageButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    ImageButton* button() const { return static_cast<ImageButton*>(object()); }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        if (button()->isSwitch()) {
            state.checkable = true;
            state.checked = button()->switchedOn();
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (button()->isSwitch())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override {
        if (!button()->isEnabled())
            return;
        if (actionName == pressAction() || actionName == toggleAction())
            button()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == pressAction())
            return {QStringLiteral("Space")};
        return {};
    }
};

class TextLabelAccessible : public QAccessibleWidget {
  public:
    explicit TextLabelAccessible(TextLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<TextLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// Read-only values: the bar and the gauge.
class ValueReadout : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    ValueReadout(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    void setCurrentValue(const QVariant&) override {}
    QVariant minimumStepSize() const override { return 1; }
};

class ValueBarAccessible : public ValueReadout {
  public:
    explicit ValueBarAccessible(ValueBar* bar) : ValueReadout(bar) {}
    const ValueBar* bar() const { return static_cast<const ValueBar*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QString::number(bar()->lastValue());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return bar()->lastValue(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant maximumValue() const override { return bar()->maximum(); }
};

class ArcGaugeAccessible : public ValueReadout {
  public:
    explicit ArcGaugeAccessible(ArcGauge* gauge) : ValueReadout(gauge) {}
    const ArcGauge* gauge() const { return static_cast<const ArcGauge*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return GaugeAccessibleName(gauge()->caption(), gauge()->valueText(),
                                       gauge()->unitText());
        if (t == QAccessible::Value) {
            const QString value = gauge()->valueText();
            return value.isEmpty() ? value : value + QLatin1Char(' ') + gauge()->unitText();
        }
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override {
        const QString value = gauge()->valueText();
        return value.isEmpty() ? QVariant() : QVariant(value.toInt());
    }
    // The arc's range in degrees Celsius: empty at 0, closed at 100.
    QVariant minimumValue() const override { return 0; }
    QVariant maximumValue() const override { return 100; }
};

QAccessibleInterface* ControlsFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("tqv::ImageButton"))
        return new ImageButtonAccessible(static_cast<ImageButton*>(object));
    if (className == QLatin1String("tqv::TextLabel"))
        return new TextLabelAccessible(static_cast<TextLabel*>(object));
    if (className == QLatin1String("tqv::ValueBar"))
        return new ValueBarAccessible(static_cast<ValueBar*>(object));
    if (className == QLatin1String("tqv::ArcGauge"))
        return new ArcGaugeAccessible(static_cast<ArcGauge*>(object));
    // The skinned windows are plain widgets without a frame: a window all the same, named by
    // its title.
    if (className == QLatin1String("QWidget") && static_cast<QWidget*>(object)->isWindow())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

}  // namespace

void InstallControlsAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(ControlsFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace tqv
