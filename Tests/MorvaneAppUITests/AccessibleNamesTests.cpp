// Every control of every settings page is read by a screen reader with a name and a role, through
// the accessible interfaces Qt gives the accessibility bus (offscreen here).
#include "KitTestSupport.hpp"
#include "MorvaneAppTests/AppStateFixture.hpp"

#include "MorvaneApp/AppState/Settings/SettingsNavigation.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/AccessibleNames.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/Rules/GestureRuleCard.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindowChrome.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

// Reads controls the way a screen reader does, through Qt's accessible interfaces and the names
// AccessibleNames gives. The fixture tests open the real settings window, move it from page to
// page and look at the controls showing there. The plain tests build a few widgets by hand to pin
// down single rules: where a name comes from, and that it follows the widget when its content
// changes. Names are compared with localized texts, so the language is set to English in the
// shared manager before widgets are built.
class AccessibleNamesTest : public AppStateTest {
protected:
    // The order matters: the language and the page registrations come before the window, so its
    // pages exist and are built with English texts. The events are run so that the first page is
    // laid out before a test reads it.
    void SetUp() override {
        AppStateTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        registerGeneralSettingsPages();
        makeState(stateOptions());
        window = std::make_unique<SettingsWindow>(state);
        window->show();
        QApplication::processEvents();
    }
    // Undoes SetUp backwards: the window goes first, while its pages are still registered and the
    // state's fixture is still up. The language is shared by the whole process, so it is put back
    // for the tests that follow.
    void TearDown() override {
        window.reset();
        unplugGeneralSettingsPages();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        AppStateTest::TearDown();
    }
    std::unique_ptr<SettingsWindow> window;
};

// Names a widget in failure messages by class and object name; the quotes stay empty for a widget
// without an object name.
std::string describe(QWidget* w) {
    return std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "'";
}

TEST_F(AccessibleNamesTest, EveryControlOfEveryPageHasANameAndARole) {
    for (const SettingsSearchPage page : allSettingsSearchPages) {
        SCOPED_TRACE(std::string(toString(page)));
        const auto [space, sub] = locationOf(page);
        window->switchTo(space, sub, false);
        QApplication::processEvents();
        // A second pass gives work queued during the first one its turn before the widgets are
        // read.
        QApplication::processEvents();
        QWidget* view = window->currentPage();
        ASSERT_NE(view, nullptr);
        int controls = 0;
        for (QWidget* w : view->findChildren<QWidget*>()) {
            // Visibility is asked relative to the window, so controls in hidden parts of the page
            // are skipped, as a reader would not reach them.
            if (!AccessibleNames::isControl(w) || !w->isVisibleTo(window.get())) continue;
            ++controls;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(iface, nullptr) << describe(w);
            EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty()) << "a nameless " << describe(w);
            EXPECT_NE(iface->role(), QAccessible::NoRole) << describe(w);
            // Client is the role Qt gives a plain widget, so a custom control that never states
            // its own role is caught here.
            EXPECT_NE(iface->role(), QAccessible::Client) << describe(w);
            // A title with "&" is read with it.
            auto* button = qobject_cast<QAbstractButton*>(w);
            // Qt takes a single "&" in a button's text as a shortcut mark and drops it from the
            // name. Texts with "&&", the escaped form, are left out because they are not read as
            // written.
            if (button && button->text().contains(QLatin1Char('&')) && !button->text().contains(QStringLiteral("&&"))) {
                EXPECT_TRUE(iface->text(QAccessible::Name).contains(QLatin1Char('&')))
                    << describe(w) << " reads " << iface->text(QAccessible::Name).toStdString();
            }
        }
        // Without this, a page where no control was found would pass with nothing checked.
        EXPECT_GT(controls, 0) << "the page shows controls";
    }
}

