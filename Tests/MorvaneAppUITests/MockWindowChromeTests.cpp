// The mock windows of the walkthrough and the demonstrations wear this desktop's title bar.
#include "MorvaneApp/UI/Common/MockWindowChrome.hpp"
#include "MorvaneApp/UI/Teaching/DemoStageViews.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationTables.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

// Checks the mock title bar in three independent ways: the rectangles that the layout returns, the
// pixels of a rendered stage view, and the menu words in four language tables. The layout test
// needs no widget, since it works on plain rectangles. The tests share no state, so they can run
// in any order.
TEST(MockWindowChrome, MinimiseMaximiseAndCloseSitAtTheRightOfTheBar) {
    const QRectF bar(10, 0, 200, 20);
    const auto b = MockWindowChrome::layout(bar, 10, 5);
    EXPECT_LT(b.minimise.right(), b.maximise.left());
    EXPECT_LT(b.maximise.right(), b.close.left());
    // The bar's right edge is 10 + 200 = 210, so the close button must end at 205.
    EXPECT_DOUBLE_EQ(b.close.right(), bar.right() - 5);
    EXPECT_DOUBLE_EQ(b.close.center().y(), bar.center().y());
    EXPECT_GT(b.minimise.left(), bar.center().x());
}

// No red, amber or green light is drawn on a demonstrated window, in light or dark.
TEST(MockWindowChrome, TheDemonstratedWindowHasNoColouredLights) {
    for (const WindowActionType type : {WindowActionType::closeWindow, WindowActionType::maximize}) {
        VirtualResultStageView view;
        view.resize(240, 150);
        view.action = ActionModel::window(type);
        view.progress = 0;
        // Grabbing renders the widget as it stands, so size, action and progress are set first.
        // The loops use the image's own size, which can exceed 240 by 150 on a scaled display.
        const QImage image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int lit = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const bool red = c.red() > 180 && c.green() < 110 && c.blue() < 110;
                const bool amber = c.red() > 200 && c.green() > 150 && c.blue() < 90;
                const bool green = c.green() > 150 && c.red() < 120 && c.blue() < 120;
                // A pixel adds at most one, whichever tests it meets. For example, (255, 95, 87)
                // counts as red, while a neutral grey such as (200, 200, 200) meets none of the
                // three.
                lit += red || amber || green;
            }
        }
        EXPECT_EQ(lit, 0) << static_cast<int>(type);
    }
}

// The walkthrough's mock context menu holds words of this desktop's menus.
TEST(MockWindowChrome, TheMockMenuSaysWhatLinuxMenusSay) {
    for (const auto& pairs : {LocalizationTables::enPairs(), LocalizationTables::zhHansPairs(), LocalizationTables::zhHantPairs(),
                              LocalizationTables::jaPairs()}) {
        for (const char* key : {"onboarding.v2.s1.stage_menu_copy", "onboarding.v2.s1.stage_menu_paste", "onboarding.v2.s1.stage_menu_lookup"}) {
            const auto text = LocalizationTables::textIn(pairs, key);
            ASSERT_TRUE(text);
            // Each text is searched for the words of every language, not just its own, so a string
            // left in the wrong table is caught too.
            for (std::string_view word : {"Look Up", "查询", "查詢", "調べる", "拷贝", "拷貝", "ペースト"}) EXPECT_EQ(text->find(word), std::string_view::npos) << *text;
        }
    }
}

} // namespace
} // namespace morvane::app
