// Developer previews of the skinned controls, shared by the contact sheet and the controls
// benchmark: Qt's offscreen platform at a chosen device pixel ratio, and a sample of the main
// window (its background, its five visible buttons and the monitor page with eight bars, eight
// labels and two gauges, all at the positions the real window uses).
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "controls/arc_gauge.h"
#include "controls/image_button.h"
#include "controls/skin_image.h"
#include "controls/text_label.h"
#include "controls/value_bar.h"

namespace tqv::preview {

// Makes the next QApplication run on Qt's offscreen platform with one screen of 1920 x 1080
// logical pixels at `ratio`. The configuration file goes into `folder`. Call before the
// QApplication exists.
void UseOffscreenScreen(qreal ratio, const QString& folder);

// A window of `size`, shaped by its background's alpha and painting the background (a plain fill
// without one).
class SkinnedPanel : public QWidget {
  public:
    SkinnedPanel(std::unique_ptr<SkinImage> background, QSize size, QWidget* parent);
    ~SkinnedPanel() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::unique_ptr<SkinImage> background_;
};

// The monitor page: 719 x 419 over its background, eight bars, eight labels and two gauges.
class SampleMonitorPage : public SkinnedPanel {
  public:
    SampleMonitorPage(std::unique_ptr<SkinImage> background, const QString& resources,
                      QWidget* parent);

    // Shows one set of readings; `step` picks which of a few sample sets.
    void ShowSample(int step, int unit);

    std::array<std::unique_ptr<ValueBar>, 8> bars;
    std::array<std::unique_ptr<TextLabel>, 8> labels;
    std::array<std::unique_ptr<ArcGauge>, 2> gauges;
};

// The main window: 1049 x 600 over its background, the settings, minimise and close buttons, the
// two page buttons (the monitor page's selected) and the monitor page at (238, 96).
class SampleMainWindow : public SkinnedPanel {
  public:
    // Backgrounds come from the program's resources (333, 334) when present, else `window` and
    // `page` (either may be null: a plain fill then).
    SampleMainWindow(const QString& resources, std::unique_ptr<SkinImage> window,
                     std::unique_ptr<SkinImage> page, QWidget* parent);

    SampleMonitorPage& page() { return *page_; }

  private:
    std::array<std::unique_ptr<ImageButton>, 5> buttons_;
    std::unique_ptr<SampleMonitorPage> page_;
};

// Writes plain stand-ins for the pictures the sample window uses (the Set, Min, Close, HD_Mon and
// HD_Info triples, Slider.png, Slider_H.png, Progress.png) into `folder`/Resources/, and for its
// two backgrounds as `folder`/333.png (1051 x 601, rounded corners) and `folder`/334.png
// (720 x 421, a one-pixel frame of alpha 200). They stand in for the art where it is not built.
void WriteStandInSkin(const QString& folder);

// The background compiled in as ":/skin/<id>.png", or `otherwise` when there is none.
std::unique_ptr<SkinImage> ResourceOr(int id, std::unique_ptr<SkinImage> otherwise);

}  // namespace tqv::preview
