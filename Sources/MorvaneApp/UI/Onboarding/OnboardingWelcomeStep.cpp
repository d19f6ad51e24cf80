// The walkthrough's welcome step.
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"

#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingStepSupport.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

using namespace onboarding_steps;

// ---- Welcome step ----------------------------------------------------------------------------------

void OnboardingWindowController::buildWelcomeStep(QRectF) {
    // The welcome line is long in every language and this desktop's fonts run wider than the
    // frame was drawn for: it wraps to a second line rather than being cut.
    auto* title = ModernUI::makeWrappingLabel(t("onboarding.v2.s1.title"), 21, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, content_);
    title->setToolTip(title->text());
    title->setAccessibleHeading(true);
    auto* subtitle = ModernUI::makeWrappingLabel(t("onboarding.v2.s1.subtitle"), 13, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, content_);
    std::vector<ModernCategoryBadge*> badges;
    const std::pair<const char*, KitColor> badgeTexts[] = {{"onboarding.v2.s1.badge_privacy", ModernTheme::accentGreen()},
                                                            {"onboarding.v2.s1.badge_light", ModernTheme::accentBlue()},
                                                            {"onboarding.v2.s1.badge_device", ModernTheme::accentCyan()}};
    for (const auto& [key, tint] : badgeTexts) {
        // The rectangle is provisional: the relayout below reads the badge's width and gives it
        // its place and a height of 24.
        auto* badge = new ModernCategoryBadge(t(key), tint, QRectF(0, 0, 100, 24), content_);
        badge->setToolTip(t(key));
        badge->setAccessibleName(t(key));
        badges.push_back(badge);
    }
    welcomeStage_ = new WelcomeGestureStageView(content_);
    welcomeStage_->setObjectName(QStringLiteral("onboarding.v2.welcome_stage"));
    // The relayout function can be called as long as activeStepRelayout_ holds it, so it checks
    // these guards and asks for no height once a view is gone. The badges are captured as plain
    // pointers and rely on swapPage clearing activeStepRelayout_ before it takes the page's views
    // out.
    QPointer<KitLabel> t1(title), t2(subtitle);
    QPointer<WelcomeGestureStageView> stage(welcomeStage_);
    activeStepRelayout_ = [=](QRectF r) {
        if (!t1 || !t2 || !stage) return 0.0;
        const auto& m = TextMeasurer::qt();
        const double W = r.width(), H = r.height();
        const double w = std::max(W - 8, 200.0);
        const double th = std::max(std::ceil(ModernUI::measuredWrappedHeight(m, t1->text(), t1->font(), w)), 26.0);
        // Frames count y upwards from the bottom. With H = 400 and a title 26 high, ty is 372,
        // which leaves 2 above the title; a subtitle 18 high then starts at 348, and the first
        // badge row at 316.
        const double ty = H - th - 2;
        place(t1, {{4, ty}, {w, th}}, H);
        const double sh = std::ceil(ModernUI::measuredWrappedHeight(m, t2->text(), t2->font(), w));
        const double sy = ty - sh - 6;
        place(t2, {{4, sy}, {w, sh}}, H);
        std::vector<double> widths;
        for (auto* b : badges) widths.push_back(b->width());
        const auto frames = welcomeBadgeFrames(widths, W, w, sy - 32);
        double lastY = sy - 32;
        for (std::size_t i = 0; i < badges.size(); ++i) {
            place(badges[i], {{frames[i].x(), frames[i].y()}, {frames[i].width(), 24}}, H);
            lastY = frames[i].y();
        }
        // With the last badge row at 316, the stage is 302 high and ends 10 below it. The height
        // asked for is then 84 + 14 + 180 + 4 = 282, so a page of 400 need not grow.
        place(stage, {{0, 4}, {W, std::max(lastY - 14, 180.0)}}, H);
        stage->update();
        // The stage's least height below the texts and badges.
        return (H - lastY) + 14 + 180 + 4;
    };
    relayoutPage();
    // Qt keeps children hidden when they are added to a parent already on screen, so they are
    // shown here, after the first layout has placed them.
    for (QWidget* w : content_->findChildren<QWidget*>()) w->show();
    welcomeStage_->startAnimation(!env_.startsTimers);
}

} // namespace morvane::app
