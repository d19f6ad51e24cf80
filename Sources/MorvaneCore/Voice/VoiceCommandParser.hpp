#pragma once

#include "MorvaneCore/Voice/VoiceApplicationCatalog.hpp"
#include "MorvaneCore/Voice/VoiceCommandEvaluation.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Turns one utterance into an action from fixed phrase tables (window, system, navigation and
// tab commands in Chinese, English and Japanese) and spoken application launches, without any
// network service. Immutable after construction; callable from any thread.
class VoiceCommandParser {
public:
    using CatalogProvider = std::function<VoiceApplicationCatalog(const std::map<std::string, std::string>& customAliases)>;

    struct PhraseRow {
        std::vector<std::string> phrases;
        ActionModel action;
    };

    // Over the live application catalog.
    static VoiceCommandParser& shared();
    explicit VoiceCommandParser(CatalogProvider applicationCatalog);

    // The built-in spoken application names.
    static const std::map<std::string, VoiceApplicationCatalog::AliasTarget>& defaultAppAliases();
    // The 27 command rows, in match order.
    static const std::vector<PhraseRow>& commandTable();
    // The words that ask to open or switch to the application named after them, in search order.
    static std::vector<std::string> launchVerbPrefixes();

    VoiceCommandEvaluation evaluate(std::string_view text, const std::optional<std::string>& wakeWord,
                                    const std::map<std::string, std::string>& customAliases) const;
    std::optional<ParsedVoiceCommand> parse(std::string_view text, const std::optional<std::string>& wakeWord,
                                            const std::map<std::string, std::string>& customAliases) const;

    // The application the last of a chain of launch requests names, when every request before it
    // resolves too.
    static std::optional<VoiceApplicationCatalog::Application> launchTarget(std::string_view command,
                                                                           const VoiceApplicationCatalog& catalog);
    static std::optional<VoiceApplicationCatalog::Application> launchTargetOfClause(std::string_view segment,
                                                                                   const VoiceApplicationCatalog& catalog);

private:
    CatalogProvider applicationCatalog_;
};

} // namespace morvane
