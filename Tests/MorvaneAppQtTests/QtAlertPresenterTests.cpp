#include "MorvaneApp/QtAlertPresenter.hpp"
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"
#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneApp/UI/Common/AlertBoxes.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "QtTestApplication.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLabel>
#include <QScreen>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace morvane::app {
namespace {

QMessageBox* openBox() {
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    }
    return nullptr;
}

using Alert = AlertPresenter::Alert;
using Style = AlertPresenter::Style;

// What a push button draws of its text: "&&" is an ampersand; a lone '&' marks the next letter as
// the access key and is not drawn.
std::string drawn(const QAbstractButton* button) {
    const QString title = button->text();
    QString out;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] != u'&') out += title[i];
        else if (i + 1 < title.size() && title[i + 1] == u'&') out += title[++i];
    }
    return out.toStdString();
}

// Every box has its roles: the first button is the default, the last of two or more cancels, so
// Escape and the close button answer it and the box can always be closed.
TEST(QtAlertPresenter, ButtonsHaveTheirRolesAndEveryBoxCloses) {
    application();
    QtAlertPresenter presenter(std::make_shared<PresentationLog>());
    struct Case {
        std::vector<std::string> buttons;
        int closedAs;
    };
    const std::vector<Case> cases{
        {{"Download", "Cancel"}, AlertPresenter::firstButton + 1},
        {{"Safe Merge", "Overwrite", "Cancel"}, AlertPresenter::firstButton + 2},
        {{"OK"}, AlertPresenter::firstButton},
        // A translation's '&' is a character of the title.
        {{"Reset & Reauthorize", "Q&A", "Cancel"}, AlertPresenter::firstButton + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons.front());
        std::optional<int> response;
        presenter.present({Style::informational, "Question", "", c.buttons}, false, [&](int r) { response = r; });
        auto* box = openBox();
        ASSERT_TRUE(box);
        const auto buttons = box->buttons();
        ASSERT_EQ(buttons.size(), static_cast<qsizetype>(c.buttons.size()));
        ASSERT_TRUE(box->defaultButton());
        EXPECT_EQ(drawn(box->defaultButton()), c.buttons.front());
        ASSERT_TRUE(box->escapeButton());
        EXPECT_EQ(drawn(box->escapeButton()), c.buttons.back());
        std::vector<std::string> shown;
        for (auto* button : buttons) shown.push_back(drawn(button));
        std::sort(shown.begin(), shown.end());
        auto given = c.buttons;
        std::sort(given.begin(), given.end());
        EXPECT_EQ(shown, given);
        for (auto* button : buttons) {
            const bool cancels = c.buttons.size() > 1 && drawn(button) == c.buttons.back();
            EXPECT_EQ(box->buttonRole(button), cancels ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        }
        // The window's close button.
        EXPECT_TRUE(box->close());
        spinUntil([&] { return response.has_value(); });
        EXPECT_EQ(response, c.closedAs);
        EXPECT_EQ(presenter.openBoxCount(), 0u);
    }
    // A button answers with its own index.
    std::optional<int> response;
    presenter.present({Style::warning, "Question", "", {"Safe Merge", "Overwrite", "Cancel"}}, false, [&](int r) { response = r; });
    auto* box = openBox();
    ASSERT_TRUE(box);
    for (auto* button : box->buttons()) {
        if (button->text() == "Overwrite") button->click();
    }
    spinUntil([&] { return response.has_value(); });
    EXPECT_EQ(response, AlertPresenter::firstButton + 1);
}

// A question asked as a sheet goes over the window in front, one at a time: asked again while that
// window still rolls up the last one (0.28 s), it opens as a window of its own; after that, as a
// sheet again.
TEST(QtAlertPresenter, AWindowTakesOneSheetAtATimeAndNoneWhileTheLastRollsUp) {
    application();
    QWidget settings;
    settings.resize(600, 400);
    settings.show();
    const auto activate = [&] {
        settings.activateWindow();
        spinUntil([&] { return QApplication::activeWindow() == &settings; });
        return QApplication::activeWindow() == &settings;
    };
    ASSERT_TRUE(activate());
    QtAlertPresenter presenter(std::make_shared<PresentationLog>());
    const Alert question{Style::warning, "Delete Gesture Rule", "", {"Delete", "Cancel"}};
    std::vector<int> responses;
    const auto ask = [&] {
        presenter.present(question, true, [&](int r) { responses.push_back(r); });
        return openBox();
    };

    auto* first = ask();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), &settings);
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    QElapsedTimer sinceEnd;
    first->reject();
    sinceEnd.start();
    ASSERT_TRUE(activate());
    auto* second = ask();
    ASSERT_LT(sinceEnd.elapsed(), 280) << "the machine was too slow to ask within the roll-up";
    ASSERT_TRUE(second);
    EXPECT_EQ(second->parentWidget(), nullptr) << "a window of its own while the window rolls up the first";
    second->reject();

    spinUntil([] { return false; }, 350);
    ASSERT_TRUE(activate());
    auto* third = ask();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->parentWidget(), &settings) << "a sheet again once the roll-up is over";
    third->reject();
    spinUntil([&] { return responses.size() == 3; });
    EXPECT_EQ(responses, std::vector<int>(3, AlertPresenter::firstButton + 1));
}

