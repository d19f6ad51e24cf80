/*
 * Exercises the report card exporter, the feedback sheet, the backup card with its file dialogs,
 * and the application chooser through real widgets and the events a person would cause. The
 * feedback and backup card tests put their own handlers in place of sending and of the file panel.
 * The feedback handler keeps the completion it is given, so the test decides when the answer
 * arrives and can look at the state in between. Drafts go to a defaults store in a temporary
 * directory, which a second sheet can open to find what the first one left.
 */
#include "../MorvaneAppTests/Settings/EnglishInterface.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Settings/Services/BackupCardView.hpp"
#include "MorvaneApp/UI/Settings/Services/EfficiencyReportCardExporter.hpp"
#include "MorvaneApp/UI/Settings/Services/FeedbackSheetController.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QClipboard>
#include <QFileDialog>
#include <QListWidget>
#include <QMimeData>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using morvane::testing::TemporaryDirectory;

// Several tests compare with English literals such as "Sending…" and "Done", so they count on the
// base class for the interface language.
class SettingsServicesWidgetTest : public EnglishInterface {};

TEST_F(SettingsServicesWidgetTest, TheReportCardDecodesAtItsSizeAndGoesToTheClipboardAsPNG) {
    // The two counts, 512 and 96, are far apart so that the second bar ends well before x 960,
    // where both rows are sampled.
    EfficiencyReportData data{1284, 212, 2311, 7, 12, "Fenro Grandmaster", {{"→", "Next tab", 512}, {"↑", "Maximize", 96}}, "Last 30 Days"};
    const auto png = EfficiencyReportCardExporter::renderPNGData(data);
    ASSERT_TRUE(png);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*png, "PNG"));
    EXPECT_EQ(decoded.size(), QSize(1200, 675));
    // The first row's bar is full length (420 from x 560), in the bar's blue; the track beyond a
    // shorter bar is not.
    const QColor fullBar = decoded.pixelColor(560 + 400, 390 + 20);
    EXPECT_GT(fullBar.blue(), 200);
    const QColor secondTrack = decoded.pixelColor(560 + 400, 446 + 20);
    EXPECT_LT(secondTrack.blue(), 120);
    // The drawing has to depend on its data alone. The clipboard check below relies on that too:
    // it compares the bytes of a second rendering with those of the first.
    EXPECT_EQ(EfficiencyReportCardExporter::renderImage(data), EfficiencyReportCardExporter::renderImage(data));

    ASSERT_TRUE(EfficiencyReportCardExporter::copyToPasteboard(data));
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->data(QStringLiteral("image/png")), *png);
    EXPECT_TRUE(EfficiencyReportCardExporter::defaultFileName().startsWith(QStringLiteral("Fenro_Report_")));
}

