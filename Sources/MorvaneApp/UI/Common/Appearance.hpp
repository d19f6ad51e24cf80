#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPalette>

#include <optional>

class QWidget;
#include <QDBusMessage>
#include <QDBusVariant>

namespace morvane::app {

// What a view is drawn for: light or dark, with or without increased contrast.
struct Appearance {
    bool dark = false;
    bool increasedContrast = false;
    bool operator==(const Appearance&) const = default;
};

// Where light or dark comes from: the desktop portal's colour scheme (read and watched over
// D-Bus), else the Qt palette's window colour. Increased contrast follows the desktop's high
// contrast (the portal's contrast, else GNOME's high-contrast switch), reduced motion its
// reduced motion or animations switch. Main thread only.
class AppearanceProvider : public QObject {
    Q_OBJECT
public:
    static AppearanceProvider& shared();

    // The application-wide appearance (what views without an override of their own use).
    Appearance current() const;
    // The desktop's answer: dark, light, or none when it states no preference or cannot be asked.
    std::optional<bool> portalPrefersDark() const { return portalDark_; }
    // An appearance the application forces on itself (none: follow the desktop).
    void setExplicitDark(std::optional<bool> dark);
    std::optional<bool> explicitDark() const { return explicitDark_; }
    void setIncreasedContrast(bool on);
    // The program's own wish for less motion.
    void setReduceMotion(bool on);
    bool reduceMotion() const { return reduceMotion_; }
    // Less motion, as the program or the desktop asks (the portal's reduced-motion, or the
    // desktop's animations turned off).
    bool prefersReducedMotion() const { return reduceMotion_ || desktopReducedMotion_.value_or(false); }
    std::optional<bool> desktopReducedMotion() const { return desktopReducedMotion_; }
    // The portal's reduced-motion value (0 no preference, 1 reduced) and the desktop's
    // enable-animations switch, as they came.
    void applyPortalReducedMotion(unsigned value);
    void applyDesktopAnimationsEnabled(bool enabled);
    // The portal's contrast value (0 no preference, 1 higher contrast) and GNOME's high-contrast
    // switch, as they came; the portal's answer wins once it gave one.
    void applyPortalContrast(unsigned value);
    void applyDesktopHighContrast(bool on);
    std::optional<bool> desktopHighContrast() const { return desktopHighContrast_; }

    // Asks the portal once and watches it (GNOME's window-button layout too, which it hands to
    // the engine's click reading); without a session bus it does nothing. The program
    // starts this on first use (not on the offscreen platform of tests and the gallery).
    void startWatchingDesktop();
    void startWatchingDesktop(QDBusConnection bus);
    // From now on the application's palette follows the appearance: the kit's standard palette
    // while dark (message boxes, menus and fields are dark with the rest), the desktop's own
    // while light. The running program asks for this before it makes its windows.
    void driveApplicationPalette();
    // Gives the application its desktop palette back and stops following (tests).
    void stopDrivingApplicationPalette();
    // A portal colour-scheme value (0 no preference, 1 prefer dark, 2 prefer light) as it came.
    void applyPortalColorScheme(unsigned value);

signals:
    void appearanceChanged();
    // prefersReducedMotion() may have changed.
    void motionPreferenceChanged();

public slots:
    // The portal's change notice (D-Bus delivers only to public slots).
    void onPortalSettingChanged(const QDBusMessage& message);

private:
    AppearanceProvider() = default;
    void notifyIfChanged(const Appearance& before);
    bool paletteIsDark() const;

    std::optional<bool> explicitDark_;
    std::optional<bool> portalDark_;
    // The process's icon-theme reader takes its readings from this watcher.
    bool feedsIconTheme_ = false;
    bool increasedContrast_ = false;
    bool reduceMotion_ = false;
    std::optional<bool> desktopReducedMotion_;
    // The portal's own key wins over the desktop's animation switch once it answered.
    bool portalSaidReducedMotion_ = false;
    std::optional<bool> desktopHighContrast_;
    bool portalSaidContrast_ = false;
    bool watching_ = false;
    bool drivesPalette_ = false;
    // The desktop's palette as it was before the program set one of its own.
    std::optional<QPalette> desktopPalette_;
    void applyApplicationPalette();
};

// The effective appearance of a widget: the nearest override set on it or an ancestor (windows
// shown apart from the application's look, the gallery), else the application's.
namespace KitAppearance {
Appearance of(const QWidget* widget);
void setOverride(QWidget* widget, std::optional<Appearance> appearance);
// Tells the widget and all its descendants that their appearance may have changed: each kit
// widget re-applies its colours (an AppearanceChange event) and repaints.
void broadcast(QWidget* root);
// The event type kit widgets receive on a change of their effective appearance.
int changeEventType();
} // namespace KitAppearance

} // namespace morvane::app