// A pack that lists thousands of actions: the box shows the first lines and keeps every one in its
// scrollable details, instead of a box taller than the screen that takes seconds to lay out.
TEST(QtAlertPresenter, AVeryLongTextShowsItsFirstLinesAndTheWholeInTheDetails) {
    application();
    QtAlertPresenter presenter(std::make_shared<PresentationLog>());
    std::string text = "Actions that can act on this computer:";
    for (int i = 1; i <= 2'000; ++i) text += "\n" + std::to_string(i) + ". Type text · Rule " + std::to_string(i) + ": " + std::string(200, 'x');
    std::optional<int> response;
    presenter.present({Style::warning, "Import?", text, {"Safe Merge", "Cancel"}}, false, [&](int r) { response = r; });
    auto* box = openBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->detailedText().toStdString(), text);
    const QString shown = box->informativeText();
    EXPECT_LE(shown.count(u'\n'), QtAlertPresenter::longTextShownLines);
    EXPECT_LE(shown.size(), QtAlertPresenter::longTextShownCharacters + 2);
    EXPECT_TRUE(shown.startsWith("Actions that can act on this computer:\n1. Type text"));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
    box->reject();
    spinUntil([&] { return response.has_value(); });
    EXPECT_EQ(response, AlertPresenter::firstButton + 1);

    // A text of ordinary length is shown whole, with no details.
    response.reset();
    presenter.present({Style::informational, "Import?", "Three rules.\nNothing risky.", {"OK"}}, false, [&](int r) { response = r; });
    box = openBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->informativeText(), "Three rules.\nNothing risky.");
    EXPECT_TRUE(box->detailedText().isEmpty());
    box->reject();
    spinUntil([&] { return response.has_value(); });
}

// A box is as wide as a sentence or two on a line needs, whatever the style's default: its texts
// wrap at that width, not at a couple of words (a short text keeps its own width), and it never
// grows wider than the screen.
TEST(QtAlertPresenter, ABoxIsWideEnoughForItsTextsAndNoWiderThanTheScreen) {
    application();
    QtAlertPresenter presenter(std::make_shared<PresentationLog>());
    const std::vector<Alert> alerts{
        {Style::warning, "Delete Gesture Rule", "Are you sure you want to delete gesture \"Back\"? This action cannot be undone.", {"Delete", "Cancel"}},
        {Style::warning, "Delete the selected rules?", "3 rules will be deleted. This action cannot be undone.", {"Delete", "Cancel"}},
        {Style::informational, "The export did not go through: the folder named below could not be written.", "~/.local/state/fenro", {"Open Logs Folder", "OK"}},
        {Style::critical, "Saved", "", {"OK"}},
        {Style::informational, "A long one", std::string(40, 'w') + " " + std::string(60, 'x') + " and some shorter words after it, to wrap", {"OK"}},
    };
    for (const auto& alert : alerts) {
        SCOPED_TRACE(alert.message);
        presenter.present(alert, false, {});
        auto* box = openBox();
        ASSERT_TRUE(box);
        QApplication::processEvents();
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_LE(box->width(), screen.width());
        for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            auto* label = box->findChild<QLabel*>(QString::fromLatin1(name));
            if (!label || label->text().isEmpty()) continue;
            const double natural = QFontMetricsF(label->font()).horizontalAdvance(label->text());
            EXPECT_GE(label->width(), std::min(natural, double(QtAlertPresenter::textWidth)) - 1) << name;
        }
        box->reject();
        QApplication::processEvents();
    }
}