// Fields a label does not name (a row's subtitle above, a switch's label beside) are read by what
// they hold, and the settings search's clear button by what it does.
TEST_F(AccessibleNamesTest, FieldsAndTheSearchClearButtonAreReadByWhatTheyDo) {
    // One field to look up: the page it is on, its object name, and the localization key of the
    // text it must be read as.
    struct Case {
        SettingsSearchPage page;
        const char* field;
        const char* key;
    };
    for (const Case& c : {Case{SettingsSearchPage::gestures, "gestures.search", "gestures.search_placeholder"},
                          Case{SettingsSearchPage::ai, "ai.proxy", "ai.field.proxy_address"}}) {
        SCOPED_TRACE(c.field);
        const auto [space, sub] = locationOf(c.page);
        window->switchTo(space, sub, false);
        QApplication::processEvents();
        QWidget* view = window->currentPage();
        ASSERT_NE(view, nullptr);
        auto* field = view->findChild<QLineEdit*>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr);
        // Called here so the result does not depend on whether the window has already named this
        // page.
        AccessibleNames::nameControls(view);
        EXPECT_EQ(AccessibleNames::readName(field).toStdString(), L10n::tr(c.key));
    }
    // The clear button shows once something is typed.
    window->searchField()->setText(QStringLiteral("scroll"));
    QApplication::processEvents();
    int clearButtons = 0;
    for (auto* button : window->searchField()->findChildren<QAbstractButton*>()) {
        // The field may hold buttons that are not showing; only what the user can see counts.
        if (!button->isVisibleTo(window.get())) continue;
        ++clearButtons;
        EXPECT_EQ(AccessibleNames::readName(button).toStdString(), L10n::tr("settings.search.results.clear"));
    }
    // Exactly one: with none, the loop above would have compared nothing.
    EXPECT_EQ(clearButtons, 1);
}

// A switch in a row is read by the row's title; a field by the label beside it.
TEST(AccessibleNames, ControlsTakeTheirRowsTitle) {
    QWidget root;
    root.resize(400, 200);
    auto* label = new KitLabel(QStringLiteral("API Key"), FontSpec{}, KitColor::named(KitColor::Name::label), Qt::AlignLeft, false, &root);
    // The label spans y 10 to 30 and the field 8 to 32, so both centre on 20, with 10 points
    // between them. No buddy is set, so only this placement links the two.
    label->setGeometry(10, 10, 100, 20);
    auto* field = new QLineEdit(&root);
    field->setGeometry(120, 8, 200, 24);
    auto* button = new ModernGlassButton(QStringLiteral("Light & Fast"), ModernGlassButtonKind::secondary, &root);
    button->setGeometry(10, 60, 120, 28);
    root.show();
    // Empty beforehand, which proves that the name read below comes from nameControls.
    EXPECT_TRUE(AccessibleNames::readName(field).isEmpty());
    AccessibleNames::nameControls(&root);
    EXPECT_EQ(AccessibleNames::readName(field), QStringLiteral("API Key"));
    EXPECT_EQ(AccessibleNames::readName(button), QStringLiteral("Light & Fast"));
}

