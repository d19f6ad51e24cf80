#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneApp/UI/Common/AlertBoxes.hpp"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QMessageBox;

namespace morvane::app {

// Alerts as Qt message boxes: a window-modal sheet on the active window when asked for and that
// window can take one (it carries no other sheet and is not rolling one up), else a window of its
// own. Never blocks the main loop (the box is opened, not exec'd).
//
// The first button is the default; of two or more the last is the cancel button (Escape and the
// window's close button answer it), so every box can be closed. When the application quits, every
// open box is closed and answered as cancelled.
class QtAlertPresenter final : public AlertPresenter {
public:
    explicit QtAlertPresenter(std::shared_ptr<PresentationLog> log);
    bool hasKeyWindow() const override;
    void present(const Alert& alert, bool asSheet, Completion completion) override;

    // A longer informative text shows this much, the whole of it in the box's scrollable details.
    static constexpr int longTextShownLines = 24;
    static constexpr long long longTextShownCharacters = 4000;
    // The width a box's texts wrap at (a sentence or two on a line, as the update alerts have); a
    // shorter text keeps its own, and the screen's width bounds both.
    static constexpr int textWidth = AlertBoxes::textWidth;
    // The response a box closed without a button gets: its cancel button's (its only one's).
    static int cancelResponse(std::size_t buttonCount);
    // Closes every open box, each answered as cancelled.
    void closeAll();
    std::size_t openBoxCount() const;

private:
    std::vector<QPointer<QMessageBox>> boxes_;
    // Ties the quit hook to this presenter's life.
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

} // namespace morvane::app
