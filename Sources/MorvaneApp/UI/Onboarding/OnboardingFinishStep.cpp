// The walkthrough's finish step: what runs at login, the action display and the readiness of it
// all.
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingStepSupport.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

using namespace onboarding_steps;

// ---- Finish step -----------------------------------------------------------------------------------

void OnboardingWindowController::buildFinishStep(QRectF bounds) {
    const double W = bounds.width();
    // With no tray hook the tray counts as present, so both the banner and the login row's
    // subtitle use the tray wording.
    const bool tray = !env_.hasTray || env_.hasTray();
    menuBarBanner_ = new MenuBarHomeBannerView(tray, content_);
    auto* switchCard = new ModernCardBox(QRectF(), 12, content_);
    std::optional<AppConfig> config = env_.readConfiguration ? env_.readConfiguration() : std::nullopt;
    const GeneralSettings general = config ? config->general : GeneralSettings{};
    // The autostart entry says whether the program starts at login; the configuration's copy only
    // follows it.
    const bool loginOn = env_.loginState ? env_.loginState() == LoginItemState::enabled : general.launchAtLogin;
    // The frames given to both rows here are starting values; activeStepRelayout_ replaces them
    // with measured heights.
    loginRow_ = new ModernToggleRow(QRectF(0, 55, W, 48), QStringLiteral("power"), t("onboarding.v2.s6.login_title"),
                                    // Without a tray the program is found again by starting it: its small window comes back.
                                    t(tray ? "onboarding.v2.s6.login_sub" : "onboarding.linux.s6.login_sub_window"),
                                    loginOn, true, switchCard);
    loginRow_->setObjectName(QStringLiteral("onboarding.v2.toggle.login"));
    QPointer<OnboardingWindowController> self(this);
    loginRow_->onToggle = [self](bool on) {
        if (self) self->toggleLaunchAtLogin(on);
    };
    auto* divider = new ModernHairlineDivider(switchCard);
    hudRow_ = new ModernToggleRow(QRectF(0, 4, W, 48), QStringLiteral("sparkles"), t("onboarding.v2.s6.hud_title"), t("onboarding.v2.s6.hud_sub"),
                                  general.showActionHUD, true, switchCard);
    hudRow_->setObjectName(QStringLiteral("onboarding.v2.toggle.hud"));
    hudRow_->onToggle = [self](bool on) {
        if (self) self->toggleActionHUD(on);
    };
    auto* readinessCard = new ModernCardBox(QRectF(), 12, content_);
    readinessTitle_ = createCleanLabel(t("onboarding.readiness.title"), 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, readinessCard);
    readinessTitle_->setToolTip(readinessTitle_->text());
    readinessActionButton_ = new ModernGlassButton(t("onboarding.step6.btn_settings"), ModernGlassButtonKind::secondary, readinessCard);
    readinessActionButton_->setObjectName(QStringLiteral("onboarding.readiness.action"));
    readinessActionButton_->setControlSize(KitControlSize::small);
    connect(readinessActionButton_, &QAbstractButton::clicked, this, [this] { readinessActionClicked(); });
    // Labels are appended in allFeatures order and updateReadiness pairs them by index, so
    // readinessLabels_ has to be empty on entry; a leftover label would shift each text onto the
    // wrong feature.
    for (auto feature : OnboardingReadinessSnapshot::allFeatures) {
        auto* label = createCleanLabel(QString(), 12.5, FontWeight::medium, ModernTheme::label(), Qt::AlignLeft, readinessCard);
        label->setObjectName(QStringLiteral("onboarding.readiness.") + QString::fromLatin1(toString(feature).data(), int(toString(feature).size())));
        readinessLabels_.push_back(label);
    }
    // The layout closure is kept in a member and can be called after the page's widgets are gone.
    // It therefore holds guarded pointers and answers 0 once one of them has been deleted.
    QPointer<MenuBarHomeBannerView> banner(menuBarBanner_);
    QPointer<ModernCardBox> sc(switchCard), rc(readinessCard);
    QPointer<ModernToggleRow> login(loginRow_), hud(hudRow_);
    QPointer<ModernHairlineDivider> div(divider);
    // Lays the page out from the top edge down and answers the least height it needs. Only the
    // size of `r` counts. Rectangles have y growing upwards, and the last argument of place() is
    // the height of the parent they are measured in.
    activeStepRelayout_ = [=, this](QRectF r) {
        if (!banner || !sc || !rc || !login || !hud || !div || !readinessTitle_ || !readinessActionButton_) return 0.0;
        const auto& m = TextMeasurer::qt();
        const double W = r.width(), H = r.height();
        const double bh = banner->fittingHeight(W);
        const platform::Rect bannerFrame{{0, H - bh - 2}, {W, bh}};
        place(banner, bannerFrame, H);
        const double lh = std::ceil(login->fittingHeight(W)), hh = std::ceil(hud->fittingHeight(W));
        // One point for the divider and 4 of padding at each end. With both rows 48 high the card
        // is 105: the display row takes 4 to 52, the divider 52 to 53 and the login row 53 to 101,
        // so login is drawn on top.
        const double ch = 1 + lh + hh + 8;
        const platform::Rect cardFrame{{0, bannerFrame.origin.y - 12 - ch}, {W, ch}};
        place(sc, cardFrame, H);
        place(hud, {{0, 4}, {W, hh}}, ch);
        place(div, {{16, 4 + hh}, {std::max(W - 32, 60.0), 1}}, ch);
        place(login, {{0, hh + 5}, {W, lh}}, ch);
        // The readiness card takes what is left below the switches: 12 points of gap above it and
        // 4 below, but never less than 136 in height.
        const double rh = std::max(cardFrame.origin.y - 16, 136.0);
        place(rc, {{0, 4}, {W, rh}}, H);
        const double row = rh - 40;
        const double bw = std::min(fitWidthToTitle(readinessActionButton_, 132, 20), 224.0);
        place(readinessActionButton_, {{W - 16 - bw, std::round(row)}, {bw, 28}}, rh);
        const double th = std::ceil(ModernUI::cjkSafeSingleLineHeight(m, readinessTitle_->font()));
        const double tw = std::max(W - 16 - bw - 28, 120.0);
        place(readinessTitle_, {{16, std::round((28 - th) / 2 + row)}, {tw, std::max(th, 1.0)}}, rh);
        // Counting at least one line keeps the division below valid while nothing is listed.
        const std::size_t n = std::max<std::size_t>(readinessListed_.size(), 1);
        // Each listed line gets an equal share of the space under the title row, held between 20
        // and 28. A card 178 high with five lines has row 138 and slot floor(122 / 5) = 24, so the
        // lines start at 104, 80, 56, 32 and 8.
        const double slot = std::floor(std::max(row - 16, 76.0) / double(n));
        const double line = slot >= 20 ? std::min(slot, 28.0) : 20;
        int i = 0;
        for (std::size_t k = 0; k < readinessLabels_.size(); ++k) {
            KitLabel* label = readinessLabels_[k];
            if (!label || label->isHidden()) continue;
            // Counts visible labels, not the index k, so hidden features leave no gap in the list.
            ++i;
            const double top = row - 10 - i * line;
            const double lhgt = std::ceil(ModernUI::cjkSafeSingleLineHeight(m, label->font()));
            place(label, {{18, std::round((line - lhgt) / 2 + std::max(top, 8.0))}, {std::max(W - 36, 120.0), std::max(lhgt, 1.0)}}, rh);
        }
        // The readiness card's least height gives each listed line 24 below its title row.
        const double leastReadiness = std::max(40 + 18 + 24 * double(n), 136.0);
        // The same gaps as above, summed from top to bottom. At exactly this height the readiness
        // card comes out at leastReadiness.
        return bh + 2 + 12 + ch + 12 + leastReadiness + 4;
    };
    // Showing everything has to come before updateReadiness, which hides the labels of features
    // that are not listed; the other way round they would all reappear.
    for (QWidget* w : content_->findChildren<QWidget*>()) w->show();
    updateReadiness();
    // updateReadiness lays out only when the set of visible lines changed, so the first layout of
    // a new page is asked for here as well.
    relayoutPage();
    // The keyboard starts on the first switch of the page.
    loginRow_->toggleSwitch()->setFocus(Qt::OtherFocusReason);
    // The list follows status and configuration changes (statusMayHaveChanged) and the window's
    // activation, not a timer.
}

