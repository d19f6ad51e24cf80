/*
 * Keeps one translator for Qt's own strings installed in the application and swaps it when the
 * interface language changes. The language name is mapped to a catalogue name, which is compared
 * with the one recorded in the shared state to decide whether anything has to be loaded. Changes
 * arrive as notifications and are handed to the main loop, where the swap happens.
 */
#include "MorvaneApp/UI/Common/QtOwnTranslations.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationEnvironment.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace morvane::app::QtOwnTranslations {

namespace {

struct Loaded {
    std::unique_ptr<QTranslator> translator;
    QString catalogue;
};

// Allocated once and never deleted, so no translator is destroyed during static destruction, when
// the application object may be gone.
Loaded& loaded() {
    static auto* const state = new Loaded;
    return *state;
}

} // namespace

QString catalogueFor(std::string_view lproj) {
    if (lproj == "zh-Hans") return QStringLiteral("qtbase_zh_CN");
    if (lproj == "zh-Hant") return QStringLiteral("qtbase_zh_TW");
    if (lproj == "ja") return QStringLiteral("qtbase_ja");
    return {};
}

bool follow(std::string_view lproj, const QString& folder) {
    auto& state = loaded();
    const QString catalogue = catalogueFor(lproj);
    // A catalogue that failed to load leaves no translator, so the next call tries it again.
    if (catalogue == state.catalogue && (catalogue.isEmpty() || state.translator)) return static_cast<bool>(state.translator);
    if (state.translator) {
        QCoreApplication::removeTranslator(state.translator.get());
        state.translator.reset();
    }
    state.catalogue = catalogue;
    if (catalogue.isEmpty()) return false;
    const QString directory = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(catalogue, directory)) {
        FenroLog::info("Localization", "Qt's own texts stay in English: no " + catalogue.toStdString() + ".qm in " +
                                           directory.toStdString() + " (Debian's qt6-translations-l10n installs it)");
        return false;
    }
    // Qt does not take ownership here, so the state must keep the translator alive.
    QCoreApplication::installTranslator(translator.get());
    state.translator = std::move(translator);
    return true;
}

void followInterfaceLanguage() {
    follow(LocalizationManager::shared().activeLprojName());
    static const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(morvaneLanguageDidChange), std::nullopt, [](const platform::Notification&) {
            // The language is read when the task runs, so quick successive changes end on the
            // latest.
            platform::MainLoop::shared().post([] { follow(LocalizationManager::shared().activeLprojName()); });
        });
    (void)token;
}

} // namespace morvane::app::QtOwnTranslations
