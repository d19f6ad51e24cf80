#pragma once

#include "Platform/CapturedImage.hpp"

#include <string>
#include <vector>

namespace morvane::platform {

// Text recognition of a captured picture (Tesseract with its English and Simplified Chinese data).
namespace TextRecognizer {

// The text lines found, top to bottom, each trimmed of spaces and tabs, blank ones left out.
// `languages` are interface identifiers ("en", "en-US", "zh-Hans", …) or Tesseract's own names;
// none means English and Simplified Chinese. `fast` reads with the first language only.
// Blocks the calling thread; safe on any thread. Nothing found (or no engine) gives no lines.
std::vector<std::string> recognizeLines(const CapturedImage& image, bool fast, const std::vector<std::string>& languages);

} // namespace TextRecognizer
} // namespace morvane::platform
