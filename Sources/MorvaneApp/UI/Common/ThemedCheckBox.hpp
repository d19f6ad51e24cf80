#pragma once

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include <QCheckBox>
#include <QPalette>

namespace morvane::app {

// A stock check box whose text follows the kit's label colour in light and dark: the stock
// palette keeps the colour of the look it was made under.
class ThemedCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override {
        const QColor text = ModernTheme::label().resolve(KitAppearance::of(this));
        if (palette().color(QPalette::WindowText) != text) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, text);
            p.setColor(QPalette::Text, text);
            p.setColor(QPalette::ButtonText, text);
            setPalette(p);
        }
        QCheckBox::paintEvent(event);
    }
};

} // namespace morvane::app
