#include "MorvaneApp/UI/Menus/AppMenuStateView.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace morvane::app {

ModernFilterSegmentBar* makeMenuScopeFilterBar(QWidget* parent, std::function<void(AppMenuFullCatalog::FilterScope)> onScope) {
    const auto text = [](const char* key) { return QString::fromStdString(L10n::tr(key)); };
    auto* bar = new ModernFilterSegmentBar({text("menu_picker.scope.all"), text("menu_picker.scope.with_shortcut"), text("menu_picker.scope.direct_only")},
                                           parent);
    bar->onSelectionChanged = [onScope = std::move(onScope)](int index) {
        using S = AppMenuFullCatalog::FilterScope;
        if (onScope) onScope(index == 1 ? S::withShortcut : index == 2 ? S::directOnly : S::all);
    };
    return bar;
}

AppMenuLoadingSpinner::AppMenuLoadingSpinner(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
    hide();
}

void AppMenuLoadingSpinner::setAnimating(bool on) {
    setVisible(on);
    if (on) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

void AppMenuLoadingSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ModernTheme::secondaryLabel().resolve(KitAppearance::of(this)), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(2, 2, width() - 4, height() - 4), -angle_ * 16, 270 * 16);
}

AppMenuStateView::AppMenuStateView(Metrics metrics, const QString& prefix, QWidget* parent) : QWidget(parent), metrics_(metrics) {
    setObjectName(prefix + QStringLiteral(".stateContainer"));
    spinner_ = new AppMenuLoadingSpinner(this);
    spinner_->resize(20, 20);
    icon_ = new SymbolImageView(this);
    icon_->hide();
    title_ = ModernUI::makeWrappingLabel({}, metrics.titleSize, FontWeight::semibold, ModernTheme::label(), Qt::AlignHCenter, this);
    title_->setObjectName(prefix + QStringLiteral(".stateTitle"));
    subtitle_ = ModernUI::makeWrappingLabel({}, metrics.subtitleSize, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignHCenter, this);
    subtitle_->setObjectName(prefix + QStringLiteral(".stateSubtitle"));
    primary_ = new ModernGlassButton({}, ModernGlassButtonKind::primary, this);
    primary_->setObjectName(prefix + QStringLiteral(".statePrimaryBtn"));
    primary_->hide();
    secondary_ = new ModernGlassButton({}, ModernGlassButtonKind::secondary, this);
    secondary_->setObjectName(prefix + QStringLiteral(".stateSecondaryBtn"));
    secondary_->hide();
    connect(primary_, &QAbstractButton::clicked, this, [this] {
        if (onPrimary) onPrimary();
    });
    connect(secondary_, &QAbstractButton::clicked, this, [this] {
        if (onSecondary) onSecondary();
    });
}

void AppMenuStateView::apply(const AppMenuStatePresentation& p, bool noMatch) {
    spinner_->setAnimating(p.spinner);
    icon_->setVisible(!p.iconSymbol.empty());
    if (!p.iconSymbol.empty()) {
        icon_->setSymbol(QString::fromStdString(p.iconSymbol), noMatch ? metrics_.symbolPoints - 2 : metrics_.symbolPoints);
        icon_->setTint(p.iconTint == AppMenuStatePresentation::Tint::orange ? ModernTheme::accentOrange() : ModernTheme::secondaryLabel());
    }
    title_->setText(QString::fromStdString(p.title));
    title_->setColor(p.titleIsSecondary ? ModernTheme::secondaryLabel() : ModernTheme::label());
    subtitle_->setText(QString::fromStdString(p.subtitle));
    subtitle_->setVisible(!p.subtitle.empty());
    // The buttons draw their titles as they are; read so too (Qt would take an "&" for a mnemonic
    // and drop it from the name: "Open in Background & Read Menus").
    primary_->setText(QString::fromStdString(p.primaryTitle));
    primary_->setAccessibleName(primary_->text());
    primary_->setVisible(!p.primaryTitle.empty());
    secondary_->setText(QString::fromStdString(p.secondaryTitle));
    secondary_->setAccessibleName(secondary_->text());
    secondary_->setVisible(!p.secondaryTitle.empty() && !p.primaryTitle.empty());
    layoutContents();
}

void AppMenuStateView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContents();
}

void AppMenuStateView::layoutContents() {
    const double cw = width(), ch = height();
    const double tw = std::clamp(cw - metrics_.textMargin, metrics_.minTextWidth, metrics_.maxTextWidth);
    const double tx = roundHalfAway((cw - tw) / 2);
    const double th = std::max(double(title_->heightForWidth(int(tw))), 1.0);
    if (spinner_->isVisibleTo(this)) {
        const double top = std::max(roundHalfAway((ch - (th + 30)) / 2), metrics_.minTop);
        spinner_->setGeometry(int(roundHalfAway((cw - 20) / 2)), int(top), 20, 20);
        title_->setGeometry(int(tx), int(top + 30), int(tw), int(std::ceil(th)));
        return;
    }
    const bool iconShown = icon_->isVisibleTo(this);
    const bool buttons = primary_->isVisibleTo(this);
    const double sh = subtitle_->text().isEmpty() ? 0 : double(subtitle_->heightForWidth(int(tw)));
    const bool pair = buttons && secondary_->isVisibleTo(this);
    const double pw = pair ? fitWidthToTitle(primary_, metrics_.primaryPairMin, 24) : 0;
    const double sw = pair ? fitWidthToTitle(secondary_, metrics_.secondaryMin, 20) : 0;
    const bool stacked = pair && pw + metrics_.pairGap + sw > cw - 16;
    const double block = th + (iconShown ? metrics_.iconBlock : 0) + (sh > 0 ? sh + 6 : 0) + (buttons ? 44 : 0) + (stacked ? 38 : 0);
    const double top = std::max(roundHalfAway((ch - block) / 2), metrics_.minTop);
    double y = top;
    if (iconShown) {
        icon_->setGeometry(int(roundHalfAway((cw - metrics_.iconSize) / 2)), int(top), int(metrics_.iconSize), int(metrics_.iconSize));
        y += metrics_.iconBlock;
    }
    title_->setGeometry(int(tx), int(y), int(tw), int(std::ceil(th)));
    y += th;
    if (sh > 0) {
        subtitle_->setGeometry(int(tx), int(y + 6), int(tw), int(std::ceil(sh)));
        y += 6 + sh;
    }
    if (!buttons) return;
    const double by = y + 14;
    if (!secondary_->isVisibleTo(this)) {
        const double w = fitWidthToTitle(primary_, metrics_.primaryAloneMin, 24);
        primary_->setGeometry(int(roundHalfAway((cw - w) / 2)), int(by), int(w), 30);
        return;
    }
    if (stacked) {
        // Longer translations than the row has room for: the second button goes below the first.
        primary_->setGeometry(int(roundHalfAway((cw - pw) / 2)), int(by), int(pw), 30);
        secondary_->setGeometry(int(roundHalfAway((cw - sw) / 2)), int(by + 38), int(sw), 30);
        return;
    }
    const double x = roundHalfAway((cw - (pw + metrics_.pairGap + sw)) / 2);
    primary_->setGeometry(int(x), int(by), int(pw), 30);
    secondary_->setGeometry(int(x + pw + metrics_.pairGap), int(by), int(sw), 30);
}

} // namespace morvane::app
