#pragma once

#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include <QFont>

#include <optional>

namespace morvane::app {

enum class FontWeight { regular, medium, semibold, bold };

// A font as the layouts ask for it: a size in the designs' points (a logical pixel at 96 dpi),
// a weight, proportional or monospaced. Layout rules measure text through a TextMeasurer with it.
struct FontSpec {
    double size = 13;
    FontWeight weight = FontWeight::regular;
    bool monospaced = false;
    bool operator==(const FontSpec&) const = default;
};

// Every font and text colour of the interface comes through here: a size that is not a positive
// finite number becomes 12, and a font request always ends in a real font.
namespace SafeAttributedText {
inline constexpr double systemFontSize = 13;
double sanitizedSize(double size);
bool isValidFont(const std::optional<FontSpec>& font);
FontSpec systemFontSpec(double size, FontWeight weight = FontWeight::regular);
FontSpec monospacedFontSpec(double size, FontWeight weight = FontWeight::regular);
FontSpec resolvedFont(const std::optional<FontSpec>& font, double fallbackSize, FontWeight weight, bool monospaced);
// The Qt font of a spec: the application's font family (the system font) or the fixed-pitch
// system font, at the size and weight.
QFont qtFont(const FontSpec& spec);
QFont systemFont(double size, FontWeight weight = FontWeight::regular);
QFont monospacedFont(double size, FontWeight weight = FontWeight::regular);
// The colour, else the fallback, else the label colour.
KitColor resolvedColor(const std::optional<KitColor>& color, const std::optional<KitColor>& fallback = std::nullopt);
} // namespace SafeAttributedText

} // namespace morvane::app
