#pragma once

#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"
#include "MorvaneCore/Foundation/Localization/LanguageBundle.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace morvane {

// Name of the notification posted on the default centre after an effective interface-language
// change; its object is the new language's raw value ("ja", "system", ...). Observers rebuild their
// texts.
inline constexpr std::string_view morvaneLanguageDidChange = "MorvaneLanguageDidChangeNotification";

// The operations through which the localization manager touches the platform.
struct LocalizationEnvironment {
    // The lproj name that follows the system's languages.
    std::function<std::string()> systemLproj;
    // The application's language folder for an lproj name, or null when it has none.
    std::function<std::shared_ptr<const LanguageBundle>(std::string_view lproj)> bundle;
    // Remembers the choice for the next launch ("AppleLanguages" in the application's defaults).
    std::function<void(AppLanguage)> persist;
    // Runs work later on the main loop.
    std::function<void(std::function<void()>)> schedule;
    // Announces `morvaneLanguageDidChange` with the language.
    std::function<void(AppLanguage)> notify;

    static LocalizationEnvironment live();
};

} // namespace morvane
