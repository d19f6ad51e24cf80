#include "MorvaneApp/UI/Common/Appearance.hpp"

#include "MorvaneApp/UI/Common/KitFocusRing.hpp"
#include "MorvaneApp/UI/Common/KitPalette.hpp"
#include "MorvaneCore/Windows/WindowButtonLayout.hpp"
#include "Platform/Host/DesktopSettingsPortal.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include <functional>

namespace morvane::app {

namespace {
constexpr const char* kOverrideProperty = "fenroAppearance";
constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInterface = "org.freedesktop.portal.Settings";
constexpr const char* kButtonLayoutNamespace = "org.gnome.desktop.wm.preferences";
constexpr const char* kButtonLayoutKey = "button-layout";

int encode(const Appearance& a) { return 1 | (a.dark ? 2 : 0) | (a.increasedContrast ? 4 : 0); }
Appearance decode(int v) { return Appearance{(v & 2) != 0, (v & 4) != 0}; }

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrapVariant(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}
unsigned unwrapScheme(QVariant value) { return unwrapVariant(std::move(value)).toUInt(); }
} // namespace

AppearanceProvider& AppearanceProvider::shared() {
    static auto* provider = [] {
        auto* p = new AppearanceProvider();
        if (qApp && QGuiApplication::platformName() != QLatin1String("offscreen") && QGuiApplication::platformName() != QLatin1String("minimal"))
            p->startWatchingDesktop();
        return p;
    }();
    return *provider;
}

bool AppearanceProvider::paletteIsDark() const {
    if (!qApp) return false;
    // The desktop's palette, not the one the program set for a dark look.
    const QPalette palette = desktopPalette_ ? *desktopPalette_ : QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < 128;
}

void AppearanceProvider::driveApplicationPalette() {
    if (!qApp || drivesPalette_) return;
    drivesPalette_ = true;
    desktopPalette_ = QGuiApplication::palette();
    // The focus ring is part of the same look: the program and the gallery get it here.
    KitFocusRing::install();
    applyApplicationPalette();
}

void AppearanceProvider::stopDrivingApplicationPalette() {
    if (!drivesPalette_) return;
    if (qApp && desktopPalette_) QApplication::setPalette(*desktopPalette_);
    drivesPalette_ = false;
    desktopPalette_.reset();
}

void AppearanceProvider::applyApplicationPalette() {
    if (!drivesPalette_ || !qApp) return;
    const Appearance appearance = current();
    QApplication::setPalette(appearance.dark ? KitPalette::standard(appearance) : *desktopPalette_);
}

Appearance AppearanceProvider::current() const {
    bool dark = false;
    if (explicitDark_) dark = *explicitDark_;
    else if (portalDark_) dark = *portalDark_;
    else dark = paletteIsDark();
    return Appearance{dark, increasedContrast_ || desktopHighContrast_.value_or(false)};
}

void AppearanceProvider::notifyIfChanged(const Appearance& before) {
    if (current() == before) return;
    applyApplicationPalette();
    emit appearanceChanged();
    if (!qApp) return;
    for (QWidget* top : QApplication::topLevelWidgets()) KitAppearance::broadcast(top);
}

void AppearanceProvider::setExplicitDark(std::optional<bool> dark) {
    const auto before = current();
    explicitDark_ = dark;
    notifyIfChanged(before);
}

void AppearanceProvider::setIncreasedContrast(bool on) {
    const auto before = current();
    increasedContrast_ = on;
    notifyIfChanged(before);
}

void AppearanceProvider::setReduceMotion(bool on) {
    const bool before = prefersReducedMotion();
    reduceMotion_ = on;
    if (before != prefersReducedMotion()) emit motionPreferenceChanged();
}

void AppearanceProvider::applyPortalReducedMotion(unsigned value) {
    const bool before = prefersReducedMotion();
    portalSaidReducedMotion_ = true;
    desktopReducedMotion_ = value == 1;
    if (before != prefersReducedMotion()) emit motionPreferenceChanged();
}

void AppearanceProvider::applyDesktopAnimationsEnabled(bool enabled) {
    if (portalSaidReducedMotion_) return;
    const bool before = prefersReducedMotion();
    desktopReducedMotion_ = !enabled;
    if (before != prefersReducedMotion()) emit motionPreferenceChanged();
}

void AppearanceProvider::applyPortalContrast(unsigned value) {
    const auto before = current();
    portalSaidContrast_ = true;
    desktopHighContrast_ = value == 1;
    notifyIfChanged(before);
}

void AppearanceProvider::applyDesktopHighContrast(bool on) {
    if (portalSaidContrast_) return;
    const auto before = current();
    desktopHighContrast_ = on;
    notifyIfChanged(before);
}

void AppearanceProvider::applyPortalColorScheme(unsigned value) {
    const auto before = current();
    if (value == 1) portalDark_ = true;
    else if (value == 2) portalDark_ = false;
    else portalDark_.reset();
    notifyIfChanged(before);
}

void AppearanceProvider::startWatchingDesktop() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    startWatchingDesktop(bus);
    // The icon theme comes through the same watcher, so that the process watches the portal once.
    if (!watching_ || feedsIconTheme_ || !platform::DesktopSettingsPortal::feedSharedFromWatcher()) return;
    feedsIconTheme_ = true;
    using platform::DesktopSettingsPortal;
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, "Read");
    read << QString::fromLatin1(DesktopSettingsPortal::iconThemeNamespace) << QString::fromLatin1(DesktopSettingsPortal::iconThemeKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* call) {
        QDBusPendingReply<QVariant> reply = *call;
        std::optional<std::string> name;
        if (!reply.isError()) name = unwrapVariant(reply.value()).toString().toStdString();
        DesktopSettingsPortal::shared().publishIconTheme(std::move(name));
        call->deleteLater();
    });
}