TEST_F(SettingsServicesWidgetTest, FeedbackSheetKeepsTheDraftWhenSendingFailsAndClearsItAfterASuccess) {
    TemporaryDirectory dir;
    platform::UserDefaults defaults("fenro", dir.path());
    FeedbackSheetController sheet(defaults);
    sheet.isTestProcess = true;
    std::vector<UserFeedbackSubmission> sent;
    // Holds the sheet's completion until the test calls it; until then the sheet counts as
    // submitting.
    std::function<void(std::expected<UserFeedbackReceipt, FeedbackSendError>)> pending;
    sheet.submitHandler = [&](UserFeedbackSubmission s, auto done) {
        sent.push_back(std::move(s));
        pending = done;
    };
    sheet.present(nullptr, {}, "suggestion");
    // One character between spaces is refused with the same message as an empty text.
    sheet.messageView()->setPlainText(QStringLiteral(" x "));
    sheet.submitClicked();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(sheet.statusText().toStdString(), L10n::tr("feedback.sheet.err_empty"));
    sheet.messageView()->setPlainText(QString(10'001, QChar('a')));
    sheet.submitClicked();
    EXPECT_TRUE(sent.empty()); // over the size limit: refused before anything is sent

    // The outer spaces tell two texts apart: what is sent is trimmed, while the field and the
    // stored draft keep exactly what was typed.
    sheet.messageView()->setPlainText(QStringLiteral("  The trail stays  "));
    sheet.submitClicked();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, "The trail stays");
    EXPECT_EQ(sent[0].category, "suggestion");
    EXPECT_TRUE(sheet.isSubmitting());
    EXPECT_EQ(sheet.submitTitle(), QStringLiteral("Sending…"));
    sheet.submitClicked(); // one at a time
    EXPECT_EQ(sent.size(), 1u);
    // A failed reply ends the submitting state, names the support address in the status, and
    // leaves both the field and the draft so that the person can try again.
    pending(std::unexpected(FeedbackSendError{FeedbackSendError::Kind::badServerResponse, "status 500"}));
    EXPECT_FALSE(sheet.isSubmitting());
    EXPECT_NE(sheet.statusText().toStdString().find(FeedbackSheetController::supportEmail()), std::string::npos);
    EXPECT_TRUE(defaults.contains(FeedbackSheetController::draftKey));
    EXPECT_EQ(sheet.messageView()->toPlainText(), QStringLiteral("  The trail stays  "));

    // A new sheet restores the draft.
    FeedbackSheetController again(defaults);
    again.isTestProcess = true;
    // The sheet is asked for "bug", yet the category saved with the draft, "suggestion", wins over
    // the one passed in.
    again.present(nullptr, {}, "bug");
    EXPECT_EQ(again.messageView()->toPlainText(), QStringLiteral("  The trail stays  "));
    EXPECT_EQ(again.selectedCategory(), "suggestion");
    EXPECT_EQ(again.statusText().toStdString(), L10n::tr("feedback.sheet.draft_restored"));

    // The first sheet still holds its text after the failure, so this sends it again. The handler
    // replaces the pending completion, and the receipt below answers this second submission.
    sheet.submitClicked();
    pending(UserFeedbackReceipt{"FB-7"});
    EXPECT_TRUE(sheet.isSubmittedSuccess());
    EXPECT_EQ(sheet.submitTitle(), QStringLiteral("Done"));
    EXPECT_EQ(sheet.statusText(), QStringLiteral("✓ Feedback received (ID FB-7). Thank you!"));
    // Only now is the draft dropped; had it stayed, the next sheet would offer a message that was
    // already received.
    EXPECT_FALSE(defaults.contains(FeedbackSheetController::draftKey));
    EXPECT_TRUE(sheet.messageView()->toPlainText().isEmpty());
}

// The crash report's prefilled sheet has the one diagnostics line it always has: its text is the
// check box's, a click on it turns the box, and it follows the language like the rest.
TEST_F(SettingsServicesWidgetTest, APrefilledFeedbackSheetKeepsOneDiagnosticsLineThatTurnsItsBox) {
    TemporaryDirectory dir;
    // The directory and the store are declared before the sheet built on them, so they are
    // destroyed after it.
    platform::UserDefaults defaults("fenro", dir.path());
    FeedbackSheetController sheet(defaults);
    sheet.isTestProcess = true;
    // Labels with an empty text are counted as well, so a second line made without its words would
    // still change the number.
    const auto lines = [&sheet] {
        int n = 0;
        for (auto* label : sheet.findChildren<KitLabel*>())
            if (label->text().toStdString() == L10n::tr("feedback.sheet.include_diag") || label->text().isEmpty()) ++n;
        return n;
    };
    const int before = lines();
    // Presented twice, because a line added on each presentation would raise the count by two.
    for (int i = 0; i < 2; ++i) sheet.present(nullptr, {}, "bug", std::string("The app quit while I drew a stroke."));
    EXPECT_EQ(lines(), before) << "presenting makes no second line";
    auto* box = sheet.findChild<QCheckBox*>(QStringLiteral("feedback.sheet.include_diag"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->isChecked());
    // Every label with the line's text gets a click. With exactly one such label the box goes from
    // on to off; a second one would turn it back on.
    for (auto* label : sheet.findChildren<KitLabel*>()) {
        if (label->text().toStdString() != L10n::tr("feedback.sheet.include_diag")) continue;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &release);
    }
    EXPECT_FALSE(box->isChecked()) << "a click on the line turns the box";
    sheet.dismissSheet();
}

TEST_F(SettingsServicesWidgetTest, ClosingTheWindowDuringATransferClosesThePanelWithoutAMessage) {
    ConfigurationTransferIO io;
    int panelsClosed = 0;
    std::function<void(std::optional<std::filesystem::path>)> panel;
    io.chooseImport = io.chooseExport = [&](HostWindowID window, auto completion) {
        EXPECT_NE(HostWindows::widget(window), nullptr);
        panel = completion;
        // The completion is captured by copy because the parameter is gone by the time the cancel
        // runs; the counter is captured by reference so the test sees it change.
        return TransferCancel([&, completion] {
            ++panelsClosed;
            completion(std::nullopt);
        });
    };
    BackupCardConfiguration configuration;
    configuration.read = [] { return std::optional<AppConfig>(AppConfig::defaultConfig()); };
    QWidget window;
    auto* card = new BackupCardView(configuration, io, &window);
    window.resize(560, 300);
    window.show();
    card->exportButton()->click();
    // An open export panel blocks the import as well, so two transfers cannot run over each other.
    EXPECT_FALSE(card->importButton()->isEnabled());
    window.close();
    // Closing the window has to run the cancel once. Its empty answer ends the transfer: the
    // buttons work again and the status stays hidden, since a cancelled transfer is not an error.
    EXPECT_EQ(panelsClosed, 1);
    EXPECT_TRUE(card->importButton()->isEnabled());
    EXPECT_TRUE(card->controller().state().statusHidden);
}

// The backup's file dialogs are titled as the page's buttons; their accept button acts at once and
// carries no ellipsis, in every language.
TEST_F(SettingsServicesWidgetTest, TheBackupDialogsAcceptButtonCarriesNoEllipsis) {
    struct Row {
        AppLanguage language;
        bool save;
        const char* accept; // none: only the ellipsis is checked
    };
    const Row rows[]{{AppLanguage::en, true, "Export Config"}, {AppLanguage::en, false, "Import Config"}, {AppLanguage::zhHans, true, nullptr},
                     {AppLanguage::zhHant, false, nullptr},   {AppLanguage::ja, true, nullptr},         {AppLanguage::ja, false, nullptr}};
    const ConfigurationTransferIO io = liveConfigurationTransferIO();
    for (const Row& row : rows) {
        LocalizationManager::shared().setLanguage(row.language);
        // The dialog is not handed back by the call, so it is recognised as the file dialog that
        // was not among the top-level widgets before.
        const auto before = QApplication::topLevelWidgets();
        bool answered = false;
        const TransferCancel cancel = (row.save ? io.chooseExport : io.chooseImport)(0, [&](std::optional<std::filesystem::path> chosen) {
            answered = true;
            EXPECT_FALSE(chosen);
        });
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!before.contains(w)) dialog = qobject_cast<QFileDialog*>(w);
            if (dialog) break;
        }
        ASSERT_TRUE(dialog) << row.save;
        const QString title = QString::fromStdString(L10n::tr(row.save ? "general.backup.btn_export" : "general.backup.btn_import"));
        EXPECT_EQ(dialog->windowTitle(), title);
        const QString accept = dialog->labelText(QFileDialog::Accept);
        if (row.accept) {
            EXPECT_EQ(accept, QString::fromUtf8(row.accept));
        }
        EXPECT_FALSE(accept.isEmpty());
        EXPECT_FALSE(accept.endsWith(QStringLiteral("...")) || accept.endsWith(QChar(0x2026))) << accept.toStdString();
        // The accept text is the beginning of the title, so in each language it must be the same
        // wording with at most its ending taken off.
        EXPECT_TRUE(title.startsWith(accept)) << accept.toStdString();
        // Cancelling has to answer the completion, with no path. It is done inside the row because
        // the completion writes to this row's local flag.
        cancel();
        EXPECT_TRUE(answered);
        // Deferred deletions wait for an event loop, which this test does not run, so they are
        // delivered by hand before the next row.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SettingsServicesWidgetTest, TheApplicationChooserFiltersAndGivesOnlyUsableEntries) {
    DesktopApplications::Entry calculator{"org.gnome.Calculator", "/x/calc.desktop", "Application", "Calculator", "gnome-calculator"};
    // The last value is absent here. The chooser still lists and highlights such an entry; it is
    // selection() that turns it into no result.
    DesktopApplications::Entry broken{"broken", "/x/broken.desktop", "Application", "Broken", std::nullopt};
    ApplicationPickerDialog dialog({calculator, broken}, QStringLiteral("Choose"));
    dialog.filter(QStringLiteral("calc"));
    ASSERT_TRUE(dialog.chosenEntry());
    EXPECT_EQ(DesktopApplications::selection(*dialog.chosenEntry()), (ApplicationSelection{"org.gnome.Calculator", "Calculator"}));
    dialog.filter(QStringLiteral("brok"));
    ASSERT_TRUE(dialog.chosenEntry());
    EXPECT_EQ(DesktopApplications::selection(*dialog.chosenEntry()), std::nullopt);
    // With no match there is no highlighted entry and the pointer is null, so a caller has to
    // check it before use.
    dialog.filter(QStringLiteral("nothing like it"));
    EXPECT_EQ(dialog.chosenEntry(), nullptr);
}