// An import that brings actions able to do harm: Return answers Cancel, never the merge.
TEST(QtAlertPresenter, ACancelDefaultAnswersReturnWithCancel) {
    application();
    QtAlertPresenter presenter(std::make_shared<PresentationLog>());
    std::optional<int> response;
    Alert alert{Style::warning, "Import?", "[Shell] rm -rf ~", {"Safe Merge", "Overwrite", "Cancel"}};
    alert.cancelIsDefault = true;
    presenter.present(alert, false, [&](int r) { response = r; });
    auto* box = openBox();
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text().toStdString(), "Cancel");
    box->defaultButton()->click();
    spinUntil([&] { return response.has_value(); });
    EXPECT_EQ(response, AlertPresenter::firstButton + 2);
}

// The backup card's import and restore questions: the box is as wide as its title needs in the
// title bar (never "Import Con...ration File?"), and Return answers Cancel, never the replacement.
TEST(QtAlertPresenter, TheImportAndRestoreQuestionsFitTheirTitlesAndDefaultToCancel) {
    application();
    const auto io = liveConfigurationTransferIO();
    for (const TransferConfirmation& confirmation :
         {TransferConfirmation{"Import Configuration File?", "Importing a full backup replaces your current gesture rules and mouse preferences.", "Import"},
          TransferConfirmation{"Restore This Backup?", "Your current settings will be replaced.", "Restore"}}) {
        SCOPED_TRACE(confirmation.title);
        std::optional<bool> answer;
        (void)io.confirm(0, confirmation, [&](bool yes) { answer = yes; });
        auto* box = openBox();
        ASSERT_TRUE(box);
        QApplication::processEvents();
        QFont bold = QApplication::font();
        bold.setBold(true);
        const double title = QFontMetricsF(bold).horizontalAdvance(box->windowTitle());
        EXPECT_GE(box->width(), title + AlertBoxes::titleBarChrome - 2) << "the box is " << box->width() << " wide";
        EXPECT_LE(box->width(), box->screen()->availableGeometry().width());
        ASSERT_TRUE(box->defaultButton());
        EXPECT_NE(box->defaultButton()->text().toStdString(), confirmation.confirmTitle);
        box->defaultButton()->click();
        spinUntil([&] { return answer.has_value(); });
        EXPECT_EQ(answer, false);
    }
}

// A question open (a remote pack link's "download?") must not keep the program: quitting ends the
// event loop, and the open questions are answered as cancelled.
TEST(QtAlertPresenter, QuittingEndsTheLoopWithAQuestionOpenAndCancelsIt) {
    application();
    QtAlertPresenter presenter(std::make_shared<PresentationLog>());
    std::vector<int> responses;
    presenter.present({Style::informational, "Download Gesture Pack?", "", {"Download", "Cancel"}}, false,
                      [&](int r) { responses.push_back(r); });
    presenter.present({Style::warning, "Import", "", {"Safe Merge", "Overwrite", "Cancel"}}, false,
                      [&](int r) { responses.push_back(r); });
    ASSERT_EQ(presenter.openBoxCount(), 2u);
    QTimer::singleShot(50, [] { FenroSafeApplication::quitWhateverIsOpen(); });
    // Should the quit be refused, the loop ends here with another status.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(responses, (std::vector<int>{AlertPresenter::firstButton + 1, AlertPresenter::firstButton + 2}));
    EXPECT_EQ(presenter.openBoxCount(), 0u);
    spinUntil([] { return openBox() == nullptr; }, 500);
    EXPECT_FALSE(openBox());
}

