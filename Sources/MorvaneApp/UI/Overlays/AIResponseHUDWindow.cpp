/*
 * Shows an AI conversation in a floating panel with a header, a scrolling transcript and a
 * composer, and passes clicks, keys and links on to the conversation. Styled runs become a
 * QTextDocument through fill, which rewrites everything, or replaceFrom, which rewrites the end.
 * The transcript is kept in two parts, settled text and a tail that the next append replaces, with
 * tailStart_ marking the border in the document. Sizes come from the pure functions of
 * AIResponseHUDLayout, applied on each resize. make() must join window and conversation before the
 * controls have any effect.
 */
#include "MorvaneApp/UI/Overlays/AIResponseHUDWindow.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Overlays/AICapsuleChrome.hpp"
#include "MorvaneApp/UI/Common/FirstKeysHold.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"
#include "MorvaneApp/UI/Common/WindowFit.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace morvane::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

FontWeight weightOf(TextWeight weight) {
    switch (weight) {
    case TextWeight::regular: return FontWeight::regular;
    case TextWeight::medium: return FontWeight::medium;
    case TextWeight::semibold: return FontWeight::semibold;
    case TextWeight::bold: return FontWeight::bold;
    }
    return FontWeight::regular;
}

QFont qtFontOf(const TextFont& font) {
    QFont f = SafeAttributedText::qtFont(FontSpec{SafeAttributedText::sanitizedSize(font.size), weightOf(font.weight), font.monospaced});
    f.setItalic(font.italic);
    return f;
}

// Components are fractions from 0 to 1, as fromRgbF takes them, not 0 to 255.
QColor rgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

bool dark(const QWidget* widget) { return KitAppearance::of(widget).dark; }

// A small painted view: its paint function reads the current appearance each time.
class PaintedView : public QWidget {
public:
    // The paint function must not be empty, since paintEvent calls it unchecked, and whatever it
    // captures must outlive the widget. It is handed the widget so that it can read the appearance
    // and the pixel ratio at paint time; a plain update() is then enough to recolour the view.
    explicit PaintedView(std::function<void(QPainter&, const QWidget&)> paint, QWidget* parent = nullptr)
        : QWidget(parent), paint_(std::move(paint)) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p, *this);
    }

private:
    std::function<void(QPainter&, const QWidget&)> paint_;
};

QColor statusColor(AIStatusDot dot, const Appearance& appearance) {
    switch (dot) {
    case AIStatusDot::blue: return ModernTheme::accentBlue().resolve(appearance);
    case AIStatusDot::cyan: return ModernTheme::accentCyan().resolve(appearance);
    case AIStatusDot::green: return ModernTheme::accentGreen().resolve(appearance);
    case AIStatusDot::orange: return ModernTheme::accentOrange().resolve(appearance);
    case AIStatusDot::red: return ModernTheme::accentRed().resolve(appearance);
    }
    return ModernTheme::accentBlue().resolve(appearance);
}

} // namespace

// ---- Layout -------------------------------------------------------------------------------------

namespace AIResponseHUDLayout {

Header header(double W, double titleTextWidth, double badgeTextWidth, bool badgeEmpty) {
    Header h;
    // The title takes what the badge leaves it, and never less than 48 % of the header's room.
    const double badgeWanted = badgeEmpty ? 0 : std::min(std::ceil(badgeTextWidth) + 20, 220.0) + 10;
    // With W 620 the text may run to 536, which is 6 short of the new-chat button at 542. A badge
    // text 100 wide wants 130: itself, 20 of padding and the 10 gap before the badge; a text 300
    // wide is capped and wants 230. The floor of 80 keeps a readable title when both other limits
    // fall below it.
    const double titleLimit = std::max({(W - 84 - (titleX + 6)) * 0.48, W - 84 - titleX - badgeWanted, 80.0});
    // A title that fits gets 4 more than its rounded-up width, so the elidedText call in
    // layoutHeader leaves it whole.
    const double titleWidth = std::min(std::ceil(titleTextWidth) + 4, titleLimit);
    // 14 above the header's bottom edge, 20 high.
    h.title = QRectF(titleX, headerHeight - 14 - 20, titleWidth, 20);
    const double x = titleX + titleWidth + 10;
    const double room = W - 84 - x;
    // With less than 40 left, or no text, the badge stays unset and layoutHeader hides it.
    if (room < 40 || badgeEmpty) return h;
    const double width = std::min({std::ceil(badgeTextWidth) + 20, 220.0, room});
    h.badge = QRectF(x, headerHeight - 14 - 20, width, 20);
    // The label is a child of the badge, so this rectangle counts from the badge's corner. A text
    // 100 wide gives a badge of 120 and a label of 108, enough to show the text uncut.
    h.badgeLabel = QRectF(6, 1, std::max(width - 12, 10.0), 18);
    return h;
}

// The capsule is placed in the footer, the button and the field inside the capsule. For a footer
// 620 wide the capsule is 588 wide, the button runs from 554 to 582 and the field from 34 to 546,
// leaving 8 between them. The floor of 40 for the field takes over once the capsule is narrower
// than 116.
Composer composer(double footerWidth) {
    const double F = footerWidth - 32;
    return {QRectF(16, footerHeight - 22 - 38, F, 38), QRectF(F - 34, 5, 28, 28), QRectF(34, 8, std::max(F - 76, 40.0), 22)};
}

// Fits the picture into 360 by 160 without ever enlarging it: 1440 by 900 is scaled by 160/900 and
// becomes 256 by 160. Each side is then at least 16, which gives up the proportions of very thin
// pictures: 2000 by 20 becomes 360 by 16 rather than 360 by 3.6. The lower bound of 1 on w and h
// keeps an empty size from dividing by zero.
QSizeF visualCardImageSize(QSizeF size) {
    const double w = std::max(size.width(), 1.0), h = std::max(size.height(), 1.0);
    const double scale = std::min({1.0, 360 / w, 160 / h});
    return QSizeF(std::max(16.0, size.width() * scale), std::max(16.0, size.height() * scale));
}

} // namespace AIResponseHUDLayout

