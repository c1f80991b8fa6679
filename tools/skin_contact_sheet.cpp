// The skin's contact sheet: one PNG with every picture the program loads and every control in
// each of its states, for looking at the art and the controls together.
//
//   skin-contact-sheet --resources DIR/ --ratio N --out FILE.png
//   skin-contact-sheet --stand-ins --ratio N --out FILE.png
//
// --stand-ins renders plain stand-in pictures for the sample window instead of a Resources
// folder (see preview::WriteStandInSkin), for looking at the controls before the art is built.
//
// Shows, from the top: a sample of the main window with its monitor page; the buttons of every
// normal/pressed/hover triple of the picture-file table in their normal, hover and pressed
// looks, and the selected, toggle and brightened-hover looks; the bars at several fills; the
// gauges at several values and units; labels in both alignments; image views; every picture of
// the table at its own size; the backgrounds compiled into the program. A missing picture shows
// as a 0 x 0 placeholder with its file name. Renders on Qt's offscreen platform at ratio N.
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/arc_gauge.h"
#include "controls/image_button.h"
#include "controls/image_view.h"
#include "controls/skin_file_table.h"
#include "controls/skin_image.h"
#include "controls/skin_text.h"
#include "controls/text_label.h"
#include "controls/value_bar.h"
#include "tools/skin_preview.h"

namespace tqv {
namespace {

// Width in logical pixels at which Flow wraps a row; the sheet takes this width, and its height
// comes from the layout.
constexpr int kSheetWidth = 2200;
constexpr int kMargin = 24;
constexpr int kGap = 16;
const QColor kSheetFill(43, 43, 43);
// Fill behind each control, set apart from the sheet's own fill so a stage's extent shows.
const QColor kStageFill(27, 32, 48);

// File name of one file-table entry as a QString; index must lie within the table, and an entry
// may be empty.
QString Name(int index) {
    const std::string_view name = SkinFileTable[static_cast<std::size_t>(index)];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Alternating 8-pixel squares counted from the area's own corner, so the pattern starts light at
// the top left of every cell wherever it sits.
void PaintChecker(QPainter& painter, const QRect& area) {
    constexpr int kSquare = 8;
    for (int y = area.top(); y <= area.bottom(); y += kSquare) {
        for (int x = area.left(); x <= area.right(); x += kSquare) {
            const bool dark = ((x - area.left()) / kSquare + (y - area.top()) / kSquare) % 2;
            // Squares along the right and bottom edges are cut to the area: a 20-pixel wide area
            // gets squares 8, 8 and 4 wide.
            painter.fillRect(QRect(x, y, kSquare, kSquare).intersected(area),
                             dark ? QColor(90, 90, 90) : QColor(130, 130, 130));
        }
    }
}

void PaintPlaceholder(QPainter& painter, const QRect& area, const QString& text) {
    painter.setPen(QPen(QColor(230, 90, 90), 1, Qt::DashLine));
    // The half-pixel inset puts the 1-pixel dashed outline on the area's outer pixel row, so it is
    // not half clipped at the edge.
    painter.drawRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QColor(230, 90, 90));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
}

// One picture at its own size over a checkerboard, or a placeholder.
class PictureCell : public QWidget {
  public:
    // The cell owns the picture; with no picture or an empty one it takes a 120 × 40 size for the
    // placeholder text.
    PictureCell(std::unique_ptr<SkinImage> image, const QString& missing, QWidget* parent)
        : QWidget(parent), image_(std::move(image)), missing_(missing) {
        if (image_ && !image_->IsEmpty()) {
            resize(static_cast<int>(image_->width()), static_cast<int>(image_->height()));
        } else {
            resize(120, 40);
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (image_ && !image_->IsEmpty()) {
            PaintChecker(painter, rect());
            // The checkerboard goes first so transparent parts of the picture show against it.
            image_->Draw(painter, QRectF(0, 0, image_->width(), image_->height()));
        } else {
            // The placeholder reads as a 0 × 0 size above the missing file name.
            PaintPlaceholder(painter, rect(), QStringLiteral("0\u00d70\n") + missing_);
        }
    }

  private:
    std::unique_ptr<SkinImage> image_;
    QString missing_;
};

// A plain page-coloured stage for one control; shows a placeholder when the control is 0 x 0.
class Stage : public QWidget {
  public:
    // The stage starts at the given size; OnStage may grow it to fit its control.
    Stage(QSize size, QWidget* parent) : QWidget(parent) { resize(size); }
    void SetPlaceholder(const QString& text) { placeholder_ = text; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), kStageFill);
        if (!placeholder_.isEmpty())
            PaintPlaceholder(painter, rect().adjusted(4, 4, -4, -4), placeholder_);
    }

