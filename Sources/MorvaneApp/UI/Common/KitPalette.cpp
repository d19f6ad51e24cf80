/*
 * Builds a full widget palette from a few theme colours resolved for one appearance, and can set
 * it on a single widget. Window, field and button fills come first, and the bevel shades are
 * derived from the button fill.
 */
#include "MorvaneApp/UI/Common/KitPalette.hpp"

#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include <QWidget>

namespace morvane::app::KitPalette {

QPalette standard(const Appearance& appearance) {
    const QColor background = ModernTheme::contentCanvasBackground().resolve(appearance);
    const QColor text = ModernTheme::label().resolve(appearance);
    const QColor secondary = ModernTheme::secondaryLabel().resolve(appearance);
    // Opaque fills: the style draws buttons and fields from these, whatever the theme's glass.
    const QColor button = appearance.dark ? background.lighter(150) : QColor(255, 255, 255);
    const QColor field = appearance.dark ? background.lighter(125) : QColor(255, 255, 255);
    // This constructor fills in every role from two colours; the loop then replaces the roles it
    // names.
    QPalette palette(button, background);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Disabled differs from the other two groups only in its window, field and button text,
        // which take the secondary colour.
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, QPalette::WindowText, disabled ? secondary : text);
        palette.setColor(group, QPalette::Base, field);
        // A factor below 100 makes darker() lighten, so alternate rows are slightly lighter than
        // the field in the dark look. In the light look 104 takes white down to about 245.
        palette.setColor(group, QPalette::AlternateBase, field.darker(appearance.dark ? 90 : 104));
        palette.setColor(group, QPalette::Text, disabled ? secondary : text);
        palette.setColor(group, QPalette::PlaceholderText, secondary);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, disabled ? secondary : text);
        palette.setColor(group, QPalette::ToolTipBase, field);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Light, button.lighter(120));
        palette.setColor(group, QPalette::Midlight, button.lighter(110));
        // From the light look's white button, Mid comes out near 196 and Dark near 159, while the
        // two lighter shades above stay white.
        palette.setColor(group, QPalette::Mid, button.darker(130));
        palette.setColor(group, QPalette::Dark, button.darker(160));
        palette.setColor(group, QPalette::Shadow, appearance.dark ? QColor(0, 0, 0) : button.darker(200));
        palette.setColor(group, QPalette::Highlight, ModernTheme::accentBlue().resolve(appearance));
        palette.setColor(group, QPalette::HighlightedText, QColor(255, 255, 255));
        palette.setColor(group, QPalette::Link, ModernTheme::accentBlue().resolve(appearance));
    }
    return palette;
}

void apply(QWidget* widget) {
    if (!widget) return;
    // The colours are resolved once, at this call; after a change of appearance the widget needs
    // another call.
    widget->setPalette(standard(KitAppearance::of(widget)));
    // A plain child widget does not paint its palette's background unless asked to.
    widget->setAutoFillBackground(true);
}

} // namespace morvane::app::KitPalette
