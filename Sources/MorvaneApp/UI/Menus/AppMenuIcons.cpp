#include "MorvaneApp/UI/Menus/AppMenuIcons.hpp"

#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"
#include "Platform/Host/ApplicationPresentation.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"

#include <QFile>
#include <QPixmap>
#include <QFileDialog>
#include <QStandardPaths>
#include <QFileInfo>
#include <QTextStream>

namespace morvane::app {

QIcon applicationIcon(const std::string& bundleIdentifier) {
    if (bundleIdentifier.empty() || bundleIdentifier == "*") return {};
    // One size large enough for the 34-point header at twice the pixels; the icon scales it down
    // for the rows. A letter tile is left to the caller, which shows its own symbol instead.
    constexpr int side = 34;
    constexpr double scale = 2.0;
    const platform::ApplicationSubject subject{bundleIdentifier, 0, ""};
    const auto icon = platform::ApplicationPresentation::shared().icon(subject, side, scale);
    if (icon.isLetterTile()) return {};
    return QIcon(QPixmap::fromImage(ApplicationIconImage::render(icon, bundleIdentifier, side, scale)));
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
