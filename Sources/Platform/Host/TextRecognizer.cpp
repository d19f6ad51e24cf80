/*
 * Turns a captured picture into text lines with Tesseract. The picture is flattened to one grey
 * byte per pixel, the engine is set up with language names mapped from the caller's identifiers,
 * and its result is walked line by line. An engine is created for each call, so calls share no
 * state here. Bad dimensions, a failed start or a failed recognition all end in an empty list.
 */
#include "Platform/Host/TextRecognizer.hpp"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <memory>

namespace morvane::platform {
namespace {

std::string tesseractLanguage(const std::string& identifier) {
    if (identifier.starts_with("en")) return "eng";
    if (identifier == "zh-Hans" || identifier == "zh-CN" || identifier == "zh" || identifier.starts_with("zh-Hans")) return "chi_sim";
    // Names such as "chi_sim" pass through unchanged.
    return identifier;
}

std::string trimmedSpacesAndTabs(std::string text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::vector<std::string> TextRecognizer::recognizeLines(const CapturedImage& image, bool fast,
                                                        const std::vector<std::string>& languages) {
    std::vector<std::string> lines;
    // The cast comes before the multiplication so the product is formed in size_t, not int. A
    // picture with fewer pixels than its dimensions claim is refused, since the loop below would
    // read past its end.
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() < static_cast<std::size_t>(image.width) * image.height) {
        return lines;
    }
    std::string language;
    for (const auto& identifier : languages) {
        if (!language.empty()) language += "+";
        language += tesseractLanguage(identifier);
        if (fast) break;
    }
    if (language.empty()) language = fast ? "eng" : "eng+chi_sim";

    // Grey levels over white: the engine reads dark text on a light ground best, and a
    // transparent pixel is background.
    std::vector<unsigned char> grey(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        const std::uint32_t p = image.pixels[i];
        // Red sits in the top byte and alpha in the lowest.
        const double r = (p >> 24) & 0xFF, g = (p >> 16) & 0xFF, b = (p >> 8) & 0xFF, a = (p & 0xFF) / 255.0;
        const double luminance = 0.299 * r + 0.587 * g + 0.114 * b;
        // Blends over white, and the 0.5 rounds because the cast truncates. Opaque black gives 0;
        // black with alpha 128 gives 255 - 128 = 127; alpha 0 gives 255 whatever the colour.
        grey[i] = static_cast<unsigned char>(luminance * a + 255 * (1 - a) + 0.5);
    }

    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, language.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return lines;
    api.SetVariable("debug_file", "/dev/null");
    api.SetPageSegMode(tesseract::PSM_AUTO);
    // One byte per pixel and rows without padding, so a row is width bytes long.
    api.SetImage(grey.data(), image.width, image.height, 1, image.width);
    // A scale of 2 gives 192 dots per inch; scales below 1 count as 1.
    api.SetSourceResolution(static_cast<int>(96 * std::max(1.0, image.scale)));
    if (api.Recognize(nullptr) != 0) return lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    if (!iterator) return lines;
    do {
        std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
        // In a do-while, continue still evaluates the condition, so the iterator moves on.
        if (!text) continue;
        std::string line(text.get());
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        line = trimmedSpacesAndTabs(std::move(line));
        if (!line.empty()) lines.push_back(std::move(line));
    } while (iterator->Next(tesseract::RIL_TEXTLINE));
    api.End();
    return lines;
}

} // namespace morvane::platform
