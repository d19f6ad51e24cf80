// Light or dark from the desktop portal, read and watched over D-Bus (a private bus with a
// stand-in portal), and the views following a change of appearance.
#include "KitTestSupport.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitPalette.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindowChrome.hpp"

#include "Support/ChildProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

namespace morvane::app {

// The portal's settings interface as a desktop offers it.
class PortalSettingsStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // This is the value Read reports for color-scheme, where the portal uses 1 for dark, 2 for
    // light and 0 for no preference. Starting at 1 means the provider has to turn dark from its
    // first read, before any signal is sent. Later changes are sent as signals and leave this
    // field alone, so Read would still answer 1 after them.
    unsigned scheme = 1;
public slots:
    // Reached over the bus because the object is registered with ExportAllSlots. The QDBusContext
    // base is what makes sendErrorReply available inside the slot.
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            // As a portal answers a key it does not have.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            // The error reply has already been sent, so Qt does not send this value; it only
            // satisfies the return type.
            return QDBusVariant(QVariant(0u));
        }
        // Wrapped twice, as the portal's older Read answers.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(scheme))));
    }
};

namespace {

// Runs the event loop in slices of up to 20 ms until the condition holds or the time is up. Both
// ends of the bus live in this thread, so sleeping instead would keep their messages from being
// handled.
bool spin(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is evaluated again for the result, so it must be repeatable and free of side
    // effects.
    return done();
}

TEST(AppearanceProvider, FollowsThePortalsColourSchemeAndItsChanges) {
    morvane::testing::TemporaryDirectory dir;
    const auto log = dir.path() / "bus.log";
    // With --nofork the daemon stays the child whose pid is returned, which the kill and waitpid
    // at the end depend on. --print-address puts the bus address into the log, from where it is
    // read back.
    const pid_t daemon = morvane::testing::spawnLogged({"dbus-daemon", "--session", "--nofork", "--print-address"}, {"PATH=/usr/bin:/bin"}, log);
    ASSERT_GT(daemon, 0);
    std::string address;
    // The log may still be missing or empty just after the spawn, so the file is opened afresh on
    // each try until its first line starts with "unix:".
    ASSERT_TRUE(morvane::testing::eventually([&] {
        std::ifstream in(log);
        std::getline(in, address);
        return address.rfind("unix:", 0) == 0;
    }));
    {
        // Two connections under different names go through the daemon as two separate peers, like
        // a desktop and a program. The inner block ends the life of these handles and of the
        // portal object before the connections are dropped by name below.
        QDBusConnection desktop = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("desktop-side"));
        QDBusConnection ours = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("fenro-side"));
        ASSERT_TRUE(desktop.isConnected() && ours.isConnected());
        PortalSettingsStandIn portal;
        // The object is registered before the service name is claimed, so the name is never on the
        // bus without something to answer for it.
        ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

        auto& provider = AppearanceProvider::shared();
        // The provider is shared across tests and an explicit choice overrides what the desktop
        // says, so it is cleared before the portal's answer is tested.
        provider.setExplicitDark(std::nullopt);
        int changes = 0;
        auto connection = QObject::connect(&provider, &AppearanceProvider::appearanceChanged, [&] { ++changes; });
        provider.startWatchingDesktop(ours);
        // Comparing with a filled optional keeps "no answer yet" apart from an answer of light;
        // both would look the same to a plain test for false.
        EXPECT_TRUE(spin([&] { return provider.portalPrefersDark() == std::optional<bool>(true); }));
        EXPECT_TRUE(provider.current().dark);

        // A card follows: its fill is the dark card background now.
        QWidget window;
        window.resize(100, 100);
        // The window owns the card as its child, so the card is never deleted by hand.
        auto* card = new ModernCardBox(QRectF(0, 0, 100, 100), 12, &window);
        EXPECT_EQ(card->glassSurface()->fillColor(), ModernTheme::cardBackground().resolve({true, false}));

