// The window-hotkey warning of recorded shortcuts and the practice-surface hit tester.
#include "KitTestSupport.hpp"
#include "MorvaneApp/CaretBlinkRest.hpp"

#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"

#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

TEST(WindowHotkeyWarning, OnlyForAWindowHotkeyOfThePresetWhileWindowShortcutsAreOn) {
    AppConfig config;
    config.general.enableWindowShortcuts = true;
    config.general.windowSnapPreset = "Magnet";
    const auto leftHalf = *ShortcutParser::shortcutAction(123, {KeyModifier::control, KeyModifier::option});
    const auto plain = *ShortcutParser::shortcutAction(40, {KeyModifier::command});
    const auto warning = windowHotkeyConflictWarning(leftHalf, [&] { return config; });
    ASSERT_TRUE(warning);
    EXPECT_NE(warning->find(displayName(WindowActionType::leftHalf)), std::string::npos);
    EXPECT_NE(warning->find("window hotkey"), std::string::npos);
    EXPECT_FALSE(windowHotkeyConflictWarning(plain, [&] { return config; }));
    config.general.enableWindowShortcuts = false;
    EXPECT_FALSE(windowHotkeyConflictWarning(leftHalf, [&] { return config; }));
}

class Surface : public QWidget, public LocalGesturePracticeSurface {
public:
    using QWidget::QWidget;
};

TEST(LocalPracticeHitTester, FindsVisibleSurfacesOfOurWindows) {
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    auto* surface = new Surface(&window);
    surface->setGeometry(50, 40, 200, 100);
    // A surface scrolled half out of its clipping parent counts only where it shows.
    auto* clipper = new QWidget(&window);
    clipper->setGeometry(300, 0, 100, 100);
    auto* clipped = new Surface(clipper);
    clipped->setGeometry(50, 0, 100, 100);
    window.show();
    QApplication::processEvents();
    const QPoint inside = surface->mapToGlobal(QPoint(100, 50));
    EXPECT_TRUE(LocalPracticeHitTester::containsQuartzPoint({double(inside.x()), double(inside.y())}));
    const QPoint outside = window.mapToGlobal(QPoint(10, 250));
    EXPECT_FALSE(LocalPracticeHitTester::containsQuartzPoint({double(outside.x()), double(outside.y())}));
    EXPECT_FALSE(LocalPracticeHitTester::containsQuartzPoint({NAN, 10}));
    auto rects = LocalPracticeHitTester::collectVisibleQuartzRects();
    ASSERT_EQ(rects.size(), 2u);
    const QPoint origin = surface->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(rects[0], (platform::Rect{{double(origin.x()), double(origin.y())}, {200, 100}}));
    EXPECT_EQ(rects[1].size.width, 50); // the half its parent shows
    // A window being closed is left out; a hidden surface is no surface.
    EXPECT_TRUE(LocalPracticeHitTester::collectVisibleQuartzRects(&window).empty());
    surface->hide();
    EXPECT_FALSE(LocalPracticeHitTester::containsQuartzPoint({double(inside.x()), double(inside.y())}));
}

} // namespace
} // namespace morvane::app

#include "MorvaneApp/UI/Common/SymbolImageView.hpp"

#include <QHeaderView>
#include <QTableView>

namespace morvane::app {
namespace {

TEST(SymbolImageView, ConfiguringWithoutATintKeepsTheEarlierOne) {
    auto* view = ModernUI::makeSymbolImageView(QStringLiteral("gearshape"), 14, ModernTheme::accentOrange(), 20);
    EXPECT_EQ(view->size(), QSize(20, 20));
    ModernUI::configureSymbolImageView(view, QStringLiteral("keyboard"), 12, std::nullopt);
    EXPECT_EQ(view->symbolName(), QStringLiteral("keyboard"));
    EXPECT_EQ(view->tint(), ModernTheme::accentOrange());
    const QImage image = testing::renderWidget(view, 2);
    // Drawn in the kept tint (thin antialiased strokes over white): orange pixels, no other hue.
    int orange = 0, other = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == QColor(Qt::white)) continue;
            (c.red() > 240 && c.blue() + 40 < c.green()) ? ++orange : ++other;
        }
    EXPECT_GT(orange, 10);
    EXPECT_LT(other, orange / 4);
    delete view;
    QTableView table;
    ModernUI::configurePlainTableView(&table, 28);
    EXPECT_FALSE(table.showGrid());
    EXPECT_TRUE(table.horizontalHeader()->isHidden());
    EXPECT_EQ(table.verticalHeader()->defaultSectionSize(), 28);
}

// A focused field's caret blinks while the person types, then rests lit: every caret follows the
// desktop's blink hint, which the rest sets to none and a key or a click gives back.
TEST(CaretBlinkRest, TheCaretRestsAfterTheLastKeyAndAKeyBringsTheBlinkBack) {
    auto* hints = QGuiApplication::styleHints();
    const int period = hints->cursorFlashTime();
    if (period <= 0) hints->setCursorFlashTime(1000);
    {
        CaretBlinkRest rest(60'000);
        qApp->installEventFilter(&rest);
        QLineEdit field;
        field.show();
        field.setFocus();
        EXPECT_FALSE(rest.resting());
        rest.restNow();
        EXPECT_TRUE(rest.resting());
        EXPECT_EQ(hints->cursorFlashTime(), 0) << "at rest the caret stays lit";
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&field, &key);
        EXPECT_FALSE(rest.resting());
        EXPECT_EQ(hints->cursorFlashTime(), rest.blinkPeriod()) << "a key: it blinks again";
        EXPECT_EQ(field.text(), QStringLiteral("a"));
        rest.restNow();
        qApp->removeEventFilter(&rest);
    }
    EXPECT_EQ(hints->cursorFlashTime(), period > 0 ? period : 1000) << "the blink comes back when the rest goes";
    hints->setCursorFlashTime(period);
}

// The rest is armed only where a caret blinks: the windows shown at the start take the focus, and
// a rest armed for them woke the idle program seconds later for nothing.
TEST(CaretBlinkRest, NoRestIsArmedWhereNoCaretBlinks) {
    auto* hints = QGuiApplication::styleHints();
    const int period = hints->cursorFlashTime();
    if (period <= 0) hints->setCursorFlashTime(1000);
    {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("OK"), &window);
        auto* field = new QLineEdit(&window);
        field->move(0, 40);
        window.show();
        button->setFocus();
        CaretBlinkRest rest(60'000);
        qApp->installEventFilter(&rest);
        EXPECT_FALSE(rest.restPending()) << "a button in focus has no caret";
        QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(button, &focusIn);
        EXPECT_FALSE(rest.restPending()) << "the focus coming to a button";
        QCoreApplication::sendEvent(field, &focusIn);
        EXPECT_TRUE(rest.restPending()) << "the focus coming to a field: its caret blinks";
        qApp->removeEventFilter(&rest);
    }
    hints->setCursorFlashTime(period);
}

} // namespace
} // namespace morvane::app
