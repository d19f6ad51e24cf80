/*
 * Shows a Markdown file in a window made of a text browser and a status label below it. The
 * browser follows no link by itself: a click goes to linkClicked, which scrolls to a heading,
 * loads a neighbouring document or hands the address to openLink, and tells in the label what
 * could not be opened. present() keeps one shared window and loads into it again while it is open.
 * The children are placed by hand, so layOut() has to run after a change to the label as well as
 * after a resize.
 */
#include "MorvaneApp/UI/StatusBar/UserGuideWindow.hpp"

#include "MorvaneApp/AppState/SettingsServices/ExternalLinkRouter.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/KitPalette.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/WindowFit.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/Files.hpp"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

namespace morvane::app {
namespace {

// The guide is some hundred kilobytes; anything far larger is not a guide.
constexpr std::size_t maxGuideBytes = 4u << 20;

// A heading's link name as GitHub makes it: lower case, letters, digits, "-" and "_" kept, spaces
// turned into "-", everything else left out.
QString headingSlug(const QString& heading) {
    // "Set up: Step 2" becomes "set-up-step-2". Runs of dashes are not merged, so "A & B" becomes
    // "a--b".
    QString slug;
    for (const QChar c : heading.toLower()) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_') slug += c;
        else if (c == u' ') slug += u'-';
    }
    return slug;
}

QPointer<UserGuideWindow>& sharedWindow() {
    // The pointer clears itself when the window is destroyed, so the next present() finds it null
    // and makes a new one.
    static QPointer<UserGuideWindow> window;
    return window;
}

} // namespace

UserGuideWindow::UserGuideWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("userGuide.window"));
    setWindowFlags(Qt::Window);
    text_ = new QTextBrowser(this);
    text_->setObjectName(QStringLiteral("userGuide.text"));
    // With both off, a click just emits anchorClicked and the page stays until linkClicked
    // decides.
    text_->setOpenLinks(false);
    text_->setOpenExternalLinks(false);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ModernUI::styleThinScrollBars(text_);
    text_->document()->setDocumentMargin(24);
    text_->document()->setDefaultFont(SafeAttributedText::systemFont(13));
    connect(text_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { linkClicked(url); });
    status_ = ModernUI::makeWrappingLabel(QString(), 12, FontWeight::regular, ModernTheme::accentOrangeText(), Qt::AlignLeft, this);
    status_->setObjectName(QStringLiteral("userGuide.status"));
    status_->hide();
    // A returned text means the link was copied instead of opened; linkClicked then shows it in
    // the label.
    openLink = [](const std::string& url) -> std::optional<std::string> {
        const auto outcome = ExternalLinkRouter::shared().open(url);
        if (const auto* copied = outcome.copied()) return copied->copiedText;
        return std::nullopt;
    };
    // The calls below write to text_ without a check, so the browser has to exist by now.
    applyTexts();
    applyAppearance();
    resize(860, 720);
}

bool UserGuideWindow::load(const std::filesystem::path& file) {
    const auto bytes = platform::Files::readRegular(file, maxGuideBytes);
    // Leaves before anything is touched, so after a failed read the old page, file_ and status
    // text still belong together. linkClicked and present() rely on this.
    if (!bytes) return false;
    // The base against which linkClicked resolves relative links, so it has to change together
    // with the page.
    file_ = file;
    text_->setMarkdown(QString::fromUtf8(bytes->data(), qsizetype(bytes->size())));
    text_->verticalScrollBar()->setValue(0);
    status_->hide();
    layOut();
    return true;
}

bool UserGuideWindow::scrollToHeading(const QString& fragment) {
    QTextDocument* document = text_->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Level 0 is a block that is no heading. The fragment must already be in slug form, as
        // "Set-Up" matches nothing, and of headings with equal slugs the first wins.
        if (block.blockFormat().headingLevel() == 0 || headingSlug(block.text()) != fragment) continue;
        // The cursor is set before the scroll bar so that the bar's value decides the final
        // position. A heading at 500 scrolls to 488; one at 5 gives -7, which the bar clamps to
        // its minimum.
        text_->setTextCursor(QTextCursor(block));
        // A little of what comes before shows above the heading, so it does not sit on the edge.
        text_->verticalScrollBar()->setValue(int(document->documentLayout()->blockBoundingRect(block).top()) - 12);
        return true;
    }
    return false;
}