// ---- Styled text to a document ------------------------------------------------------------------

namespace StyledTextDocument {

// Turns a colour role into a concrete colour for one appearance. The result is fixed: text already
// written with it does not follow a later change between dark and light and has to be written
// again.
QColor resolve(const TextColor& color, bool isDark) {
    const Appearance appearance{isDark, false};
    const QColor cyan = ModernTheme::accentCyan().resolve(appearance);
    QColor c;
    switch (color.role) {
    case TextColorRole::label: c = ModernTheme::label().resolve(appearance); break;
    case TextColorRole::secondaryLabel: c = ModernTheme::secondaryLabel().resolve(appearance); break;
    case TextColorRole::tertiaryLabel: c = ModernTheme::tertiaryLabel().resolve(appearance); break;
    case TextColorRole::accentCyan: c = cyan; break;
    case TextColorRole::accentPurple: c = ModernTheme::accentPurple().resolve(appearance); break;
    case TextColorRole::accentOrange: c = ModernTheme::accentOrange().resolve(appearance); break;
    case TextColorRole::accentGreen: c = ModernTheme::accentGreen().resolve(appearance); break;
    case TextColorRole::subtleDivider: c = ModernTheme::subtleDivider().resolve(appearance); break;
    case TextColorRole::headingAccent: c = isDark ? cyan : rgb(0, 0.45, 0.82); break;
    case TextColorRole::keycapText: c = isDark ? cyan : rgb(0, 0.48, 0.85); break;
    case TextColorRole::keycapFill: c = isDark ? rgb(0, 0.82, 0.95, 0.18) : rgb(0, 0.48, 0.85, 0.12); break;
    case TextColorRole::modifierText: c = isDark ? rgb(1, 1, 1) : rgb(0.12, 0.12, 0.12); break;
    case TextColorRole::modifierFill: c = isDark ? rgb(1, 1, 1, 0.16) : rgb(0, 0, 0, 0.08); break;
    case TextColorRole::inlineCodeText: c = isDark ? cyan : rgb(0, 0.45, 0.80); break;
    case TextColorRole::inlineCodeFill: c = isDark ? rgb(1, 1, 1, 0.12) : rgb(0, 0, 0, 0.06); break;
    case TextColorRole::codeBlockFill: c = isDark ? rgb(0.04, 0.04, 0.04, 0.55) : rgb(0, 0, 0, 0.05); break;
    }
    // An alpha given with the colour replaces the role's own and is not multiplied with it: the
    // dark code block fill of 0.55 with an alpha of 0.5 ends at 0.5.
    if (color.alpha) c.setAlphaF(float(*color.alpha));
    return c;
}

namespace {

QTextBlockFormat blockFormat(const std::optional<ParagraphStyle>& style) {
    QTextBlockFormat format;
    if (!style) return format;
    // LineDistanceHeight adds this much between the lines; it does not set the height of a line.
    if (style->lineSpacing) format.setLineHeight(*style->lineSpacing, QTextBlockFormat::LineDistanceHeight);
    if (style->spacingBefore) format.setTopMargin(*style->spacingBefore);
    if (style->spacingAfter) format.setBottomMargin(*style->spacingAfter);
    const double head = style->headIndent.value_or(0);
    const double first = style->firstLineHeadIndent.value_or(0);
    format.setLeftMargin(head);
    format.setTextIndent(first - head);
    return format;
}

QTextCharFormat charFormat(const StyledRun& run, bool isDark) {
    QTextCharFormat format;
    // A plain run keeps an empty format and so shows in the document's default font.
    if (run.plain) return format;
    format.setFont(qtFontOf(run.font));
    format.setForeground(resolve(run.color, isDark));
    if (run.fill) format.setBackground(resolve(*run.fill, isDark));
    format.setFontUnderline(run.underline);
    // The browser reports this href through anchorClicked, and linkClicked receives it.
    if (run.link) {
        format.setAnchor(true);
        format.setAnchorHref(qs(*run.link));
    }
    return format;
}

} // namespace

namespace {

// Writes runs at a cursor: a line break starts a new block, and the first run of a block gives it
// its paragraph values.
class RunWriter {
public:
    // The starting state comes from the cursor because replaceFrom may begin in the middle of a
    // line; the first piece then continues that block and leaves its paragraph values alone. The
    // cursor is held by reference and must outlive the writer.
    RunWriter(QTextCursor& cursor, bool isDark) : cursor_(cursor), dark_(isDark), atBlockStart_(cursor.atBlockStart()) {}
    void write(const StyledRun& run) {
        const auto format = charFormat(run, dark_);
        const QString content = qs(run.text);
        qsizetype start = 0;
        // The bound includes size() so that text ending in a line break still takes its last,
        // empty turn: "a\n" writes "a", opens a block, then finds no further break and stops,
        // leaving the new block for the next run. An empty run writes nothing.
        while (start <= content.size()) {
            const auto end = content.indexOf(QLatin1Char('\n'), start);
            const QString piece = content.mid(start, end < 0 ? -1 : end - start);
            if (!piece.isEmpty()) {
                if (atBlockStart_) {
                    cursor_.setBlockFormat(blockFormat(run.plain ? std::nullopt : run.paragraph));
                    atBlockStart_ = false;
                }
                cursor_.insertText(piece, format);
            }
            if (end < 0) break;
            // A blank line writes no piece, so its block would otherwise miss the run's paragraph
            // values, spacing included.
            if (atBlockStart_) cursor_.setBlockFormat(blockFormat(run.plain ? std::nullopt : run.paragraph));
            // The fresh block format matters: insertBlock without arguments would copy the margins
            // and indent of the paragraph above into the new one.
            cursor_.insertBlock(QTextBlockFormat(), format);
            atBlockStart_ = true;
            start = end + 1;
        }
    }
    // For blocks inserted through the cursor directly, which the writer does not see: the next
    // piece then sets its paragraph values.
    void blockBroken() { atBlockStart_ = true; }

private:
    QTextCursor& cursor_;
    bool dark_;
    bool atBlockStart_;
};

} // namespace

// Replaces the whole document: first the picture with its heading and a divider line, if there is
// one that is not null, then the runs in order. Whatever the caller set on the root frame has to
// be set again afterwards.
void fill(QTextDocument& document, const StyledText& text, bool isDark, const QImage* visualCard) {
    document.clear();
    QTextCursor cursor(&document);
    // One change of the document: laid out once, not after each run.
    cursor.beginEditBlock();
    RunWriter writer(cursor, isDark);
    if (visualCard && !visualCard->isNull()) {
        writer.write({L10n::tr("ai.hud.visual_card.title") + "\n", TextFont{12, TextWeight::semibold, false, false},
                      TextColor{TextColorRole::accentCyan, std::nullopt}, std::nullopt, ParagraphStyle{std::nullopt, 2, 6, std::nullopt, std::nullopt},
                      false, std::nullopt, false});
        const QSizeF size = AIResponseHUDLayout::visualCardImageSize(visualCard->size());
        // The image format below carries just a name and a size; the document looks the pixels up
        // in its resources under that name, so the two strings must stay equal.
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("fenro-visual-card")), *visualCard);
        QTextImageFormat image;
        image.setName(QStringLiteral("fenro-visual-card"));
        image.setWidth(size.width());
        image.setHeight(size.height());
        QTextBlockFormat spaced;
        spaced.setBottomMargin(10);
        cursor.setBlockFormat(spaced);
        cursor.insertImage(image);
        cursor.insertBlock();
        // Keeps the writer at a block start, so that the divider's paragraph values replace the
        // bottom margin that insertBlock copied from the picture's block.
        writer.blockBroken();
        std::string divider;
        for (int i = 0; i < 40; ++i) divider += "─";
        writer.write({divider + "\n\n", TextFont{9, TextWeight::regular, false, false}, TextColor{TextColorRole::subtleDivider, std::nullopt},
                      std::nullopt, ParagraphStyle{std::nullopt, std::nullopt, 10, std::nullopt, std::nullopt}, false, std::nullopt, false});
    }
    for (const auto& run : text.runs) writer.write(run);
    cursor.endEditBlock();
}

