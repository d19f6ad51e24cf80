/*
 * Shows a small floating toast beside the pointer with a message, an optional pill and up to two
 * buttons, then fades it out. The three present methods each describe their toast in a Setup and
 * hand it to presentWith, which measures the text and buttons, asks the pure function
 * ClickCoachLayout::layout for rectangles, applies them to the widgets and starts the dismiss
 * timer. One window and one set of widgets serve every toast, so a new one takes over from
 * whatever is still showing. The counter generation_ ties delayed callbacks to the toast that
 * scheduled them: presenting and hiding both raise it, and a callback holding an older number does
 * nothing.
 */
#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

// Serves both for measuring the message and for the label that draws it; if the two differed, the
// computed label width would no longer match the text.
const FontSpec messageFont{12.5, FontWeight::semibold, false};

// Outside X11 a compositor is taken for granted; on X11 it is asked for at each call, so the
// answer can change between two toasts.
bool composited() { return !OverlayWindow::isX11() || OverlayWindow::compositorActive(); }

// The message as it fits `lines` lines of `width`, broken at words, with an ellipsis when it does
// not fit whole.
QString fittedMessage(const QString& message, const QFont& font, double width, int lines) {
    // Eliding at the full budget of width × lines can still overflow, because breaking at words
    // leaves unused space at line ends. So the budget shrinks by 12 until the wrapped text fits:
    // for a width of 200 and two lines it tries 400, 388 and so on down to 208, then falls back to
    // a single line's worth of 200.
    const QFontMetricsF metrics(font);
    if (lines <= 1) return metrics.elidedText(message, Qt::ElideRight, width);
    const auto fits = [&](const QString& text) {
        // The rectangle is practically unlimited in height, so the measured height reflects the
        // number of wrapped lines. The half line of slack absorbs rounding: with a spacing of 18
        // and two lines the limit is 45, which two lines meet and three (54) do not.
        return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height() < (lines + 0.5) * metrics.lineSpacing();
    };
    if (fits(message)) return message;
    for (double budget = width * lines; budget > width; budget -= 12) {
        const QString shorter = metrics.elidedText(message, Qt::ElideRight, budget);
        if (fits(shorter)) return shorter;
    }
    return metrics.elidedText(message, Qt::ElideRight, width);
}

// Both policies share one window level; they differ in whether the toast is a panel that takes
// clicks or a mere overlay.
OverlayWindowPolicy policyFor(bool takesClicks) {
    return takesClicks ? OverlayWindowPolicy::panel(HUDWindowLevel::interactive) : OverlayWindowPolicy::overlay(HUDWindowLevel::interactive);
}

} // namespace

