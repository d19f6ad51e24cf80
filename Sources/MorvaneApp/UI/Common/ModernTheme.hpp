#pragma once

#include "MorvaneApp/UI/Common/Appearance.hpp"

#include <QColor>

#include <optional>

class QWidget;

namespace morvane::app {

// A colour as the kit hands it around: either one of the named colours that resolve per
// appearance (the accents, the label colours, the theme's surfaces), or a fixed colour. An alpha
// set on a named colour replaces its own alpha and makes it a different colour (it no longer
// equals the named one).
struct KitColor {
    enum class Name {
        systemBlue, systemTeal, systemCyan, systemPurple, systemGreen, systemOrange, systemRed,
        accentBlueText, accentCyanText, accentPurpleText, accentGreenText, accentOrangeText, accentRedText,
        label, secondaryLabel, tertiaryLabel, keyboardFocusIndicator,
        contentCanvasBackground, surfaceBackground, cardBackground, cardBorder, cardHoverBackground,
        subtleDivider, sidebarSelectionFill, sidebarSelectionBorder,
    };
    std::optional<Name> name;
    QColor fixed;
    std::optional<double> alpha;

    static KitColor named(Name n) { return KitColor{n, {}, std::nullopt}; }
    static KitColor of(QColor c) { return KitColor{std::nullopt, c, std::nullopt}; }
    static KitColor white(double a) { return of(QColor::fromRgbF(1, 1, 1, a)); }
    static KitColor black(double a) { return of(QColor::fromRgbF(0, 0, 0, a)); }
    KitColor withAlpha(double a) const { KitColor c = *this; c.alpha = a; return c; }
    bool is(Name n) const { return name == n && !alpha; }
    QColor resolve(const Appearance& appearance) const;
    bool operator==(const KitColor&) const = default;
};

// The single source of the look: accents, accent text colours, surfaces, radii and the hairline.
namespace ModernTheme {

inline constexpr double cardCornerRadius = 12;
inline constexpr double bannerCornerRadius = 10;
inline constexpr double pillCornerRadius = 8;
inline constexpr double buttonCornerRadius = 8;
inline constexpr double keycapCornerRadius = 6;
inline double hairlineBorderWidth(const Appearance& a) { return a.increasedContrast ? 1.0 : 0.5; }

inline KitColor accentBlue() { return KitColor::named(KitColor::Name::systemBlue); }
inline KitColor accentCyan() { return KitColor::named(KitColor::Name::systemTeal); }
inline KitColor accentPurple() { return KitColor::named(KitColor::Name::systemPurple); }
inline KitColor accentGreen() { return KitColor::named(KitColor::Name::systemGreen); }
inline KitColor accentOrange() { return KitColor::named(KitColor::Name::systemOrange); }
inline KitColor accentRed() { return KitColor::named(KitColor::Name::systemRed); }
inline KitColor accentBlueText() { return KitColor::named(KitColor::Name::accentBlueText); }
inline KitColor accentCyanText() { return KitColor::named(KitColor::Name::accentCyanText); }
inline KitColor accentPurpleText() { return KitColor::named(KitColor::Name::accentPurpleText); }
inline KitColor accentGreenText() { return KitColor::named(KitColor::Name::accentGreenText); }
inline KitColor accentOrangeText() { return KitColor::named(KitColor::Name::accentOrangeText); }
inline KitColor accentRedText() { return KitColor::named(KitColor::Name::accentRedText); }
inline KitColor label() { return KitColor::named(KitColor::Name::label); }
inline KitColor secondaryLabel() { return KitColor::named(KitColor::Name::secondaryLabel); }
inline KitColor tertiaryLabel() { return KitColor::named(KitColor::Name::tertiaryLabel); }
inline KitColor contentCanvasBackground() { return KitColor::named(KitColor::Name::contentCanvasBackground); }
inline KitColor surfaceBackground() { return KitColor::named(KitColor::Name::surfaceBackground); }
inline KitColor cardBackground() { return KitColor::named(KitColor::Name::cardBackground); }
inline KitColor cardBorder() { return KitColor::named(KitColor::Name::cardBorder); }
inline KitColor cardHoverBackground() { return KitColor::named(KitColor::Name::cardHoverBackground); }
inline KitColor subtleDivider() { return KitColor::named(KitColor::Name::subtleDivider); }
inline KitColor sidebarSelectionFill() { return KitColor::named(KitColor::Name::sidebarSelectionFill); }
inline KitColor sidebarSelectionBorder() { return KitColor::named(KitColor::Name::sidebarSelectionBorder); }

// A widget's own effective appearance is dark.
bool isDark(const QWidget* widget);
// The application as a whole is to be drawn dark: an explicit application appearance, else the
// first visible normal window's, else the desktop's colour scheme, else the Qt palette.
bool resolvedAppIsDark();
// The colour for text tinted with `color` (usually on a background of the same tint).
KitColor highContrastTextColor(const KitColor& color, bool isDark);

} // namespace ModernTheme

} // namespace morvane::app
