// FenroGallery: renders every control of the interface kit in its main states (light, dark and
// increased contrast; disabled, hover, focused; English and Chinese; scale 1 and 2) to PNG files,
// so that a person can look at them. Runs offscreen:
//
//   FenroGallery [OUTPUT_FOLDER]        (default build/gallery)
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/ApplicationPresentation.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace gallery;

namespace {

// The applications the sheets show, installed into a data folder of the gallery's own: desktop
// entries whose icons the icon theme holds (PNG at 48 and 64 pixels, one SVG), one absolute icon
// path, and Notes without an icon (the letter tile), so the sheets show icons as a desktop has them.
void installGalleryApplications(const QString& folder) {
    struct App {
        const char* name;
        const char* zh;
        QColor colour;
        const char* glyph;
        const char* kind; // "png", "svg", "absolute" or "none"
    };
    const App apps[] = {
        {"Terminal", "终端", QColor(0x2E, 0x34, 0x40), ">_", "png"}, {"Editor", "编辑器", QColor(0x3B, 0x82, 0xF6), "✎", "svg"},
        {"Browser", "浏览器", QColor(0xF9, 0x73, 0x16), "◎", "png"}, {"Files", "文件", QColor(0x0E, 0xA5, 0xE9), "▤", "absolute"},
        {"Mail", "邮件", QColor(0x22, 0xC5, 0x5E), "✉", "png"},     {"Chat", "聊天", QColor(0xA8, 0x55, 0xF7), "…", "png"},
        {"Music", "音乐", QColor(0xEC, 0x48, 0x99), "♪", "png"},    {"Calendar", "日历", QColor(0xEF, 0x44, 0x44), "31", "png"},
        {"Notes", "笔记", QColor(), "", "none"},
    };
    const QString icons = folder + QStringLiteral("/icons/hicolor");
    for (const char* dir : {"48x48/apps", "64x64/apps", "scalable/apps"}) QDir().mkpath(icons + QLatin1Char('/') + QLatin1String(dir));
    QDir().mkpath(folder + QStringLiteral("/applications"));
    QDir().mkpath(folder + QStringLiteral("/elsewhere"));
    QFile index(icons + QStringLiteral("/index.theme"));
    if (index.open(QIODevice::WriteOnly)) {
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,64x64/apps,scalable/apps\n\n"
                    "[48x48/apps]\nSize=48\nType=Threshold\n\n[64x64/apps]\nSize=64\nType=Threshold\n\n"
                    "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    }
    const auto drawn = [](const App& app, int side) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, side);
        fill.setColorAt(0, app.colour.lighter(125));
        fill.setColorAt(1, app.colour.darker(115));
        p.setBrush(fill);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(side * 0.06, side * 0.06, side * 0.88, side * 0.88), side * 0.22, side * 0.22);
        p.setPen(Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(int(side * 0.42));
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QString::fromUtf8(app.glyph));
        return image;
    };
    for (const auto& app : apps) {
        const QString id = QStringLiteral("org.example.") + QLatin1String(app.name);
        const QString iconName = QStringLiteral("fenro-gallery-") + QString::fromLatin1(app.name).toLower();
        QString iconValue = iconName;
        const QString kind = QLatin1String(app.kind);
        if (kind == QLatin1String("png")) {
            drawn(app, 48).save(icons + QStringLiteral("/48x48/apps/") + iconName + QStringLiteral(".png"));
            drawn(app, 64).save(icons + QStringLiteral("/64x64/apps/") + iconName + QStringLiteral(".png"));
        } else if (kind == QLatin1String("svg")) {
            QFile svg(icons + QStringLiteral("/scalable/apps/") + iconName + QStringLiteral(".svg"));
            if (svg.open(QIODevice::WriteOnly)) {
                svg.write(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='128' height='128' viewBox='0 0 128 128'>"
                                         "<defs><linearGradient id='g' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='%1'/>"
                                         "<stop offset='1' stop-color='%2'/></linearGradient></defs>"
                                         "<rect x='8' y='8' width='112' height='112' rx='28' fill='url(#g)'/>"
                                         "<path d='M38 90 L44 70 L80 34 L94 48 L58 84 Z' fill='white'/><path d='M38 90 L58 84 L44 70 Z' fill='#1e3a8a'/></svg>")
                              .arg(app.colour.lighter(125).name(), app.colour.darker(115).name())
                              .toUtf8());
            }
        } else if (kind == QLatin1String("absolute")) {
            iconValue = folder + QStringLiteral("/elsewhere/") + iconName + QStringLiteral(".png");
            drawn(app, 64).save(iconValue);
        } else {
            iconValue = QStringLiteral("fenro-gallery-missing");
        }
        QFile entry(folder + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
        if (entry.open(QIODevice::WriteOnly)) {
            entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nName[zh_CN]=%2\nExec=true\nIcon=%3\n")
                            .arg(QLatin1String(app.name), QString::fromUtf8(app.zh), iconValue)
                            .toUtf8());
        }
    }
    const QByteArray dirs = (folder + QStringLiteral(":/usr/local/share:/usr/share")).toLocal8Bit();
    setenv("XDG_DATA_DIRS", dirs.constData(), 1);
    // Read now, at every size the sheets draw, as the switcher's catalog and the views' first
    // showing would have read them.
    for (const auto& app : apps) {
        const platform::ApplicationSubject subject{std::string("org.example.") + app.name, 0, ""};
        for (int side : {16, 24, 30, 64}) {
            for (double scale : {1.0, 2.0}) (void)platform::ApplicationPresentation::shared().icon(subject, side, scale);
        }
    }
}