namespace ClickCoachLayout {

// Works from numbers alone, without touching widgets. It first settles the width by kind, then the
// label, then the height, and at last the buttons and the position, since each step uses the
// results before it. Rectangles for the pill, label and buttons are relative to the toast; the
// panel is in the coordinates of the work area.
Layout layout(const Input& in) {
    const QRectF& V = in.visible;
    const double P = in.primaryWidth, S = in.secondaryWidth, G = in.gap, PW = in.pillWidth;
    // Width of the button group, gap included; 0 for a toast without buttons or gap.
    const double B = G + P + S;
    // Left edge of the text: 12 of margin, the pill and 8 of space, or plain 14 without a pill. A
    // pill 60 wide puts the text at 80.
    const double L = PW > 0 ? 12 + PW + 8 : 14;
    double desired = 0, minimum = 0, maximum = 0, labelX = L;
    switch (in.kind) {
    case Kind::hint: {
        const double T = B > 0 ? B + 16 : 0;
        desired = in.textWidth + L + 14 + T;
        minimum = 220 + T + (PW > 0 ? 8 + PW : 0);
        maximum = std::min(std::max(V.width() - 16, 280.0), 700.0);
        break;
    }
    case Kind::discovery:
        desired = in.textWidth + L + B + 38;
        minimum = 320 + (PW > 0 ? 8 + PW : 0);
        maximum = std::min(std::max(V.width() - 16, 320.0), 820.0);
        break;
    case Kind::prompt:
        desired = in.textWidth + 14 + B + 36;
        minimum = 320;
        maximum = std::min(std::max(V.width() - 16, 320.0), 760.0);
        labelX = 14;
        break;
    }
    // The maximum has the last word over both the minimum and the desired width. A hint of text
    // width 180 without pill or buttons desires 180 + 14 + 14 = 208, is raised to the minimum of
    // 220, and its label gets 220 - 28 = 192.
    double W = std::min(maximum, std::max(desired, minimum));
    double labelWidth = 0;
    // Takes off the same margins that went into the desired width, or slightly smaller ones, so a
    // toast granted its desired width has room for the whole text on one line.
    switch (in.kind) {
    case Kind::hint: labelWidth = W - L - 14 - (B > 0 ? B + 16 : 0); break;
    case Kind::discovery: labelWidth = W - L - B - 22; break;
    case Kind::prompt: labelWidth = W - 14 - B - 24; break;
    }
    Layout out;
    if (PW > 0) out.pill = QRectF(12, 10, PW, 22);
    const double LH = std::max(in.labelHeight, 1.0);
    labelWidth = std::max(labelWidth, 80.0);
    // A prompt is an offer to be read whole (the side-button offer names what one click turns on):
    // one too long for a line at the widest toast takes two lines of about half its width each
    // (48 more for where the words break), not an ellipsis.
    if (in.kind == Kind::prompt && in.textWidth > labelWidth) {
        out.lines = 2;
        // With buttons of 90 and 70 and a gap of 8, B is 168. Text 700 wide on a large screen hits
        // the maximum of 760, leaving a label of 554, so it wraps: the label becomes 350 + 48 =
        // 398 and the toast 398 + 14 + 168 + 24 = 604. For text of 1200 half plus 48 exceeds 554,
        // so the label stays at 554 and the message is shortened later.
        labelWidth = std::max(std::min(labelWidth, std::ceil(in.textWidth / 2) + 48), 80.0);
        W = std::max(minimum, labelWidth + 14 + B + 24);
    }
    // Two lines may need more than the standard height: a line height of 18 asks for 36 + 16 = 52.
    // The label and buttons below are centred on the result, so it must be known first.
    const double H = out.lines > 1 ? std::max(height, std::ceil(2 * LH) + 16) : height;
    out.label = QRectF(labelX, std::round((H - out.lines * LH) / 2), labelWidth, out.lines * LH);
    const double buttonY = std::round((H - 26) / 2);
    // Buttons are placed from the right edge inwards, the secondary one outermost; without it the
    // primary takes its place. For a width of 604 and buttons of 90 and 70, the secondary starts
    // at 522 and the primary at 424, 12 past the end of a label that runs from 14 to 412.
    double x = W - 12;
    if (S > 0) {
        x -= S;
        out.secondary = QRectF(x, buttonY, std::max(S, 0.0), 26);
        x -= 8;
    }
    if (P > 0) {
        x -= P;
        out.primary = QRectF(x, buttonY, std::max(P, 0.0), 26);
    }
    // The toast's top edge 12 points below the pointer, kept 8 points inside the work area; the
    // left and top edges win on a work area too small for it.
    double X = in.pointer.x() + 16, Y = in.pointer.y() + 12;
    X = std::max(X, V.left() + 8);
    X = std::min(X, V.right() - W - 8);
    Y = std::min(Y, V.bottom() - H - 8);
    Y = std::max(Y, V.top() + 8);
    out.panel = QRectF(X, Y, W, H);
    return out;
}

double hintDuration(bool withButtons) { return withButtons ? 3.8 : 2.2; }
// A prompt stays at least 2 seconds, however short a time was asked for: 0.5 becomes 2, while 6
// stays 6.
double promptDuration(double asked) { return std::max(asked, 2.0); }

} // namespace ClickCoachLayout

// Builds the widgets once; the sizes and positions given here are placeholders that presentWith
// replaces for each toast. Both buttons start hidden and appear when a toast has a title and a
// callback for them.
QtClickCoachToast::QtClickCoachToast(std::shared_ptr<PresentationLog> log) : ClickCoachHUD(std::move(log)), view_(std::make_unique<QWidget>()) {
    view_->setObjectName(QStringLiteral("clickCoach"));
    view_->resize(260, 42);
    container_ = new HUDRoundedGlassContainerView(QRectF(0, 0, 260, 42), 12, HUDRoundedGlassContainerView::Material::hudWindow, std::nullopt,
                                                  0.18, 0.12, false, view_.get());
    pill_ = new CloseScopePillView;
    pill_->setObjectName(QStringLiteral("clickCoach.scopeBadge"));
    label_ = new QLabel;
    // The message names a control and an application of another program's: shown as it is.
    label_->setTextFormat(Qt::PlainText);
    label_->setObjectName(QStringLiteral("clickCoach.message"));
    label_->setFont(SafeAttributedText::qtFont(messageFont));
    label_->setGeometry(14, 11, 232, 20);
    primary_ = new ModernGlassButton(QString::fromStdString(L10n::tr("click_coach.adopt_button")), ModernGlassButtonKind::primary);
    primary_->setObjectName(QStringLiteral("clickCoach.adopt"));
    primary_->setFont(SafeAttributedText::systemFont(11.5, FontWeight::bold));
    primary_->hide();
    secondary_ = new ModernGlassButton(QString::fromStdString(L10n::tr("click_coach.mute_button")), ModernGlassButtonKind::secondary);
    secondary_->setObjectName(QStringLiteral("clickCoach.mute"));
    secondary_->setFont(SafeAttributedText::systemFont(11, FontWeight::medium));
    secondary_->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{pill_, label_, primary_, secondary_}) container_->addContent(w);
    // The view is the context object, so the connections end with it and the lambdas holding this
    // are not called afterwards.
    QObject::connect(primary_, &QAbstractButton::clicked, view_.get(), [this] { pressed(true); });
    QObject::connect(secondary_, &QAbstractButton::clicked, view_.get(), [this] { pressed(false); });
    container_->setOpaque(!composited());
}

