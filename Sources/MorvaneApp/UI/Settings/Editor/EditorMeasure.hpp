#pragma once

#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

// The measured one-line height of a label the editor's layouts use: its text (a sample when it
// has none) in its font, rounded up to a whole point, at least 1.
inline double measuredLineHeight(const KitLabel* label) {
    const QString text = label->text().isEmpty() ? QStringLiteral("Ag") : label->text();
    return std::max(1.0, std::ceil(TextMeasurer::qt().lineSize(text, label->font()).height()));
}

} // namespace morvane::app