// Changes the autostart entry first and copies the value into the configuration only after that
// succeeded. On failure the switch goes back to its former position and the configuration stays
// untouched, so the copy never runs ahead of the entry.
void OnboardingWindowController::toggleLaunchAtLogin(bool isOn) {
    QPointer<ModernToggleRow> row(loginRow_);
    // Starts as an error, so a missing setLogin hook takes the same failure path as a refused
    // write.
    std::expected<void, std::string> done = std::unexpected(std::string("no autostart writer"));
    if (env_.setLogin) done = env_.setLogin(isOn);
    if (!done) {
        if (row) row->toggleSwitch()->setChecked(!isOn);
        FenroLog::warning("Onboarding", "autostart entry toggle failed: " + done.error());
        if (env_.showLoginFailure) env_.showLoginFailure(done.error());
        return;
    }
    FenroLog::info("Onboarding", std::string("launch at login ") + (isOn ? "on" : "off"));
    if (env_.writeSetting) env_.writeSetting([isOn](AppConfig& c) { c.general.launchAtLogin = isOn; });
}

void OnboardingWindowController::toggleActionHUD(bool isOn) {
    if (env_.writeSetting) env_.writeSetting([isOn](AppConfig& c) { c.general.showActionHUD = isOn; });
}

// Takes a fresh snapshot and brings labels, layout and button in line with it. It can be called at
// any time: without labels, when the finish step is not built, it does nothing.
void OnboardingWindowController::updateReadiness() {
    if (readinessLabels_.empty()) return;
    const OnboardingReadinessSnapshot snapshot = env_.readinessSnapshot ? env_.readinessSnapshot() : OnboardingReadinessSnapshot{};
    const auto listed = snapshot.listedFeatures();
    bool visibilityChanged = listed != readinessListed_;
    // Stored before relayoutPage runs, because the layout divides the card by the size of this
    // list.
    readinessListed_ = listed;
    for (std::size_t k = 0; k < readinessLabels_.size(); ++k) {
        KitLabel* label = readinessLabels_[k];
        if (!label) continue;
        const auto feature = OnboardingReadinessSnapshot::allFeatures[k];
        const bool shown = std::ranges::find(listed, feature) != listed.end();
        // Also catches a label whose real visibility disagrees with an unchanged list, as happens
        // right after the page has shown all its children.
        if (shown == label->isHidden()) visibilityChanged = true;
        label->setVisible(shown);
        const auto line = snapshot.line(feature, env_.aiChecks);
        const QString text = QString::fromStdString(OnboardingReadinessSnapshot::lineText(line.running, L10n::tr(line.nameKey), L10n::tr(line.stateKey)));
        label->setText(text);
        label->setToolTip(text);
        switch (line.tone) {
        case OnboardingReadinessSnapshot::LineTone::running: label->setColor(ModernTheme::accentGreenText()); break;
        case OnboardingReadinessSnapshot::LineTone::muted: label->setColor(ModernTheme::secondaryLabel()); break;
        case OnboardingReadinessSnapshot::LineTone::warning: label->setColor(ModernTheme::accentOrangeText()); break;
        }
    }
    if (visibilityChanged) relayoutPage();
    readinessAction_ = snapshot.action();
    if (!readinessActionButton_) return;
    if (env_.isRelaunching && env_.isRelaunching() && readinessAction_ == OnboardingReadinessSnapshot::Action::relaunch) {
        readinessActionButton_->setText(t("permission.relaunch.btn_restarting"));
        readinessActionButton_->setEnabled(false);
    } else {
        // The enabled state is left alone here. readinessActionClicked disables the button while
        // an action settles, and a refresh in that time must not make it clickable again.
        readinessActionButton_->setText(t(titleKey(readinessAction_)));
    }
    refitReadinessButton();
}

