#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Storage/ConfigTransferError.hpp"
#include "MorvaneCore/Exchange/FenroPackDocument.hpp"
#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A small JSON client of a community service where people share the rules of one profile as
// packages: it lists what the service offers and publishes a new package. The address is a
// setting ("fenro.community.endpoint"), never built in; it must be https, except on this
// machine's loopback. A listed package is installed only through the same checks and merge
// preview as a rule pack.
class CommunityRuleMarketplace {
public:
    static constexpr std::string_view endpointKey = "fenro.community.endpoint";
    // The most a list answer may hold.
    static constexpr std::size_t maximumListBytes = 8'000'000;
    static constexpr double requestTimeoutSeconds = 60;

    struct Package {
        std::string id;
        std::string title;
        std::string author;
        std::string appBundleIdentifier;
        std::vector<GestureRule> rules;
        // Seconds since 1970 UTC in memory; on the wire seconds since 2001-01-01 UTC.
        double updatedAt = 0;

        nlohmann::json encode() const;
        // Every key required; throws on a missing key or a value of the wrong type.
        static Package decode(const nlohmann::json& json);
        bool operator==(const Package&) const = default;
    };

    struct MarketplaceError {
        enum class Kind {
            // No address is stored.
            notConfigured,
            // Not an https address (plain http is accepted on the loopback only).
            insecureEndpoint,
            // An answer outside 200...299.
            serverRejected,
            // The list answer is not a JSON array of packages, or too large.
            invalidResponse,
            // The connection, TLS or the time-out failed; `message` has the transport's words.
            transport,
        };
        Kind kind = Kind::transport;
        std::string message;
        // The localized text shown to the user.
        std::string description() const;
        bool operator==(const MarketplaceError&) const = default;
    };

    static CommunityRuleMarketplace& shared();

    // The stored address, read afresh each time.
    std::optional<std::string> endpoint() const;
    void setEndpoint(const std::optional<std::string>& url);

    // A package of every rule of the profile, enabled or not, with a new id and the current date.
    static Package package(const AppProfile& profile, const std::string& title, const std::string& author);
    // The service's answer address: the endpoint with the path component "packages" appended.
    static std::expected<std::string, MarketplaceError> packagesURL(std::optional<std::string> endpoint);

    // Blocking; `cancel` (optional) stops the transfer from another thread.
    std::expected<void, MarketplaceError> publish(const Package& package, const std::atomic<bool>* cancel = nullptr) const;
    std::expected<std::vector<Package>, MarketplaceError> list(const std::atomic<bool>* cancel = nullptr) const;
    // The same on the user-initiated pool; the completion runs once on the main loop.
    void publishAsync(Package package, std::function<void(std::expected<void, MarketplaceError>)> completion) const;
    void listAsync(std::function<void(std::expected<std::vector<Package>, MarketplaceError>)> completion) const;

    // A package as a rule pack, so it is checked and previewed like any other pack.
    static FenroPackDocument packDocument(const Package& package);
    static std::expected<FenroPackMergePreview, ConfigTransferError> previewInstall(const Package& package, const AppConfig& config,
                                                                                   bool overwriteConflicts);
};

} // namespace morvane
