/*
 * Tells a mouse from a touchpad by the scroll events over the view and shows the settings that
 * belong to the device. A wheel event becomes a sample in wheelEvent; handleScroll passes it to
 * the detector, switches the mode through selectMode and, for a mouse, moves the preview strip.
 * Each change of mode goes through rebuildModeContent, which makes the new cards and stores a
 * function that lays them out. relayout calls that function and derives the view's least height
 * from its answer. Settings are read and written through the hooks, not kept here.
 */
#include "MorvaneApp/UI/Onboarding/OnboardingDeviceTestView.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

QString t(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }

// Frames here are y-up within their container, as the page's formulas give them.
void place(QWidget* w, QRectF r, double containerHeight) { w->setGeometry(flippedToQt(r, containerHeight).toAlignedRect()); }

} // namespace

// ---- Preview strip ---------------------------------------------------------------------------------

ScrollPreviewStripView::ScrollPreviewStripView(bool eases, QWidget* parent) : QWidget(parent), eases_(eases) {
    setObjectName(QStringLiteral("onboarding.v2.scroll_strip"));
}

// Scrolls add up in targetOffset_, so quick notches are not lost while the strip is still easing.
// With easing, currentOffset_ follows over several ticks; without it, the strip jumps to the
// target at once.
void ScrollPreviewStripView::applyScroll(double deltaY, bool inverted, bool smooth) {
    targetOffset_ = OnboardingDeviceSetup::stripTarget(targetOffset_, deltaY, inverted);
    if (smooth && eases_) {
        // The running timer reads targetOffset_ on each tick and so picks up the new target by
        // itself; a second timer would move the strip twice as fast.
        if (isEasing()) return;
        animTimer_ = new QTimer(this);
        // Integer division gives 16 ms, a little over 60 ticks a second.
        animTimer_->setInterval(1000 / 60);
        connect(animTimer_, &QTimer::timeout, this, [this] { easeTick(); });
        animTimer_->start();
        return;
    }
    currentOffset_ = targetOffset_;
    update();
}

void ScrollPreviewStripView::easeTick() {
    const auto step = OnboardingDeviceSetup::easeTowards(currentOffset_, targetOffset_);
    currentOffset_ = step.current;
    // This runs inside the timer's own timeout, so the timer is deleted later and not on the spot.
    // The pointer is cleared at once so that nothing uses the timer while its deletion is pending.
    if (step.settled && animTimer_) {
        animTimer_->stop();
        animTimer_->deleteLater();
        animTimer_ = nullptr;
    }
    update();
}

void ScrollPreviewStripView::hideEvent(QHideEvent*) {
    // Easing ends where it stands when the strip is hidden. Both offsets are kept, so a later
    // smooth scroll goes on from there towards the combined target.
    if (animTimer_) animTimer_->stop(), animTimer_->deleteLater(), animTimer_ = nullptr;
}

bool ScrollPreviewStripView::event(QEvent* e) {
    if (e->type() == KitAppearance::changeEventType()) update();
    return QWidget::event(e);
}

