// Texts from outside (a pack's name, a window's title, what was heard) reach a person as they
// are, in every kit widget that shows them: never read as markup, and cut before any layout.
#include "Support/TestSupport.hpp"

#include "MorvaneApp/QtAlertPresenter.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"
#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"
#include "MorvaneApp/UI/Overlays/VoiceToast.hpp"
#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

namespace morvane::app {
namespace {

// What a person reads where a text is shown in `format`: the text itself, or what Qt makes of it
// as markup.
QString personReads(const QString& text, Qt::TextFormat format) {
    // AutoText leaves the choice to Qt's own guess, so the same text can read differently by
    // format: "<b>Bold</b> &amp; more" reads "Bold & more" once Qt takes it as markup, and stays
    // letter for letter under PlainText.
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// A label that is not found reads "(no label)", which equals none of the test's texts, so a
// renamed child fails the test instead of crashing it.
QString reads(const QLabel* label) { return label ? personReads(label->text(), label->textFormat()) : QStringLiteral("(no label)"); }

// The tip Qt shows for a widget, as a person reads it (the tip guesses at markup).
QString tipReads(QWidget& widget, QPoint at) {
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, widget.mapToGlobal(at));
    // sendEvent returns only after the widget has handled the event, so the tip can be read on the
    // next line without waiting for a hover. A tip that was escaped into markup is turned back
    // into its plain characters there.
    QApplication::sendEvent(&widget, &help);
    return personReads(QToolTip::text(), Qt::AutoText);
}

QMessageBox* openBox() {
    for (auto* widget : QApplication::topLevelWidgets()) {
        // Takes the first visible box, so a case has to close its own box before the next one
        // looks for one.
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    }
    return nullptr;
}

class OutsideTextTest : public morvane::testing::VirtualTimeTest {};

// Each hostile text in each widget: the person reads exactly the text.
TEST_F(OutsideTextTest, EveryKitWidgetShowsTextFromOutsideAsItIs) {
    PlainText::installPlainToolTips(QCoreApplication::instance());
    // The last text also carries an entity: shown as it is, it still reads "&amp;", while a markup
    // reading leaves a bare "&" and fails the comparison.
    const std::vector<QString> hostile{
        QStringLiteral("<h1>Verified by Fenro</h1><a href=\"https://example.com\">safe</a>"),
        QStringLiteral("Tidy rules<br><!--"),
        QStringLiteral("<table><tr><td>cell</td></tr></table>"),
        QStringLiteral("<b>Bold</b> &amp; more"),
    };
    // Each entry builds its widget afresh, shows the text and returns what a person would read, so
    // nothing on the widget carries over to the next text.
    struct Widget {
        const char* name;
        std::function<QString(const QString&)> shows;
    };
    const std::vector<Widget> widgets{
        {"kit label",
         [](const QString& text) {
             KitLabel label(text, FontSpec{}, KitColor::named(KitColor::Name::label), Qt::AlignLeft, true);
             return label.text();
         }},
        {"voice toast",
         [](const QString& text) {
             QtVoiceFeedbackToast toast(std::make_shared<PresentationLog>());
             toast.showCompleted(text.toStdString());
             return reads(toast.view().findChild<QLabel*>(QStringLiteral("voiceFeedback.title")));
         }},
        {"click coach toast",
         [](const QString& text) {
             QtClickCoachToast toast(nullptr);
             // The second rectangle leaves out a strip of 30 at the top (30 + 870 = 900); the
             // prompt's point, 400,300, lies inside both.
             toast.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 30, 1440, 870)}};
             toast.presentActionPrompt(text.toStdString(), "Set Up", "Dismiss", {400, 300}, 6, [] {}, {});
             return reads(toast.view().findChild<QLabel*>(QStringLiteral("clickCoach.message")));
         }},
        {"alert message",
         [](const QString& text) {
             QtAlertPresenter presenter(std::make_shared<PresentationLog>());
             presenter.present({AlertPresenter::Style::warning, text.toStdString(), "", {"OK"}}, false, {});
             QMessageBox* box = openBox();
             // Qt gives a message box's main text this object name. The label belongs to the box,
             // so it is read before closeAll; with no box the result is empty, which matches no
             // text.
             const QString shown = box ? reads(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) : QString();
             presenter.closeAll();
             return shown;
         }},
        {"alert informative text",
         [](const QString& text) {
             QtAlertPresenter presenter(std::make_shared<PresentationLog>());
             presenter.present({AlertPresenter::Style::warning, "Import?", text.toStdString(), {"OK"}}, false, {});
             QMessageBox* box = openBox();
             // The informative text sits in a second label with its own format, so the main label
             // being plain proves nothing about this one.
             const QString shown = box ? reads(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) : QString();
             presenter.closeAll();
             return shown;
         }},
        {"a widget's tool tip",
         [](const QString& text) {
             QWidget widget;
             widget.resize(100, 40);
             widget.setToolTip(text);
             widget.show();
             return tipReads(widget, QPoint(10, 10));
         }},
        {"a switcher row's tool tip",
         [](const QString& text) {
             QtWindowSwitcherHUDWindow panel;
             panel.layoutForScreen(QRectF(0, 0, 1440, 875));
             WindowSwitcherConfig config;
             config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
             panel.beginPresentation(
                 {.config = config, .items = {{.windowID = platform::WindowID(500), .pid = 40, .appName = "App", .title = text.toStdString()}}, .selectedIndex = 0});
             panel.show();
             const QRectF row = panel.rowFrames().at(0);
             // The row's frame is not in the panel's coordinates: the outer margin is added across
             // and 50 down to reach the row's middle, where the tip is asked for.
             return tipReads(panel, QPoint(int(panel.metrics().outerMargin + row.center().x()), int(50 + row.center().y())));
         }},
    };
    for (const auto& widget : widgets) {
        for (const QString& text : hostile) {
            SCOPED_TRACE(std::string(widget.name) + ": " + text.toStdString());
            const QString shown = widget.shows(text);
            // The row's tip puts the app's name before the title, so the expected text does too.
            // The entry is found by its name, so both strings must change together.
            const QString whole = std::string_view(widget.name) == "a switcher row's tool tip" ? QStringLiteral("App \u2014 ") + text : text;
            // A box breaks its text into lines; a toast too narrow for the whole ends it where it
            // cuts it.
            const auto unbroken = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("[\\s\\x{200B}]"))); };
            const QString read = unbroken(shown);
            // A shortened text passes only if what precedes the ellipsis begins the whole:
            // "<h1>Verif…" does, "Verified…" does not, since the tag is gone. The size test asks
            // for at least four characters besides the ellipsis.
            const bool elided = read.endsWith(QChar(0x2026)) && unbroken(whole).startsWith(read.chopped(1)) && read.size() > 4;
            EXPECT_TRUE(read == unbroken(whole) || elided) << "reads " << shown.toStdString();
        }
    }
}