        // The desktop switches to light: the change is announced and the views follow.
        QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
                                                          QStringLiteral("SettingChanged"));
        // The signal carries namespace, key and value, with the value wrapped in a single variant,
        // unlike the double wrapping of Read. The provider has to unwrap both forms.
        changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme") << QVariant::fromValue(QDBusVariant(QVariant(2u)));
        // The first read may already have raised the counter, so only a rise from this point shows
        // that the switch to light was announced.
        const int before = changes;
        desktop.send(changed);
        EXPECT_TRUE(spin([&] { return provider.portalPrefersDark() == std::optional<bool>(false); }));
        EXPECT_GT(changes, before);
        EXPECT_EQ(card->glassSurface()->fillColor(), ModernTheme::cardBackground().resolve({false, false}));
        // No preference: the Qt palette decides again.
        provider.applyPortalColorScheme(0);
        // Zero clears the stored answer instead of storing false. The call is direct, not over the
        // bus, so the result can be checked without running the event loop.
        EXPECT_EQ(provider.portalPrefersDark(), std::nullopt);

        // The desktop's high contrast: GNOME's switch until the portal says, then the portal's
        // contrast; the settings window's borders follow.
        SidebarSearchField search(&window);
        EXPECT_FALSE(provider.current().increasedContrast);
        const double thin = search.borderWidth();
        // Sends one SettingChanged signal from the desktop's side. It is not handled until the
        // event loop runs, so every use is followed by a spin before anything is checked.
        const auto send = [&](const char* space, const char* key, const QVariant& value) {
            QDBusMessage notice = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                             QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
            notice << QString::fromLatin1(space) << QString::fromLatin1(key) << QVariant::fromValue(QDBusVariant(value));
            desktop.send(notice);
        };
        send("org.gnome.desktop.a11y.interface", "high-contrast", QVariant(true));
        EXPECT_TRUE(spin([&] { return provider.current().increasedContrast; })) << "GNOME's high contrast";
        EXPECT_GT(search.borderWidth(), thin);
        // The card keeps its border of 1 under high contrast while the search field's border
        // grows.
        EXPECT_EQ(card->borderWidth(), 1.0);
        // GNOME's switch is still on here, so contrast can only drop if the portal's answer takes
        // precedence even when that answer is "no preference".
        send("org.freedesktop.appearance", "contrast", QVariant(0u));
        EXPECT_TRUE(spin([&] { return !provider.current().increasedContrast; })) << "the portal's answer wins";
        EXPECT_EQ(search.borderWidth(), thin);
        send("org.gnome.desktop.a11y.interface", "high-contrast", QVariant(true));
        send("org.freedesktop.appearance", "contrast", QVariant(1u));
        EXPECT_TRUE(spin([&] { return provider.current().increasedContrast; })) << "the portal's higher contrast";
        EXPECT_GT(search.borderWidth(), thin);
        // Leaves the shared provider without raised contrast for later tests: GNOME's switch was
        // last sent as on, and the portal's 0 outweighs it.
        provider.applyPortalContrast(0);
        // The slot captures a local counter by reference and the provider outlives this block, so
        // the connection must end here.
        QObject::disconnect(connection);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop-side"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fenro-side"));
    kill(daemon, SIGTERM);
    // Collects the exit status, so that the stopped daemon does not remain as a zombie process.
    waitpid(daemon, nullptr, 0);
}

TEST(AppearanceProvider, TheProgramsStockWidgetsTakeTheDarkLookAndTheDesktopsPaletteComesBack) {
    auto& provider = AppearanceProvider::shared();
    provider.setExplicitDark(std::nullopt);
    // Taken before the provider starts driving the palette, so it is the desktop's own colour,
    // which has to come back at the end.
    const QColor desktopWindow = QApplication::palette().color(QPalette::Window);
    ASSERT_GE(desktopWindow.lightness(), 128) << "the test platform's palette is light";
    provider.driveApplicationPalette();
    // The box is given no palette of its own and is never shown, so its colours can only come from
    // the application's palette.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Title"), QStringLiteral("Text"));
    provider.setExplicitDark(true);
    // The widgets take the application's new palette from its change event.
    QApplication::processEvents();
    EXPECT_LT(box.palette().color(QPalette::Window).lightness(), 128) << "a plain message box is dark with the rest";
    EXPECT_GT(box.palette().color(QPalette::WindowText).lightness(), 128);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), KitPalette::standard({true, false}).color(QPalette::Window))
        << "the gallery's dark sheets take the same palette";
    provider.setExplicitDark(std::nullopt);
    QApplication::processEvents();
    EXPECT_FALSE(provider.current().dark) << "the program's own dark palette does not make the desktop read as dark";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), desktopWindow);
    // Ends the provider's hold on the application palette, so later tests can change appearance
    // without repainting stock widgets.
    provider.stopDrivingApplicationPalette();
}

// The lookup climbs from a widget towards its window and takes the nearest override: the inner
// widget first reads as the window does, then as its own override says, while the window keeps its
// own.
TEST(AppearanceProvider, AnOverrideOnAWindowWinsForItsViews) {
    QWidget window;
    auto* inner = new QWidget(&window);
    KitAppearance::setOverride(&window, Appearance{true, true});
    EXPECT_EQ(KitAppearance::of(inner), (Appearance{true, true}));
    KitAppearance::setOverride(inner, Appearance{false, false});
    EXPECT_EQ(KitAppearance::of(inner), (Appearance{false, false}));
    EXPECT_FALSE(ModernTheme::isDark(inner));
    EXPECT_TRUE(ModernTheme::isDark(&window));
    auto& provider = AppearanceProvider::shared();
    provider.setExplicitDark(true);
    // No widget is passed here, so the window's override plays no part and the provider's explicit
    // choice decides.
    EXPECT_TRUE(ModernTheme::resolvedAppIsDark());
    provider.setExplicitDark(false);
    EXPECT_FALSE(ModernTheme::resolvedAppIsDark());
    provider.setExplicitDark(std::nullopt);
}

} // namespace
} // namespace morvane::app

#include "AppearanceTests.moc"
