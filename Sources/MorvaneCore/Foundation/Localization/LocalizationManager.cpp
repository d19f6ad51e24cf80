/*
 * Keeps the interface language in force and turns keys into finished text. Lookups copy what they
 * need from the snapshot under stateMutex_ and work on the copy, while setLanguage replaces the
 * snapshot as a whole, so one lookup never mixes two languages. A change is persisted, compared
 * with the current state, switched and then announced through the environment's scheduler, with
 * the revision number tying an announcement to its change.
 */
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"
#include "MorvaneCore/Foundation/Localization/SafeLocalizedFormat.hpp"

namespace morvane {

namespace {

// The sentinel a language folder answers for a key it does not hold.
constexpr std::string_view notFoundSentinel = "__MORVANE_NOT_FOUND__";

} // namespace

LocalizationManager& LocalizationManager::shared() {
    // Never destroyed: texts may still be looked up while other statics are torn down at exit.
    static const auto* instance = new std::shared_ptr<LocalizationManager>(make(LocalizationEnvironment::live()));
    return **instance;
}

std::shared_ptr<LocalizationManager> LocalizationManager::make(LocalizationEnvironment environment) {
    // weak_from_this in setLanguage needs an object owned by a shared_ptr, which make_shared
    // provides.
    return std::make_shared<LocalizationManager>(Token{}, std::move(environment));
}

LocalizationManager::LocalizationManager(Token, LocalizationEnvironment environment)
    : environment_(std::move(environment)) {
    snapshot_.language = AppLanguage::system;
    snapshot_.lproj = environment_.systemLproj();
    snapshot_.bundle = environment_.bundle(snapshot_.lproj);
}

std::string LocalizationManager::tr(std::string_view key, std::span<const LocalizedArgument> arguments) const {
    std::string lproj;
    std::shared_ptr<const LanguageBundle> bundle;
    {
        std::lock_guard lock(stateMutex_);
        lproj = snapshot_.lproj;
        // Sharing ownership keeps the old folder's tables alive if setLanguage swaps the snapshot
        // during this lookup.
        bundle = snapshot_.bundle;
    }
    std::string text;
    if (bundle) text = bundle->localizedString(key, "Localizable", notFoundSentinel);
    if (!bundle || text == notFoundSentinel) text = LocalizationData::fallback(key, lproj);
    if (arguments.empty()) return SafeLocalizedFormat::unescapePercents(text);
    return SafeLocalizedFormat::format(text, arguments);
}

AppLanguage LocalizationManager::currentLanguage() const {
    std::lock_guard lock(stateMutex_);
    return snapshot_.language;
}

std::string LocalizationManager::activeLprojName() const {
    std::lock_guard lock(stateMutex_);
    return snapshot_.lproj;
}

std::uint64_t LocalizationManager::revision() const {
    std::lock_guard lock(stateMutex_);
    return revision_;
}

void LocalizationManager::setLanguage(AppLanguage language) {
    std::uint64_t token = 0;
    {
        std::lock_guard change(changeMutex_);
        environment_.persist(language);
        std::string lproj = language == AppLanguage::system ? environment_.systemLproj()
                                                             : std::string(app_language::toString(language));
        {
            std::lock_guard lock(stateMutex_);
            // Both parts count: going from system to Japanese is a change even when the system
            // already resolved to "ja", and choosing system again switches if the system's
            // language has moved on meanwhile.
            if (language == snapshot_.language && lproj == snapshot_.lproj) return;
        }
        auto bundle = environment_.bundle(lproj);
        std::lock_guard lock(stateMutex_);
        snapshot_ = {language, std::move(lproj), std::move(bundle)};
        token = ++revision_;
    }
    // Scheduled after both locks are released, so a scheduler that ran the work at once would not
    // deadlock here. The weak pointer lets the manager go away with an announcement still queued.
    environment_.schedule([weak = weak_from_this(), token] {
        if (auto self = weak.lock()) self->notifyIfCurrent(token);
    });
}

void LocalizationManager::notifyIfCurrent(std::uint64_t token) {
    AppLanguage language;
    {
        std::lock_guard lock(stateMutex_);
        // From revision 0, two quick changes queue tokens 1 and 2; if the first runs when the
        // revision is already 2, it returns and only the second announces.
        if (revision_ != token) return;
        language = snapshot_.language;
    }
    environment_.notify(language);
}

} // namespace morvane
