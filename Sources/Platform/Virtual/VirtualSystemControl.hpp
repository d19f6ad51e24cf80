#pragma once

#include "Platform/SystemControl.hpp"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace morvane::platform {

class VirtualDesktop;

// Records the commands asked for; quitting an application terminates it on the desktop unless a
// test made it refuse. Like a bare desktop, it has no overview, launcher or screenshot of its own
// until a test offers them.
class VirtualSystemControl final : public SystemControl {
public:
    explicit VirtualSystemControl(std::weak_ptr<VirtualDesktop> desktop);
    bool supports(Command command) const override;
    bool perform(Command command) override;
    bool terminate(ProcessID pid) override;

    // ---- test controls
    void setSupported(Command command, bool supported);
    void setRefusesToQuit(ProcessID pid, bool refuses);
    std::vector<Command> performed() const;

private:
    const std::weak_ptr<VirtualDesktop> desktop_;
    mutable std::mutex mutex_;
    std::set<Command> unsupported_{Command::showOverview, Command::showApplicationLauncher, Command::captureScreenshotArea};
    std::set<ProcessID> refusing_;
    std::vector<Command> performed_;
};

} // namespace morvane::platform
