#include "MorvaneApp/QtAlertPresenter.hpp"

#include "MorvaneApp/AppState/SheetPresentationSafety.hpp"
#include "MorvaneApp/QtSheetWindows.hpp"
#include "MorvaneApp/UI/Common/AlertBoxes.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace morvane::app {
namespace {

// A box with thousands of lines (a pack listing every action it brings) would be taller than any
// screen and take seconds and hundreds of megabytes to lay out: it shows the first lines, and the
// whole text in its scrollable details.
constexpr int shownLines = QtAlertPresenter::longTextShownLines;
constexpr qsizetype shownCharacters = QtAlertPresenter::longTextShownCharacters;

// A line takes about one line of the box for this many characters; the box shows at most this
// many of its lines (a taller one would push what follows, a pack's security notice, off screen).
constexpr qsizetype wrappedLineCharacters = 56;
constexpr int shownWrappedLines = 40;

// Where the part of `text` the box shows ends: after at most `shownLines` lines, about
// `shownWrappedLines` lines as they wrap and `shownCharacters`; the text's size when it all fits.
qsizetype shownEnd(const QString& text) {
    int lines = 0;
    qsizetype wrapped = 0;
    for (qsizetype start = 0;;) {
        qsizetype next = text.indexOf(u'\n', start);
        if (next < 0) next = text.size();
        const qsizetype takes = 1 + (next - start) / wrappedLineCharacters;
        if (lines + 1 > shownLines || wrapped + takes > shownWrappedLines || next > shownCharacters) {
            // The line that does not fit shows as much as the room left holds, if any.
            const qsizetype room = std::min((shownWrappedLines - wrapped) * wrappedLineCharacters, shownCharacters - start);
            return lines + 1 > shownLines || room <= 0 ? std::max<qsizetype>(start - 1, 0) : start + room;
        }
        ++lines;
        wrapped += takes;
        if (next == text.size()) return text.size();
        start = next + 1;
    }
}

// The message and the informative text, as plain text: a pack's name or description in them is
// the pack's own, and a long run in them without spaces (a command) wraps instead of hiding the
// end of its line. The details hold the whole text as it is (a plain text view, laid out as it is
// scrolled).
void setTexts(QMessageBox& box, const std::string& message, const std::string& text) {
    const QString whole = QString::fromStdString(text);
    const QString shown = PlainText::breakableWords(whole.left(2 * shownCharacters));
    const QString title = PlainText::cut(message, PlainText::lineLength);
    const qsizetype end = shownEnd(shown);
    if (whole.size() <= shownCharacters && end == shown.size()) return PlainText::setTexts(box, title, shown, shownCharacters);
    PlainText::setTexts(box, title, shown.left(end) + QStringLiteral("\n…"), shownCharacters + 2);
    box.setDetailedText(whole);
}

} // namespace

QtAlertPresenter::QtAlertPresenter(std::shared_ptr<PresentationLog> log) : AlertPresenter(std::move(log)) {
    // Quitting ends the event loop whatever is open; the questions still open get their answer.
    if (auto* application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, context_.get(), [this] { closeAll(); });
    }
}

bool QtAlertPresenter::hasKeyWindow() const { return QApplication::activeWindow() != nullptr; }

int QtAlertPresenter::cancelResponse(std::size_t buttonCount) {
    return firstButton + static_cast<int>(buttonCount > 1 ? buttonCount - 1 : 0);
}

void QtAlertPresenter::present(const Alert& alert, bool asSheet, Completion completion) {
    QWidget* parent = asSheet ? QApplication::activeWindow() : nullptr;
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(alert.style == Style::informational ? QMessageBox::Information
                 : alert.style == Style::warning      ? QMessageBox::Warning
                                                      : QMessageBox::Critical);
    setTexts(*box, alert.message, alert.informativeText);
    // The style's box wraps its texts at a width of its own, a few words on this desktop's fonts
    // (a tall, narrow box): the kit sizes it to its texts and its title.
    AlertBoxes::fitToTexts(*box);
    std::vector<QAbstractButton*> buttons;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        const bool cancels = alert.buttons.size() > 1 && i + 1 == alert.buttons.size();
        auto* button = box->addButton(AlertBoxes::buttonTitle(QString::fromStdString(alert.buttons[i])), cancels ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        buttons.push_back(button);
    }
    if (!buttons.empty()) {
        box->setDefaultButton(qobject_cast<QPushButton*>(alert.cancelIsDefault ? buttons.back() : buttons.front()));
        box->setEscapeButton(buttons.back());
        if (alert.cancelIsDefault && buttons.size() > 1) AlertBoxes::makeCancelTheDefault(*box, buttons.back(), buttons.front());
    }
    auto shared = std::make_shared<Completion>(std::move(completion));
    const int cancelled = cancelResponse(buttons.size());
    // A button, Escape, the close button or closeAll(): each box is answered once.
    QObject::connect(box, &QDialog::finished, box, [box, shared, buttons, cancelled](int) {
        // Its window may take a sheet again once this one has rolled up.
        SheetPresentationSafety::endSheetAndOrderOut(QtSheetWindow::of(box), nullptr);
        int response = cancelled;
        if (const auto it = std::ranges::find(buttons, box->clickedButton()); it != buttons.end()) {
            response = firstButton + static_cast<int>(it - buttons.begin());
        }
        if (*shared) std::exchange(*shared, nullptr)(response);
    });
    std::erase_if(boxes_, [](const QPointer<QMessageBox>& open) { return open.isNull(); });
    boxes_.emplace_back(box);
    // A sheet on the window in front when it can take one now (one at a time, and not while it
    // rolls up the last); else a window of its own.
    const bool sheet = SheetPresentationSafety::presentSheetOrStandaloneWindow(QtSheetWindow::of(box), QtSheetWindow::of(parent),
                                                                               QtSheetHost::shared(), false);
    record(sheet ? "sheet" : "window", alert.message);
}

void QtAlertPresenter::closeAll() {
    // A completion may open another box: those are closed too, each once.
    while (true) {
        std::erase_if(boxes_, [](const QPointer<QMessageBox>& open) { return open.isNull() || !open->isVisible(); });
        if (boxes_.empty()) return;
        QPointer<QMessageBox> box = boxes_.front();
        boxes_.erase(boxes_.begin());
        if (box) box->reject();
    }
}

std::size_t QtAlertPresenter::openBoxCount() const {
    return static_cast<std::size_t>(std::ranges::count_if(boxes_, [](const QPointer<QMessageBox>& open) { return open && open->isVisible(); }));
}

} // namespace morvane::app
