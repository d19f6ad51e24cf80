#include "MorvaneCore/Foundation/Localization/LocalizationEnvironment.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <fmt/format.h>

namespace morvane {

LocalizationEnvironment LocalizationEnvironment::live() {
    return {
        .systemLproj = [] { return app_language::resolveSystemLprojName(); },
        .bundle = [](std::string_view lproj) { return findLanguageBundle(ApplicationBundleLocation::main(), lproj); },
        // The user-defaults domain and the notification centre are bound here once the host services
        // provide them; until then the choice lives in the configuration only and the change is logged.
        .persist =
            [](AppLanguage language) {
                FenroLog::debug("L10n", fmt::format("Interface language set to {}", app_language::toString(language)));
            },
        .schedule = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); },
        .notify =
            [](AppLanguage language) {
                FenroLog::info("L10n", fmt::format("{} ({})", morvaneLanguageDidChange, app_language::toString(language)));
            },
    };
}

} // namespace morvane