void ScrollPreviewStripView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const double W = width(), H = height();
    const QColor background = ap.dark ? QColor::fromRgbF(0.08, 0.08, 0.08, 0.92) : QColor::fromRgbF(0.98, 0.98, 0.98, 0.95);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    // Keeps everything painted below inside the rounded corners.
    p.setClipPath(clip);
    p.setBrush(background);
    p.setPen(QPen(ModernTheme::cardBorder().resolve(ap), ap.increasedContrast ? 1.0 : 0.5));
    // Moved in by half a pixel so that the border lies inside the clip instead of half outside it.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    QFont titleFont = SafeAttributedText::systemFont(12, FontWeight::semibold);
    p.setFont(titleFont);
    p.setPen(ModernTheme::accentBlueText().resolve(ap));
    const QRectF titleRect(16, 10, std::max(W - 32, 120.0), 18);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(t("onboarding.v2.s4.scroll_strip_title"), Qt::ElideRight, int(titleRect.width())));
    const QRectF list(16, 32, W - 32, H - 40);
    p.save();
    // Intersecting keeps the rounded clip in force; replacing it would let the cards paint over
    // the corners.
    p.setClipRect(list, Qt::IntersectClip);
    const char* cards[] = {"onboarding.v2.s4.scroll_card_1", "onboarding.v2.s4.scroll_card_2", "onboarding.v2.s4.scroll_card_3"};
    p.setFont(SafeAttributedText::systemFont(12.5, FontWeight::medium));
    for (int n = 0; n < 3; ++n) {
        // A positive offset moves the cards up. They are 34 high at a distance of 40, so with an
        // offset of 20 the second card starts 20 below the list's top. The 14 pixels on the right
        // stay free for the scroll thumb.
        const QRectF card(list.left(), list.top() + 40 * n - currentOffset_, list.width() - 14, 34);
        p.setPen(Qt::NoPen);
        p.setBrush(ap.dark ? QColor::fromRgbF(1, 1, 1, 0.065) : QColor::fromRgbF(0, 0, 0, 0.04));
        p.drawRoundedRect(card, 8, 8);
        p.setPen(ModernTheme::label().resolve(ap));
        const QRectF text(card.x() + 12, card.y() + 8, std::max(card.width() - 24, 40.0), 18);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(t(cards[n]), Qt::ElideRight, int(text.width())));
    }
    QLinearGradient fade(list.center().x(), list.bottom() - 18, list.center().x(), list.bottom());
    // The transparent end uses the background's own colour, so the fade changes only in opacity
    // and does not pass through a grey or dark tone.
    QColor clear = background;
    clear.setAlphaF(0);
    QColor solid = background;
    solid.setAlphaF(0.96);
    fade.setColorAt(0, clear);
    fade.setColorAt(1, solid);
    p.fillRect(QRectF(list.left(), list.bottom() - 18, list.width(), 18), fade);
    QColor thumb = ModernTheme::secondaryLabel().resolve(ap);
    thumb.setAlphaF(0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    // Drawn after the fade, which would otherwise cover the thumb near the lower end.
    p.drawRoundedRect(QRectF(list.right() - 6, OnboardingDeviceSetup::indicatorY(list.top(), list.height(), currentOffset_), 4, 28), 2, 2);
    p.restore();
}

// ---- Device test view ------------------------------------------------------------------------------

OnboardingDeviceTestView::OnboardingDeviceTestView(QRectF frame, Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    // The frame is in the parent's Qt coordinates, already flipped by the caller, while the frames
    // of the children below are y-up.
    setGeometry(frame.toAlignedRect());
    const double W = frame.width(), H = frame.height();
    segmentBar_ = new ModernFilterSegmentBar({t("onboarding.v2.s4.tab_mouse"), t("onboarding.v2.s4.tab_trackpad")}, this);
    segmentBar_->setObjectName(QStringLiteral("onboarding.v2.device_segment"));
    place(segmentBar_, QRectF(0, H - 32, std::min(W, 460.0), 30), H);
    // A choice made by hand changes the mode but not the detection line, since no device was
    // detected.
    segmentBar_->onSelectionChanged = [this](int index) { selectMode(index, false); };
    detectionLabel_ = createCleanLabel(QString(), 12, FontWeight::semibold, ModernTheme::accentCyanText(), Qt::AlignLeft, this);
    detectionLabel_->setObjectName(QStringLiteral("onboarding.v2.device_detected_label"));
    // One look for tools that rewrite scroll events too; nothing repeats it. The line says the
    // inversion stayed off, so it is shown only while the stored setting has it off.
    if (hooks_.scrollConflicts) {
        const auto tools = hooks_.scrollConflicts();
        if (!tools.empty() && !readGeneral().invertMouseScrollDirection) {
            const QString text = QString::fromStdString(L10n::tr("onboarding.v2.s4.scroll_conflict_fmt", OnboardingDeviceSetup::joinedNames(tools)));
            detectionLabel_->setText(text);
            detectionLabel_->setToolTip(text);
            detectionLabel_->setColor(ModernTheme::accentOrangeText());
        }
    }
    // This and the container's frame are starting values; relayout, reached through
    // rebuildModeContent, replaces them with measured ones.
    place(detectionLabel_, QRectF(4, H - 56, W - 8, 18), H);
    modeContainer_ = new QWidget(this);
    modeContainer_->setObjectName(QStringLiteral("onboarding.device.mode_content"));
    place(modeContainer_, QRectF(0, 0, W, H - 62), H);
    // Has to come last: it builds into modeContainer_, uses its width and lays out the segment bar
    // and the detection line as well.
    rebuildModeContent();
}