void UserGuideWindow::linkClicked(const QUrl& url) {
    // A bare fragment such as "#install" stays on the current page, and a heading that is not
    // found leaves the view where it was.
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
        scrollToHeading(url.fragment());
        return;
    }
    std::optional<std::string> said;
    if (url.isRelative()) {
        // Another document of the source tree: shown here when it came with the guide; most do
        // not (the README, the developer notes), which is said rather than copying a dead link.
        const auto beside = (file_.parent_path() / url.path().toStdString()).lexically_normal();
        // From docs/guide/manual.md, "../setup.md" resolves to docs/setup.md. The extension is
        // tested first, so other files are not read. The scroll comes after load(), which sets the
        // view back to the top.
        if (beside.extension() == ".md" && load(beside)) {
            if (url.hasFragment()) scrollToHeading(url.fragment());
            return;
        }
        said = L10n::tr("about.guide.document_not_installed", beside.filename().string());
    } else {
        const std::string target = url.toString().toStdString();
        const auto copied = openLink ? openLink(target) : std::optional<std::string>(target);
        if (copied) said = L10n::tr("about.feedback.link_copied_fallback", *copied);
    }
    // Without a message the label is emptied and hidden, so a link that opened also removes the
    // notice of an earlier one.
    status_->setText(said ? QString::fromStdString(*said) : QString());
    status_->setVisible(said.has_value());
    layOut();
}

bool UserGuideWindow::present(const std::filesystem::path& file) {
    auto& window = sharedWindow();
    // Remembers whether this call made the window: a failed load deletes a new one but leaves an
    // open one with its page, and an open one keeps its size and place.
    const bool made = !window;
    if (made) {
        window = new UserGuideWindow();
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (!window->load(file)) {
        if (made) delete window.data();
        return false;
    }
    // The title was set in the constructor, but a reused window may be older than the current
    // language.
    window->applyTexts();
    if (made) fitWindowToScreen(window, QSize(860, 720), QSize(420, 320));
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

UserGuideWindow* UserGuideWindow::presented() { return sharedWindow().data(); }

bool UserGuideWindow::event(QEvent* event) {
    // No return here: the event still goes on to QWidget below.
    if (event->type() == KitAppearance::changeEventType()) applyAppearance();
    // Escape that the text did not take (it takes none) closes the window, as a viewer's does.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // For the window of present() closing also deletes it, through WA_DeleteOnClose.
            close();
            return true;
        }
    }
    return QWidget::event(event);
}

void UserGuideWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
}

void UserGuideWindow::resizeEvent(QResizeEvent*) { layOut(); }

void UserGuideWindow::applyAppearance() {
    const Appearance appearance = KitAppearance::of(this);
    QPalette palette = KitPalette::standard(appearance);
    // The page is the window's own canvas, not a field's fill.
    palette.setColor(QPalette::Base, ModernTheme::contentCanvasBackground().resolve(appearance));
    text_->setPalette(palette);
    // The viewport is a widget of its own and draws the page, so it gets the palette too.
    text_->viewport()->setPalette(palette);
    update();
}

void UserGuideWindow::applyTexts() {
    const QString title = QString::fromStdString(L10n::tr("about.guide.manual_window_title"));
    setWindowTitle(title);
    text_->setAccessibleName(title);
}

void UserGuideWindow::layOut() {
    const int W = width(), H = height();
    int statusH = 0;
    // isHidden() tells whether the label itself was hidden; isVisible() would also be false while
    // the window is not yet shown, and its space would be missed.
    if (!status_->isHidden()) {
        // The label's height plus 8 above and 8 below: in a 720 high window a 16 high label takes
        // 32, stands at 696 and leaves 688 for the text. The lower bounds keep a tiny window from
        // giving negative sizes.
        statusH = status_->heightForWidth(std::max(1, W - 48)) + 16;
        status_->setGeometry(24, H - statusH + 8, std::max(1, W - 48), statusH - 16);
    }
    text_->setGeometry(0, 0, W, std::max(0, H - statusH));
}

} // namespace morvane::app
