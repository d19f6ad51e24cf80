// What the General page's files share: the text helpers, the geometry helpers its layouts place
// views with, and the tracker of the last other frontmost application.
#pragma once

#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"

#include "MorvaneApp/AppState/FrontmostApplicationTracker.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/Rows.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace morvane::app {
namespace general_page {

inline QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
// A check box reads "&" as the mark of its shortcut letter; the texts mean the character itself.
inline QString checkBoxText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }
inline QString qs(const std::string& text) { return QString::fromStdString(text); }

// The height the page gives a one-line label: its fitting height, its text's height and its
// font's line height, each rounded up.
inline double labelHeight(const KitLabel* label) {
    if (!label) return 0;
    const auto& m = TextMeasurer::qt();
    const double text = std::ceil(m.lineSize(label->text().isEmpty() ? QStringLiteral("Ag") : label->text(), label->font()).height());
    const double line = std::ceil(ModernUI::cjkSafeSingleLineHeight(m, label->font()));
    return std::max({std::ceil(double(label->sizeHint().height())), text, line});
}

inline double wrappedHeight(const KitLabel* label, double width) {
    if (!label) return 0;
    return std::ceil(ModernUI::measuredWrappedHeight(TextMeasurer::qt(), label->text(), label->font(), width));
}

inline void hideView(QWidget* view) {
    if (!view) return;
    view->hide();
    view->setGeometry(0, 0, 0, 0);
}

inline void place(QWidget* view, double x, double y, double w, double h) {
    if (!view) return;
    view->show();
    view->setGeometry(QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(std::max(w, 0.0))), int(std::lround(std::max(h, 0.0)))));
}

inline double toggleHeight(ModernToggleRow* row, double width) { return std::max(row->fittingHeight(width), 46.0); }

// Remembers the last other frontmost application from launch on.
FrontmostApplicationTracker& sharedFrontmostTracker();

} // namespace general_page

template <typename T>
void GeneralSettingsPage::submitValue(std::string_view key, T value) {
    submitChange(GeneralPageLogic::valueChange<T>(key, std::move(value)));
}

} // namespace morvane::app
