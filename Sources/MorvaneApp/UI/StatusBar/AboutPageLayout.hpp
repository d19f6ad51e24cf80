#pragma once

#include "MorvaneApp/UI/StatusBar/ControlCenterLayout.hpp"
#include "MorvaneApp/UI/StatusBar/MakerSitePages.hpp"

#include <functional>
#include <map>
#include <string>

namespace morvane::app {

// Every view the About page places. Frames are (x, y, w, h) with y down: the page header and the
// cards in the document, everything else in its card.
enum class AboutElement {
    title, subtitle, heroCard, guideCard, permCard, diagnosticsCard, feedbackCard, document,
    heroIcon, heroName, heroBadge, checkUpdate, changelog, heroDesc, heroTag,
    guideIcon, guideHead, guideSub, replayGuide, userManual,
    permIcon, permTitle, permSub, permPill, grantPermission, relaunchPermission, permDivider,
    resetIcon, resetTitle, resetSub, resetPermission, permTip,
    diagTitle, rulesIcon, rulesHead, rulesVal, archIcon, archHead, archVal,
    feedbackIcon, feedbackTitle, feedbackDesc, feedbackEmail, feedbackDivider,
    feedbackEmailButton, feedbackSite, feedbackDiscussions, feedbackShare, feedbackAffiliate, feedbackExport, feedbackStatus,
};

// The measures of the views as they are now (Qt's font metrics in the page, fixed figures in
// tests). A view that is absent or hidden answers false to `shown`.
struct AboutMeasures {
    std::function<bool(AboutElement)> shown;
    // One-line height, wrapped height at a width, natural one-line width.
    std::function<double(AboutElement)> singleLineHeight;
    std::function<double(AboutElement, double width)> wrappedHeight;
    std::function<double(AboutElement)> naturalWidth;
    // A button fitted to its title (minimum width, padding).
    std::function<double(AboutElement, double minWidth, double padding)> fit;
    double badgeWidth = 72;
    double pillWidth = 88;
    // The restart button comes first and takes the primary style.
    bool relaunchIsPrimary = false;
};

struct AboutPageLayout {
    AboutColumn column;
    std::map<AboutElement, CardRect> frames;
    CardRect operator[](AboutElement e) const {
        auto it = frames.find(e);
        return it == frames.end() ? CardRect{} : it->second;
    }
};

// The whole layout pass for the available width W and the visible height H.
AboutPageLayout layoutAboutPage(double availableWidth, double visibleHeight, const AboutMeasures& measures);

// "x86_64 · Debian GNU/Linux 12 (bookworm)": the processor architecture and the system's name.
std::string architectureDescription(const std::string& machine, const std::string& systemName);
// The same for the running system (uname and /etc/os-release).
std::string architectureDescription();

} // namespace morvane::app
