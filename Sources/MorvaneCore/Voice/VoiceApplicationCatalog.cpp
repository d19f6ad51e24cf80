#include "MorvaneCore/Voice/VoiceApplicationCatalog.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <algorithm>

namespace morvane {

namespace {
std::string key(const std::string& text) { return ExclusionText::lowercased(UnicodeText::trimmed(text)); }
} // namespace

VoiceApplicationCatalog::VoiceApplicationCatalog(const std::vector<Application>& applications,
                                                 const std::map<std::string, AliasTarget>& aliases,
                                                 const std::map<std::string, std::string>& customAliases,
                                                 FindApplication findApplication)
    : findApplication_(std::move(findApplication)) {
    // std::map iterates in byte order, which for UTF-8 is code-point order.
    for (const auto& [spoken, target] : aliases) {
        const std::string shown = target.nameKey.empty() ? target.name : L10n::tr(target.nameKey);
        registerName(spoken, target.bundleId, shown);
        registerName(target.name, target.bundleId, shown);
    }
    std::vector<Application> running = applications;
    std::stable_sort(running.begin(), running.end(),
                     [](const Application& a, const Application& b) { return a.bundleIdentifier < b.bundleIdentifier; });
    for (const auto& app : running) registerName(app.name, app.bundleIdentifier, app.name);

    std::map<std::string, std::map<std::string, Application>> overrides;
    for (const auto& [alias, target] : customAliases) {
        const std::string n = key(alias);
        const std::string b = key(target);
        if (n.empty() || b.empty()) continue;
        const auto known = identifiers_.find(b);
        const Application app = known != identifiers_.end() ? known->second : Application{target, alias};
        identifiers_[b] = app;
        overrides[n][b] = app;
    }
    for (auto& [spoken, inner] : overrides) names_[spoken] = std::move(inner);
}

void VoiceApplicationCatalog::registerName(const std::string& spokenName, const std::string& bundleIdentifier,
                                           const std::string& name) {
    const std::string n = key(spokenName);
    const std::string b = key(bundleIdentifier);
    if (n.empty() || b.empty()) return;
    const Application app{bundleIdentifier, name};
    identifiers_[b] = app;
    names_[n][b] = app;
}

std::optional<VoiceApplicationCatalog::Application> VoiceApplicationCatalog::lookup(
    const std::optional<std::string>& spokenName, const std::optional<std::string>& bundleIdentifier) const {
    const std::string k = spokenName ? key(*spokenName) : std::string();
    const std::string q = bundleIdentifier ? key(*bundleIdentifier) : std::string();
    std::optional<Application> byName;
    if (!k.empty()) {
        if (const auto found = names_.find(k); found != names_.end()) {
            if (found->second.size() != 1) return std::nullopt;
            byName = found->second.begin()->second;
        } else {
            if (!findApplication_) return std::nullopt;
            auto app = findApplication_(UnicodeText::trimmed(*spokenName));
            if (!app || key(app->bundleIdentifier).empty()) return std::nullopt;
            byName = std::move(app);
        }
    }
    if (q.empty()) return byName;
    if (byName && key(byName->bundleIdentifier) != q) return std::nullopt;
    if (const auto known = identifiers_.find(q); known != identifiers_.end()) return known->second;
    return byName;
}

} // namespace morvane
