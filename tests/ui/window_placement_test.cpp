// Where the main window goes: revealed in a screen's available area, kept inside it when the
// screens change, and dragged with its band on a screen.
#include "ui/window_placement.h"

#include <gtest/gtest.h>

namespace tqv {
namespace {

constexpr QSize kWindow{1049, 600};

struct RevealCase {
    const char* what;
    QRect area;
    QPoint expected;
};

TEST(WindowPlacementTest, RevealCentresInTheAreaAndKeepsTheTopRightOnItWhereItIsSmaller) {
    const RevealCase cases[] = {
        {"full HD", {0, 0, 1920, 1080}, {435, 240}},
        {"full HD less a bottom panel", {0, 0, 1920, 1040}, {435, 220}},
        {"odd room rounds toward zero", {0, 0, 1050, 601}, {0, 0}},
        {"exactly the window", {0, 0, 1049, 600}, {0, 0}},
        {"800 x 600: right edge on the area's", {0, 0, 800, 600}, {-249, 0}},
        {"800 x 600 less a top panel: never above it", {0, 24, 800, 576}, {-249, 24}},
        {"1024 x 768", {0, 0, 1024, 768}, {-25, 84}},
        {"a second screen to the right", {1920, 0, 1280, 1024}, {2035, 212}},
        {"a small second screen to the right", {1920, 0, 800, 600}, {1671, 0}},
        {"a screen left of the origin", {-1280, 0, 1280, 720}, {-1165, 60}},
        {"a screen above the origin", {0, -768, 1024, 768}, {-25, -684}},
        {"portrait 600 x 800", {0, 0, 600, 800}, {-449, 100}},
        {"tiny", {0, 0, 320, 240}, {-729, 0}},
    };
    for (const RevealCase& c : cases) {
        const QPoint place = RevealedPosition(kWindow, c.area);
        EXPECT_EQ(place, c.expected) << c.what;
        // Set, Min and Close (945..1035, 20..50) and the band's top row are in the area.
        const QRect buttons(place + QPoint(945, 20), QSize(90, 30));
        if (c.area.height() >= 50) {
            EXPECT_TRUE(c.area.contains(buttons)) << c.what;
        }
        EXPECT_GE(place.y(), c.area.y()) << c.what;
    }
}

struct ClampCase {
    const char* what;
    QPoint at;
    QRect area;
    QPoint expected;
};

TEST(WindowPlacementTest, AShownWindowMovesAsLittleAsItMustToBeInside) {
    const ClampCase cases[] = {
        {"inside stays", {100, 100}, {0, 0, 1920, 1080}, {100, 100}},
        {"past the right edge", {1500, 100}, {0, 0, 1920, 1080}, {871, 100}},
        {"past the bottom", {100, 900}, {0, 0, 1920, 1080}, {100, 480}},
        {"left of the area", {-300, -40}, {0, 0, 1920, 1080}, {0, 0}},
        {"the screen shrank to 800 x 600", {435, 240}, {0, 0, 800, 600}, {-249, 0}},
        {"shrank below a top panel", {435, 240}, {0, 30, 800, 570}, {-249, 30}},
        {"on a second screen", {2500, 900}, {1920, 0, 1280, 1024}, {2151, 424}},
    };
    for (const ClampCase& c : cases)
        EXPECT_EQ(ClampedPosition(QRect(c.at, kWindow), c.area), c.expected) << c.what;
}

struct DragCase {
    const char* what;
    QPoint wanted;
    QList<QRect> areas;
    QPoint expected;
};

TEST(WindowPlacementTest, ADragKeepsTheBandOnAScreen) {
    const QRect full(0, 0, 1920, 1080);
    const QRect small(0, 0, 800, 600);
    const QRect right(1920, 0, 1280, 1024);
    const DragCase cases[] = {
        {"anywhere inside", {300, 200}, {full}, {300, 200}},
        {"most of the window off the right edge", {1700, 500}, {full}, {1700, 500}},
        {"too far right: a grip stays", {1900, 500}, {full}, {1800, 500}},
        {"too far left: a grip stays", {-1000, 500}, {full}, {-929, 500}},
        {"above the top", {300, -200}, {full}, {300, 0}},
        {"the band below the bottom", {300, 1070}, {full}, {300, 1044}},
        {"off a small screen to the left", {-2000, 100}, {small}, {-929, 100}},
        {"down off a small screen", {-249, 590}, {small}, {-249, 564}},
        {"onto a second screen", {2500, 300}, {full, right}, {2500, 300}},
        {"past the second screen's bottom", {2500, 1100}, {full, right}, {2500, 988}},
        {"into the gap beside a lower screen",
         {300, 1050},
         {full, QRect(1920, 0, 1280, 1200)},
         {300, 1044}},
        {"far off every screen", {9000, 9000}, {full, right}, {3080, 988}},
        {"no screen", {5, 5}, {}, {5, 5}},
    };
    for (const DragCase& c : cases) {
        EXPECT_EQ(DragPosition(QRect(c.wanted, kWindow), 36, 120, c.areas), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tqv
