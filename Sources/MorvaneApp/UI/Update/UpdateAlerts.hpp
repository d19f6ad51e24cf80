#pragma once

#include "MorvaneApp/AppState/Update/UpdateAlertContent.hpp"

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace morvane::app {

// The alert of one check's outcome as a message box: title, the line under it, the buttons in
// order (Escape answers Later on the new-release alert) and, for a new release with notes, a
// read-only notes box of 460 × 150. Not shown yet; none for `cancelled`.
QMessageBox* makeUpdateAlertBox(const UpdateCheckOutcome& outcome, QWidget* parent = nullptr);

// Gives the box the theme's colours for its effective appearance (light or dark, contrast).
void applyUpdateAlertPalette(QWidget* box);

// Shows the alert without blocking the main loop and answers with the pressed button (0-based;
// none when it was closed otherwise).
void presentUpdateAlert(const UpdateCheckOutcome& outcome, std::function<void(std::optional<std::size_t>)> answered);

} // namespace morvane::app