GeneralSettings OnboardingDeviceTestView::readGeneral() const {
    if (hooks_.read)
        if (auto config = hooks_.read()) return config->general;
    // Without a read hook, or when it returns no configuration, the switches show the default
    // settings.
    return GeneralSettings{};
}

void OnboardingDeviceTestView::resizeEvent(QResizeEvent*) { relayout(); }

void OnboardingDeviceTestView::relayout() {
    // There is nothing to lay out until all three parts exist.
    if (!segmentBar_ || !detectionLabel_ || !modeContainer_) return;
    const double W = width(), H = height();
    place(segmentBar_, QRectF(0, H - 32, std::min(W, 460.0), 30), H);
    const double h = std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), detectionLabel_->font()));
    // With H = 400 and a line height of 17 the line runs from 343 to 360, and the mode's content
    // gets the 335 below the gap of 8.
    const QRectF line(4, H - 36 - h - 4, std::max(W - 8, 120.0), h);
    place(detectionLabel_, line, H);
    place(modeContainer_, QRectF(0, 0, W, std::max(line.y() - 8, 160.0)), H);
    // The container is sized first, because the mode's function lays its cards out in the size
    // passed here. While a rebuild has no function set the answer is 0, and the floor of 160
    // applies.
    const double modeLeast = activeModeRelayout_ ? activeModeRelayout_(QRectF(QPointF(0, 0), QSizeF(modeContainer_->size()))) : 0;
    // The same parts as above, counted from the top: with a line of 17 they come to 65, plus the
    // content's need. The sum does not depend on the present height, so it also holds when the
    // view is too short.
    leastHeight_ = 36 + h + 4 + 8 + std::max(modeLeast, 160.0);
}

void OnboardingDeviceTestView::selectMode(int index, bool announce) {
    // An index of 0 or below means the mouse; above 0 means the touchpad.
    const int mode = index > 0 ? 1 : 0;
    if (mode != currentModeIndex_) {
        // Stored before the segment bar is told, so if that selection is reported back to this
        // method, it finds the mode unchanged and does not rebuild a second time.
        currentModeIndex_ = mode;
        if (mode < segmentBar_->count()) segmentBar_->select(mode);
        rebuildModeContent();
    }
    // Done even when the mode stays the same: the first wheel turn in mouse mode has to replace
    // the empty line or the conflict message.
    if (announce) {
        const QString text = t(index < 1 ? "onboarding.v2.s4.detected_mouse" : "onboarding.v2.s4.detected_trackpad");
        detectionLabel_->setText(text);
        detectionLabel_->setToolTip(text);
    }
}

void OnboardingDeviceTestView::handleScroll(const OnboardingDeviceSetup::ScrollSample& sample) {
    const auto device = detector_.observe(sample);
    const bool touchpad = device == OnboardingDeviceSetup::Device::touchpad;
    // Comes before the strip is used, since a switch to the mouse creates the strip and a switch
    // to the touchpad drops it.
    selectMode(touchpad ? 1 : 0, true);
    if (!touchpad && scrollStripView_) {
        // Read for each event, so a switch changed just now counts from the next scroll. The angle
        // is divided by 120, Qt's value for one ordinary wheel notch: 120 gives 1.0, and a fine
        // wheel's 60 gives 0.5.
        const GeneralSettings general = readGeneral();
        // The wheel event reaching this window has already been through the setting (the tap turns
        // a naturally scrolling mouse's wheel round before any window sees it), so the preview takes
        // its direction as it comes: it moves as the same wheel moves every other window's content.
        scrollStripView_->applyScroll(sample.angleY / 120.0, false, general.enableSmoothMouseScrolling);
    }
}

