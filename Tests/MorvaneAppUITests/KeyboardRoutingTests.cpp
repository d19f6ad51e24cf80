// Return, Escape and Tab in the kit's windows as in every dialog of the desktop: Return presses
// the focused push button or the default one, once; Escape in a search field clears it before it
// closes anything; Tab goes through the controls in the order they stand on the screen.
#include "KitTestSupport.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/AlertBoxes.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KeyboardRouting.hpp"
#include "MorvaneApp/UI/Common/KitTabOrder.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace morvane::app {
namespace {

// A button that takes Return itself, pressed on the key's press and clicked on its release, as a
// desktop theme that counts Return among the button-press keys makes every button do.
class ReturnTakingButton final : public ModernGlassButton {
public:
    using ModernGlassButton::ModernGlassButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Return) return ModernGlassButton::keyPressEvent(event);
        setDown(true);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Return || !isDown()) return ModernGlassButton::keyReleaseEvent(event);
        setDown(false);
        click();
    }
};

struct ReturnWindow {
    QWidget window;
    std::map<std::string, int> presses;
    ModernGlassButton* next = nullptr;
    ModernGlassButton* back = nullptr;
    ReturnTakingButton* themed = nullptr;
    ModernAccentSwitch* toggle = nullptr;
    GlassTextField* field = nullptr;
    ReturnWindow() {
        window.resize(420, 120);
        next = button(new ModernGlassButton(QStringLiteral("Next"), ModernGlassButtonKind::primary, &window), "next", 300);
        back = button(new ModernGlassButton(QStringLiteral("Back"), ModernGlassButtonKind::secondary, &window), "back", 200);
        themed = static_cast<ReturnTakingButton*>(button(new ReturnTakingButton(QStringLiteral("Skip"), ModernGlassButtonKind::secondary, &window), "skip", 100));
        toggle = new ModernAccentSwitch(&window);
        toggle->setGeometry(10, 70, 40, 24);
        toggle->setFocusPolicy(Qt::StrongFocus);
        field = new GlassTextField(&window);
        field->setGeometry(60, 70, 200, 30);
        installDefaultButton(&window, next);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
    }
    ModernGlassButton* button(ModernGlassButton* b, const char* name, int x) {
        b->setGeometry(x, 10, 90, 30);
        QObject::connect(b, &QAbstractButton::clicked, &window, [this, name] { ++presses[name]; });
        return b;
    }
};

TEST(KeyboardRouting, ReturnPressesTheFocusedPushButtonOrTheDefaultOneAndOnlyOnce) {
    struct Row {
        const char* focus; // "field", "back", "skip", "switch" or "none"
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool defaultEnabled;
        std::map<std::string, int> pressed;
    };
    const Row rows[] = {
        {"none", Qt::Key_Return, Qt::NoModifier, true, {{"next", 1}}},
        {"field", Qt::Key_Return, Qt::NoModifier, true, {{"next", 1}}},
        {"field", Qt::Key_Enter, Qt::KeypadModifier, true, {{"next", 1}}},
        {"back", Qt::Key_Return, Qt::NoModifier, true, {{"back", 1}}},
        // The button takes the key itself; the window presses nothing more.
        {"skip", Qt::Key_Return, Qt::NoModifier, true, {{"skip", 1}}},
        // A switch is no push button: Return is the default button's.
        {"switch", Qt::Key_Return, Qt::NoModifier, true, {{"next", 1}}},
        {"field", Qt::Key_Return, Qt::NoModifier, false, {}},
        {"field", Qt::Key_Return, Qt::ShiftModifier, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.focus) + " " + std::to_string(row.key) + (row.defaultEnabled ? "" : " default disabled"));
        ReturnWindow w;
        w.next->setEnabled(row.defaultEnabled);
        const std::map<std::string, QWidget*> focus{{"field", w.field}, {"back", w.back}, {"skip", w.themed}, {"switch", w.toggle}, {"none", nullptr}};
        QWidget* target = focus.at(row.focus);
        if (target) target->setFocus();
        const bool wasOn = w.toggle->isChecked();
        QTest::keyClick(target ? target : &w.window, row.key, row.modifiers);
        EXPECT_EQ(w.presses, row.pressed);
        EXPECT_EQ(w.toggle->isChecked(), wasOn);
    }
    // A held Return: its repeats press nothing more.
    ReturnWindow w;
    w.field->setFocus();
    QTest::keyPress(w.field, Qt::Key_Return);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(w.field, &repeat);
    }
    QTest::keyRelease(w.field, Qt::Key_Return);
    EXPECT_EQ(w.presses, (std::map<std::string, int>{{"next", 1}}));
}

