// Every control of every settings page is read by a screen reader with a name and a role, through
// the accessible interfaces Qt gives the accessibility bus (offscreen here).
#include "KitTestSupport.hpp"
#include "MorvaneAppTests/AppStateFixture.hpp"

#include "MorvaneApp/AppState/Settings/SettingsNavigation.hpp"
#include "MorvaneApp/UI/Common/AccessibleNames.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class AccessibleNamesTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        registerGeneralSettingsPages();
        makeState(stateOptions());
        window = std::make_unique<SettingsWindow>(state);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        window.reset();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        AppStateTest::TearDown();
    }
    std::unique_ptr<SettingsWindow> window;
};

std::string describe(QWidget* w) {
    return std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "'";
}

TEST_F(AccessibleNamesTest, EveryControlOfEveryPageHasANameAndARole) {
    for (const SettingsSearchPage page : allSettingsSearchPages) {
        SCOPED_TRACE(std::string(toString(page)));
        const auto [space, sub] = locationOf(page);
        window->switchTo(space, sub, false);
        QApplication::processEvents();
        QApplication::processEvents();
        QWidget* view = window->currentPage();
        ASSERT_NE(view, nullptr);
        int controls = 0;
        for (QWidget* w : view->findChildren<QWidget*>()) {
            if (!AccessibleNames::isControl(w) || !w->isVisibleTo(window.get())) continue;
            ++controls;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(iface, nullptr) << describe(w);
            EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty()) << "a nameless " << describe(w);
            EXPECT_NE(iface->role(), QAccessible::NoRole) << describe(w);
            EXPECT_NE(iface->role(), QAccessible::Client) << describe(w);
            // A title with "&" is read with it.
            auto* button = qobject_cast<QAbstractButton*>(w);
            if (button && button->text().contains(QLatin1Char('&')) && !button->text().contains(QStringLiteral("&&"))) {
                EXPECT_TRUE(iface->text(QAccessible::Name).contains(QLatin1Char('&')))
                    << describe(w) << " reads " << iface->text(QAccessible::Name).toStdString();
            }
        }
        EXPECT_GT(controls, 0) << "the page shows controls";
    }
}

// A switch in a row is read by the row's title; a field by the label beside it.
TEST(AccessibleNames, ControlsTakeTheirRowsTitle) {
    QWidget root;
    root.resize(400, 200);
    auto* label = new KitLabel(QStringLiteral("API Key"), FontSpec{}, KitColor::named(KitColor::Name::label), Qt::AlignLeft, false, &root);
    label->setGeometry(10, 10, 100, 20);
    auto* field = new QLineEdit(&root);
    field->setGeometry(120, 8, 200, 24);
    auto* button = new ModernGlassButton(QStringLiteral("Light & Fast"), ModernGlassButtonKind::secondary, &root);
    button->setGeometry(10, 60, 120, 28);
    root.show();
    EXPECT_TRUE(AccessibleNames::readName(field).isEmpty());
    AccessibleNames::nameControls(&root);
    EXPECT_EQ(AccessibleNames::readName(field), QStringLiteral("API Key"));
    EXPECT_EQ(AccessibleNames::readName(button), QStringLiteral("Light & Fast"));
}

} // namespace
} // namespace morvane::app::testing
