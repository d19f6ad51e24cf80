#include "MorvaneCore/AI/AIOcrEngine.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/TextRecognizer.hpp"

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <stdexcept>

namespace morvane {
namespace {

constexpr std::array<std::pair<AIOcrDetectedIntent, std::string_view>, 6> intentNames{{
    {AIOcrDetectedIntent::codeOrError, "codeOrError"},
    {AIOcrDetectedIntent::formula, "formula"},
    {AIOcrDetectedIntent::table, "table"},
    {AIOcrDetectedIntent::foreignLanguage, "foreignLanguage"},
    {AIOcrDetectedIntent::generalText, "generalText"},
    {AIOcrDetectedIntent::pureImage, "pureImage"},
}};

constexpr std::array<std::string_view, 39> codeMarkers{
    "error:", "exception:", "fatal error", "traceback (most recent", "uncaught", "syntaxerror", "typeerror", "nullpointer",
    "stacktrace", "func ", "def ", "function ", "import ", "const ", "let ", "var ", "class ", "public ", "private ",
    "struct ", "interface ", "enum ", "return ", "console.log", "print(", "fmt.print", "std::", "#include", "select ",
    "insert into", "update ", "where ", "group by", "json", "git commit", "docker run", "kubectl ", "npm install", "swift build"};

constexpr std::array<std::string_view, 33> formulaMarkers{
    "\\int", "\\sum", "\\sqrt", "\\partial", "\\alpha", "\\beta", "\\gamma", "\\theta", "\\lambda", "\\frac", "\\approx",
    "\\neq", "\\le", "\\ge", "\\times", "\\div", "\\pm", "∫", "∑", "√", "∂", "α", "β", "θ", "λ",
    "f(x)", "g(x)", "dy/dx", "dx", "= 0", "lim_{", "x^2", "y^2"};

std::string lowercased(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

bool containsAny(std::string_view text, const auto& markers) {
    for (const auto marker : markers) {
        if (text.find(marker) != std::string_view::npos) return true;
    }
    return false;
}

} // namespace

std::string_view toString(AIOcrDetectedIntent intent) {
    for (const auto& [value, name] : intentNames) {
        if (value == intent) return name;
    }
    return "generalText";
}

std::optional<AIOcrDetectedIntent> aiOcrDetectedIntentFromString(std::string_view raw) {
    for (const auto& [value, name] : intentNames) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

void to_json(nlohmann::json& json, const AIOcrDetectedIntent& intent) { json = std::string(toString(intent)); }

void from_json(const nlohmann::json& json, AIOcrDetectedIntent& intent) {
    const auto value = json.is_string() ? aiOcrDetectedIntentFromString(json.get_ref<const std::string&>()) : std::nullopt;
    if (!value) throw std::invalid_argument("not a detected intent");
    intent = *value;
}

AIOcrEngine& AIOcrEngine::shared() {
    static auto* const engine = new AIOcrEngine();
    return *engine;
}

AIOcrEngine::Recognized AIOcrEngine::recognizeTextSync(const platform::CapturedImage& image, bool fast,
                                                       const std::vector<std::string>& recognitionLanguages) {
    Recognized result;
    result.lines = platform::TextRecognizer::recognizeLines(image, fast, recognitionLanguages);
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
        if (i) result.full += "\n";
        result.full += result.lines[i];
    }
    return result;
}

void AIOcrEngine::recognizeText(platform::CapturedImage image, bool fast, std::vector<std::string> recognitionLanguages,
                                std::function<void(Recognized)> done) {
    platform::GlobalPool::userInitiated().async(
        [image = std::move(image), fast, languages = std::move(recognitionLanguages), done = std::move(done)] {
            auto result = recognizeTextSync(image, fast, languages);
            platform::MainLoop::shared().post([done, result = std::move(result)] { done(result); });
        });
}

AIOcrDetectedIntent AIOcrEngine::classifyIntent(std::string_view text) {
    const auto trimmed = PatternText::trimmingWhitespaceAndNewlines(text);
    std::size_t characters = 0;
    std::size_t latin = 0, chinese = 0;
    for (std::size_t i = 0; i < trimmed.size();) {
        const auto c = static_cast<unsigned char>(trimmed[i]);
        const std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        std::uint32_t scalar = length == 1 ? c : c & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length && i + k < trimmed.size(); ++k) scalar = (scalar << 6) | (trimmed[i + k] & 0x3F);
        if ((scalar >= 'A' && scalar <= 'Z') || (scalar >= 'a' && scalar <= 'z')) ++latin;
        if (scalar >= 0x4E00 && scalar <= 0x9FFF) ++chinese;
        ++characters;
        i += length;
    }
    if (characters <= 2) return AIOcrDetectedIntent::pureImage;
    const auto lower = lowercased(trimmed);
    if (containsAny(lower, codeMarkers)) return AIOcrDetectedIntent::codeOrError;
    if (containsAny(lower, formulaMarkers)) return AIOcrDetectedIntent::formula;
    std::size_t lineCount = 0, pipeLines = 0, alignedLines = 0;
    std::size_t start = 0;
    while (true) {
        const auto end = trimmed.find('\n', start);
        const std::string_view line = std::string_view(trimmed).substr(start, end == std::string::npos ? std::string::npos : end - start);
        ++lineCount;
        if (line.find('|') != std::string_view::npos) ++pipeLines;
        if (line.find('\t') != std::string_view::npos || line.find("   ") != std::string_view::npos) ++alignedLines;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (lineCount >= 2 && (pipeLines >= 2 || alignedLines >= 2)) return AIOcrDetectedIntent::table;
    if (latin >= 21 && chinese < latin / 4) return AIOcrDetectedIntent::foreignLanguage;
    return AIOcrDetectedIntent::generalText;
}

} // namespace morvane
