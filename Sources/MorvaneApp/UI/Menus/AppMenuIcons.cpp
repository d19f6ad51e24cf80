#include "MorvaneApp/UI/Menus/AppMenuIcons.hpp"

#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"

#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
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

std::optional<std::pair<std::string, std::string>> applicationFromDesktopFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.suffix() != QStringLiteral("desktop")) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&file);
    bool inMainGroup = false;
    QString name, type;
    for (int lines = 0; !in.atEnd() && lines < 400; ++lines) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            if (inMainGroup) break;
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) continue;
        if (line.startsWith(QStringLiteral("Name="))) name = line.mid(5).trimmed();
        if (line.startsWith(QStringLiteral("Type="))) type = line.mid(5).trimmed();
    }
    if (type != QStringLiteral("Application")) return std::nullopt;
    const auto selection = ApplicationSelection::validated(info.completeBaseName().toStdString(), name.toStdString());
    if (!selection) return std::nullopt;
    return std::make_pair(selection->bundleIdentifier, selection->name);
}

void chooseApplicationEntry(QWidget* parent, const QString& title, std::function<void(std::optional<std::pair<std::string, std::string>>)> done) {
    QString folder = QStringLiteral("/usr/share/applications");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        if (QFileInfo(dir).isDir()) {
            folder = dir;
            break;
        }
    }
    auto* dialog = new QFileDialog(parent, title, folder, QStringLiteral("*.desktop"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return done(std::nullopt);
        done(applicationFromDesktopFile(dialog->selectedFiles().front()));
    });
    dialog->open();
}

} // namespace morvane::app
