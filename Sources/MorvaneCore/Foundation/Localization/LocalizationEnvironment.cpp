/*
 * Binds the operations the localization manager needs to the real host: user defaults, main loop,
 * notification centre and the application's language folders. live() only packs callables, so
 * nothing is read, stored or posted until the manager calls them.
 */
#include "MorvaneCore/Foundation/Localization/LocalizationEnvironment.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <fmt/format.h>

namespace morvane {

namespace {

constexpr std::string_view appleLanguagesKey = "AppleLanguages";

// "system" removes the override so the next launch follows the system again; a concrete language
// is stored as a one-element list of its folder name.
void persistLanguage(AppLanguage language) {
    auto& defaults = platform::UserDefaults::standard();
    // Both branches give a result of the same kind, so one check covers them. A failure is only
    // logged; the caller gets no sign of it and the language still switches for this run.
    const auto result = language == AppLanguage::system
                            ? defaults.remove(appleLanguagesKey)
                            : defaults.setStringArray(appleLanguagesKey, {std::string(app_language::toString(language))});
    if (!result) {
        FenroLog::warning("L10n", fmt::format("Could not remember the interface language {}: {}",
                                              app_language::toString(language), result.error().description()));
    }
}

} // namespace

LocalizationEnvironment LocalizationEnvironment::live() {
    // Designated initialisers must follow the order in which the struct declares its members. The
    // bundle callable works out the application's location anew on each call.
    return {
        .systemLproj = [] { return app_language::resolveSystemLprojName(); },
        .bundle = [](std::string_view lproj) { return findLanguageBundle(ApplicationBundleLocation::main(), lproj); },
        .persist = persistLanguage,
        .schedule = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); },
        .notify =
            [](AppLanguage language) {
                platform::NotificationCenter::defaultCenter().post(std::string(morvaneLanguageDidChange),
                                                                   std::string(app_language::toString(language)));
            },
    };
}

} // namespace morvane