void OnboardingDeviceTestView::wheelEvent(QWheelEvent* event) {
    OnboardingDeviceSetup::ScrollSample sample;
    sample.angleX = event->angleDelta().x();
    sample.angleY = event->angleDelta().y();
    sample.pixelX = event->pixelDelta().x();
    sample.pixelY = event->pixelDelta().y();
    sample.hasPhase = event->phase() != Qt::NoScrollPhase;
    // Qt gives the timestamp in milliseconds and the sample is filled in seconds: 2500 becomes
    // 2.5.
    sample.time = double(event->timestamp()) / 1000.0;
    handleScroll(sample);
    // Consumed over the preview strip, which the wheel moves; elsewhere the scroll tells the device
    // and the page around the view scrolls on (it scrolls where the window is short).
    const bool overStrip = scrollStripView_ && scrollStripView_->isVisible() &&
                           QRect(scrollStripView_->mapTo(this, QPoint()), scrollStripView_->size()).contains(event->position().toPoint());
    // Decided after handleScroll, which may just have created or dropped the strip. An event that
    // is not accepted goes on to the parent widget.
    event->setAccepted(overStrip);
}

ModernToggleRow* OnboardingDeviceTestView::makeRow(const char* icon, const char* titleKey, const char* subtitleKey, const char* identifier, bool on,
                                                   std::function<void(AppConfig&, bool)> field, double width, QWidget* parent) {
    // The height of 52 is provisional; the mode's layout function asks the row for its fitting
    // height and sets that.
    auto* row = new ModernToggleRow(QRectF(0, 0, std::max(width, 300.0), 52), QString::fromLatin1(icon), t(titleKey), t(subtitleKey), on, true, parent);
    row->setObjectName(QString::fromLatin1(identifier));
    QPointer<OnboardingDeviceTestView> self(this);
    row->onToggle = [self, field = std::move(field)](bool value) {
        if (!self || !self->hooks_.write) return;
        // The function handed to the hook refers to this call's locals, so the hook has to run it
        // before returning and must not keep it. It changes one field of the configuration it is
        // given and leaves the rest as it finds it.
        self->hooks_.write([&](AppConfig& config) { field(config, value); });
    };
    return row;
}

