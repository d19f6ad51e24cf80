#pragma once

#include "Platform/Displays.hpp"
#include "Platform/Virtual/VirtualObserverList.hpp"

#include <memory>

namespace morvane::platform {

class VirtualDesktop;

// The desktop's displays. The first display is the main display; interface coordinates flip
// window-server ones around the main display's top edge.
class VirtualDisplays final : public Displays {
public:
    explicit VirtualDisplays(std::weak_ptr<VirtualDesktop> desktop);
    ~VirtualDisplays() override;

    std::vector<Screen> screens() const override;
    std::optional<Screen> mainScreen() const override;
    DisplayID mainDisplayID() const override;
    std::vector<DisplayID> activeDisplays() const override;
    std::optional<Rect> displayBounds(DisplayID id) const override;
    bool isOnline(DisplayID id) const override;
    bool isBuiltIn(DisplayID id) const override;
    std::optional<std::string> displayUUID(DisplayID id) const override;
    ObserverID observeScreenParameters(std::function<void()> handler) override;
    void removeObserver(ObserverID id) override;
    // How many screen-parameter observers are registered, the desktop's own included.
    std::size_t observerCount() const { return observers_->size(); }

private:
    void startObserving();

    std::weak_ptr<VirtualDesktop> desktop_;
    std::shared_ptr<VirtualObserverList<std::function<void()>>> observers_;
    std::uint64_t changeObserver_ = 0;
};

} // namespace morvane::platform