  private:
    QString placeholder_;
};

// Places cells left to right, wrapping at the sheet's width, each with a caption below.
class Flow {
  public:
    // Flow only moves widgets and makes caption labels as children of sheet; the widgets it places
    // must already be children of the same sheet.
    explicit Flow(QWidget* sheet) : sheet_(sheet) {}

    // A heading always closes the current row, sits a gap below it, and the next row starts half a
    // gap under the heading.
    void Heading(const QString& text) {
        NewRow();
        auto* label = new QLabel(text, sheet_);
        QFont font = label->font();
        font.setPointSize(16);
        font.setBold(true);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: #f0f0f0"));
        label->adjustSize();
        label->move(kMargin, y_ + kGap);
        y_ += kGap + label->height() + kGap / 2;
    }

    // The caption is made first because its width counts: a column is as wide as the wider of cell
    // and caption, plus a gap before the next.
    void Place(QWidget* cell, const QString& caption) {
        auto* label = new QLabel(caption, sheet_);
        label->setStyleSheet(QStringLiteral("color: #dcdcdc"));
        label->adjustSize();
        const int width = std::max(cell->width(), label->width());
        // Wraps when the column would pass the right margin, but never on a row's first column, so
        // a cell wider than the sheet is still placed, alone on its row.
        if (x_ + width > kSheetWidth - kMargin && x_ > kMargin)
            NewRow();
        cell->move(x_, y_);
        label->move(x_, y_ + cell->height() + 4);
        x_ += width + kGap;
        // Row height is the tallest cell plus the 4-pixel spacing and its caption.
        rowHeight_ = std::max(rowHeight_, cell->height() + 4 + label->height());
    }

    // Advances only when the row holds something, so a heading right after a wrap adds no empty
    // row.
    void NewRow() {
        if (x_ > kMargin)
            y_ += rowHeight_ + kGap;
        x_ = kMargin;
        rowHeight_ = 0;
    }

    // Closes the last row and adds the bottom margin; since it moves the cursor, it belongs after
    // the last placement.
    int bottom() {
        NewRow();
        return y_ + kMargin;
    }

