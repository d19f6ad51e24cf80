// The walkthrough's permission steps: the accessibility bus and the input, their live status and
// the move on once granted.
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingStepSupport.hpp"
#include "MorvaneApp/UI/Onboarding/SystemToggleGuideAnimationView.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

using namespace onboarding_steps;

// ---- Permission steps ------------------------------------------------------------------------------

OnboardingWindowController::PermissionStatus OnboardingWindowController::permissionStatus(int step) const {
    PermissionStatus status;
    const auto side = env_.inputSide ? env_.inputSide() : OnboardingFlow::InputSide{};
    status.granted = step == 1 ? side.accessibilityGranted : isInputSideReady();
    if (status.granted) return status;
    // A restart is the likely fix: on the Accessibility step as the recovery state suggests; on the
    // input step when one is needed, or the person came back from its settings without the grant.
    const bool backFromInputSettings = env_.openedInputSettingsBefore && env_.openedInputSettingsBefore() && env_.returnedFromSettings &&
                                       env_.returnedFromSettings();
    status.needsRelaunch = step == 1 ? relaunchSuggested() : (env_.relaunchNeeded && env_.relaunchNeeded()) || backFromInputSettings;
    const double elapsed = env_.now() - stepEntryTimestamp_;
    status.showRelaunch = step == 2 || status.needsRelaunch || elapsed >= 8;
    return status;
}

namespace {

// The bottom card of a permission step (the fix for a missing grant, or the privacy note) at width
// `W`, its skip button `S` wide: places its views and returns its height.
double layoutPermissionBottomCard(bool accessibility, double W, double S, QWidget* mark, KitLabel* rowTitle, KitLabel* body, QWidget* skip) {
    const auto& m = TextMeasurer::qt();
    const auto fitH = [&](KitLabel* l) { return std::ceil(ModernUI::cjkSafeSingleLineHeight(m, l->font())); };
    const auto wrapH = [&](KitLabel* l, double w) { return std::ceil(ModernUI::measuredWrappedHeight(m, l->text(), l->font(), w)); };
    double C = 0;
    // The card's title row beside its button wraps where the card is narrow; the row, and the
    // card, grow with it.
    if (accessibility) {
        const double Bw = std::max(W - 32, 200.0), Bh = wrapH(body, Bw);
        const double tw = std::max(W - 16 - S - 42 - 10, 100.0);
        const double h = std::max(std::max(wrapH(rowTitle, tw), fitH(rowTitle)), 1.0), rowH = std::max(h, 26.0);
        C = std::max(12 + Bh + 6 + rowH + 12, 80.0);
        const double row = C - 12 - rowH;
        place(skip, {{W - 16 - S, std::round(row + rowH - 26)}, {S, 26}}, C);
        place(mark, {{16, std::round(row + rowH - 23)}, {20, 20}}, C);
        place(rowTitle, {{42, std::round(row + (rowH - h) / 2)}, {tw, h}}, C);
        place(body, {{16, 12}, {Bw, Bh}}, C);
    } else {
        const double Dw = std::max(W - 70, 200.0), Dh = wrapH(body, Dw);
        const double tw = std::max(W - 16 - S - 54 - 10, 120.0);
        const double h = std::max(std::max(wrapH(rowTitle, tw), fitH(rowTitle)), 1.0), rowH = std::max(h, 28.0);
        C = std::max(12 + Dh + 6 + rowH + 12, 84.0);
        const double row = C - 12 - rowH;
        place(mark, {{16, std::round(row + rowH - 28)}, {28, 28}}, C);
        place(skip, {{W - 16 - S, std::round(row + rowH - 27)}, {S, 26}}, C);
        place(rowTitle, {{54, std::round(row + (rowH - h) / 2)}, {tw, h}}, C);
        place(body, {{54, 12}, {Dw, Dh}}, C);
    }
    return C;
}

} // namespace