// Cuts the document at `position`, writes the runs there and returns where they begin. Positions
// count UTF-16 units, with a paragraph break as one. In a document holding "abcd", position 2
// removes "cd" and returns 2, while position 9 is pulled back to 4, removes nothing and appends.
// Like fill, it groups its changes in one edit block.
int replaceFrom(QTextDocument& document, int position, const StyledText& text, bool isDark) {
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    position = std::clamp(position, 0, cursor.position());
    if (position < cursor.position()) {
        cursor.setPosition(position);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // A block left empty starts as a new one does, without the paragraph of what stood there.
    if (cursor.atBlockStart() && cursor.block().length() <= 1) cursor.setBlockFormat(QTextBlockFormat());
    const int start = cursor.position();
    RunWriter writer(cursor, isDark);
    for (const auto& run : text.runs) writer.write(run);
    cursor.endEditBlock();
    return start;
}

} // namespace StyledTextDocument

// ---- The panel ----------------------------------------------------------------------------------

class AIResponseHUDPanel final : public QWidget {
public:
    explicit AIResponseHUDPanel(QtAIResponseHUDWindow& owner) : owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const bool isDark = dark(this);
        // The material without blur: the window colour, then the translucent tint over it.
        p.fillRect(rect(), isDark ? rgb(0.14, 0.14, 0.15) : rgb(0.93, 0.93, 0.94));
        // The first fill is opaque and the tint blends over it: in dark mode the red channel ends
        // at 0.14 × 0.35 + 0.12 × 0.65, about 0.13.
        p.fillRect(rect(), isDark ? rgb(0.12, 0.12, 0.12, 0.65) : rgb(0.98, 0.98, 0.98, 0.70));
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // build() resizes the panel before its children exist. That does no harm here because Qt
        // holds back the resize event of a hidden widget until it is shown, and by then build()
        // has finished.
        owner_.layoutHeader();
        owner_.layoutComposer();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Reached when the focused child does not keep the key; the composer has its own Escape
        // handler with the same effect. Without a conversation the key gets the default treatment.
        if (event->key() == Qt::Key_Escape && owner_.conversation_) {
            owner_.conversation_->closeHUD();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // The window is never closed for good: closing hides it through the conversation.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (owner_.conversation_) owner_.conversation_->closeHUD();
    }
    bool event(QEvent* event) override {
        if (event->type() == KitAppearance::changeEventType()) owner_.applyTheme();
        return QWidget::event(event);
    }

private:
    QtAIResponseHUDWindow& owner_;
};

