#pragma once

#include "Platform/CapturedImage.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// What the user most likely wants to do with the text of a captured region.
enum class AIOcrDetectedIntent { codeOrError, formula, table, foreignLanguage, generalText, pureImage };

std::string_view toString(AIOcrDetectedIntent intent);
std::optional<AIOcrDetectedIntent> aiOcrDetectedIntentFromString(std::string_view raw);
void to_json(nlohmann::json& json, const AIOcrDetectedIntent& intent);
void from_json(const nlohmann::json& json, AIOcrDetectedIntent& intent);

// Reads the text of a captured picture and guesses the intent behind it. No state.
class AIOcrEngine {
public:
    struct Recognized {
        // The lines joined by "\n".
        std::string full;
        std::vector<std::string> lines;
        bool operator==(const Recognized&) const = default;
    };

    static AIOcrEngine& shared();

    // Blocks while the engine reads.
    static Recognized recognizeTextSync(const platform::CapturedImage& image, bool fast,
                                        const std::vector<std::string>& recognitionLanguages);
    // Reads on the background pool; `done` runs on the main loop.
    static void recognizeText(platform::CapturedImage image, bool fast, std::vector<std::string> recognitionLanguages,
                              std::function<void(Recognized)> done);
    static AIOcrDetectedIntent classifyIntent(std::string_view text);
};

} // namespace morvane
