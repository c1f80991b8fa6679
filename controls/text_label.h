// The text label: one line of text in a chosen font and colour over a skinned page, with no
// background of its own. Behind its text it shows what its parent painted beneath it, captured
// once at its first paint. It repaints only when its text changes.
//
// An eliding label (SetElided) that is too narrow for its text ends the text with "…" within its
// width and shows the whole text as its tool tip. Screen readers read the whole text.
//
// Every member function is called on the user-interface thread only.
#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <optional>

namespace tqv {

class TextLabel : public QWidget {
    Q_OBJECT

  public:
    // Left and top: the text's line box starts at the label's top-left corner.
    static constexpr int kAlignLeftTop = 0;
    // Right and centred: the text ends at the label's right edge, its line box centred on the
    // label's middle.
    static constexpr int kAlignRightCentre = 2;

    explicit TextLabel(QWidget* parent);

    // The font: `family` at `points` (96 dots per inch), regular. A family that is not installed
    // falls back on the default sans family.
    void CreateTextFont(const QString& family, qreal points);
    // The text colour, 32-bit ARGB.
    void SetTextBrush(QRgb argb);
    // Moves the label to (x, y) in its parent with that size.
    void SetBox(int x, int y, int width, int height);
    // kAlignLeftTop or kAlignRightCentre; any other value draws as kAlignLeftTop.
    void SetAlignment(int mode);
    // Stores the text; repaints only when it differs from the text last shown. The monitor's
    // texts reach it through the window: call it on the user-interface thread only.
    void SetText(const QString& text);

    // Whether a text too wide for the label is cut with "…" (and given as the tool tip); off by
    // default: the text runs on and is cut at the label's edge.
    void SetElided(bool elided);

    QString text() const { return text_; }
    // The text as the label draws it: the text, or in an eliding label the part that fits.
    QString shownText() const { return shown_; }
    int alignment() const { return alignment_; }
    bool backgroundCaptured() const { return !background_.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void UpdateShownText();

    std::optional<QFont> font_;
    std::optional<QBrush> textBrush_;
    int width_ = 0;
    int height_ = 0;
    int alignment_ = kAlignRightCentre;
    QString text_;
    QString shown_;
    bool elided_ = false;
    QImage background_;
};

}  // namespace tqv
