// Test helpers for the skinned controls under Qt's offscreen platform: pictures painted by the
// tests into a temporary Resources folder, a host window that paints a known background, paint
// counting and pixel reading at the screen's device pixel ratio.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <ostream>

namespace tqv::test {

// The device pixel ratio the tests run at (the offscreen screen's).
qreal Ratio();

// A picture of one colour.
QImage Solid(int width, int height, QColor colour);

// A picture of one colour with a transparent border `border` pixels wide.
QImage Framed(int width, int height, int border, QColor colour);

// A temporary folder with a Resources/ folder in it, for pictures the tests write.
class SkinFolder {
  public:
    SkinFolder();
    // The Resources folder, with its trailing '/'.
    QString resources() const { return resources_; }
    // Writes `image` as Resources/<name> and returns its full path.
    QString Write(const QString& name, const QImage& image) const;
    // Writes `image` (1x) and `image2x` as <stem>@2x beside it; returns the 1x path.
    QString WriteWith2x(const QString& name, const QImage& image, const QImage& image2x) const;
    // A full path in Resources/ where no file exists.
    QString Missing(const QString& name) const { return resources_ + name; }

  private:
    QTemporaryDir dir_;
    QString resources_;
};

// A shown top-level window that paints one colour (or a picture) as its own background, the
// parent the controls are tested on.
class Host : public QWidget {
  public:
    explicit Host(QColor colour, int width = 1049, int height = 600);
    void SetColour(QColor colour);
    void SetPicture(const QImage& picture);
    // Shows the window and waits until it is exposed.
    void ShowAndWait();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor colour_;
    QImage picture_;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget& widget);
    int count() const { return count_; }
    void Reset() { count_ = 0; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int count_ = 0;
};

// Lets pending repaints happen.
void ProcessPaints();

// A widget's pixels as the screen shows them: device pixels, premultiplied ARGB.
QImage Grab(QWidget& widget);

// The colour of logical pixel (x, y) of a grab: the device pixel nearest its centre.
QColor At(const QImage& grab, qreal x, qreal y);

// Whether two colours agree within `tolerance` per channel (alpha included).
bool Near(QColor a, QColor b, int tolerance = 2);

// The logical rectangle covering every pixel of `grab` inside `area` (logical coordinates)
// whose colour is near `colour`; null when there is none.
QRectF InkBounds(const QImage& grab, const QRectF& area, QColor colour, int tolerance = 150);

}  // namespace tqv::test

QT_BEGIN_NAMESPACE
// Readable colours in test failures.
inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << "rgba(" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha() << ")";
}
inline void PrintTo(const QRectF& r, std::ostream* os) {
    *os << "QRectF(" << r.x() << ", " << r.y() << " " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
