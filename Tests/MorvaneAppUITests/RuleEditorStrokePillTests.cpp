// The rule editor's stroke pill at the editor's default size.

#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QTest>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

// The language belongs to the shared manager, not to an editor, so it is saved before the test and
// put back afterwards; otherwise later tests would run in the last language tried.
class RuleEditorStrokePillTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = LocalizationManager::shared().currentLanguage(); }
    void TearDown() override { LocalizationManager::shared().setLanguage(previous_); }
    AppLanguage previous_ = AppLanguage::system;
};

// The stroke card's pill shows the whole stroke at the editor's default size, three and four
// segments included, clear of the hint and the expand button, in each language.
TEST_F(RuleEditorStrokePillTest, ShowsTheWholeStrokeAtTheDefaultSize) {
    GestureActionEditor::Options options;
    options.availableScreenHeight = 811;
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans, AppLanguage::ja}) {
        for (const char* pattern : {"R", "LUR", "URDL", "↖R↘"}) {
            LocalizationManager::shared().setLanguage(language);
            // Built after the language is set and anew for each pattern, so no text or layout
            // carries over from the pass before.
            GestureActionEditor editor(options);
            editor.patternField()->setText(QString::fromUtf8(pattern));
            // Moves the cursor to the end, so the space typed next follows the pattern instead of
            // splitting it.
            QTest::keyClick(editor.patternField(), Qt::Key_End);
            QTest::keyClicks(editor.patternField(), QStringLiteral(" "));
            SCOPED_TRACE(std::string(app_language::toString(language)) + " " + pattern);
            const auto* pill = editor.livePill();
            // The expected text is the normalized pattern, so the typed space must not show up in
            // the pill.
            EXPECT_EQ(pill->letterText().toStdString(), GesturePattern::normalized(pattern)) << "not cut";
            // The cast drops the fraction: a natural width of 80.6 asks for at least 80 pixels.
            EXPECT_GE(pill->width(), int(pill->measuredNaturalWidth(pill->letterText())));
            QWidget* card = pill->parentWidget();
            // A geometry is relative to the widget's parent, so this comparison holds only while
            // the button lies directly in the pill's card.
            EXPECT_FALSE(pill->geometry().intersects(card->findChild<QWidget*>(QStringLiteral("gestureEditor.expandCanvas"))->geometry()));
            const KitLabel* hint = editor.conflictHintLabel();
            // The editor is never shown, so isVisible would be false for every child; isVisibleTo
            // tells whether the hint would appear with the editor.
            if (hint->isVisibleTo(&editor)) {
                EXPECT_FALSE(pill->geometry().intersects(hint->geometry()));
            }
        }
    }
}

} // namespace
} // namespace morvane::app::testing