  private:
    QWidget* sheet_;
    int x_ = kMargin;
    int y_ = 0;
    int rowHeight_ = 0;
};

class Sheet : public QWidget {
  public:
    // Builds the whole sheet in the constructor: each section places its widgets through one Flow
    // in this order, and the final height is read only after the last section.
    Sheet(const QString& resources, const QString& standIns)
        : resources_(resources), standIns_(standIns) {
        setWindowFlag(Qt::FramelessWindowHint);
        Flow flow(this);
        AddSampleWindow(flow);
        AddButtons(flow);
        AddBars(flow);
        AddGauges(flow);
        AddLabels(flow);
        AddImageViews(flow);
        AddPictures(flow);
        AddBackgrounds(flow);
        resize(kSheetWidth, flow.bottom());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), kSheetFill);
    }

  private:
    QString Path(int index) const { return SkinFilePath(resources_, index); }
    std::unique_ptr<SkinImage> StandIn(const QString& name) const {
        return standIns_.isEmpty() ? nullptr : LoadSkinImage(standIns_ + u'/' + name);
    }

    void AddSampleWindow(Flow& flow) {
        flow.Heading(QStringLiteral("Main window with the monitor page (Celsius; Fahrenheit)"));
        // Two copies: unit 1 shows sample 0 and unit 0 shows sample 1, matching the Celsius and
        // Fahrenheit captions.
        for (int unit : {1, 0}) {
            auto* window =
                new preview::SampleMainWindow(resources_, StandIn(QStringLiteral("333.png")),
                                              StandIn(QStringLiteral("334.png")), this);
            window->page().ShowSample(unit == 1 ? 0 : 1, unit);
            flow.Place(window, unit == 1 ? QStringLiteral("1049\u00d7600, readings 1, \u2103")
                                         : QStringLiteral("readings 2, \u2109"));
        }
    }

    // A stage with one control on it; `make` creates the control on the stage at (8, 8).
    template <typename Control>
    Control* OnStage(Flow& flow, QSize stageSize, const QString& caption, const QString& file,
                     const std::function<Control*(QWidget*)>& make) {
        // The stage is made before the control so make can parent the control to it.
        auto* stage = new Stage(stageSize, this);
        Control* control = make(stage);
        // A control left at zero width or height would not show; the stage grows to at least 130 ×
        // 50 and names the file instead.
        if (control->width() == 0 || control->height() == 0) {
            stage->resize(std::max(stageSize.width(), 130), std::max(stageSize.height(), 50));
            stage->SetPlaceholder(QStringLiteral("0\u00d70\n") + file);
        } else {
            // Otherwise the stage grows to the control's right and bottom edges plus 8: a 60 × 30
            // control at (8, 8) on a 16 × 16 stage gives 76 × 46.
            stage->resize(std::max(stageSize.width(), control->x() + control->width() + 8),
                          std::max(stageSize.height(), control->y() + control->height() + 8));
        }
        flow.Place(stage, caption);
        return control;
    }

    enum class State { Normal, Hover, Pressed, Selected, Toggle0, Toggle1, Toggle2 };

    // Loads pictures skin, skin + 1 and skin + 2 as the normal, pressed and hover looks, then
    // forces one state; make runs inside OnStage, so the references it captures are still live
    // when it runs.
    ImageButton* Button(Flow& flow, int skin, State state, const QString& caption,
                        bool brightenedHover = false) {
        return OnStage<ImageButton>(flow, QSize(16, 16), caption, Name(skin), [&](QWidget* stage) {
            auto* button = new ImageButton(skin, stage);
            button->SetPosition(8, 8);
            button->LoadImages(Path(skin), Path(skin + 1),
                               brightenedHover ? QString() : Path(skin + 2));
            switch (state) {
                case State::Hover: {
                    // Offscreen there is no pointer, so an enter event is sent straight to the
                    // button to put it in its hover look.
                    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
                    QApplication::sendEvent(button, &enter);
                    break;
                }
                case State::Pressed:
                    // setDown gives the pressed look without a click.
                    button->setDown(true);
                    break;
                case State::Selected:
                    button->SetSelected(true);
                    break;
                case State::Toggle0:
                case State::Toggle1:
                    button->SetToggleMode(true);
                    // Toggle0 and Toggle1 map to toggle states 0 and 1; Toggle2 below sets state
                    // 2.
                    button->SetToggleState(state == State::Toggle0 ? 0 : 1);
                    break;
                case State::Toggle2:
                    button->SetToggleMode(true);
                    button->SetToggleState(2);
                    break;
                case State::Normal:
                    break;
            }
            return button;
        });
    }

    void AddButtons(Flow& flow) {
        flow.Heading(QStringLiteral("Buttons: normal, hover, pressed looks of every triple"));
        // Walks the table three entries at a time, one triple per step, up to the kSkinTurn
        // triple; the slider and progress triples are left to the bar and gauge sections.
        for (int skin = 0; skin <= kSkinTurn; skin += 3) {
            if (skin == kSkinSlider || skin == kSkinProgress)
                continue;
            // chopped(4) drops the last four characters, the extension of a name such as X.png.
            const QString name = Name(skin).chopped(4);
            Button(flow, skin, State::Normal, name + QStringLiteral(" normal"));
            Button(flow, skin, State::Hover, QStringLiteral("hover"));
            Button(flow, skin, State::Pressed, QStringLiteral("pressed"));
        }
        // The single-state buttons start on a fresh row.
        flow.NewRow();
        Button(flow, kSkinHdMon, State::Selected, QStringLiteral("HD_Mon selected"));
        Button(flow, kSkinTemp1, State::Selected, QStringLiteral("Temp1 selected"));
        Button(flow, kSkinOpen, State::Toggle0, QStringLiteral("Open toggle 0"));
        Button(flow, kSkinOpen, State::Toggle1, QStringLiteral("Open toggle 1"));
        Button(flow, kSkinOpen, State::Toggle2, QStringLiteral("Open toggle 2 (first paint)"));
        Button(flow, kSkinSpeed, State::Toggle0, QStringLiteral("Speed toggle 0"));
        Button(flow, kSkinSpeed, State::Toggle1, QStringLiteral("Speed toggle 1"));
        Button(flow, kSkinSet, State::Hover, QStringLiteral("Set hover, no hover picture"), true);
        // Starting at kSkinCBox + 1 makes that entry the normal look, with the pressed and hover
        // looks taken from the two entries after it.
        Button(flow, kSkinCBox + 1, State::Normal, QStringLiteral("CBox_H (GPU group)"));
    }

    void AddBars(Flow& flow) {
        flow.Heading(QStringLiteral("Bars (Slider.png, Slider_H.png)"));
        // Each entry holds the bar's maximum, its value and a caption; the last value lies beyond
        // its maximum of 100.
        const struct {
            std::int32_t maximum;
            std::int32_t value;
            const char* caption;
        } bars[] = {{100, 0, "load 0 %"},           {100, 37, "load 37 %"},
                    {100, 100, "load 100 %"},       {5000, 3599, "clock 3599 of 5000"},
                    {1000, 65, "power 65 of 1000"}, {100, 101, "load 101 (ignored: 0)"}};
        for (const auto& bar : bars) {
            OnStage<ValueBar>(flow, QSize(16, 16), QString::fromUtf8(bar.caption),
                              Name(kSkinSlider), [&](QWidget* stage) {
                                  auto* slider = new ValueBar(stage);
                                  slider->SetPosition(8, 8);
                                  slider->SetRange(0, bar.maximum);
                                  // The bar takes pictures kSkinSlider and kSkinSlider + 2;
                                  // kSkinSlider + 1 is not passed.
                                  slider->LoadBarImages(Path(kSkinSlider), Path(kSkinSlider + 2));
                                  slider->SetValue(bar.value);
                                  return slider;
                              });
        }
    }

    void AddGauges(Flow& flow) {
        flow.Heading(QStringLiteral("Gauges (Progress.png)"));
        const struct {
            int which;
            std::int32_t value;
            int unit;
            const char* caption;
        } gauges[] = {{ArcGauge::kCpu, -1000, -1000, "before the first value"},
                      {ArcGauge::kCpu, 7, 1, "CPU 7 \u2103"},
                      {ArcGauge::kCpu, 45, 1, "CPU 45 \u2103"},
                      {ArcGauge::kCpu, 45, 0, "CPU 45 \u2103 shown in \u2109"},
                      {ArcGauge::kGpu, 120, 1, "GPU 120 \u2103"},
                      {ArcGauge::kGpu, -40, 0, "GPU -40 \u2109"},
                      {ArcGauge::kGpu, 1000, 1, "GPU 1000 \u2103"}};
        for (const auto& g : gauges) {
            OnStage<ArcGauge>(flow, QSize(16, 16), QString::fromUtf8(g.caption),
                              Name(kSkinProgress), [&](QWidget* stage) {
                                  auto* gauge = new ArcGauge(stage);
                                  gauge->SetFonts(SkinFontFamily());
                                  gauge->SetPosition(8, 8);
                                  gauge->LoadRingImage(Path(kSkinProgress));
                                  // A unit of -1000 marks the first entry: SetValue is skipped, so
                                  // that gauge shows its look before any value arrives.
                                  if (g.unit != -1000)
                                      gauge->SetValue(g.which, g.value, g.unit);
                                  return gauge;
                              });
        }
    }

    void AddLabels(Flow& flow) {
        flow.Heading(QStringLiteral("Labels (boxes outlined by the stage)"));
        const struct {
            QSize box;
            int alignment;
            qreal points;
            const char* text;
            const char* caption;
        } labels[] = {
            {{90, 25}, 2, 11, "3600 MHz", "90\u00d725, alignment 2, 11 pt"},
            {{90, 25}, 2, 11, "37 %", "90\u00d725, alignment 2, 11 pt"},
            {{130, 25}, 2, 13, "Graphics Card", "130\u00d725, alignment 2, 13 pt"},
            {{400, 25},
             0,
             13,
             "Intel(R) Core(TM) i7-12700K CPU @ 3.60GHz",
             "400\u00d725, alignment 0, 13 pt"},
            {{400, 25},
             0,
             13,
             "Realtek Semiconductor Co., Ltd. RTL8125 2.5GbE Controller (rev 05)",
             "400\u00d725, alignment 0, cut at the edge"},
        };
        for (const auto& l : labels) {
            // The stage is the box plus 8 pixels on each side, matching the label's (8, 8)
            // position.
            auto* stage = new Stage(l.box + QSize(16, 16), this);
            auto* frame = new QWidget(stage);
            // The frame sits one pixel outside the box on each side, at (7, 7) and 2 pixels
            // larger, so its dotted border outlines the label box without covering text.
            frame->setGeometry(7, 7, l.box.width() + 2, l.box.height() + 2);
            frame->setStyleSheet(QStringLiteral("border: 1px dotted #8090b0"));
            auto* label = new TextLabel(stage);
            // All channels at 255: opaque white.
            label->SetTextBrush(0xFFFFFFFF);
            label->CreateTextFont(SkinFontFamily(), l.points);
            label->SetBox(8, 8, l.box.width(), l.box.height());
            label->SetAlignment(l.alignment);
            label->SetText(QString::fromUtf8(l.text));
            flow.Place(stage, QString::fromUtf8(l.caption));
        }
    }

    void AddImageViews(Flow& flow) {
        flow.Heading(QStringLiteral("Image views"));
        // A view with a set geometry but no picture shows what an unloaded view paints; its file
        // is empty since there is nothing to name.
        OnStage<ImageView>(flow, QSize(96, 56), QStringLiteral("never loaded: paints nothing"),
                           QString(), [](QWidget* stage) {
                               auto* view = new ImageView(stage);
                               view->setGeometry(8, 8, 80, 40);
                               return view;
                           });
        // Each view is sized to its loaded picture; a picture that failed to load gives a 0 × 0
        // view, which OnStage turns into a placeholder naming the file.
        for (int index :
             {int{kSkinTftCpu}, int{kSkinTftGpu}, kSkinPreviewCpuH + 1, int{kSkinPreviewGpuV}}) {
            OnStage<ImageView>(flow, QSize(16, 16), Name(index), Name(index), [&](QWidget* stage) {
                auto* view = new ImageView(stage);
                view->LoadPicture(Path(index), true);
                view->setGeometry(8, 8, static_cast<int>(view->pictureWidth()),
                                  static_cast<int>(view->pictureHeight()));
                return view;
            });
        }
    }

    void AddPictures(Flow& flow) {
        flow.Heading(
            QStringLiteral("Every picture of the file table (Resources/), at its own size"));
        // Entries with empty names are skipped, and a name used by several entries is shown once,
        // at its lowest index.
        for (int index = 0; index < kSkinFileCount; ++index) {
            const QString name = Name(index);
            if (name.isEmpty())
                continue;
            bool first = true;
            // Each index rechecks every earlier entry for the same name.
            for (int earlier = 0; earlier < index; ++earlier)
                first = first && Name(earlier) != name;
            if (!first)
                continue;
            auto image = LoadSkinImage(Path(index));
            // The caption reads index, name and size, or "missing" when nothing loaded;
            // PictureCell then draws its placeholder.
            const QString size =
                image->IsEmpty()
                    ? QStringLiteral("missing")
                    : QStringLiteral("%1\u00d7%2").arg(image->width()).arg(image->height());
            auto* cell = new PictureCell(std::move(image), name, this);
            flow.Place(cell, QStringLiteral("%1 %2 %3").arg(index).arg(name, size));
        }
    }

    void AddBackgrounds(Flow& flow) {
        flow.Heading(
            QStringLiteral("Backgrounds compiled into the program (:/skin/), over a "
                           "checkerboard where their alpha is below 255"));
        // A failed load leaves the caption "absent" and the cell, given no picture, falls back to
        // its placeholder.
        for (int id : {333, 334, 335, 336, 338}) {
            std::unique_ptr<SkinImage> image;
            QString caption = QStringLiteral(":/skin/%1.png ").arg(id);
            if (LoadPngResource(id, image)) {
                QRegion region;
                // The rectangle count of the region cut from the alpha channel goes in the
                // caption.
                CutRegionFromAlpha(*image, region);
                caption += QStringLiteral("%1\u00d7%2, shape %3 rectangles")
                               .arg(image->width())
                               .arg(image->height())
                               .arg(region.rectCount());
            } else {
                caption += QStringLiteral("absent");
            }
            flow.Place(new PictureCell(std::move(image), QStringLiteral("%1.png").arg(id), this),
                       caption);
        }
        // The icon is loaded by its resource path rather than by number.
        for (const char* icon : {":/skin/icon128.png"}) {
            auto image = LoadSkinImage(QString::fromLatin1(icon));
            const QString caption = QString::fromLatin1(icon) +
                                    (image->IsEmpty() ? QStringLiteral(" absent") : QString());
            flow.Place(new PictureCell(std::move(image), QStringLiteral("icon128.png"), this),
                       caption);
        }
    }

    QString resources_;
    QString standIns_;
};

