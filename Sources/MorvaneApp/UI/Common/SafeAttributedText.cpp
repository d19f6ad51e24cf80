/*
 * Turns font and colour requests that may be missing or invalid into usable ones. The spec
 * builders clean the size, and qtFont, through which the QFont builders here pass, cleans it again
 * because a FontSpec can also be filled in directly. Colours fall through to the label colour.
 */
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"

#include <QApplication>
#include <QFontDatabase>

#include <cmath>

namespace morvane::app::SafeAttributedText {

double sanitizedSize(double size) { return (std::isfinite(size) && size > 0) ? size : 12.0; }

bool isValidFont(const std::optional<FontSpec>& font) { return font && std::isfinite(font->size) && font->size > 0; }

FontSpec systemFontSpec(double size, FontWeight weight) { return FontSpec{sanitizedSize(size), weight, false}; }
FontSpec monospacedFontSpec(double size, FontWeight weight) { return FontSpec{sanitizedSize(size), weight, true}; }

FontSpec resolvedFont(const std::optional<FontSpec>& font, double fallbackSize, FontWeight weight, bool monospaced) {
    // A valid font is returned whole; the fallback size, weight and pitch count only when it is
    // missing or its size is unusable.
    if (isValidFont(font)) return *font;
    return monospaced ? monospacedFontSpec(fallbackSize, weight) : systemFontSpec(fallbackSize, weight);
}

QFont qtFont(const FontSpec& spec) {
    QFont font = spec.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                 : (qApp ? QApplication::font() : QFont());
    // The designs' point is a logical pixel; Qt points scale with the desktop's dpi, so a user's
    // larger text setting still applies.
    font.setPointSizeF(sanitizedSize(spec.size) * 72.0 / 96.0);
    switch (spec.weight) {
    case FontWeight::regular: font.setWeight(QFont::Normal); break;
    case FontWeight::medium: font.setWeight(QFont::Medium); break;
    case FontWeight::semibold: font.setWeight(QFont::DemiBold); break;
    case FontWeight::bold: font.setWeight(QFont::Bold); break;
    }
    return font;
}

QFont systemFont(double size, FontWeight weight) { return qtFont(systemFontSpec(size, weight)); }
QFont monospacedFont(double size, FontWeight weight) { return qtFont(monospacedFontSpec(size, weight)); }

KitColor resolvedColor(const std::optional<KitColor>& color, const std::optional<KitColor>& fallback) {
    // A colour with a name is accepted without looking at its fixed value.
    auto valid = [](const std::optional<KitColor>& c) { return c && (c->name || c->fixed.isValid()); };
    if (valid(color)) return *color;
    if (valid(fallback)) return *fallback;
    return ModernTheme::label();
}

} // namespace morvane::app::SafeAttributedText