namespace {

// Lets of() find the window behind a conversation, which owns it as its view. Keys are used as
// addresses and not dereferenced in this map's users; an entry lives until its window is
// destroyed.
std::unordered_map<const AIAnswerConversation*, QtAIResponseHUDWindow*>& windowsByConversation() {
    static std::unordered_map<const AIAnswerConversation*, QtAIResponseHUDWindow*> map;
    return map;
}

} // namespace

QtAIResponseHUDWindow::QtAIResponseHUDWindow() { build(); }

QtAIResponseHUDWindow::~QtAIResponseHUDWindow() {
    for (auto it = windowsByConversation().begin(); it != windowsByConversation().end();) {
        // erase returns the next valid iterator; advancing the erased one would be undefined.
        it = it->second == this ? windowsByConversation().erase(it) : std::next(it);
    }
}

// The plain pointer is taken before the view is moved into the conversation, as the unique_ptr is
// empty afterwards. The conversation owns the window, and attach gets a plain pointer back, so the
// two do not keep each other alive.
std::shared_ptr<AIAnswerConversation> QtAIResponseHUDWindow::make(std::shared_ptr<PresentationLog> log, AIAnswerEnvironment environment) {
    auto view = std::make_unique<QtAIResponseHUDWindow>();
    auto* window = view.get();
    auto conversation = AIAnswerConversation::make(std::move(log), std::move(environment), std::move(view));
    window->attach(conversation.get());
    windowsByConversation()[conversation.get()] = window;
    return conversation;
}

// Null for a conversation that did not come from make().
QtAIResponseHUDWindow* QtAIResponseHUDWindow::of(AIAnswerConversation& conversation) {
    const auto it = windowsByConversation().find(&conversation);
    return it == windowsByConversation().end() ? nullptr : it->second;
}

// The one policy for the panel's flags in build, for showing it in present and for the whole-text
// window, so the three agree.
OverlayWindowPolicy QtAIResponseHUDWindow::windowPolicy() { return OverlayWindowPolicy::floatingWindow(HUDWindowLevel::panel); }