// Exit status 2 marks a bad command line, apart from 1 for a failed write.
int Usage() {
    std::fprintf(stderr,
                 "usage: skin-contact-sheet (--resources DIR/ | --stand-ins) --ratio N "
                 "--out FILE.png\n");
    return 2;
}

}  // namespace
}  // namespace tqv

int main(int argc, char** argv) {
    QString resources;
    QString out;
    bool standIns = false;
    double ratio = 1.0;
    // Options that take a value match only when one follows; a missing value, an unknown option or
    // a stray word falls to Usage.
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--stand-ins") == 0) {
            standIns = true;
        } else if (std::strcmp(argv[i], "--resources") == 0 && hasValue) {
            resources = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--ratio") == 0 && hasValue) {
            // atof gives 0 on text that is not a number, which the range check below rejects.
            ratio = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            out = QString::fromLocal8Bit(argv[++i]);
        } else {
            return tqv::Usage();
        }
    }
    // Exactly one source is required: resources.isEmpty() == !standIns holds when both or neither
    // are given. The ratio must lie in 1 to 4.
    if (resources.isEmpty() == !standIns || out.isEmpty() || ratio < 1.0 || ratio > 4.0)
        return tqv::Usage();

    QTemporaryDir scratch;
    QString standInFolder;
    if (standIns) {
        standInFolder = scratch.path() + QStringLiteral("/stand-ins");
        resources = tqv::ResourcesFolder(standInFolder + u'/');
    }
    if (!resources.endsWith(u'/'))
        resources += u'/';
    // Runs before QApplication is built, since Qt settles its platform when the application is
    // constructed.
    tqv::preview::UseOffscreenScreen(ratio, scratch.path());
    // Qt sees only the program name, so the tool's own options are not taken as Qt options; qtArgc
    // outlives app, as QApplication keeps a reference to it.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (standIns)
        tqv::preview::WriteStandInSkin(standInFolder);

    tqv::Sheet sheet(resources, standInFolder);
    sheet.show();
    // One pass of the event loop lets the shown sheet settle before grab renders it.
    QApplication::processEvents();
    const QImage image = sheet.grab().toImage();
    if (!image.save(out, "PNG")) {
        std::fprintf(stderr, "skin-contact-sheet: cannot write %s\n", qPrintable(out));
        return 1;
    }
    // The pixel size comes from the grabbed image and the logical size from the sheet widget.
    std::printf("%s: %d x %d pixels (ratio %g, %d x %d logical)\n", qPrintable(out), image.width(),
                image.height(), ratio, sheet.width(), sheet.height());
    return 0;
}