// Pending timers hold this, so they are cancelled before the members they use go away.
QtClickCoachToast::~QtClickCoachToast() {
    dismissTimer_.cancel();
    fadeEnd_.cancel();
}

std::string QtClickCoachToast::formattedHint(const std::string& pattern, const std::string& actionName) {
    return L10n::tr("click_coach.hint_format", GesturePattern::displayArrows(pattern), actionName);
}

std::string QtClickCoachToast::formattedDiscoveryHint(const std::string& title, const ShortcutAction& shortcut, const std::string& recommendedPattern) {
    return L10n::tr("click_coach.discovery_hint_format", title, desktopShortcutText(shortcut).toStdString(),
                    GesturePattern::displayArrows(recommendedPattern));
}

// The whole message as presented, not the cut or elided text on the label.
QString QtClickCoachToast::message() const { return fullMessage_; }

void QtClickCoachToast::present(const std::string& pattern, const std::string& actionName, platform::Point near,
                                std::optional<CloseTargetScope> scope, std::function<void()> onDemonstrate, std::function<void()> onMute) {
    record("present", pattern + " " + actionName);
    // Read before the callbacks are moved into presentWith, as a moved-from function no longer
    // tells whether it was set.
    const bool demo = static_cast<bool>(onDemonstrate), mute = static_cast<bool>(onMute);
    Setup setup;
    setup.kind = ClickCoachLayout::Kind::hint;
    setup.message = QString::fromStdString(formattedHint(pattern, actionName));
    setup.scope = scope;
    if (demo) setup.primaryTitle = setup.primaryTooltip = QString::fromStdString(L10n::tr("teaching.btn.watch_demo"));
    if (mute) {
        setup.secondaryTitle = QString::fromStdString(L10n::tr("click_coach.mute_button"));
        setup.secondaryTooltip = QString::fromStdString(L10n::tr("click_coach.mute_tooltip"));
    }
    setup.primaryMin = 74, setup.primaryPadding = 24, setup.secondaryMin = 68, setup.secondaryPadding = 14;
    setup.gap = demo && mute ? 8 : 0;
    // Without buttons there is nothing to click: clicks go through to the windows beneath.
    setup.takesClicks = demo || mute;
    setup.duration = ClickCoachLayout::hintDuration(demo || mute);
    presentWith(setup, near, std::move(onDemonstrate), std::move(onMute));
}

void QtClickCoachToast::presentDiscovery(const ClickDiscoverySuggestion& suggestion, platform::Point near, std::optional<CloseTargetScope> scope,
                                         std::function<void()> onAdopt, std::function<void()> onMute) {
    record("presentDiscovery", suggestion.title);
    auto bundle = UnicodeText::trimmed(suggestion.bundleId);
    std::optional<std::string> application;
    // An empty identifier or the wildcard "*" names no single application, so one is looked up
    // from the application's name instead.
    if (!bundle.empty() && bundle != "*") {
        application = bundle;
    } else {
        application = CloseScopeUI::fallbackBundleId(suggestion.appName);
    }
    // A scope passed by the caller wins; inference fills in when there is none, and may itself
    // yield none.
    if (!scope) scope = CloseScopeUI::inferScope(suggestion.shortcut, application, {}, suggestion.title);
    std::string title = suggestion.title;
    // A title that says merely "close", or is ambiguous about what closes, is replaced by one that
    // spells out the scope. Without a scope the title stays as it came.
    if (scope && (CloseScopeUI::isBareCloseTitle(title) || CloseScopeUI::isAmbiguousCloseRuleName(title)))
        title = CloseScopeUI::displayInfo(*scope, application).contextTitle;
    Setup setup;
    setup.kind = ClickCoachLayout::Kind::discovery;
    setup.message = QString::fromStdString(formattedDiscoveryHint(title, suggestion.shortcut, suggestion.recommendedPattern));
    setup.scope = scope;
    setup.primaryTitle = setup.primaryTooltip = QString::fromStdString(L10n::tr("click_coach.adopt_button"));
    if (onMute) {
        setup.secondaryTitle = QString::fromStdString(L10n::tr("click_coach.mute_button"));
        setup.secondaryTooltip = QString::fromStdString(L10n::tr("click_coach.mute_tooltip"));
    }
    setup.primaryMin = 82, setup.primaryPadding = 20, setup.secondaryMin = 68, setup.secondaryPadding = 14;
    setup.gap = onMute ? 8 : 0;
    setup.duration = ClickCoachLayout::discoveryDuration;
    presentWith(setup, near, std::move(onAdopt), std::move(onMute));
}

