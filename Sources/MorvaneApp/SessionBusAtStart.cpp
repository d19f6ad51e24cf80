#include "MorvaneApp/SessionBusAtStart.hpp"

#include "Platform/Logind/LogindBus.hpp"

#include <QDBusConnection>

#include <cstdlib>
#include <optional>
#include <string>

namespace morvane::app::SessionBusAtStart {
namespace {

constexpr const char* variable = "DBUS_SESSION_BUS_ADDRESS";
// No bus can be reached there: a connect fails with ENOTDIR at once, in sd-bus and libdbus alike.
constexpr const char* nowhere = "unix:path=/dev/null/session-bus-did-not-answer";

struct Saved {
    bool replaced = false;
    std::optional<std::string> address;
};

Saved& saved() {
    static Saved value;
    return value;
}

} // namespace

void check() {
#if defined(FENRO_HAVE_SDBUS)
    if (saved().replaced || platform::logind::openSessionBus({}) || platform::logind::unansweredBuses().empty()) return;
    if (const char* address = std::getenv(variable)) saved().address = address;
    saved().replaced = true;
    ::setenv(variable, nowhere, 1);
#endif
}

void connectQt() {
    if (!saved().replaced) return;
    (void)QDBusConnection::sessionBus();
    saved().replaced = false;
    // Put back in place (threads run by now, and unsetenv would move the entries under them): an
    // address that was not set becomes the one the bus libraries would have taken instead.
    if (saved().address) {
        ::setenv(variable, saved().address->c_str(), 1);
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        ::setenv(variable, ("unix:path=" + std::string(runtime) + "/bus").c_str(), 1);
    }
}

} // namespace morvane::app::SessionBusAtStart