void AppearanceProvider::startWatchingDesktop(QDBusConnection bus) {
    if (watching_) return;
    if (!bus.isConnected()) return;
    watching_ = true;
    // Watched first, so that a change between the read and the subscription is not lost.
    bus.connect(kPortalService, kPortalPath, kPortalInterface, "SettingChanged", this,
                SLOT(onPortalSettingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, "Read");
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Asynchronous: the desktop answering late never holds up the start.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        QDBusPendingReply<QVariant> reply = *call;
        if (!reply.isError()) applyPortalColorScheme(unwrapScheme(reply.value()));
        call->deleteLater();
    });
    // Motion: the portal's own key where it has one, else the desktop's animation switch.
    const auto readSetting = [this, &bus](const char* space, const char* key, std::function<void(QVariant)> apply) {
        QDBusMessage message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, "Read");
        message << QString::fromLatin1(space) << QString::fromLatin1(key);
        auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(message, 2000), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [apply = std::move(apply)](QDBusPendingCallWatcher* call) {
            QDBusPendingReply<QVariant> reply = *call;
            if (!reply.isError()) apply(unwrapVariant(reply.value()));
            call->deleteLater();
        });
    };
    readSetting("org.gnome.desktop.interface", "enable-animations", [this](QVariant v) { applyDesktopAnimationsEnabled(v.toBool()); });
    readSetting("org.freedesktop.appearance", "reduced-motion", [this](QVariant v) { applyPortalReducedMotion(v.toUInt()); });
    // Contrast the same way: the portal's key, else GNOME's accessibility switch.
    readSetting("org.gnome.desktop.a11y.interface", "high-contrast", [this](QVariant v) { applyDesktopHighContrast(v.toBool()); });
    readSetting("org.freedesktop.appearance", "contrast", [this](QVariant v) { applyPortalContrast(v.toUInt()); });
    // Where the window manager draws the window buttons, for the clicks the engine reads.
    readSetting(kButtonLayoutNamespace, kButtonLayoutKey, [](QVariant v) { WindowButtonLayout::setDesktopButtonLayout(v.toString().toStdString()); });
}

void AppearanceProvider::onPortalSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() != 3) return;
    if (args[0].toString() == QLatin1String("org.freedesktop.appearance") && args[1].toString() == QLatin1String("color-scheme"))
        applyPortalColorScheme(unwrapScheme(args[2]));
    if (args[0].toString() == QLatin1String("org.freedesktop.appearance") && args[1].toString() == QLatin1String("reduced-motion"))
        applyPortalReducedMotion(unwrapVariant(args[2]).toUInt());
    if (args[0].toString() == QLatin1String("org.gnome.desktop.interface") && args[1].toString() == QLatin1String("enable-animations"))
        applyDesktopAnimationsEnabled(unwrapVariant(args[2]).toBool());
    if (args[0].toString() == QLatin1String(kButtonLayoutNamespace) && args[1].toString() == QLatin1String(kButtonLayoutKey))
        WindowButtonLayout::setDesktopButtonLayout(unwrapVariant(args[2]).toString().toStdString());
    if (args[0].toString() == QLatin1String("org.freedesktop.appearance") && args[1].toString() == QLatin1String("contrast"))
        applyPortalContrast(unwrapVariant(args[2]).toUInt());
    if (args[0].toString() == QLatin1String("org.gnome.desktop.a11y.interface") && args[1].toString() == QLatin1String("high-contrast"))
        applyDesktopHighContrast(unwrapVariant(args[2]).toBool());
    if (feedsIconTheme_ && args[0].toString() == QLatin1String(platform::DesktopSettingsPortal::iconThemeNamespace) &&
        args[1].toString() == QLatin1String(platform::DesktopSettingsPortal::iconThemeKey))
        platform::DesktopSettingsPortal::shared().publishIconTheme(unwrapVariant(args[2]).toString().toStdString());
}

namespace KitAppearance {

int changeEventType() {
    static const int type = QEvent::registerEventType();
    return type;
}

Appearance of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kOverrideProperty);
        if (v.isValid() && v.toInt() != 0) return decode(v.toInt());
    }
    return AppearanceProvider::shared().current();
}

void setOverride(QWidget* widget, std::optional<Appearance> appearance) {
    widget->setProperty(kOverrideProperty, appearance ? encode(*appearance) : 0);
    broadcast(widget);
}

void broadcast(QWidget* root) {
    if (!root) return;
    QEvent event(static_cast<QEvent::Type>(changeEventType()));
    QApplication::sendEvent(root, &event);
    root->update();
    for (QWidget* child : root->findChildren<QWidget*>()) {
        QEvent childEvent(static_cast<QEvent::Type>(changeEventType()));
        QApplication::sendEvent(child, &childEvent);
        child->update();
    }
}

} // namespace KitAppearance

} // namespace morvane::app