void QtClickCoachToast::presentActionPrompt(const std::string& message, const std::string& primaryTitle, const std::string& dismissTitle,
                                            platform::Point near, double duration, std::function<void()> onPrimary,
                                            std::function<void()> onDismiss) {
    record("presentActionPrompt", message);
    Setup setup;
    setup.kind = ClickCoachLayout::Kind::prompt;
    setup.message = QString::fromStdString(message);
    setup.primaryTitle = setup.primaryTooltip = QString::fromStdString(primaryTitle);
    setup.secondaryTitle = setup.secondaryTooltip = QString::fromStdString(dismissTitle);
    setup.primaryMin = 74, setup.primaryPadding = 18, setup.secondaryMin = 68, setup.secondaryPadding = 14;
    setup.gap = 8;
    // The minimum applies to the requested time, in seconds, before the fade begins.
    setup.duration = ClickCoachLayout::promptDuration(duration);
    // The dismiss button shows even without a callback of its own: it closes the prompt.
    if (!onDismiss) onDismiss = [] {};
    presentWith(setup, near, std::move(onPrimary), std::move(onDismiss));
}

// The common path of all three kinds. It may run while an earlier toast is visible or fading, so
// it first stops the old timer, swaps the callbacks and later undoes the fade, reusing the window
// where its policy allows.
void QtClickCoachToast::presentWith(const Setup& setup, platform::Point near, std::function<void()> primary, std::function<void()> secondary) {
    dismissTimer_.cancel();
    onPrimary_ = std::move(primary);
    onSecondary_ = std::move(secondary);

    // The screen: the first whose frame, grown by 2, holds the pointer, else the main one; an
    // 800 × 600 area at the origin without any screen.
    std::vector<std::pair<QRectF, QRectF>> areas = screens;
    if (areas.empty()) areas = HUDAnchorGeometry::liveScreenAreas();
    const QPointF at(near.x, near.y);
    const QRectF visible = HUDAnchorGeometry::workAreaUnder(at, areas, QRectF(0, 0, 800, 600));

    // A button needs both a title and a callback; otherwise its width stays 0 and the layout gives
    // it no rectangle.
    const bool hasPrimary = setup.primaryTitle && onPrimary_;
    const bool hasSecondary = setup.secondaryTitle && onSecondary_;
    double P = 0, S = 0;
    if (hasPrimary) {
        primary_->setText(*setup.primaryTitle);
        primary_->setToolTip(setup.primaryTooltip.value_or(QString()));
        P = fitWidthToTitle(primary_, setup.primaryMin, setup.primaryPadding);
    }
    if (hasSecondary) {
        secondary_->setText(*setup.secondaryTitle);
        secondary_->setToolTip(setup.secondaryTooltip.value_or(QString()));
        S = fitWidthToTitle(secondary_, setup.secondaryMin, setup.secondaryPadding);
    }
    // A prompt has no scope to show, so its pill is configured empty. The returned width feeds the
    // layout, where 0 means no pill; the 22 matches the pill height used there.
    const double PW = setup.kind == ClickCoachLayout::Kind::prompt ? pill_->configure(std::nullopt, 22) : pill_->configure(setup.scope, 22);
    fullMessage_ = setup.message;
    ClickCoachLayout::Input input;
    input.kind = setup.kind;
    // The cut bounds the text before it is measured and fitted. The label's tooltip shows this cut
    // text, so it can hold more than an elided label.
    const QString message = PlainText::cut(setup.message, PlainText::lineLength);
    input.textWidth = ModernUI::naturalSingleLineWidth(TextMeasurer::qt(), message, messageFont, 6);
    input.primaryWidth = P;
    input.secondaryWidth = S;
    input.gap = setup.gap;
    input.pillWidth = PW;
    input.labelHeight = std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), messageFont));
    input.visible = visible;
    input.pointer = at;
    const auto l = ClickCoachLayout::layout(input);

    // The window's rectangle is rounded outwards to whole pixels, so a fractional size or position
    // does not trim the toast's edge.
    view_->setGeometry(l.panel.toAlignedRect());
    container_->setGeometry(QRect(QPoint(0, 0), l.panel.size().toSize()));
    if (l.pill) pill_->move(l.pill->topLeft().toPoint());
    label_->setGeometry(l.label.toRect());
    // Too long a message ends in an ellipsis: on its one line, or where the lines it may take end.
    label_->setWordWrap(l.lines > 1);
    label_->setText(fittedMessage(message, label_->font(), l.label.width(), l.lines));
    label_->setToolTip(message);
    primary_->setVisible(hasPrimary && l.primary);
    if (l.primary) primary_->setGeometry(l.primary->toRect());
    secondary_->setVisible(hasSecondary && l.secondary);
    if (l.secondary) secondary_->setGeometry(l.secondary->toRect());
    // Callbacks of the previous toast now see a different number and return. The running fade is
    // stopped and the opacity restored as well, or a toast presented during a fade would go on
    // vanishing.
    ++generation_;
    fadeEnd_.cancel();
    if (fade_) fade_->stop();
    view_->setWindowOpacity(1.0);
    // Whether it takes clicks is part of the window's policy: a change re-creates its flags.
    if (!prepared_ || takesClicks_ != setup.takesClicks) {
        if (orderedIn_) view_->hide();
        orderedIn_ = false;
        takesClicks_ = setup.takesClicks;
        OverlayWindow::prepare(view_.get(), policyFor(takesClicks_));
        prepared_ = true;
    }
    // A toast already on screen with the same policy is not shown again: it has moved and changed
    // its content in place, and is raised below.
    if (!orderedIn_) {
        orderedIn_ = true;
        OverlayWindow::show(view_.get(), policyFor(takesClicks_));
    }
    // Without a compositor the window is shaped to the toast; set after showing, since preparing
    // the window (which showing does) empties its shape.
    if (!composited() && OverlayWindow::isX11()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), l.panel.size()), 12, 12);
        OverlayWindow::setVisibleRegion(view_.get(), QRegion(path.toFillPolygon().toPolygon()));
    }
    view_->raise();
    // Comes last, after generation_ was raised, because the timer remembers the current number.
    scheduleDismiss(setup.duration);
}

