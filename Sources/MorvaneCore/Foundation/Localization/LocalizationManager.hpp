#pragma once

#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationEnvironment.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizedArgument.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace morvane {

// The process-wide interface language and the lookup of texts by key: the active language folder
// first, then the compiled tables with their fallback chains. Every member may be called from any
// thread.
class LocalizationManager : public std::enable_shared_from_this<LocalizationManager> {
    struct Token {};

public:
    // Created on first use over the live environment, following the system language.
    static LocalizationManager& shared();
    static std::shared_ptr<LocalizationManager> make(LocalizationEnvironment environment);

    LocalizationManager(Token, LocalizationEnvironment environment);

    // The text of `key`, formatted over `arguments` when there are any. Shown unformatted, a "%%"
    // reads as one percent sign.
    std::string tr(std::string_view key, std::span<const LocalizedArgument> arguments = {}) const;

    AppLanguage currentLanguage() const;
    std::string activeLprojName() const;
    // Changes on every effective language change.
    std::uint64_t revision() const;

    // Persists the choice at once; when the language or its lproj changes, switches the lookups and
    // announces the change once from the main loop (a burst of changes announces only the last).
    void setLanguage(AppLanguage language);

private:
    struct Snapshot {
        AppLanguage language = AppLanguage::system;
        std::string lproj;
        std::shared_ptr<const LanguageBundle> bundle;
    };

    void notifyIfCurrent(std::uint64_t token);

    const LocalizationEnvironment environment_;
    // Serialises language changes so that what is persisted and what is in force always agree.
    // Held across the environment's persist and bundle operations, which never call back in.
    std::mutex changeMutex_;
    // Guards the snapshot and the revision; never held while calling out.
    mutable std::mutex stateMutex_;
    Snapshot snapshot_;
    std::uint64_t revision_ = 0;
};

} // namespace morvane
