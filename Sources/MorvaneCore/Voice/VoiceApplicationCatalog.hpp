#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// Which application a spoken name (or an identifier an AI proposes) stands for. Built afresh for
// each evaluation; a name that designates more than one application resolves to none.
class VoiceApplicationCatalog {
public:
    struct Application {
        std::string bundleIdentifier;
        std::string name;
        bool operator==(const Application&) const = default;
    };
    // The target of a built-in spoken alias.
    struct AliasTarget {
        std::string bundleId;
        // Also heard as a spoken name.
        std::string name;
        // What is shown for the application, in the interface language; empty: the name.
        std::string nameKey;
        bool operator==(const AliasTarget&) const = default;
    };
    using FindApplication = std::function<std::optional<Application>(const std::string& spokenName)>;

    VoiceApplicationCatalog(const std::vector<Application>& applications, const std::map<std::string, AliasTarget>& aliases,
                            const std::map<std::string, std::string>& customAliases, FindApplication findApplication);

    std::optional<Application> lookup(const std::optional<std::string>& spokenName,
                                      const std::optional<std::string>& bundleIdentifier) const;

    // Keys are trimmed and lower-cased.
    const std::map<std::string, std::map<std::string, Application>>& names() const { return names_; }
    const std::map<std::string, Application>& identifiers() const { return identifiers_; }

private:
    void registerName(const std::string& spokenName, const std::string& bundleIdentifier, const std::string& name);

    std::map<std::string, std::map<std::string, Application>> names_;
    std::map<std::string, Application> identifiers_;
    FindApplication findApplication_;
};

} // namespace morvane
