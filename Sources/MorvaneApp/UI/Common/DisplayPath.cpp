/*
 * Shortens a path under HOME for display and leaves it alone when HOME is unset or empty.
 */
#include "MorvaneApp/UI/Common/DisplayPath.hpp"

#include <cstdlib>

namespace morvane::app {

QString displayPath(const std::filesystem::path& path) {
    QString s = QString::fromStdString(path.string());
    const char* home = std::getenv("HOME");
    if (home && *home) {
        const QString h = QString::fromLocal8Bit(home);
        // The added slash keeps /home/ab from matching a home of /home/a.
        if (s == h || s.startsWith(h + QLatin1Char('/'))) s = QStringLiteral("~") + s.mid(h.size());
    }
    return s;
}

} // namespace morvane::app
