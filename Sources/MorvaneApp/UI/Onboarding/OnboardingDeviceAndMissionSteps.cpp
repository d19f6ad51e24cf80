// The walkthrough's device step and its missions step, with the heading both open with.
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"

#include "MorvaneApp/AppState/OnboardingDeviceSetup.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingStepSupport.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

using namespace onboarding_steps;

// ---- Device step -----------------------------------------------------------------------------------

namespace {

// The title and subtitle every later page opens with; the page's body below them.
struct PageHeading {
    // The labels are created as children of the page; this struct only carries the pointers to the
    // caller.
    KitLabel* title;
    KitLabel* subtitle;
};
PageHeading makeHeading(const char* titleKey, const char* subtitleKey, QWidget* parent) {
    // The titles are long in every language: they wrap rather than being cut.
    auto* title = ModernUI::makeWrappingLabel(t(titleKey), 21, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, parent);
    title->setToolTip(title->text());
    title->setAccessibleHeading(true);
    auto* subtitle = ModernUI::makeWrappingLabel(t(subtitleKey), 12.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, parent);
    subtitle->setToolTip(subtitle->text());
    return {title, subtitle};
}
// Lays the heading out from the top of a W × H content; the subtitle's lower edge (y up).
double layoutHeading(KitLabel* title, KitLabel* subtitle, double W, double H) {
    const auto& m = TextMeasurer::qt();
    // With W = 600, H = 400, a one-line title of 26 and a subtitle of 16, the title's lower edge
    // is 372 and the returned subtitle edge is 350.
    const double tw = std::max(W - 8, 200.0);
    const double th = std::max(std::ceil(ModernUI::measuredWrappedHeight(m, title->text(), title->font(), tw)), 26.0);
    const double ty = H - th - 2;
    place(title, {{4, ty}, {tw, th}}, H);
    const double sh = std::ceil(ModernUI::measuredWrappedHeight(m, subtitle->text(), subtitle->font(), tw));
    const double sy = ty - sh - 6;
    place(subtitle, {{4, sy}, {tw, sh}}, H);
    return sy;
}

} // namespace

void OnboardingWindowController::buildDeviceSetupStep(QRectF bounds) {
    const auto heading = makeHeading("onboarding.v2.s4.title", "onboarding.v2.s4.subtitle", content_);
    OnboardingDeviceTestView::Hooks hooks;
    hooks.read = env_.readConfiguration;
    hooks.write = env_.writeSetting;
    // Without timers the hook stays empty, and the view then skips its look for conflicting tools.
    if (env_.startsTimers) hooks.scrollConflicts = env_.scrollConflicts;
    hooks.eases = env_.startsTimers;
    const double W = bounds.width(), H = bounds.height();
    // A starting frame only: the relayoutPage call below is there to fit it to the measured
    // heading.
    deviceTestView_ = new OnboardingDeviceTestView(flippedToQt(QRectF(0, 4, W, std::max(H - 76, 260.0)), H), std::move(hooks), content_);
    // The stored function can be called after the page's widgets are gone. It holds guarded
    // pointers and answers 0 when one of them has been deleted.
    QPointer<KitLabel> t1(heading.title), t2(heading.subtitle);
    QPointer<OnboardingDeviceTestView> device(deviceTestView_);
    activeStepRelayout_ = [=](QRectF r) {
        if (!t1 || !t2 || !device) return 0.0;
        const double sy = layoutHeading(t1, t2, r.width(), r.height());
        // The order matters: leastHeight() returns what the last relayout computed, so it is read
        // after the view has its new size. The relayout is called outright because setting an
        // unchanged size sends no resize event.
        place(device, {{0, 4}, {r.width(), std::max(sy - 10, 220.0)}}, r.height());
        device->relayout();
        // The height the page needs: heading, gap of 10, view and lower margin of 4. With
        // r.height() = 500, sy = 430 and a least height of 250 that is 70 + 10 + 250 + 4 = 334.
        return (r.height() - sy) + 10 + std::max(device->leastHeight(), 220.0) + 4;
    };
    // The touchpad's content is taller than the mouse's: the page follows a switch of mode.
    QPointer<OnboardingWindowController> self(this);
    // Set after construction, so the view's first build, which runs in its constructor, finds no
    // callback; the call below does the first layout instead.
    deviceTestView_->onLeastHeightChanged = [self] {
        if (self) self->relayoutPage();
    };
    relayoutPage();
    // A widget added to a parent that is already visible stays hidden until it is shown. Showing
    // the direct children brings up their own children too, apart from those hidden on purpose.
    for (QWidget* w : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->show();
}

// ---- Missions step ---------------------------------------------------------------------------------

void OnboardingWindowController::buildMissionStep(QRectF bounds) {
    const auto heading = makeHeading("onboarding.v2.s5.title", "onboarding.v2.s5.subtitle", content_);
    guidedMissionView_ = new GuidedGestureMissionView(env_.startsTimers, content_);
    const double W = bounds.width(), H = bounds.height();
    // Provisional like the device step's frame; the layout function below replaces it with one
    // based on the measured heading.
    guidedMissionView_->setGeometry(flippedToQt(QRectF(0, 4, W, std::max(H - 62, 260.0)), H).toAlignedRect());
    QPointer<OnboardingWindowController> self(this);
    guidedMissionView_->onAllMissionsCompleted = [self] {
        // The missions may be completed while another step is current; the button is then left
        // alone.
        if (self && self->currentStepIndex_ == 4) self->primary_->update();
    };
    guidedMissionView_->edgeSnappingWorks = env_.edgeSnappingWorks;
    QPointer<KitLabel> t1(heading.title), t2(heading.subtitle);
    QPointer<GuidedGestureMissionView> missions(guidedMissionView_);
    activeStepRelayout_ = [=](QRectF r) {
        if (!t1 || !t2 || !missions) return 0.0;
        const double sy = layoutHeading(t1, t2, r.width(), r.height());
        // The missions' badge row, title, least stage and coach line.
        const auto& m = TextMeasurer::qt();
        const double tw = std::max(r.width() - 8, 160.0);
        // The fixed parts add up to 230, so a title of 26 gives 256. The floor of 240 counts only
        // for a title lower than 10.
        const double least = std::max(34 + std::ceil(ModernUI::measuredWrappedHeight(m, missions->missionTitleLabel()->text(),
                                                                                        missions->missionTitleLabel()->font(), tw)) +
                                          8 + 140 + 8 + 38 + 2,
                                      240.0);
        // The view never gets less than its least height. With r.height() = 300 and sy = 230 it
        // gets 256 instead of 220, and the returned 70 + 10 + 256 + 4 = 340 is more than the
        // height passed in.
        place(missions, {{0, 4}, {r.width(), std::max(sy - 10, least)}}, r.height());
        missions->relayout();
        return (r.height() - sy) + 10 + least + 4;
    };
    relayoutPage();
    for (QWidget* w : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->show();
    // Comes last, when the mission view has been laid out and shown.
    if (env_.refreshPracticeRects) env_.refreshPracticeRects();
}

} // namespace morvane::app
