#include "MorvaneApp/UI/Menus/AppMenuIcons.hpp"

#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace morvane::app {

QIcon applicationIcon(const std::string& bundleIdentifier) {
    if (bundleIdentifier.empty() || bundleIdentifier == "*") return {};
    const auto workspace = platform::services()->workspace;
    const auto path = workspace ? workspace->urlForApplication(bundleIdentifier) : std::nullopt;
    if (!path || !path->ends_with(".desktop")) return {};
    QFile file(QString::fromStdString(*path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&file);
    bool inMainGroup = false;
    QString iconName;
    // Desktop entries are small; the group header and the key are all that is read.
    for (int lines = 0; !in.atEnd() && lines < 400; ++lines) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            if (inMainGroup) break;
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inMainGroup && line.startsWith(QStringLiteral("Icon="))) {
            iconName = line.mid(5).trimmed();
            break;
        }
    }
    if (iconName.isEmpty()) return {};
    if (iconName.startsWith(QLatin1Char('/'))) return QFileInfo::exists(iconName) ? QIcon(iconName) : QIcon();
    return QIcon::fromTheme(iconName);
}

} // namespace morvane::app