bool writeSheet(Sheet* sheet, const QString& path, double scale) {
    QImage image(QSize(int(sheet->width() * scale), int(sheet->height() * scale)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    sheet->render(&image);
    return image.save(path);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QFont::insertSubstitutions(QStringLiteral("DejaVu Sans"), {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Symbola")});
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/gallery");
    // An optional second argument renders only the sheets whose names begin with it.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // The pages read and write user defaults (what's new, the milestone): never the user's own.
    const QTemporaryDir defaultsFolder;
    morvane::platform::UserDefaults::installStandard(
        std::make_shared<morvane::platform::UserDefaults>("fenro", defaultsFolder.path().toStdString()));
    QDir().mkpath(out);
    const QTemporaryDir applicationsFolder;
    installGalleryApplications(applicationsFolder.path());
    Scenes sheets;
    for (const auto add : {addKitScenes, addStatusItemScenes, addOverlaysScenes, addSwitcherScenes, addAISettingsScenes, addRulesScenes,
                           addEditorScenes, addSettingsWindowScenes, addAIPanelsScenes, addTeachingScenes, addOnboardingScenes,
                           addLearningScenes, addUpdateScenes, addAlertsScenes, addServicesScenes, addFeaturePagesScenes, addGeneralScenes})
        add(sheets);
    struct Look {
        const char* name;
        Appearance appearance;
    };
    const std::vector<Look> looks = {{"light", {false, false}}, {"dark", {true, false}}, {"light-contrast", {false, true}}, {"dark-contrast", {true, true}}};
    const std::vector<std::pair<const char*, AppLanguage>> languages = {{"en", AppLanguage::en}, {"zh", AppLanguage::zhHans}};
    int written = 0;
    AppearanceProvider::shared().driveApplicationPalette();
    for (const auto& [language, code] : languages) {
        LocalizationManager::shared().setLanguage(code);
        // Applications' names in the same language, as the program follows its own.
        platform::ApplicationPresentation::shared().setInterfaceLanguage(std::string(app_language::toString(code)));
        for (const auto& [name, build] : sheets) {
            if (!only.isEmpty() && !QString::fromLatin1(name).startsWith(only)) continue;
            for (const Look& look : looks) {
                // The application's look, as the running program sets it: stock widgets (message
                // boxes, menus, fields) take the same palette there and here.
                AppearanceProvider::shared().setExplicitDark(look.appearance.dark);
                QApplication::processEvents();
                Sheet* sheet = build();
                KitAppearance::setOverride(sheet, look.appearance);
                sheet->show();
                if (auto* recording = sheet->findChild<ShortcutRecorderField*>(QStringLiteral("gallery.recording"))) {
                    sheet->activateWindow();
                    recording->setFocus();
                }
                QApplication::processEvents();
                for (double scale : {1.0, 2.0}) {
                    // Scale 2 for the plain looks; every look at scale 1.
                    if (scale == 2.0 && look.appearance.increasedContrast) continue;
                    const QString file = QStringLiteral("%1/%2-%3-%4@%5x.png").arg(out, QString::fromLatin1(name), QString::fromLatin1(look.name),
                                                                                 QString::fromLatin1(language), QString::number(int(scale)));
                    if (!writeSheet(sheet, file, scale)) {
                        std::fprintf(stderr, "FenroGallery: cannot write %s\n", qPrintable(file));
                        return 1;
                    }
                    ++written;
                }
                delete sheet;
            }
        }
    }
    // The disabled, hover and focused states are inside the sheets (disabled buttons and switches,
    // hovered header buttons, a recording shortcut field).
    galleryStores().clear();
    galleryPracticePanels().clear();
    galleryOnboardingWindows().clear();
    galleryCards().clear();
    galleryManagers().clear();
    LocalizationManager::shared().setLanguage(AppLanguage::system);
    std::printf("FenroGallery: %d images in %s\n", written, qPrintable(out));
    return 0;
}
