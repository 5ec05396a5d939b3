// Windows placed relative to another window stay where the user can reach them.
#include "platform/Screens.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QScreen>

// Checks that a frame keeps its size and moves only as far as needed to fit the primary screen's
// available area, and shrinks to that area when larger. Expected values derive from the real
// screen, so the test holds at any resolution.
TEST(Screens, AFrameIsMovedAndShrunkIntoTheAvailableArea)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect a = screen->availableGeometry();
    struct Case {
        const char* what;
        QRect frame;
        QRect kept;
    };
    // QRect::right() is left + width - 1, hence the + 1: with right() at 1919, a frame 100 wide
    // must start at 1820.
    const Case cases[] = {
        {"inside", QRect(a.left() + 10, a.top() + 10, 100, 50), QRect(a.left() + 10, a.top() + 10, 100, 50)},
        {"past the right and bottom edges", QRect(a.right() - 40, a.bottom() - 20, 100, 50),
         QRect(a.right() + 1 - 100, a.bottom() + 1 - 50, 100, 50)},
        {"above and left of the screen", QRect(a.left() - 300, a.top() - 300, 100, 50),
         QRect(a.left(), a.top(), 100, 50)},
        {"larger than the screen", QRect(a.left() + 5, a.top() + 5, a.width() * 3, a.height() * 2), a},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::keepOnScreen(c.frame), c.kept) << c.what;
        EXPECT_TRUE(a.contains(platform::keepOnScreen(c.frame))) << c.what;
    }
}
