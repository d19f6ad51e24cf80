// Every settings page that scrolls shows, after a turn of the wheel, the picture of where it was
// scrolled to: what the window's backing store holds is compared with a fresh drawing of the
// window at the same offset.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"

#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QScrollArea>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <set>

namespace morvane::app::testing {
namespace {

class SettingsPagesWheelRepaintTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override {
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    void pumpFor(int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            loop().runUntilIdle();
        }
    }
    // The page's own scroll view: the tallest one that can scroll.
    static QScrollArea* pageScroll(QWidget* page) {
        QScrollArea* best = nullptr;
        for (auto* area : page->findChildren<QScrollArea*>()) {
            if (!area->isVisible() || area->verticalScrollBar()->maximum() <= 0) continue;
            if (!best || area->height() > best->height()) best = area;
        }
        return best;
    }
    // The share of pixels of the rectangle that differ by more than a little in any channel.
    static double differing(const QImage& a, const QImage& b, const QRect& rect) {
        int count = 0, total = 0;
        for (int y = rect.top(); y <= rect.bottom(); y += 2) {
            for (int x = rect.left(); x <= rect.right(); x += 2) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                ++total;
                if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 || std::abs(qBlue(p) - qBlue(q)) > 24) ++count;
            }
        }
        return total ? double(count) / total : 0;
    }
};

TEST_F(SettingsPagesWheelRepaintTest, EveryPageShowsWhereTheWheelScrolledIt) {
    SettingsWindow window(state);
    window.resize(900, 520);
    window.show();
    pumpFor(200);
    std::set<SettingsSearchPage> seen;
    int scrolledPages = 0;
    for (int space = 0; space <= 4; ++space) {
        for (int sub = 0; sub < 6; ++sub) {
            window.switchTo(NavSpace(space), sub, false);
            pumpFor(120);
            if (!seen.insert(window.currentPageID()).second) continue;
            QWidget* page = window.currentPage();
            ASSERT_TRUE(page);
            QScrollArea* scroll = pageScroll(page);
            if (!scroll) continue;
            SCOPED_TRACE(page->metaObject()->className());
            ++scrolledPages;
            QScrollBar* bar = scroll->verticalScrollBar();
            bar->setValue(0);
            pumpFor(120);
            const QPoint at = scroll->viewport()->rect().center();
            for (int turn = 0; turn < 3; ++turn) {
                QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(scroll->viewport(), &wheel);
                pumpFor(60);
            }
            ASSERT_GT(bar->value(), 0) << "the wheel did not scroll the page";
            pumpFor(150);
            const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), fresh.size());
            const QRect area(scroll->mapTo(&window, QPoint(0, 0)) * shown.devicePixelRatio(),
                             scroll->size() * shown.devicePixelRatio());
            EXPECT_LT(differing(shown, fresh, area.intersected(shown.rect())), 0.01) << "scrolled to " << bar->value();
        }
    }
    EXPECT_GE(scrolledPages, 3);
}

// A page scrolled to its end lays itself out again (as a click on a control low on it does: Folder
// Sync, Test Connection, a switch): it stays where it was, its picture and its bar agree, and the
// wheel still moves it.
TEST_F(SettingsPagesWheelRepaintTest, APageScrolledToItsEndStaysThereAcrossARelayout) {
    SettingsWindow window(state);
    window.resize(900, 520);
    window.show();
    pumpFor(200);
    std::set<SettingsSearchPage> seen;
    int scrolledPages = 0;
    for (int space = 0; space <= 4; ++space) {
        for (int sub = 0; sub < 6; ++sub) {
            window.switchTo(NavSpace(space), sub, false);
            pumpFor(60);
            if (!seen.insert(window.currentPageID()).second) continue;
            QWidget* page = window.currentPage();
            ASSERT_TRUE(page);
            QScrollArea* scroll = pageScroll(page);
            if (!scroll) continue;
            SCOPED_TRACE(page->metaObject()->className());
            ++scrolledPages;
            QScrollBar* bar = scroll->verticalScrollBar();
            bar->setValue(bar->maximum());
            pumpFor(30);
            const int end = bar->value();
            QResizeEvent same(page->size(), page->size());
            QApplication::sendEvent(page, &same);
            pumpFor(30);
            EXPECT_EQ(scroll->widget()->y(), -bar->value()) << "the picture shows where the bar says";
            EXPECT_GE(bar->value(), end - 1) << "the page did not jump to its top";
        }
    }
    EXPECT_GE(scrolledPages, 3);
}

} // namespace
} // namespace morvane::app::testing