// Typing part of a name and pressing Return chooses what the list highlights, as Select does;
// Return with nothing highlighted leaves the chooser open.
TEST_F(SettingsServicesWidgetTest, ReturnInTheApplicationChooserChoosesTheHighlightedApplication) {
    DesktopApplications::Entry calculator{"org.gnome.Calculator", "/x/calc.desktop", "Application", "Calculator", "gnome-calculator"};
    DesktopApplications::Entry editor{"org.example.Editor", "/x/editor.desktop", "Application", "Editor", "editor"};
    struct Case {
        const char* typed;
        bool chosen;
    };
    for (const Case& row : {Case{"calc", true}, Case{"nothing like it", false}}) {
        ApplicationPickerDialog dialog({calculator, editor}, QStringLiteral("Choose"));
        // open() returns at once, unlike exec(), so the test can go on to type into the dialog.
        dialog.open();
        QApplication::processEvents();
        auto* search = dialog.findChild<QLineEdit*>(QStringLiteral("application_picker.search"));
        ASSERT_NE(search, nullptr);
        QTest::keyClicks(search, QString::fromUtf8(row.typed));
        QTest::keyClick(search, Qt::Key_Return);
        QApplication::processEvents();
        // A dialog that was never finished also reports Rejected, so the visibility is checked as
        // well: with nothing highlighted, Return must leave it open, not close it as rejected.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, row.chosen) << row.typed;
        EXPECT_EQ(dialog.isVisible(), !row.chosen) << row.typed;
        if (row.chosen) {
            ASSERT_TRUE(dialog.chosenEntry());
            EXPECT_EQ(dialog.chosenEntry()->id, "org.gnome.Calculator");
        }
    }
}

} // namespace
} // namespace morvane::app
