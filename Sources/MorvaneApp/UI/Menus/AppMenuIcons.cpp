#include "MorvaneApp/UI/Menus/AppMenuIcons.hpp"

#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"
#include "Platform/Host/ApplicationPresentation.hpp"
#include "Platform/Host/DesktopEntryFile.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"

#include <QPixmap>
#include <QFileInfo>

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
    const auto entry = platform::DesktopEntryFile::read(path.toStdString());
    if (!entry || entry->get("Type") != "Application") return std::nullopt;
    // Named as everywhere else: in the interface language.
    const auto name = entry->localized("Name", platform::ApplicationPresentation::shared().nameKeys());
    const auto selection = ApplicationSelection::validated(info.completeBaseName().toStdString(), name.value_or(std::string()));
    if (!selection) return std::nullopt;
    return std::make_pair(selection->bundleIdentifier, selection->name);
}

} // namespace morvane::app