void OnboardingWindowController::buildPermissionStep(int step, QRectF bounds) {
    const bool accessibility = step == 1;
    const std::string prefix = accessibility ? "onboarding.v2.s2." : "onboarding.v2.s3.";
    const auto key = [&](const char* name) { return prefix + name; };
    auto* title = ModernUI::makeWrappingLabel(t(key("title")), 21, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, content_);
    title->setAccessibleHeading(true);
    title->setToolTip(title->text());
    auto* subtitle = ModernUI::makeWrappingLabel(t(key("subtitle")), 13, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, content_);
    auto* card = new ModernCardBox(QRectF(), 12, content_);
    livePermCard_ = card;
    const PermissionStatus status = permissionStatus(step);
    livePill_ = new WrappingStatusPillView(QString(), ModernTheme::accentGreen(), card);
    // On an X11 desktop input is seen and sent without a grant: the path and caption say so, and
    // where the program reads touchpads itself, what their nodes need.
    const QString path = t(accessibility ? "onboarding.linux.s2.guide_path" : "onboarding.linux.s3.guide_path");
    auto* guidePath = createCleanLabel(path, 12.5, FontWeight::semibold, ModernTheme::accentBlueText(), Qt::AlignLeft, card);
    QString captionText = t(accessibility ? "onboarding.linux.s2.guide_caption" : "onboarding.linux.s3.guide_caption");
    stepHasNotice_ = !accessibility && env_.touchpadNodesUnreadable && env_.touchpadNodesUnreadable();
    if (stepHasNotice_) captionText += QStringLiteral("\n") + t("onboarding.linux.s3.touchpad_group");
    auto* caption = ModernUI::makeWrappingLabel(captionText, accessibility ? 12.5 : 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    caption->setToolTip(captionText);
    // Input is not a grant on X11: the second step's button checks how input reaches Fenro (the
    // desktop's privacy panel where it has one, else what to look at).
    liveOpenSettings_ = new ModernGlassButton(t(accessibility ? "onboarding.v2.s2.btn_open" : "onboarding.linux.s3.btn_open"),
                                              ModernGlassButtonKind::primary, card);
    liveOpenSettings_->setObjectName(QString::fromStdString(key("open_settings")));
    liveOpenSettings_->setLeadingSymbol(QStringLiteral("gearshape.fill"), 13);
    connect(liveOpenSettings_, &QAbstractButton::clicked, this, [this, accessibility] {
        if (accessibility) openAccessibilityStepSettings();
        else openInputMonitoringStepSettings();
    });
    liveRelaunch_ = new ModernGlassButton(QString(), ModernGlassButtonKind::secondary, card);
    liveRelaunch_->setObjectName(QString::fromStdString(key("relaunch")));
    liveRelaunch_->setLeadingSymbol(QStringLiteral("arrow.clockwise"), 12.5);
    connect(liveRelaunch_, &QAbstractButton::clicked, this, [this] { relaunchFromStep(currentStepIndex_); });
    liveToggleGuide_ = new SystemToggleGuideAnimationView(path, status.granted, card);

    auto* bottom = new ModernCardBox(QRectF(), 12, content_);
    QWidget* mark = nullptr;
    KitLabel* rowTitle = nullptr;
    KitLabel* body = nullptr;
    if (accessibility) {
        rescueCard_ = bottom;
        mark = ModernUI::makeSymbolImageView(QStringLiteral("questionmark.circle"), 14, ModernTheme::accentBlueText(), 20, bottom);
        rowTitle = ModernUI::makeWrappingLabel(t("onboarding.v2.s2.rescue_toggle"), 12.5, FontWeight::semibold, ModernTheme::accentBlueText(), Qt::AlignLeft, bottom);
        body = ModernUI::makeWrappingLabel(t("onboarding.v2.s2.rescue_body"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, bottom);
        // The fix for a missing grant means nothing while it is in place.
        bottom->setVisible(!status.granted);
    } else {
        mark = new ModernIconChipView(QStringLiteral("lock.shield"), ModernTheme::accentGreen(), 28, 16, bottom);
        rowTitle = ModernUI::makeWrappingLabel(t("onboarding.v2.s3.privacy_title"), 13, FontWeight::semibold, ModernTheme::accentGreenText(), Qt::AlignLeft, bottom);
        body = ModernUI::makeWrappingLabel(t("onboarding.v2.s3.privacy_desc"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, bottom);
    }
    auto* skip = new ModernGlassButton(t("onboarding.v2.s2.skip_practice"), ModernGlassButtonKind::secondary, bottom);
    skip->setObjectName(QString::fromStdString(key("skip_practice")));
    skip->setControlSize(KitControlSize::small);
    connect(skip, &QAbstractButton::clicked, this, [this] { bypassPermissionsToPractice(); });

    QPointer<QWidget> guard(content_);
    activeStepRelayout_ = [=, this](QRectF r) {
        if (!guard || !livePermCard_ || !liveRelaunch_ || !liveOpenSettings_ || !liveToggleGuide_) return 0.0;
        const auto& m = TextMeasurer::qt();
        const double W = r.width(), H = r.height();
        const auto fitH = [&](KitLabel* l) { return std::ceil(ModernUI::cjkSafeSingleLineHeight(m, l->font())); };
        const auto wrapH = [&](KitLabel* l, double w) { return std::ceil(ModernUI::measuredWrappedHeight(m, l->text(), l->font(), w)); };
        // y up within the content; `place` flips.
        const double tw = std::max(W - 8, 200.0), th = std::max(wrapH(title, tw), 26.0);
        const platform::Rect titleFrame{{4, H - th - 2}, {tw, th}};
        place(title, titleFrame, H);
        const double sh = wrapH(subtitle, tw);
        const platform::Rect subFrame{{4, titleFrame.origin.y - sh - 6}, {tw, sh}};
        place(subtitle, subFrame, H);
        // The bottom card.
        const double S = std::min(fitWidthToTitle(skip, 140, 18), std::max(0.42 * W, 148.0));
        const double C = layoutPermissionBottomCard(accessibility, W, S, mark, rowTitle, body, skip);
        const bool bottomShown = !bottom->isHidden();
        if (bottomShown) place(bottom, {{0, 4}, {W, C}}, H);
        // The status card above it, down to the subtitle.
        const double y = bottomShown ? 4 + C + 10 : 4;
        const double K = std::max(subFrame.origin.y - 10 - y, 172.0);
        place(livePermCard_, {{0, y}, {W, K}}, H);
        const double L = std::floor(0.61 * W), cw = std::max(L - 32, 220.0);
        // The pill hugs its text when it fits on one line, else wraps.
        const double n = ModernUI::naturalSingleLineWidth(m, livePill_->label()->text(), livePill_->label()->font());
        const double pw = std::max(cw, 120.0);
        QSizeF pill;
        if (pw >= n + 32) pill = QSizeF(std::ceil(n + 32), std::max(std::max(fitH(livePill_->label()), 15.0) + 8, 24.0));
        else pill = QSizeF(pw, std::max(wrapH(livePill_->label(), std::max(pw - 32, 80.0)) + 10, 28.0));
        const platform::Rect pillFrame{{20, K - 14 - pill.height()}, {pill.width(), pill.height()}};
        place(livePill_, pillFrame, K);
        const double gh = fitH(guidePath);
        const platform::Rect pathFrame{{20, pillFrame.origin.y - 8 - gh}, {cw, gh}};
        place(guidePath, pathFrame, K);
        // The buttons from the bottom: the primary one first in a row, or on top when stacked.
        double T = 14;
        const bool openShown = !liveOpenSettings_->isHidden();
        const bool relaunchShown = !liveRelaunch_->isHidden();
        const double O = std::min(fitWidthToTitle(liveOpenSettings_, 164, 22), cw);
        const double R = std::min(fitWidthToTitle(liveRelaunch_, 120, 20), cw);
        if (openShown && !relaunchShown) {
            place(liveOpenSettings_, {{20, 14}, {O, 30}}, K);
            T = 44;
        } else if (relaunchShown && !openShown) {
            place(liveRelaunch_, {{20, 14}, {R, 30}}, K);
            T = 44;
        } else if (openShown && relaunchShown) {
            ModernGlassButton* first = liveRelaunchIsPrimary_ ? liveRelaunch_.data() : liveOpenSettings_.data();
            ModernGlassButton* second = liveRelaunchIsPrimary_ ? liveOpenSettings_.data() : liveRelaunch_.data();
            const double fw = first == liveRelaunch_ ? R : O, sw = first == liveRelaunch_ ? O : R;
            if (cw >= fw + 8 + sw) {
                place(first, {{20, 14}, {fw, 30}}, K);
                place(second, {{20 + fw + 8, 14}, {sw, 30}}, K);
                T = 44;
            } else {
                place(second, {{20, 14}, {sw, 26}}, K);
                place(first, {{20, 46}, {fw, 30}}, K);
                T = 76;
            }
        }
        const double top = pathFrame.origin.y - 6;
        const double room = std::max(top - (T + 8), 32.0);
        const double captionHeight = wrapH(caption, cw);
        const double ch = std::min(captionHeight, room);
        place(caption, {{20, top - ch}, {cw, ch}}, K);
        place(liveToggleGuide_, {{L, 14}, {std::max(W - L - 16, 180.0), std::max(K - 28, 120.0)}}, K);
        liveToggleGuide_->update();
        // The card's least height holds the pill, the path, the whole caption and the buttons.
        const double leastCard = std::max(14 + pill.height() + 8 + gh + 6 + captionHeight + 8 + T, 172.0);
        return (H - subFrame.origin.y) + 10 + leastCard + y;
    };
    updateLivePermissionStatus(step);
    for (QWidget* w : content_->findChildren<QWidget*>()) w->show();
    if (accessibility) bottom->setVisible(!status.granted);
    updateLivePermissionStatus(step);
    liveToggleGuide_->startAnimation(!env_.startsTimers);
    // A grant already in place when the step is entered is shown, not passed over: the step stays
    // until the person moves on (only a grant that arrives while it is shown moves it on).
    lastGranted_ = status.granted;
    // The page waits on status changes (statusMayHaveChanged) and the window's activation; a
    // timer only for what comes with time.
    armPermissionReveal(step);
    (void)bounds;
}

namespace {

// Seconds on a permission step before the relaunch button and the rescue card's border show.
constexpr double relaunchRevealSeconds = 8;
constexpr double rescueRevealSeconds = 10;

} // namespace

void OnboardingWindowController::armPermissionReveal(int step) {
    if (!env_.startsTimers || step != 1 || currentStepIndex_ != step) return;
    if (permissionStatus(step).granted) return;
    const double elapsed = env_.now() - stepEntryTimestamp_;
    double due = 0;
    for (const double reveal : {relaunchRevealSeconds, rescueRevealSeconds}) {
        if (elapsed < reveal) {
            due = reveal;
            break;
        }
    }
    if (due <= 0) return;
    if (!livePermissionTimer_) {
        livePermissionTimer_ = new QTimer(this);
        livePermissionTimer_->setSingleShot(true);
        connect(livePermissionTimer_, &QTimer::timeout, this, [this] {
            livePermissionTick();
            armPermissionReveal(currentStepIndex_);
        });
    }
    // A few milliseconds past the time, so that the status read then is past it.
    livePermissionTimer_->start(int(std::ceil((due - elapsed) * 1000)) + 5);
}

void OnboardingWindowController::statusMayHaveChanged() {
    if (!window_ || !window_->isVisible()) return;
    refreshGlobalPermissionBanner();
    if (currentStepIndex_ == 1 || currentStepIndex_ == 2) livePermissionTick();
    if (currentStepIndex_ == 5) updateReadiness();
}

void OnboardingWindowController::updateLivePermissionStatus(int step) {
    if ((step == 1 || step == 2) && livePill_) {
        const PermissionStatus status = permissionStatus(step);
        const std::string prefix = step == 1 ? "onboarding.v2.s2." : "onboarding.v2.s3.";
        const std::string textKey = prefix + (status.granted ? "status_granted" : status.needsRelaunch ? "status_needs_relaunch" : "status_waiting");
        livePill_->setTintColor(status.granted ? ModernTheme::accentGreen() : ModernTheme::accentOrange());
        livePill_->setText(t(textKey));
        // The relaunch button: primary "Restart Now" when a relaunch is due, else the secondary
        // "Enabled? Restart" beside the open-settings button.
        // While a restart is under way (from here, the hint, the banner or the finish page) it
        // offers no second one.
        const bool restarting = env_.isRelaunching && env_.isRelaunching();
        if (liveRelaunch_) {
            liveRelaunchIsPrimary_ = status.needsRelaunch;
            liveRelaunch_->setKind(status.needsRelaunch ? ModernGlassButtonKind::primary : ModernGlassButtonKind::secondary);
            liveRelaunch_->setEnabled(!restarting);
            const char* title = status.needsRelaunch ? "permission.relaunch.btn" : "permission.relaunch.btn_already_granted";
            liveRelaunch_->setText(t(restarting ? "permission.relaunch.btn_restarting" : title));
        }
        if (liveRelaunch_) liveRelaunch_->setVisible(status.showRelaunch && !status.granted);
        if (liveOpenSettings_) {
            liveOpenSettings_->setKind(status.needsRelaunch ? ModernGlassButtonKind::secondary : ModernGlassButtonKind::primary);
            // Nothing to open once the grant is in place: this desktop has no switch for it.
            liveOpenSettings_->setVisible(!status.granted);
        }
        if (step == 1 && !status.granted && rescueCard_ && env_.now() - stepEntryTimestamp_ >= 10)
            rescueCard_->setSemanticBorderColor(ModernTheme::accentOrange().withAlpha(0.55));
        if (liveToggleGuide_) liveToggleGuide_->setGranted(status.granted);
        liveStatusShown_ = {status.granted, status.needsRelaunch, status.showRelaunch,
                            step == 1 && !status.granted && env_.now() - stepEntryTimestamp_ >= 10};
    }
    relayoutPage();
}

void OnboardingWindowController::livePermissionTick() {
    const int step = currentStepIndex_;
    if (!window_->isVisible() || (step != 1 && step != 2)) return;
    const PermissionStatus status = permissionStatus(step);
    const bool granted = status.granted;
    // The page is laid out and drawn again only when what it shows changes: the poll itself
    // repaints nothing.
    const bool rescueDue = step == 1 && !granted && env_.now() - stepEntryTimestamp_ >= 10;
    const LiveStatusShown shown{status.granted, status.needsRelaunch, status.showRelaunch, rescueDue};
    if (shown != liveStatusShown_) updateLivePermissionStatus(step);
    // A step with an instruction to read (the touchpad's group) is left by the person alone.
    if (granted && !lastGranted_ && !autoAdvanceScheduled_ && !stepHasNotice_) {
        // The application state takes the grant in first: it checks, applies listening and
        // refreshes its status. Where it then no longer finds the input side ready, the step stays.
        if (env_.retryListening) env_.retryListening();
        if (step == 2 && !permissionStatus(step).granted) {
            updateLivePermissionStatus(step);
            lastGranted_ = false;
            return;
        }
        lastGranted_ = true;
        if (step == 2) (void)env_.defaults->remove(OnboardingFlow::resumeStepDefaultsKey);
        autoAdvanceScheduled_ = true;
        QPointer<OnboardingWindowController> self(this);
        if (!env_.startsTimers) {
            advanceAfterPermissionGrant(step);
            return;
        }
        QTimer::singleShot(650, this, [self, step] {
            if (self) self->advanceAfterPermissionGrant(step);
        });
        return;
    }
    lastGranted_ = granted;
}

void OnboardingWindowController::advanceAfterPermissionGrant(int step) {
    if (currentStepIndex_ != step) return;
    if (step == 2 && env_.checkPermissions) {
        env_.checkPermissions();
        if (!isInputSideReady()) {
            updateLivePermissionStatus(step);
            return;
        }
    }
    showStep(step == 1 && isInputSideReady() ? 3 : step + 1);
}

} // namespace morvane::app