void QtAIResponseHUDWindow::build() {
    panel_ = std::make_unique<AIResponseHUDPanel>(*this);
    auto* panel = panel_.get();
    panel->setObjectName(QStringLiteral("ai.hud"));
    panel->setWindowTitle(qs(L10n::tr("ai.shortcut_assistant.title")));
    panel->setWindowFlags(windowPolicy().windowFlags());
    // At the minimum width of 480 the composer's field is still 372 wide, well above its floor.
    panel->setMinimumSize(480, 320);
    panel->resize(620, 480);
    firstKeys_ = new FirstKeysHold(panel);
    const double W = 620;

    header_ = new QWidget(panel);
    header_->setObjectName(QStringLiteral("ai.hud.header"));
    header_->setGeometry(0, 0, int(W), int(AIResponseHUDLayout::headerHeight));
    auto* tile = new PaintedView(
        [](QPainter& p, const QWidget& w) {
            const bool isDark = dark(&w);
            p.setPen(QPen(isDark ? rgb(1, 1, 1, 0.15) : rgb(0, 0, 0, 0.10), 0.5));
            p.setBrush(isDark ? rgb(1, 1, 1, 0.10) : rgb(0, 0, 0, 0.06));
            // The half-unit pen is centred on the outline, so the inset of 0.25 keeps the stroke
            // within the 24 by 24 tile instead of being clipped at its edge. A radius of 12
            // exceeds half of 23.5 and gives a full circle.
            p.drawRoundedRect(QRectF(0.25, 0.25, 23.5, 23.5), 12, 12);
            SymbolRegistry::drawCentred(p, QStringLiteral("sparkles"), 16, QRectF(4, 4, 16, 16),
                                        ModernTheme::accentBlue().resolve(KitAppearance::of(&w)), w.devicePixelRatioF());
        },
        header_);
    tile->setObjectName(QStringLiteral("ai.hud.tile"));
    tile->setGeometry(int(AIResponseHUDLayout::tileX), 17, 24, 24);
    statusDot_ = new PaintedView(
        [this](QPainter& p, const QWidget& w) {
            p.setPen(Qt::NoPen);
            // dot_ is read at paint time, which is why setStatusDot has to do no more than store
            // the value and ask for a repaint.
            p.setBrush(statusColor(dot_, KitAppearance::of(&w)));
            p.drawEllipse(QRectF(0, 0, 7, 7));
        },
        header_);
    statusDot_->setObjectName(QStringLiteral("ai.hud.statusDot"));
    statusDot_->setGeometry(int(AIResponseHUDLayout::statusDotX), 23, 7, 7);
    titleText_ = qs(L10n::tr("ai.shortcut_assistant.title"));
    badgeText_ = qs(L10n::tr("profile.default_global"));
    title_ = new QLabel(titleText_, header_);
    title_->setObjectName(QStringLiteral("ai.hud.title"));
    // Without this a QLabel guesses the format, and a title that looks like mark-up would be
    // rendered as rich text. The badge label and the tips are set the same way.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(SafeAttributedText::systemFont(13.5, FontWeight::bold));
    // A first placement; layoutHeader at the end of build replaces it from the measured text, as
    // it does for the badge.
    title_->setGeometry(int(AIResponseHUDLayout::titleX), 18, 170, 20);
    badge_ = new PaintedView(
        [](QPainter& p, const QWidget& w) {
            const bool isDark = dark(&w);
            p.setPen(QPen(isDark ? rgb(1, 1, 1, 0.14) : rgb(0, 0, 0, 0.10), 0.5));
            p.setBrush(isDark ? rgb(1, 1, 1, 0.08) : rgb(0, 0, 0, 0.05));
            p.drawRoundedRect(QRectF(w.rect()).adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
        },
        header_);
    badge_->setObjectName(QStringLiteral("ai.hud.badge"));
    badge_->setGeometry(290, 18, 160, 20);
    badgeLabel_ = new QLabel(qs(L10n::tr("profile.default_global")), badge_);
    badgeLabel_->setObjectName(QStringLiteral("ai.hud.badge.label"));
    badgeLabel_->setTextFormat(Qt::PlainText);
    badgeLabel_->setFont(SafeAttributedText::systemFont(11, FontWeight::medium));
    badgeLabel_->setAlignment(Qt::AlignCenter);
    badgeLabel_->setGeometry(8, 1, 144, 18);
    // New chat stands left of Copy: made first, it comes first to the keyboard.
    newChatButton_ = new HUDHeaderIconButton(QStringLiteral("plus.message"), qs(L10n::tr("ai.hud.btn.new_chat_tooltip")), header_);
    newChatButton_->setObjectName(QStringLiteral("ai.hud.newChat"));
    copyButton_ = new HUDHeaderIconButton(QStringLiteral("doc.on.doc"), qs(L10n::tr("ai.hud.btn.copy")), header_);
    copyButton_->setObjectName(QStringLiteral("ai.hud.copy"));
    for (auto* button : {copyButton_, newChatButton_}) {
        button->setHoverTint(ModernTheme::accentBlue());
        button->setCircular(true);
    }
    // The handlers test conversation_ because build() runs in the constructor, before make() has a
    // conversation to attach.
    QObject::connect(copyButton_, &QAbstractButton::clicked, [this] {
        if (conversation_) conversation_->copyResult();
    });
    QObject::connect(newChatButton_, &QAbstractButton::clicked, [this] {
        if (conversation_) conversation_->startNewChat();
    });
    headerDivider_ = new ModernHairlineDivider(panel);

    transcript_ = new QTextBrowser(panel);
    transcript_->setObjectName(QStringLiteral("ai.hud.transcript"));
    // Keeps the browser from following links itself, which would replace the transcript with the
    // link's target. Clicks then arrive solely as anchorClicked, and linkClicked decides.
    transcript_->setOpenLinks(false);
    transcript_->setOpenExternalLinks(false);
    transcript_->setFrameShape(QFrame::NoFrame);
    transcript_->setAttribute(Qt::WA_TranslucentBackground);
    transcript_->viewport()->setAutoFillBackground(false);
    transcript_->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    // The text's margins are set on the root frame by redrawTranscript instead.
    transcript_->document()->setDocumentMargin(0);
    transcript_->document()->setDefaultFont(SafeAttributedText::systemFont(13.5));
    transcript_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(transcript_, &QTextBrowser::anchorClicked, [this](const QUrl& url) { linkClicked(url); });

    footer_ = new QWidget(panel);
    footer_->setObjectName(QStringLiteral("ai.hud.footer"));
    footDivider_ = new ModernHairlineDivider(footer_);
    composerCapsule_ = new PaintedView(
        [](QPainter& p, const QWidget& w) {
            const bool isDark = dark(&w);
            p.setPen(QPen(isDark ? rgb(1, 1, 1, 0.18) : rgb(0, 0, 0, 0.12), 0.5));
            p.setBrush(isDark ? rgb(0.16, 0.16, 0.16, 0.72) : rgb(1, 1, 1, 0.85));
            p.drawRoundedRect(QRectF(w.rect()).adjusted(0.25, 0.25, -0.25, -0.25), 19, 19);
            SymbolRegistry::drawCentred(p, QStringLiteral("text.bubble"), 16, QRectF(12, 11, 16, 16),
                                        ModernTheme::accentCyan().withAlpha(0.85).resolve(KitAppearance::of(&w)), w.devicePixelRatioF());
        },
        footer_);
    composerCapsule_->setObjectName(QStringLiteral("ai.hud.composerCapsule"));
    auto* field = new EscapeLineEdit(composerCapsule_);
    field->onEscape = [this] {
        if (conversation_) conversation_->closeHUD();
    };
    composerField_ = field;
    composerField_->setObjectName(QStringLiteral("ai.hud.composer"));
    composerField_->setFrame(false);
    composerField_->setAttribute(Qt::WA_MacShowFocusRect, false);
    composerField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    composerField_->setFont(SafeAttributedText::systemFont(13));
    composerField_->setPlaceholderText(qs(L10n::tr("ai.hud.composer_placeholder")));
    composerField_->setAccessibleName(composerField_->placeholderText());
    QObject::connect(composerField_, &QLineEdit::returnPressed, [this] {
        if (conversation_) conversation_->composerSubmitted();
    });
    // textChanged, unlike textEdited, also fires for setText, so setComposerText calls back into
    // the conversation before it returns whenever the text really differs.
    QObject::connect(composerField_, &QLineEdit::textChanged, [this] {
        if (conversation_) conversation_->composerTextChanged();
    });
    sendOrStopButton_ = new HUDHeaderIconButton(QStringLiteral("arrow.up.circle.fill"), qs(L10n::tr("ai.hud.btn.send_message")), composerCapsule_);
    sendOrStopButton_->setObjectName(QStringLiteral("ai.hud.sendOrStop"));
    sendOrStopButton_->setSymbol(QStringLiteral("arrow.up.circle.fill"), ModernTheme::tertiaryLabel());
    QObject::connect(sendOrStopButton_, &QAbstractButton::clicked, [this] {
        if (conversation_) conversation_->sendOrStopClicked();
    });
    shortcutTips_ = new QLabel(qs(L10n::tr("ai.hud.shortcut_tips")), footer_);
    shortcutTips_->setObjectName(QStringLiteral("ai.hud.tips"));
    shortcutTips_->setTextFormat(Qt::PlainText);
    shortcutTips_->setFont(SafeAttributedText::systemFont(11));
    shortcutTips_->setAlignment(Qt::AlignCenter);

    // The replace button exists but is placed in no view: the panel does not offer it.
    replaceButton_ = std::make_unique<ModernGlassButton>(qs(L10n::tr("ai.hud.btn.replace")), ModernGlassButtonKind::primary);
    replaceButton_->setLeadingSymbol(QStringLiteral("arrow.uturn.backward"), 14);
    replaceButton_->hide();
    QObject::connect(replaceButton_.get(), &QAbstractButton::clicked, [this] {
        if (conversation_) conversation_->replaceSelection();
    });
    // Comes last because these three touch nearly all the widgets made above. The first resize
    // event arrives with the first show, so without these calls the panel would have neither
    // layout nor colours until then.
    layoutHeader();
    layoutComposer();
    applyTheme();
}

// Places the header's parts and the transcript below them for the panel's current width. The
// labels show shortened copies, while titleText_ and badgeText_ keep the longer text, so each call
// cuts from that text and a widened panel brings the hidden words back.
void QtAIResponseHUDWindow::layoutHeader() {
    const double W = panel_->width();
    header_->setGeometry(0, 0, int(W), int(AIResponseHUDLayout::headerHeight));
    copyButton_->setGeometry(int(W - 44), 14, 28, 28);
    // For a width of 620 the new-chat button takes 542 to 570 and the copy button 576 to 604,
    // leaving 16 to the edge.
    newChatButton_->setGeometry(int(W - 78), 14, 28, 28);
    headerDivider_->setGeometry(0, int(AIResponseHUDLayout::headerHeight), int(W), 1);
    const QFontMetricsF titleMetrics(title_->font());
    const QFontMetricsF badgeMetrics(badgeLabel_->font());
    const auto layout = AIResponseHUDLayout::header(W, titleMetrics.horizontalAdvance(titleText_), badgeMetrics.horizontalAdvance(badgeText_),
                                                    badgeText_.isEmpty());
    title_->setGeometry(layout.title.toRect());
    title_->setText(titleMetrics.elidedText(titleText_, Qt::ElideRight, layout.title.width()));
    if (!layout.badge) {
        badge_->hide();
    } else {
        badge_->show();
        badge_->setGeometry(layout.badge->toRect());
        badgeLabel_->setGeometry(layout.badgeLabel.toRect());
        badgeLabel_->setText(badgeMetrics.elidedText(badgeText_, Qt::ElideRight, layout.badgeLabel.width()));
    }
    const int transcriptTop = int(AIResponseHUDLayout::headerHeight) + 1;
    // The transcript gets the height left between the one-unit divider under the header and the
    // footer.
    transcript_->setGeometry(0, transcriptTop, int(W), panel_->height() - transcriptTop - int(AIResponseHUDLayout::footerHeight));
}

void QtAIResponseHUDWindow::layoutComposer() {
    const double W = panel_->width();
    footer_->setGeometry(0, panel_->height() - int(AIResponseHUDLayout::footerHeight), int(W), int(AIResponseHUDLayout::footerHeight));
    footDivider_->setGeometry(0, 0, int(W), 1);
    const auto layout = AIResponseHUDLayout::composer(W);
    composerCapsule_->setGeometry(layout.capsule.toRect());
    sendOrStopButton_->setGeometry(layout.button.toRect());
    composerField_->setGeometry(layout.field.toRect());
    // The tips end 5 above the footer's bottom and start 19 above it, 3 below the capsule, which
    // ends at 22.
    shortcutTips_->setGeometry(16, int(AIResponseHUDLayout::footerHeight) - 5 - 14, int(W - 32), 14);
}

// Applies the current appearance to everything that does not read it while painting: palettes and
// transcript. Runs at the end of build, on an appearance change and before each present.
void QtAIResponseHUDWindow::applyTheme() {
    const auto appearance = KitAppearance::of(panel_.get());
    QPalette palette = panel_->palette();
    palette.setColor(QPalette::WindowText, ModernTheme::label().resolve(appearance));
    palette.setColor(QPalette::Text, ModernTheme::label().resolve(appearance));
    palette.setColor(QPalette::PlaceholderText, ModernTheme::tertiaryLabel().resolve(appearance));
    panel_->setPalette(palette);
    QPalette secondary = palette;
    secondary.setColor(QPalette::WindowText, ModernTheme::secondaryLabel().resolve(appearance));
    // The child labels inherit the panel's palette; these two get their own to show the dimmer
    // secondary colour.
    badgeLabel_->setPalette(secondary);
    shortcutTips_->setPalette(secondary);
    // Colours are resolved into the character formats when text is written, so recolouring means
    // writing the transcript again.
    redrawTranscript();
    panel_->update();
}

void QtAIResponseHUDWindow::redrawTranscript() {
    const QImage* card = visualImage_ ? &*visualImage_ : nullptr;
    auto& document = *transcript_->document();
    const bool isDark = dark(panel_.get());
    StyledTextDocument::fill(document, lastTranscript_, isDark, card);
    // characterCount includes the final paragraph separator, so one less is the end position, 0 in
    // an empty document. The end is asked of the document rather than worked out from the text,
    // because the visual card's heading, picture and divider take up positions too.
    tailStart_ = StyledTextDocument::replaceFrom(document, document.characterCount() - 1, lastTail_, isDark);
    // The text's inset from the view's edges.
    QTextFrameFormat inset = document.rootFrame()->frameFormat();
    // Set after fill, whose clear() also drops the root frame's format. replaceFrom leaves the
    // frame alone, so appendToTranscript does not need to repeat this.
    inset.setLeftMargin(22);
    inset.setRightMargin(22);
    inset.setTopMargin(18);
    inset.setBottomMargin(18);
    document.rootFrame()->setFrameFormat(inset);
}

// Replaces the transcript and forgets the tail, so a following append starts right after this
// text.
void QtAIResponseHUDWindow::showTranscript(const StyledText& text) {
    lastTranscript_ = text;
    lastTail_ = {};
    redrawTranscript();
}

// Settles `added` where the old tail stood and shows the new tail after it, without rewriting what
// came before. With "Hello " settled and "wor" as tail, tailStart_ is 6; adding "world. " with
// tail "Ne" rewrites from 6 and moves tailStart_ to 13. Both parts are also stored, so that
// redrawTranscript can rebuild the same view.
void QtAIResponseHUDWindow::appendToTranscript(const StyledText& added, const StyledText& tail) {
    lastTranscript_.append(added);
    lastTail_ = tail;
    auto& document = *transcript_->document();
    const bool isDark = dark(panel_.get());
    StyledText both = added;
    // Measured on the QString because document positions count UTF-16 units: an "é" is two bytes
    // in the std::string but one position here. With nothing added the length is 0 and the tail
    // alone is swapped.
    const int addedLength = int(QString::fromStdString(added.string()).size());
    both.append(tail);
    tailStart_ = StyledTextDocument::replaceFrom(document, tailStart_, both, isDark) + addedLength;
}

// Makes one separate window on first use and reuses it; a later call replaces its title and text
// and brings it to the front.
void QtAIResponseHUDWindow::showWholeText(const std::string& title, const std::string& text) {
    if (!wholeText_) {
        wholeText_ = std::make_unique<QPlainTextEdit>();
        wholeText_->setObjectName(QStringLiteral("ai.hud.wholeText"));
        wholeText_->setReadOnly(true);
        wholeText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        wholeText_->setFont(SafeAttributedText::systemFont(13));
        wholeText_->resize(620, 480);
    }
    wholeText_->setWindowTitle(qs(title));
    // Plain text: whatever the answer holds is shown as written, never as mark-up.
    wholeText_->setPlainText(qs(text));
    OverlayWindow::show(wholeText_.get(), windowPolicy());
    wholeText_->raise();
    wholeText_->activateWindow();
}

void QtAIResponseHUDWindow::scrollToEnd() {
    auto* bar = transcript_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Includes the visual card's heading and divider as well as the unfinished tail.
QString QtAIResponseHUDWindow::transcriptText() const { return transcript_->document()->toPlainText(); }

// The text is stored before layoutHeader, which measures and shortens it for the label. The window
// title takes the stored text without that second cut.
void QtAIResponseHUDWindow::setTitle(const std::string& title) {
    titleText_ = PlainText::cut(title, PlainText::lineLength);
    panel_->setWindowTitle(titleText_);
    layoutHeader();
}

void QtAIResponseHUDWindow::setBadge(const std::string& text) {
    badgeText_ = PlainText::cut(text, PlainText::lineLength);
    layoutHeader();
}

void QtAIResponseHUDWindow::setStatusDot(AIStatusDot dot) {
    dot_ = dot;
    statusDot_->update();
}

// The same choice as statusColor, but unresolved, for callers that resolve it themselves. A new
// dot value needs a case in both.
KitColor QtAIResponseHUDWindow::statusDotColor() const {
    switch (dot_) {
    case AIStatusDot::blue: return ModernTheme::accentBlue();
    case AIStatusDot::cyan: return ModernTheme::accentCyan();
    case AIStatusDot::green: return ModernTheme::accentGreen();
    case AIStatusDot::orange: return ModernTheme::accentOrange();
    case AIStatusDot::red: return ModernTheme::accentRed();
    }
    return ModernTheme::accentBlue();
}

// Streaming decides first: the button is then a red stop sign whatever the composer holds.
// Otherwise it is the send arrow, blue with text and faint without. The tooltip and the accessible
// name change along with the symbol.
void QtAIResponseHUDWindow::setSendButton(bool streaming, bool hasComposerText) {
    streamingButton_ = streaming;
    const auto description = qs(L10n::tr(streaming ? "ai.hud.btn.stop_generating" : "ai.hud.btn.send_message"));
    if (streaming) {
        sendOrStopButton_->setSymbol(QStringLiteral("stop.circle.fill"), ModernTheme::accentRed());
    } else {
        sendOrStopButton_->setSymbol(QStringLiteral("arrow.up.circle.fill"),
                                     hasComposerText ? ModernTheme::accentBlue() : ModernTheme::tertiaryLabel());
    }
    sendOrStopButton_->setHoverTint(streaming ? ModernTheme::accentRed() : ModernTheme::accentBlue());
    sendOrStopButton_->setToolTip(description);
    sendOrStopButton_->setAccessibleName(description);
}

std::string QtAIResponseHUDWindow::composerText() const { return composerField_->text().toStdString(); }

void QtAIResponseHUDWindow::setComposerText(const std::string& text) { composerField_->setText(qs(text)); }

void QtAIResponseHUDWindow::focusComposer() {
    composerField_->setFocus(Qt::OtherFocusReason);
    // Selects the text already there, so typing replaces it.
    composerField_->selectAll();
}

void QtAIResponseHUDWindow::setReplaceEnabled(bool enabled) {
    replaceButton_->setEnabled(enabled);
}

// The check mark stays until a call with false; no timer here takes it back.
void QtAIResponseHUDWindow::showCopyConfirmation(bool confirmed) {
    if (confirmed) {
        copyButton_->setSymbol(QStringLiteral("checkmark"), ModernTheme::accentGreen());
    } else {
        copyButton_->setSymbol(QStringLiteral("doc.on.doc"));
    }
}

// Returns whether a picture is held afterwards. The old one goes first, so missing or undecodable
// data leaves none rather than a stale one. Nothing is redrawn here: the change shows at the next
// full redraw, such as showTranscript, and appendToTranscript does not bring it in.
bool QtAIResponseHUDWindow::setVisualContextImage(const std::optional<std::string>& jpegBase64) {
    visualImage_.reset();
    if (jpegBase64) {
        const auto data = QByteArray::fromBase64(QByteArray::fromStdString(*jpegBase64));
        QImage image;
        if (!data.isEmpty() && image.loadFromData(data)) visualImage_ = std::move(image);
    }
    return visualImage_.has_value();
}

// Ends a running fade so that it cannot go on lowering the opacity of a panel that is shown again.
// The opacity is left as it stands; present and orderOut set it back to 1, and fadeOut starts its
// new fade from it.
void QtAIResponseHUDWindow::stopCloseFade() {
    if (closeFade_) closeFade_->stop();
    closeFade_.clear();
}

// Places the panel by the given rectangle, shows it or brings it forward, and activates it. It can
// be called while the panel is visible or still fading out.
void QtAIResponseHUDWindow::present(const platform::Rect& nearRect) {
    stopCloseFade();
    applyTheme();
    const QRectF anchor(nearRect.origin.x, nearRect.origin.y, nearRect.size.width, nearRect.size.height);
    const QSizeF size = panel_->size();
    QRectF frame;
    // A placement callback takes over the choice of position; its result still passes through the
    // screen fitting below.
    if (placement) {
        frame = placement(size, anchor);
    } else {
        const auto layout = HUDAnchorGeometry::liveLayout();
        frame = HUDAnchorGeometry::toQtGlobal(
            HUDAnchorGeometry::panelFrame(size, HUDAnchorGeometry::fromQtGlobal(anchor), 14, false, layout));
    }
    // The window manager frames the panel: its title bar stays on the screen too.
    const QScreen* screen = QGuiApplication::screenAt(frame.center().toPoint());
    // screenAt gives null when the centre lies outside every screen; the primary screen then sets
    // the bounds, or an empty rectangle if there is none.
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    panel_->setGeometry(clientInsideArea(frame.toRect(), windowFrameMargins(panel_.get()), available));
    keepFrameOnScreen(panel_.get());
    // A fade stopped halfway leaves the panel partly transparent.
    panel_->setWindowOpacity(1.0);
    // A panel the person minimised comes back for the new answer rather than waiting in the taskbar.
    if (panel_->windowState() & Qt::WindowMinimized) panel_->setWindowState(panel_->windowState() & ~Qt::WindowMinimized);
    if (!panel_->isVisible()) {
        // Begun when the panel goes from hidden to shown, not for a panel already visible, and
        // ended in orderOut.
        firstKeys_->begin();
        OverlayWindow::show(panel_.get(), windowPolicy());
    } else {
        OverlayWindow::applyAfterShow(panel_.get(), windowPolicy());
    }
    panel_->raise();
    panel_->activateWindow();
}

// Fades the panel and calls `done` after `seconds`; hiding is left to the callback. The timer is
// separate from the animation, so `done` comes at the same time when nothing fades, and it still
// comes when stopCloseFade has ended the fade. A caller that presents again meanwhile must expect
// that late call.
void QtAIResponseHUDWindow::fadeOut(double seconds, std::function<void()> done) {
    // On X11 window opacity has no effect without a compositing manager, so the animation is
    // skipped there.
    const bool fades = !OverlayWindow::isX11() || OverlayWindow::compositorActive();
    stopCloseFade();
    if (fades && panel_->isVisible()) closeFade_ = OverlayWindow::fadeOpacity(panel_.get(), panel_->windowOpacity(), 0.0, seconds);
    // The timer may fire after the window is destroyed; the expired token then keeps `done` from
    // running.
    std::weak_ptr<int> alive = lifetime_;
    platform::MainLoop::shared().after(seconds, [alive, done = std::move(done)] {
        if (!alive.expired() && done) done();
    });
}

void QtAIResponseHUDWindow::orderOut() {
    stopCloseFade();
    firstKeys_->end();
    panel_->hide();
    // Reset after hiding, so that a faded panel does not flash up at full strength before it
    // disappears.
    panel_->setWindowOpacity(1.0);
}

bool QtAIResponseHUDWindow::isVisible() const { return panel_->isVisible(); }

// The conversation sees each link first and may claim it as its own. A link it leaves is opened
// outside or, with a scheme not listed below, ignored.
void QtAIResponseHUDWindow::linkClicked(const QUrl& url) {
    if (conversation_ && conversation_->handleTranscriptLink(url.toString(QUrl::FullyEncoded).toStdString())) return;
    // Other links of an answer open in their own program; only web and mail addresses do, so a
    // model's answer cannot start a local file or another program's scheme with one click.
    const auto scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) QDesktopServices::openUrl(url);
}

} // namespace morvane::app
