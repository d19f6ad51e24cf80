// What the walkthrough's files share: its text lookup, and the placing of views in the y-up frames
// its steps lay out.
#pragma once

#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Geometry.hpp"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <string_view>

namespace morvane::app::onboarding_steps {

inline QString t(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }

inline QRectF qtRect(const platform::Rect& r, double containerHeight) {
    return flippedToQt(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height), containerHeight);
}

inline void place(QWidget* w, const platform::Rect& r, double containerHeight) { w->setGeometry(qtRect(r, containerHeight).toAlignedRect()); }

} // namespace morvane::app::onboarding_steps