// Ends the toast in two stages: after the given seconds the fade starts, and after fadeDuration
// more the window is hidden. The total time on screen is the sum of both.
void QtClickCoachToast::scheduleDismiss(double seconds) {
    scheduledDuration_ = seconds;
    const auto generation = generation_;
    std::weak_ptr<int> alive = lifetime_;
    dismissTimer_ = platform::MainLoop::shared().after(seconds, [this, alive, generation] {
        // The lifetime check has to come first: once the object is gone, reading generation_ would
        // touch freed memory.
        if (alive.expired() || generation_ != generation) return;
        if (fade_) fade_->stop();
        if (composited() && orderedIn_) fade_ = OverlayWindow::fadeOpacity(view_.get(), view_->windowOpacity(), 0.0, fadeDuration);
        // Runs whether or not a fade was started, so without a compositor the toast simply stays
        // unchanged for this time and then disappears.
        fadeEnd_ = platform::MainLoop::shared().after(fadeDuration, [this, alive, generation] {
            if (alive.expired() || generation_ != generation) return;
            hide();
            // Full opacity returns after the window is hidden; the other way round, the faded
            // toast would flash up for a moment.
            view_->setWindowOpacity(1.0);
        });
    });
}

// Also the way out after a button press, and harmless when no toast is showing: the window is
// touched just while it is ordered in.
void QtClickCoachToast::hide() {
    record("hide");
    dismissTimer_.cancel();
    dismissTimer_ = {};
    // The timer that ends a fade is not cancelled here; raising the number is what makes it do
    // nothing if it fires later.
    ++generation_;
    // Dropping the callbacks releases what they captured, so nothing stays alive until the next
    // toast.
    onPrimary_ = nullptr;
    onSecondary_ = nullptr;
    if (orderedIn_) view_->hide();
    orderedIn_ = false;
}

void QtClickCoachToast::pressed(bool primary) {
    // The toast is gone before the callback runs, so the callback may present it again.
    auto callback = primary ? std::move(onPrimary_) : std::move(onSecondary_);
    hide();
    if (callback) callback();
}

} // namespace morvane::app
