#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include <QApplication>
#include <QWidget>

namespace morvane::app {

namespace {
using Name = KitColor::Name;

QColor rgb(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
QColor grey(double w, double a) { return QColor::fromRgbF(float(w), float(w), float(w), float(a)); }
QColor rgb8(int r, int g, int b) { return QColor(r, g, b); }

QColor resolveNamed(Name name, const Appearance& ap) {
    const bool d = ap.dark;
    const bool hc = ap.increasedContrast;
    switch (name) {
    case Name::systemBlue: return d ? rgb8(10, 132, 255) : rgb8(0, 122, 255);
    case Name::systemTeal: return d ? rgb8(64, 200, 224) : rgb8(48, 176, 199);
    case Name::systemCyan: return d ? rgb8(100, 210, 255) : rgb8(50, 173, 230);
    case Name::systemPurple: return d ? rgb8(191, 90, 242) : rgb8(175, 82, 222);
    case Name::systemGreen: return d ? rgb8(48, 209, 88) : rgb8(52, 199, 89);
    case Name::systemOrange: return d ? rgb8(255, 159, 10) : rgb8(255, 149, 0);
    case Name::systemRed: return d ? rgb8(255, 69, 58) : rgb8(255, 59, 48);
    case Name::accentBlueText: return d ? rgb(0.42, 0.72, 1.00) : rgb(0.02, 0.36, 0.80);
    case Name::accentCyanText: return d ? rgb(0.38, 0.84, 0.90) : rgb(0.04, 0.44, 0.42);
    case Name::accentPurpleText: return d ? rgb(0.80, 0.60, 1.00) : rgb(0.44, 0.16, 0.72);
    case Name::accentGreenText: return d ? rgb(0.36, 0.86, 0.52) : rgb(0.08, 0.46, 0.20);
    case Name::accentOrangeText: return d ? rgb(1.00, 0.68, 0.30) : rgb(0.62, 0.27, 0.00);
    case Name::accentRedText: return d ? rgb(1.00, 0.45, 0.42) : rgb(0.72, 0.12, 0.12);
    case Name::label: return d ? grey(1, hc ? 1.0 : 0.85) : grey(0, hc ? 1.0 : 0.85);
    case Name::secondaryLabel: return d ? grey(1, hc ? 0.70 : 0.55) : grey(0, hc ? 0.70 : 0.50);
    case Name::tertiaryLabel: return d ? grey(1, hc ? 0.45 : 0.25) : grey(0, hc ? 0.45 : 0.26);
    case Name::keyboardFocusIndicator: return d ? rgb8(26, 169, 255) : rgb8(0, 103, 244);
    case Name::contentCanvasBackground:
        if (d) return hc ? grey(0.08, 1) : rgb(0.11, 0.114, 0.122);
        return hc ? grey(0.94, 1) : rgb(0.961, 0.961, 0.969);
    case Name::surfaceBackground: return d ? grey(0.10, 0.82) : grey(0.98, 0.88);
    case Name::cardBackground:
        if (d) return hc ? grey(0.16, 1) : grey(1, 0.055);
        return hc ? grey(1, 1) : grey(1, 0.96);
    case Name::cardBorder: return d ? grey(1, hc ? 0.24 : 0.075) : grey(0, hc ? 0.20 : 0.065);
    case Name::cardHoverBackground: return d ? grey(1, 0.05) : grey(0, 0.03);
    case Name::subtleDivider: return d ? grey(1, hc ? 0.18 : 0.065) : grey(0, hc ? 0.16 : 0.06);
    case Name::sidebarSelectionFill: return d ? grey(1, hc ? 0.18 : 0.105) : grey(0, hc ? 0.12 : 0.065);
    case Name::sidebarSelectionBorder: return d ? grey(1, hc ? 0.16 : 0.06) : grey(0, hc ? 0.12 : 0.04);
    }
    return Qt::black;
}

QColor blend(const QColor& c, const QColor& toward, double f) {
    return QColor::fromRgbF(float(c.redF() * (1 - f) + toward.redF() * f), float(c.greenF() * (1 - f) + toward.greenF() * f),
                            float(c.blueF() * (1 - f) + toward.blueF() * f), float(c.alphaF() * (1 - f) + toward.alphaF() * f));
}
} // namespace

QColor KitColor::resolve(const Appearance& appearance) const {
    QColor c = name ? resolveNamed(*name, appearance) : fixed;
    if (!c.isValid()) c = QColor::fromRgbF(0, 0, 0, 1);
    if (alpha) c.setAlphaF(float(*alpha));
    return c;
}

namespace ModernTheme {

bool isDark(const QWidget* widget) { return KitAppearance::of(widget).dark; }

bool resolvedAppIsDark() {
    auto& provider = AppearanceProvider::shared();
    if (provider.explicitDark()) return *provider.explicitDark();
    if (qApp) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const auto type = w->windowType();
            if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog) && !w->testAttribute(Qt::WA_ShowWithoutActivating))
                return KitAppearance::of(w).dark;
        }
    }
    return provider.current().dark;
}

KitColor highContrastTextColor(const KitColor& color, bool dark) {
    if (color.is(Name::systemBlue)) return accentBlueText();
    if (color.is(Name::systemTeal) || color.is(Name::systemCyan)) return accentCyanText();
    if (color.is(Name::systemPurple)) return accentPurpleText();
    if (color.is(Name::systemGreen)) return accentGreenText();
    if (color.is(Name::systemOrange)) return accentOrangeText();
    if (color.is(Name::systemRed)) return accentRedText();
    if (color.is(Name::label) || color.is(Name::secondaryLabel) || color.is(Name::tertiaryLabel)) return color;
    // Blended per appearance: the result is fixed for the appearance the caller says.
    const QColor base = color.resolve(Appearance{dark, false});
    return KitColor::of(dark ? blend(base, Qt::white, 0.28) : blend(base, Qt::black, 0.45));
}

} // namespace ModernTheme

} // namespace morvane::app