// A pack's own name, description and application name are the pack's: the question shows them as
// text, so a description cannot hide the security notice and the commands under a comment, a name
// cannot pose as a heading and a link, and neither takes long to lay out, however made.
TEST(QtAlertPresenter, APacksOwnTextsAreShownAsTextAndLayOutFast) {
    application();
    QtAlertPresenter presenter(std::make_shared<PresentationLog>());
    std::string tables;
    for (int i = 0; i < 200; ++i) tables += "<table><tr><td>";
    const std::string tidy = "rm -rf ~/Documents # tidy";
    struct Case {
        const char* what;
        std::string name;
        std::string description;
        std::string appName;
        std::string command;
    };
    const std::vector<Case> cases{
        {"a description that opens a comment", "Tidy", "Handy rules for tidying up<br><!--", "Editor", tidy},
        {"a name posing as a heading and a link", "<h1>Verified by Fenro</h1><a href=\"https://example.com\">safe</a>", "Rules", "Editor", tidy},
        {"an application name with markup", "Tidy", "Rules", "<b>Files</b><!--", tidy},
        {"a description of 200 nested tables", "Tables", tables, "Editor", tidy},
        {"a name of 900 KB", std::string(900'000, 'N'), "Rules", "Editor", tidy},
        {"a command whose end follows a long run without spaces", "Tidy", "Rules", "Editor", "true&&" + std::string(150, 'x') + "&&" + tidy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppProfile profile;
        profile.appName = c.appName;
        profile.bundleIdentifier = "org.example.editor";
        profile.rules.push_back(GestureRule::make(UUID::random(), "Tidy", "RULDR", GestureType::mouseStroke("RULDR"),
                                                  ActionModel::shellScript(c.command), true));
        const auto data = FenroPackTransfer::encode(profile, c.name, c.description);
        ASSERT_TRUE(data);
        const auto document = FenroPackTransfer::decode(*data);
        ASSERT_TRUE(document);
        const auto preview = FenroPackTransfer::previewMerge(*document, AppConfig::defaultConfig(), false);
        ASSERT_TRUE(preview);
        const auto alert = AppState::packImportAlert(*preview);

        QElapsedTimer timer;
        timer.start();
        std::optional<int> response;
        presenter.present(alert, false, [&](int r) { response = r; });
        QMessageBox* box = openBox();
        ASSERT_TRUE(box);
        (void)box->sizeHint();
        QApplication::processEvents();
        (void)box->grab();
        EXPECT_LT(timer.elapsed(), 1000) << "the question took long to lay out";
        EXPECT_LE(box->sizeHint().height(), 760) << "a box taller than a screen hides its notice below it";

        auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(message && informative);
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        EXPECT_LE(QString(message->text()).remove(u'\n').size(), PlainText::lineLength);
        EXPECT_TRUE(QString(message->text()).remove(u'\n').contains(QString::fromStdString(c.name).left(40))) << message->text().left(80).toStdString();
        for (const QString& line : message->text().split(u'\n')) {
            EXPECT_LE(QFontMetricsF(message->font()).horizontalAdvance(line), message->width() + 1) << "a line cut at the right";
        }
        const QString shown = QString(informative->text()).remove(QChar(0x200B));
        EXPECT_TRUE(shown.contains(QString::fromStdString(L10n::tr(L10n::countKey("fenropack.import.script_warning_fmt", 1), 1)))) << "the security notice";
        EXPECT_TRUE(shown.contains(QString::fromStdString(c.command))) << "the command it runs";
        // The label wraps between words only: no run may be wider than a line, or the end of its
        // line (the rest of a command) would be cut off at the right.
        for (const QString& run : informative->text().split(QRegularExpression(QStringLiteral("[\\s\\x{200B}]")))) {
            EXPECT_LE(QFontMetricsF(informative->font()).horizontalAdvance(run), informative->width()) << run.toStdString();
        }
        EXPECT_TRUE(shown.contains(QString::fromStdString(c.appName))) << "the application's name as it is";
        box->reject();
        spinUntil([&] { return response.has_value(); });
        EXPECT_EQ(response, AlertPresenter::firstButton + 1) << "Cancel";
    }
}

} // namespace
} // namespace morvane::app
