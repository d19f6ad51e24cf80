#pragma once

#include "MorvaneCore/Actions/SystemActionType.hpp"

#include <QComboBox>

#include <functional>
#include <optional>
#include <string>

namespace morvane::app {

// Whether a system action runs on this desktop, and why not when it does not (none: it runs).
using SystemActionAvailability = std::function<std::optional<std::string>(SystemActionType)>;
// This desktop's answer (SystemCommands::unavailableReason).
SystemActionAvailability liveSystemActionAvailability();

// Fills a pop-up with every system action in declaration order (item n is the n-th action, so a
// stored choice always has its place). An action this desktop cannot run is shown as not
// available here, cannot be chosen, and tells why in its tool tip (the pop-up's own while it is the
// current item, as a stored rule may still hold it).
void fillSystemActionPopup(QComboBox* popup, const SystemActionAvailability& availability = liveSystemActionAvailability());
// A stored choice this desktop cannot run stays selected and tells why on the pop-up itself: the
// pop-up's tool tip follows its current item's.
void showCurrentItemReason(QComboBox* popup);
// Marks one item of any pop-up the same way (its title kept as the name shown).
void markItemUnavailable(QComboBox* popup, int index, const QString& name, const std::string& reason);

} // namespace morvane::app
