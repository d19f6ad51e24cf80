/*
 * Stacks one tinted symbol over one centred title, both looked up from the given catalogue page,
 * and centres the pair again on every resize.
 */
#include "MorvaneApp/UI/Settings/SettingsPlaceholderPage.hpp"

#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane::app {

SettingsPlaceholderPage::SettingsPlaceholderPage(SettingsSearchPage page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("settings.placeholder.") + QString::fromLatin1(toString(page).data(), int(toString(page).size())));
    const auto& keys = pathKeys(page);
    icon_ = ModernUI::makeSymbolImageView(QString::fromLatin1(symbolName(page).data(), int(symbolName(page).size())), 28,
                                          ModernTheme::tertiaryLabel(), 40, this);
    // The last path key supplies the title, so pathKeys() has to give at least one key for each
    // page.
    title_ = createCleanLabel(QString::fromStdString(L10n::tr(keys.back())), 15, FontWeight::semibold, ModernTheme::secondaryLabel(),
                              Qt::AlignHCenter, this);
}

void SettingsPlaceholderPage::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int cy = height() / 2;
    // At a height of 300 the middle is 150: the symbol spans 106 to 146 and the title starts at
    // 154.
    icon_->setGeometry((w - 40) / 2, cy - 44, 40, 40);
    const int th = title_->sizeHint().height();
    title_->setGeometry(24, cy + 4, std::max(w - 48, 0), th);
}

} // namespace morvane::app