// In a window with no Return rule of its own (the tray card, a settings page, the practice
// window), Return and Enter press the focused button once, whatever the desktop's theme makes of
// the key; a check box keeps it, and no window-wide Return shortcut takes it from the button.
TEST(KeyboardRouting, ReturnPressesTheFocusedButtonOfAnyWindowOnce) {
    installReturnPressesFocusedButton();
    QWidget window;
    window.resize(420, 120);
    std::map<std::string, int> presses;
    const auto counted = [&](QAbstractButton* b, const char* name, int x) {
        b->setGeometry(x, 10, 90, 30);
        b->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(b, &QAbstractButton::clicked, &window, [&presses, name] { ++presses[name]; });
        return b;
    };
    auto* glass = counted(new ModernGlassButton(QStringLiteral("Settings"), ModernGlassButtonKind::secondary, &window), "glass", 10);
    auto* push = counted(new QPushButton(QStringLiteral("Quit"), &window), "push", 110);
    auto* themed = counted(new ReturnTakingButton(QStringLiteral("Skip"), ModernGlassButtonKind::secondary, &window), "skip", 210);
    auto* box = new QCheckBox(QStringLiteral("Remember"), &window);
    box->setGeometry(10, 60, 120, 24);
    int shortcuts = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Return), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Row {
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::map<std::string, int> pressed;
    };
    const Row rows[] = {
        {glass, Qt::Key_Return, Qt::NoModifier, {{"glass", 1}}},
        {push, Qt::Key_Return, Qt::NoModifier, {{"push", 1}}},
        {push, Qt::Key_Enter, Qt::KeypadModifier, {{"push", 1}}},
        {themed, Qt::Key_Return, Qt::NoModifier, {{"skip", 1}}},
        {glass, Qt::Key_Return, Qt::ControlModifier, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.focus->metaObject()->className() + std::string(" ") + std::to_string(row.key));
        presses.clear();
        row.focus->setFocus();
        QTest::keyClick(row.focus, row.key, row.modifiers);
        EXPECT_EQ(presses, row.pressed);
    }
    EXPECT_EQ(shortcuts, 0) << "the window-wide shortcut took the focused button's key";
    // A held key presses once.
    presses.clear();
    push->setFocus();
    QTest::keyPress(push, Qt::Key_Return);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(push, &repeat);
    }
    QTest::keyRelease(push, Qt::Key_Return);
    EXPECT_EQ(presses, (std::map<std::string, int>{{"push", 1}}));
    // A check box is no button to press: Return leaves it as it is.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(box->isChecked());
}

// A question keeps the answer Return gives it: a destructive one answers Cancel even with the
// keyboard on its destructive button; any other answers the focused button.
TEST(KeyboardRouting, ReturnInAQuestionKeepsItsAnswer) {
    installReturnPressesFocusedButton();
    for (const bool destructive : {true, false}) {
        SCOPED_TRACE(destructive ? "destructive" : "plain");
        QMessageBox box;
        box.setText(QStringLiteral("Replace everything?"));
        auto* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
        auto* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        if (destructive) AlertBoxes::makeCancelTheDefault(box, cancel, replace);
        else box.setDefaultButton(qobject_cast<QPushButton*>(cancel));
        box.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        replace->setFocus();
        QTest::keyClick(replace, Qt::Key_Return);
        EXPECT_EQ(box.clickedButton(), destructive ? cancel : replace);
        EXPECT_FALSE(box.isVisible());
    }
}

// Escape in a search field empties it and leaves the window open; the next Escape is the window's.
TEST(KeyboardRouting, EscapeClearsASearchFieldBeforeItClosesTheWindow) {
    for (const bool search : {true, false}) {
        SCOPED_TRACE(search ? "search field" : "plain field");
        QDialog dialog;
        dialog.resize(300, 80);
        auto* field = new GlassTextField(&dialog);
        field->setClearsOnEscape(search);
        field->setGeometry(10, 10, 200, 30);
        int changes = 0;
        QObject::connect(field, &QLineEdit::textChanged, &dialog, [&] { ++changes; });
        dialog.show();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("copy"));
        changes = 0;
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(dialog.isVisible(), search);
        EXPECT_EQ(field->text().isEmpty(), search);
        EXPECT_EQ(changes, search ? 1 : 0) << "the filter hears the cleared text";
        if (!search) continue;
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(KeyboardRouting, TabFollowsTheScreenOrderLineByLine) {
    QWidget window;
    window.resize(400, 300);
    auto* card = new QWidget(&window);
    card->setGeometry(0, 100, 400, 200);
    std::vector<QWidget*> made;
    const auto control = [&](QWidget* parent, const char* name, QRect frame) {
        auto* b = new ModernGlassButton(QString::fromLatin1(name), ModernGlassButtonKind::secondary, parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(frame);
        made.push_back(b);
        return b;
    };
    // Made in another order than they stand: the switch of a row, then the row above it, then a
    // button of the first line a little lower than its neighbour, a hidden one, a card's buttons.
    control(card, "card.right", QRect(200, 10, 90, 30));
    control(&window, "second.switch", QRect(300, 54, 40, 24));
    control(&window, "first.right", QRect(300, 14, 90, 30));
    control(&window, "first.left", QRect(10, 10, 90, 30));
    control(&window, "second.info", QRect(120, 50, 20, 20));
    control(card, "card.left", QRect(10, 12, 90, 30))->hide();
    control(card, "card.below", QRect(10, 60, 90, 30));
    window.show();
    tabInScreenOrder(&window);
    std::vector<std::string> order;
    QWidget* w = window.findChild<QWidget*>(QStringLiteral("first.left"));
    for (int i = 0; i < 6; ++i, w = w->nextInFocusChain()) {
        while (!w->isVisible() || (w->focusPolicy() & Qt::TabFocus) == 0) w = w->nextInFocusChain();
        order.push_back(w->objectName().toStdString());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"first.left", "first.right", "second.info", "second.switch", "card.right", "card.below"}));
}

} // namespace
} // namespace morvane::app