// Painted texts read as what they show (a title as a heading), a row's switch by the row's title in
// any window, and a segment bar's segments as page tabs a screen reader can choose.
TEST(AccessibleNames, PaintedTextsRowSwitchesAndSegmentsAreRead) {
    QWidget root;
    root.resize(500, 300);
    auto* heading = new KitLabel(QStringLiteral("Welcome to Fenro"), FontSpec{}, KitColor::named(KitColor::Name::label), Qt::AlignLeft, true, &root);
    heading->setAccessibleHeading(true);
    auto* body = new KitLabel(QStringLiteral("One minute"), FontSpec{}, KitColor::named(KitColor::Name::label), Qt::AlignLeft, true, &root);
    auto* row = new ModernToggleRow(QRectF(0, 80, 400, 48), QStringLiteral("power"), QStringLiteral("Launch at Login"),
                                    QStringLiteral("Start with the desktop"), true, true, &root);
    auto* bar = new ModernFilterSegmentBar({QStringLiteral("Window Snapping"), QStringLiteral("Window Switcher")}, &root);
    bar->setGeometry(10, 150, 300, 30);
    // Starts at -1, which is no segment's index, so the 1 expected later can only come from the
    // callback.
    int chosen = -1;
    bar->onSelectionChanged = [&](int index) { chosen = index; };
    root.show();

    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(heading);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("Welcome to Fenro"));
    EXPECT_EQ(title->role(), QAccessible::Heading);
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(body);
    EXPECT_EQ(text->role(), QAccessible::StaticText);
    // The interface fetched before the change is asked again, so it has to read the label live and
    // not keep a copy of the text.
    body->setText(QStringLiteral("Two minutes"));
    EXPECT_EQ(text->text(QAccessible::Name), QStringLiteral("Two minutes")) << "a label read as it now shows";

    // No window named its controls: the row names its switch itself.
    EXPECT_EQ(AccessibleNames::readName(row->toggleSwitch()), QStringLiteral("Launch at Login"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row->toggleSwitch())->text(QAccessible::Description), QStringLiteral("Start with the desktop"));

    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->role(), QAccessible::PageTabList);
    // The bar's own name is its selected segment, the first at the start; it changes after the
    // press below.
    EXPECT_EQ(tabs->text(QAccessible::Name), QStringLiteral("Window Snapping"));
    // Fatal on a mismatch, since the segments are fetched by index next.
    ASSERT_EQ(tabs->childCount(), 2);
    QAccessibleInterface* second = tabs->child(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->role(), QAccessible::PageTab);
    EXPECT_EQ(second->text(QAccessible::Name), QStringLiteral("Window Switcher"));
    EXPECT_FALSE(second->state().selected);
    EXPECT_TRUE(tabs->child(0)->state().selected);
    EXPECT_EQ(tabs->indexOfChild(second), 1);
    EXPECT_EQ(second->parent(), tabs);
    // Accessible rectangles are in screen coordinates, so the bar's corner is mapped to global
    // before comparing.
    EXPECT_TRUE(second->rect().intersects(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
    ASSERT_TRUE(second->actionInterface());
    // Presses the segment as a screen reader would, without a mouse event. The callback, the
    // segment's selected state and the bar's name must all follow, and the interface fetched
    // earlier must still be valid.
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(second->state().selected);
    EXPECT_EQ(tabs->text(QAccessible::Name), QStringLiteral("Window Switcher"));
}

// A rule card shown again for another rule (another profile's list reuses the cards) names its
// controls after the rule it now shows, even after a window named them for the first one.
TEST(AccessibleNames, AReusedRuleCardIsReadAsItsNewRule) {
    QWidget root;
    root.resize(640, 120);
    // Declared after root so that it is destroyed first; in the other order root would delete a
    // child that lives on the stack.
    GestureRuleCard card(TextMeasurer::qt(), &root);
    // The rules differ only in their random id and their name, so a changed reading can come from
    // nothing else.
    const auto make = [](const char* name) {
        return GestureRule::make(UUID::random(), name, "L", GestureType::mouseStroke("L"), ActionModel::window(WindowActionType::maximize), true,
                                 true);
    };
    GestureRuleCard::Content content;
    content.rule = make("Back");
    card.configure(content, 600);
    root.show();
    AccessibleNames::nameControls(&root);
    EXPECT_EQ(AccessibleNames::readName(card.toggle()), QStringLiteral("Back"));
    content.rule = make("Copy Tab URL");
    card.configure(content, 600);
    // Read before nameControls runs again: configure itself has to replace the name left over from
    // "Back".
    EXPECT_EQ(AccessibleNames::readName(card.toggle()), QStringLiteral("Copy Tab URL"));
    EXPECT_EQ(AccessibleNames::readName(card.checkbox()), QStringLiteral("Copy Tab URL"));
    AccessibleNames::nameControls(&root);
    // A second naming pass must keep the new name and not bring the first one back.
    EXPECT_EQ(AccessibleNames::readName(card.toggle()), QStringLiteral("Copy Tab URL"));
}

// The rule editor's name and stroke fields are read by their captions, whether empty or filled.
TEST(AccessibleNames, TheRuleEditorsFieldsAreReadByTheirCaptions) {
    // There is no fixture here to set the language, so it is set before the editor builds its
    // captions.
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    GestureActionEditor::Options options;
    options.availableScreenHeight = 811;
    GestureActionEditor editor(options);
    // Only the name field is filled, to show that its typed text does not take the caption's place
    // as the name; the stroke field stays as built.
    editor.nameField()->setText(QStringLiteral("My Rule"));
    EXPECT_EQ(AccessibleNames::readName(editor.nameField()).toStdString(), L10n::tr("gestures.modal.name_placeholder"));
    EXPECT_EQ(AccessibleNames::readName(editor.patternField()).toStdString(), L10n::tr("gestures.modal.pattern_placeholder"));
}

} // namespace
} // namespace morvane::app::testing