void OnboardingDeviceTestView::rebuildModeContent() {
    ++rebuilds_;
    // Dropped first, so a relayout that happens during the rebuild does not work on the previous
    // mode's cards.
    activeModeRelayout_ = nullptr;
    scrollStripView_ = nullptr;
    for (QObject* child : modeContainer_->children())
        if (auto* w = qobject_cast<QWidget*>(child)) w->hide(), w->setParent(nullptr), w->deleteLater();
    // Read afresh, so the new switches start in the stored state, including changes made before
    // the last change of mode.
    const GeneralSettings general = readGeneral();
    const double W0 = modeContainer_->width();
    if (currentModeIndex_ == 1) {
        auto* guide = new ModernCardBox(QRectF(), 12, modeContainer_);
        auto* chip = new ModernIconChipView(QStringLiteral("hand.tap"), ModernTheme::accentBlue(), 32, 17, guide);
        auto* title = createCleanLabel(t("onboarding.v2.s4.tp_guide_title"), 14.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, guide);
        auto* body = ModernUI::makeWrappingLabel(t("onboarding.v2.s4.tp_guide_body"), 12.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, guide);
        auto* card = new ModernCardBox(QRectF(), 12, modeContainer_);
        auto* row = makeRow("hand.tap.fill", "onboarding.v2.s4.tp_toggle_title", "onboarding.v2.s4.tp_toggle_sub", "onboarding.v2.toggle.trackpad",
                            general.enableTrackpadGestures, [](AppConfig& c, bool v) { c.general.enableTrackpadGestures = v; }, W0, card);
        // Guarded pointers, as the function may be called after its cards have been deleted; it
        // then answers 0. They are typed QWidget, so the layout casts back where it needs a row or
        // a label.
        QPointer<QWidget> g(guide), c(card), ch(chip), ti(title), bo(body), ro(row);
        activeModeRelayout_ = [=](QRectF r) {
            if (!g || !c || !ch || !ti || !bo || !ro) return 0.0;
            const auto& m = TextMeasurer::qt();
            const double W = r.width(), H = r.height();
            const double rh = std::ceil(static_cast<ModernToggleRow*>(ro.data())->fittingHeight(W));
            place(c, QRectF(0, 0, W, rh + 12), H);
            place(ro, QRectF(0, 6, W, rh), rh + 12);
            // Everything above the switch's card goes to the guide. With a row of 52 and H = 335
            // the card takes 64 and the gap 12, which leaves 259.
            const double gh = std::max(H - (rh + 12) - 12, 124.0);
            place(g, QRectF(0, rh + 24, W, gh), H);
            const double cy = std::round(gh - 48);
            // Puts the chip 16 below the guide's top edge: for a height of 259 it runs from 211 to
            // 243. The title is centred on it.
            place(ch, QRectF(18, cy, 32, 32), gh);
            auto* titleLabel = static_cast<KitLabel*>(ti.data());
            auto* bodyLabel = static_cast<KitLabel*>(bo.data());
            const double th = std::max(std::ceil(ModernUI::cjkSafeSingleLineHeight(m, titleLabel->font())), 1.0);
            place(ti, QRectF(60, std::round(cy + (32 - th) / 2), std::max(W - 78, 120.0), th), gh);
            const double b = std::max(W - 78, 140.0);
            const double wrapped = std::ceil(ModernUI::measuredWrappedHeight(m, bodyLabel->text(), bodyLabel->font(), b));
            // The 22 is the gap of 8 under the chip and a margin of 14 at the bottom, so a long
            // body is cut before it reaches the guide's lower edge. The height returned below uses
            // the uncut one, so the page can still grow to hold the whole text.
            const double bh = std::min(wrapped, std::max(cy - 22, 36.0));
            place(bo, QRectF(60, cy - 8 - bh, b, bh), gh);
            // The switch's card, and the guide with its chip row and the whole body.
            return rh + 24 + std::max(48 + 8 + wrapped + 14, 124.0);
        };
    } else {
        auto* strip = new ScrollPreviewStripView(hooks_.eases, modeContainer_);
        scrollStripView_ = strip;
        auto* card = new ModernCardBox(QRectF(), 12, modeContainer_);
        auto* invert = makeRow("computermouse.fill", "onboarding.v2.s4.mouse_invert_title", "onboarding.v2.s4.mouse_invert_sub",
                               "onboarding.v2.toggle.invert_scroll", general.invertMouseScrollDirection,
                               [](AppConfig& c, bool v) { c.general.invertMouseScrollDirection = v; }, W0, card);
        auto* divider = new ModernHairlineDivider(card);
        auto* smooth = makeRow("sparkles", "onboarding.v2.s4.mouse_smooth_title", "onboarding.v2.s4.mouse_smooth_sub",
                               "onboarding.v2.toggle.smooth_scroll", general.enableSmoothMouseScrolling,
                               [](AppConfig& c, bool v) { c.general.enableSmoothMouseScrolling = v; }, W0, card);
        QPointer<QWidget> st(strip), c(card), i(invert), d(divider), s(smooth);
        activeModeRelayout_ = [=](QRectF r) {
            if (!st || !c || !i || !d || !s) return 0.0;
            const double W = r.width(), H = r.height();
            const double ih = std::ceil(static_cast<ModernToggleRow*>(i.data())->fittingHeight(W));
            const double sh = std::ceil(static_cast<ModernToggleRow*>(s.data())->fittingHeight(W));
            // The card from the bottom up: margin 4, smooth row, divider 1, invert row, margin 4.
            // With two rows of 52 it is 113: smooth from 4 to 56, the divider to 57, invert to
            // 109.
            const double k = 1 + ih + sh + 8;
            place(c, QRectF(0, 0, W, k), H);
            place(s, QRectF(0, 4, W, sh), k);
            place(d, QRectF(16, 4 + sh, std::max(W - 32, 60.0), 1), k);
            place(i, QRectF(0, sh + 5, W, ih), k);
            // The strip takes the rest above a gap of 12, but at least 92. With k = 113 and H =
            // 335 that is 210, and the least height returned is 217.
            place(st, QRectF(0, k + 12, W, std::max(H - k - 12, 92.0)), H);
            st->update();
            return k + 12 + 92;
        };
    }
    // Covers nested widgets too. The container may already be visible, and children added to it
    // then stay hidden until they are shown.
    for (QWidget* w : modeContainer_->findChildren<QWidget*>()) w->show();
    activeModeRelayout_(QRectF(QPointF(0, 0), QSizeF(modeContainer_->size())));
    // Sizes the container and refreshes leastHeight_, so the listener called next reads the new
    // mode's value and not the previous one's.
    relayout();
    if (onLeastHeightChanged) onLeastHeightChanged();
}

} // namespace morvane::app
