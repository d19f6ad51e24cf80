#pragma once

#include "MorvaneApp/AppState/AIAnswer/StyledText.hpp"
#include "MorvaneCore/Configuration/AIConfig.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// Turns the raw failure text of an AI request (the client's own refusals, an HTTP status with the
// service's body, a network error) into a short title, a few tips and the raw text, in one of
// fifteen categories.
namespace AIErrorPresenter {

enum class Category { consent, no_api_key, keyring, keyring_slow, key_missing, payment, auth, not_found, rate_limit, server, offline, timeout, tls, proxy, dns, generic };

struct FriendlyError {
    std::string title;
    std::vector<std::string> tips;
    // The message as received, with the request's key and proxy password blanked out.
    std::string technical;
    bool operator==(const FriendlyError&) const = default;
};

std::string_view name(Category category);
// None for a cancellation. The client's own consent, missing-key and unreadable-key refusals are
// known by their text in any of the four languages, so their cards appear whatever the language was when the
// request failed; everything else is matched by the markers of its kind.
std::optional<Category> categorize(std::string_view message, const std::optional<AIConfig>& config);
std::optional<FriendlyError> explain(std::string_view message, const std::optional<AIConfig>& config);
// The warning sign and the title, and the first tip on a second line.
std::string shortText(const FriendlyError& friendly);
// The card shown in place of an answer.
StyledText renderCard(const FriendlyError& friendly);

} // namespace AIErrorPresenter
} // namespace morvane::app