// Fits the button to a changed title without a full layout. The right edge stays 16 points inside
// the card: a width of 150 in a 500 wide card gives x = 334. A card without width has not been
// laid out yet and is skipped.
void OnboardingWindowController::refitReadinessButton() {
    if (!readinessActionButton_ || !readinessActionButton_->parentWidget()) return;
    QWidget* card = readinessActionButton_->parentWidget();
    if (card->width() <= 0) return;
    const double bw = std::min(fitWidthToTitle(readinessActionButton_, 132, 20), 224.0);
    readinessActionButton_->setGeometry(int(card->width() - 16 - bw), readinessActionButton_->y(), int(bw), 28);
}

void OnboardingWindowController::readinessActionClicked() {
    QPointer<ModernGlassButton> button(readinessActionButton_);
    if (!button || !button->isEnabled()) return;
    // Disabled before the action runs, so a second click cannot start it twice.
    button->setEnabled(false);
    using Action = OnboardingReadinessSnapshot::Action;
    switch (readinessAction_) {
    case Action::relaunch: {
        button->setText(t("permission.relaunch.btn_restarting"));
        refitReadinessButton();
        const bool started = env_.relaunch && env_.relaunch(currentStepIndex_);
        // A successful start leaves the button disabled with its restarting title. The pointer is
        // checked again because the hook may have taken the page down.
        if (!started && button) {
            button->setEnabled(true);
            updateReadiness();
        }
        return;
    }
    case Action::resume:
        if (env_.resumeListening) env_.resumeListening();
        break;
    case Action::retry:
        if (env_.retryListening) env_.retryListening();
        break;
    case Action::settings:
        // The walkthrough ends before the settings open. env_ is read after that call, so the
        // controller has to outlive it.
        finishWalkthrough(false);
        if (env_.openSettings) env_.openSettings();
        return;
    case Action::permissions: openMissingPermissionSettings(); break;
    }
    updateReadiness();
    // Without timers the button is released at once, in the same call.
    if (!env_.startsTimers) {
        if (button) button->setEnabled(true);
        updateReadiness();
        return;
    }
    QPointer<OnboardingWindowController> self(this);
    // The second refresh picks up a state that changes shortly after the action. Both guards are
    // needed, since the button can be deleted with its page while the controller lives on.
    QTimer::singleShot(350, this, [self, button] {
        if (!self || !button) return;
        button->setEnabled(true);
        button->update();
        self->updateReadiness();
    });
}

} // namespace morvane::app