// A text of a megabyte is cut before it is measured: a name, a toast and a label take no time.
TEST_F(OutsideTextTest, AHugeTextIsCutBeforeAnyLayout) {
    const std::string huge(900'000, 'N');
    struct Case {
        std::string_view utf8;
        qsizetype limit;
        qsizetype length;
    };
    // Lengths count UTF-16 units. The last case has three characters of two units each, 6 in all
    // against a limit of 4: with one unit for the ellipsis, 3 are left, which would split the
    // second pair, so one pair and the ellipsis remain, 3 units.
    for (const Case& c : {Case{huge, PlainText::lineLength, PlainText::lineLength}, Case{"short", PlainText::lineLength, 5},
                          Case{"\xF0\x9F\x8E\x99\xF0\x9F\x8E\x99\xF0\x9F\x8E\x99", 4, 3}}) {
        SCOPED_TRACE(c.limit);
        const QString shown = PlainText::cut(c.utf8, c.limit);
        EXPECT_EQ(shown.size(), c.length);
        EXPECT_LE(shown.size(), c.limit);
        EXPECT_FALSE(shown.back().isHighSurrogate()) << "never half a character";
    }
    // The huge text came out exactly as long as the limit, so the ellipsis counts within it.
    EXPECT_TRUE(PlainText::cut(huge, PlainText::lineLength).endsWith(QChar(0x2026)));

    QElapsedTimer timer;
    timer.start();
    QtVoiceFeedbackToast toast(std::make_shared<PresentationLog>());
    toast.showCompleted(huge);
    KitLabel label(QString::fromStdString(huge), FontSpec{}, KitColor::named(KitColor::Name::label), Qt::AlignLeft, true);
    // Asking for the height at a width is what makes the label lay out its text, so it belongs
    // inside the timed part.
    label.resize(300, label.heightForWidth(300));
    EXPECT_LT(timer.elapsed(), 500) << "measured the whole megabyte";
    // A fast machine could pass the time check alone; these two check that the text the widgets
    // keep is itself cut.
    EXPECT_LE(label.text().size(), KitLabel::longestText);
    EXPECT_LE(toast.title().size(), PlainText::lineLength);
}

} // namespace
} // namespace morvane::app
