#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"

namespace morvane::app {

// Alerts as Qt message boxes: a window-modal sheet on the active window when asked for and one
// exists, else a window of its own. Never blocks the main loop (the box is opened, not exec'd).
class QtAlertPresenter final : public AlertPresenter {
public:
    explicit QtAlertPresenter(std::shared_ptr<PresentationLog> log) : AlertPresenter(std::move(log)) {}
    bool hasKeyWindow() const override;
    void present(const Alert& alert, bool asSheet, Completion completion) override;
};

} // namespace morvane::app
