// The skinned controls' cost on Qt's offscreen platform, at the device pixel ratio given by
// --ratio=N (1 by default):
//   - one monitor cycle's update of one bar, one label and one gauge whose values change, the
//     repaint included (the event loop runs until the three have painted; paints are counted);
//   - the same update with values that do not change: the setters alone, and with an event-loop
//     pass (nothing may paint);
//   - one full paint of a 1049 x 600 sample main window: its background, five buttons and the
//     monitor page with its background, eight bars, eight labels and two gauges at the real
//     positions.
// The pictures are the rendered skin where the build has it (the backgrounds compiled in, the
// control pictures from --resources=DIR/), else plain stand-ins of the same sizes
// (tools/skin_preview.h). Run by bench/run-controls-bench.sh at ratios 1 and 2.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/skin_preview.h"

namespace {

using tqv::ArcGauge;
using tqv::preview::SampleMainWindow;

class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    long count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The sample window, shown, with a first set of readings painted.
struct Scene {
    std::unique_ptr<SampleMainWindow> window;
};

Scene* scene = nullptr;

void RunEventLoop() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QString LoadText(int value) {
    return QString::asprintf("%d %%", value);
}

// Arg: which controls change, a sum of 1 (bar), 2 (label) and 4 (gauge).
void BM_SetValueThatChanges(benchmark::State& state) {
    auto& page = scene->window->page();
    const bool bar = state.range(0) & 1;
    const bool label = state.range(0) & 2;
    const bool gauge = state.range(0) & 4;
    PaintCounter barPaints(*page.bars[0]), labelPaints(*page.labels[0]),
        gaugePaints(*page.gauges[0]);
    int value = 40;
    for (auto _ : state) {
        value = value == 40 ? 41 : 40;
        if (bar)
            page.bars[0]->SetValue(value);
        if (label)
            page.labels[0]->SetText(LoadText(value));
        if (gauge)
            page.gauges[0]->SetValue(ArcGauge::kCpu, value, 1);
        RunEventLoop();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bar_paints"] = static_cast<double>(barPaints.count) / n;
    state.counters["label_paints"] = static_cast<double>(labelPaints.count) / n;
    state.counters["gauge_paints"] = static_cast<double>(gaugePaints.count) / n;
}
BENCHMARK(BM_SetValueThatChanges)
    ->ArgName("changing")
    ->Arg(7)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

void BM_SetValueUnchangedSettersOnly(benchmark::State& state) {
    auto& page = scene->window->page();
    page.bars[0]->SetValue(50);
    page.labels[0]->SetText(LoadText(50));
    page.gauges[0]->SetValue(ArcGauge::kCpu, 50, 1);
    RunEventLoop();
    const QString text = LoadText(50);
    for (auto _ : state) {
        page.bars[0]->SetValue(50);
        page.labels[0]->SetText(text);
        page.gauges[0]->SetValue(ArcGauge::kCpu, 50, 1);
    }
}
BENCHMARK(BM_SetValueUnchangedSettersOnly);

void BM_SetValueUnchangedWithEventLoop(benchmark::State& state) {
    auto& page = scene->window->page();
    page.bars[0]->SetValue(50);
    page.labels[0]->SetText(LoadText(50));
    page.gauges[0]->SetValue(ArcGauge::kCpu, 50, 1);
    RunEventLoop();
    PaintCounter bar(*page.bars[0]), label(*page.labels[0]), gauge(*page.gauges[0]);
    for (auto _ : state) {
        page.bars[0]->SetValue(50);
        page.labels[0]->SetText(LoadText(50));
        page.gauges[0]->SetValue(ArcGauge::kCpu, 50, 1);
        RunEventLoop();
    }
    state.counters["paints"] = static_cast<double>(bar.count + label.count + gauge.count);
}
BENCHMARK(BM_SetValueUnchangedWithEventLoop)->MeasureProcessCPUTime();

void BM_PaintComposedWindow(benchmark::State& state) {
    SampleMainWindow& window = *scene->window;
    PaintCounter page(window.page());
    for (auto _ : state)
        window.repaint();
    state.counters["page_paints"] =
        static_cast<double>(page.count) / static_cast<double>(state.iterations());
    state.counters["device_pixels"] = static_cast<double>(window.width() * window.height()) *
                                      window.devicePixelRatioF() * window.devicePixelRatioF();
}
BENCHMARK(BM_PaintComposedWindow)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    double ratio = 1.0;
    QString resources;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--ratio=", 8) == 0) {
            ratio = std::atof(argv[i] + 8);
        } else if (std::strncmp(argv[i], "--resources=", 12) == 0) {
            resources = QString::fromLocal8Bit(argv[i] + 12);
        } else {
            args.push_back(argv[i]);
        }
    }
    if (ratio < 1.0 || ratio > 4.0) {
        std::fprintf(stderr, "controls_bench: --ratio must lie between 1 and 4\n");
        return 2;
    }
    int benchArgc = static_cast<int>(args.size());

    QTemporaryDir scratch;
    tqv::preview::UseOffscreenScreen(ratio, scratch.path());
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    // The stand-ins are written all the same: their backgrounds fill in for any not compiled in.
    const QString standIns = scratch.path() + QStringLiteral("/stand-ins");
    tqv::preview::WriteStandInSkin(standIns);
    if (!resources.isEmpty() && !resources.endsWith(u'/'))
        resources += u'/';
    const QString pictures =
        resources.isEmpty() ? tqv::ResourcesFolder(standIns + u'/') : resources;
    Scene local{std::make_unique<SampleMainWindow>(
        pictures, tqv::LoadSkinImage(standIns + QStringLiteral("/333.png")),
        tqv::LoadSkinImage(standIns + QStringLiteral("/334.png")), nullptr)};
    scene = &local;
    local.window->setWindowFlag(Qt::FramelessWindowHint);
    local.window->page().ShowSample(0, 1);
    local.window->show();
    for (int i = 0; i < 5; ++i)
        RunEventLoop();
    std::unique_ptr<tqv::SkinImage> probe;
    std::printf("device pixel ratio %g, window %d x %d logical; backgrounds: %s; pictures: %s\n",
                local.window->devicePixelRatioF(), local.window->width(), local.window->height(),
                tqv::LoadPngResource(333, probe) ? "compiled in" : "stand-ins",
                resources.isEmpty() ? "stand-ins" : qPrintable(resources));

    benchmark::Initialize(&benchArgc, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    local.window.reset();
    return 0;
}
