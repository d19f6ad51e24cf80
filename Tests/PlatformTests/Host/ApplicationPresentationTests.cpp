#include "Platform/Host/ApplicationPresentation.hpp"
#include "Platform/Host/DesktopEntryFile.hpp"
#include "Platform/Host/IconThemeLookup.hpp"
#include "Platform/Host/PNGImage.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace morvane::platform {
namespace {

using testing::TemporaryDirectory;
namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A square PNG of one colour (0xRRGGBBAA); its side tells which file was chosen.
void writePNG(const fs::path& path, int side, std::uint32_t rgba) {
    fs::create_directories(path.parent_path());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(side) * side * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = rgba >> 24;
        bytes[i + 1] = (rgba >> 16) & 0xFF;
        bytes[i + 2] = (rgba >> 8) & 0xFF;
        bytes[i + 3] = rgba & 0xFF;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr));
}

// Three themes under one base folder: Fixture inherits Parent, Parent inherits Fixture again
// (a loop a broken theme can have) and hicolor; loose icons in a pixmaps folder.
class IconThemeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path icons = dir_ / "share/icons";
        write(icons / "Fixture/index.theme", "[Icon Theme]\nName=Fixture\nInherits=Parent\n"
                                             "Directories=16x16/apps,48x48/apps,scalable/apps\nScaledDirectories=48x48@2/apps\n\n"
                                             "[16x16/apps]\nSize=16\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n\n"
                                             "[48x48@2/apps]\nSize=48\nScale=2\nType=Fixed\n\n"
                                             "[scalable/apps]\nSize=48\nMinSize=16\nMaxSize=256\nType=Scalable\n");
        write(icons / "Parent/index.theme", "[Icon Theme]\nName=Parent\nInherits=Fixture,hicolor\nDirectories=32x32/apps\n\n"
                                            "[32x32/apps]\nSize=32\n");
        write(icons / "hicolor/index.theme", "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,32x32/apps\n\n"
                                             "[48x48/apps]\nSize=48\nType=Fixed\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
        writePNG(icons / "Fixture/16x16/apps/editor.png", 16, 0xFF0000FF);
        writePNG(icons / "Fixture/48x48/apps/editor.png", 48, 0xFF0000FF);
        writePNG(icons / "Fixture/48x48@2/apps/editor.png", 96, 0xFF0000FF);
        writePNG(icons / "hicolor/48x48/apps/editor.png", 48, 0x00FF00FF);
        writePNG(icons / "Parent/32x32/apps/viewer.png", 32, 0x0000FFFF);
        writePNG(icons / "hicolor/32x32/apps/viewer.png", 32, 0x00FF00FF);
        write(icons / "Fixture/scalable/apps/drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48'/>");
        writePNG(icons / "hicolor/48x48/apps/player.png", 48, 0x00FF00FF);
        writePNG(dir_ / "pixmaps/terminal.png", 32, 0x808080FF);
        writePNG(dir_ / "elsewhere/own.png", 24, 0x123456FF);
    }
    std::vector<fs::path> bases() const { return {dir_ / "share/icons", dir_ / "pixmaps"}; }
    TemporaryDirectory dir_;
};

TEST_F(IconThemeFixture, LookupFollowsThemeInheritsHicolorAndPixmapsAtTheNearestSize) {
    IconThemeLookup lookup(bases());
    const fs::path icons = dir_ / "share/icons";
    struct Case {
        std::string icon;
        int size, scale;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        // The current theme before hicolor, which has the same icon.
        {"editor", 48, 1, icons / "Fixture/48x48/apps/editor.png"},
        // No folder matches 40 or 20: the nearest in pixels wins (48 is 8 away, 16 is 24).
        {"editor", 40, 1, icons / "Fixture/48x48/apps/editor.png"},
        {"editor", 20, 1, icons / "Fixture/16x16/apps/editor.png"},
        {"editor", 48, 2, icons / "Fixture/48x48@2/apps/editor.png"},
        // A careless ".png" on the name still finds it.
        {"editor.png", 16, 1, icons / "Fixture/16x16/apps/editor.png"},
        // The inherited theme before hicolor; the loop back to Fixture is followed once.
        {"viewer", 32, 1, icons / "Parent/32x32/apps/viewer.png"},
        {"drawing", 128, 1, icons / "Fixture/scalable/apps/drawing.svg"},
        {"player", 64, 1, icons / "hicolor/48x48/apps/player.png"},
        {"terminal", 48, 1, dir_ / "pixmaps/terminal.png"},
        {(dir_ / "elsewhere/own.png").string(), 48, 1, dir_ / "elsewhere/own.png"},
        {(dir_ / "elsewhere/gone.png").string(), 48, 1, std::nullopt},
        {"missing", 48, 1, std::nullopt},
        {"../pixmaps/terminal", 48, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lookup.find(c.icon, c.size, c.scale, "Fixture"), c.expected) << c.icon << " at " << c.size << "@" << c.scale;
    }
    // Without the theme (or with one that is not installed) hicolor answers.
    EXPECT_EQ(lookup.find("editor", 48, 1, "NotInstalled"), icons / "hicolor/48x48/apps/editor.png");
    EXPECT_EQ(lookup.find("viewer", 32, 1, "hicolor"), icons / "hicolor/32x32/apps/viewer.png");
}

TEST(DesktopEntryLocaleKeys, FollowTheLocaleFromMostSpecific) {
    using Keys = std::vector<std::string>;
    EXPECT_EQ(desktopEntryLocaleKeys("de_DE.UTF-8"), (Keys{"de_DE", "de"}));
    EXPECT_EQ(desktopEntryLocaleKeys("sr_RS@latin"), (Keys{"sr_RS@latin", "sr_RS", "sr@latin", "sr"}));
    EXPECT_EQ(desktopEntryLocaleKeys("zh_CN.UTF-8"), (Keys{"zh_CN", "zh"}));
    EXPECT_EQ(desktopEntryLocaleKeys("C.UTF-8"), Keys{});
    EXPECT_EQ(desktopEntryLocaleKeys("POSIX"), Keys{});
}

class ApplicationPresentationTest : public IconThemeFixture {
protected:
    void SetUp() override {
        IconThemeFixture::SetUp();
        write(dir_ / "apps/editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\n"
                                            "Name[zh_CN]=编辑器\nIcon=editor\nExec=editor\n\n[Desktop Action new]\nName=New\nIcon=other\n");
        write(dir_ / "apps/own.desktop", "[Desktop Entry]\nType=Application\nName=Own\nIcon=" + (dir_ / "elsewhere/own.png").string() + "\n");
        write(dir_ / "apps/drawing.desktop", "[Desktop Entry]\nType=Application\nName=Drawing\nIcon=drawing\n");
        write(dir_ / "apps/lost.desktop", "[Desktop Entry]\nType=Application\nName=Lost\nIcon=no-such-icon\n");
        environment_.desktopEntries = [this](const ApplicationSubject& subject) {
            std::vector<fs::path> files;
            if (fs::exists(dir_ / "apps" / (subject.identity + ".desktop"))) files.push_back(dir_ / "apps" / (subject.identity + ".desktop"));
            return files;
        };
        environment_.windowIcon = [this](WindowID window, int) -> std::optional<CapturedImage> {
            ++windowIconCalls_;
            if (window != 7) return std::nullopt;
            return CapturedImage{2, 2, 1, {0xABCDEFFF, 0xABCDEFFF, 0xABCDEFFF, 0xABCDEFFF}};
        };
        environment_.iconThemeName = [this] { return theme_; };
        environment_.localeKeys = [this] { return desktopEntryLocaleKeys(locale_); };
        environment_.iconBaseDirectories = [this] { return bases(); };
        environment_.watchedFolders = [this] { return std::vector<fs::path>{dir_ / "apps"}; };
    }
    ApplicationPresentation::Environment environment_;
    std::string theme_ = "Fixture";
    std::string locale_ = "en_US.UTF-8";
    int windowIconCalls_ = 0;
};

TEST_F(ApplicationPresentationTest, IconsComeFromTheWindowThenTheDesktopEntryThenTheLetterTile) {
    ApplicationPresentation presentation(environment_);
    // The window's own icon first, even where the desktop entry has one.
    const auto fromWindow = presentation.icon({"editor", 7, ""}, 48);
    EXPECT_EQ(fromWindow.source, ApplicationIcon::Source::windowIcon);
    ASSERT_TRUE(fromWindow.image);
    EXPECT_EQ(fromWindow.image->pixel(0, 0), 0xABCDEFFFu);
    // A window without one: the entry's icon through the theme, at the size asked.
    const auto fromEntry = presentation.icon({"editor", 8, ""}, 48);
    EXPECT_EQ(fromEntry.source, ApplicationIcon::Source::desktopEntry);
    ASSERT_TRUE(fromEntry.image);
    EXPECT_EQ(fromEntry.image->width, 48);
    EXPECT_EQ(fromEntry.image->pixel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(presentation.icon({"editor", 0, ""}, 48, 2).image->width, 96);
    const auto own = presentation.icon({"own", 0, ""}, 48);
    ASSERT_TRUE(own.image);
    EXPECT_EQ(own.image->pixel(0, 0), 0x123456FFu);
    const auto drawing = presentation.icon({"drawing", 0, ""}, 64);
    EXPECT_EQ(drawing.source, ApplicationIcon::Source::desktopEntry);
    EXPECT_EQ(drawing.scalableFile, dir_ / "share/icons/Fixture/scalable/apps/drawing.svg");
    // Its text comes with it, so that drawing it reads nothing.
    EXPECT_EQ(drawing.scalableData, "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48'/>");
    EXPECT_FALSE(drawing.image);
    for (const char* identity : {"lost", "unknown"}) EXPECT_TRUE(presentation.icon({identity, 0, ""}, 48).isLetterTile()) << identity;
}

TEST_F(ApplicationPresentationTest, AnswersAreCachedUntilTheThemeOrTheEntriesChange) {
    ApplicationPresentation presentation(environment_);
    EXPECT_FALSE(presentation.cachedIcon({"editor", 8, ""}, 48));
    const auto first = presentation.icon({"editor", 8, ""}, 48);
    const int calls = windowIconCalls_;
    EXPECT_EQ(presentation.icon({"editor", 8, ""}, 48), first);
    EXPECT_EQ(windowIconCalls_, calls);
    EXPECT_EQ(presentation.cachedIcon({"editor", 8, ""}, 48), first);
    // Another size is another answer.
    EXPECT_FALSE(presentation.cachedIcon({"editor", 8, ""}, 16));
    EXPECT_FALSE(presentation.refresh());

    theme_ = "hicolor";
    EXPECT_TRUE(presentation.refresh());
    EXPECT_FALSE(presentation.cachedIcon({"editor", 8, ""}, 48));
    EXPECT_EQ(presentation.icon({"editor", 8, ""}, 48).image->pixel(0, 0), 0x00FF00FFu);

    EXPECT_EQ(presentation.displayName({"editor", 0, ""}), "Editor");
    write(dir_ / "apps/editor.desktop", "[Desktop Entry]\nName=Renamed\nIcon=viewer\n");
    write(dir_ / "apps/new.desktop", "[Desktop Entry]\nName=New\n");
    EXPECT_TRUE(presentation.refresh());
    EXPECT_EQ(presentation.displayName({"editor", 0, ""}), "Renamed");
    EXPECT_EQ(presentation.icon({"editor", 8, ""}, 32).image->pixel(0, 0), 0x00FF00FFu);
}

TEST_F(ApplicationPresentationTest, NamesComeFromTheLocalizedEntryThenWMClass) {
    struct Case {
        const char* locale;
        ApplicationSubject subject;
        const char* expected;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", {"editor", 0, "Xeditor"}, "Bearbeiter"},
        {"de_AT.UTF-8", {"editor", 0, ""}, "Bearbeiter"},
        {"zh_CN.UTF-8", {"editor", 0, ""}, "编辑器"},
        {"zh_TW.UTF-8", {"editor", 0, ""}, "Editor"},
        {"C", {"editor", 0, ""}, "Editor"},
        {"de_DE.UTF-8", {"unknown", 0, "XTerm"}, "XTerm"},
        {"de_DE.UTF-8", {"org.example.tool", 0, ""}, "org.example.tool"},
    };
    for (const auto& c : cases) {
        locale_ = c.locale;
        ApplicationPresentation presentation(environment_);
        EXPECT_EQ(presentation.displayName(c.subject), c.expected) << c.locale << " " << c.subject.identity;
        EXPECT_EQ(presentation.cachedDisplayName(c.subject), c.expected);
    }
}

TEST_F(ApplicationPresentationTest, NamesFollowTheInterfaceLanguageWhereItIsNotTheSystems) {
    write(dir_ / "apps/polyglot.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nName[en_GB]=Editor (GB)\nName[de]=Bearbeiter\n"
                                          "Name[zh_CN]=编辑器\nName[zh_TW]=編輯器\nName[ja]=エディタ\n");
    struct Case {
        const char* systemLocale;
        const char* interfaceLanguage;
        const char* expected;
    };
    const Case cases[] = {
        // Following the system: its language, whatever the interface falls back to.
        {"de_DE.UTF-8", "", "Bearbeiter"},
        // A language of the program's own, unlike the system's.
        {"de_DE.UTF-8", "zh-Hans", "编辑器"},
        {"de_DE.UTF-8", "zh-Hant", "編輯器"},
        {"zh_CN.UTF-8", "zh-Hant", "編輯器"},
        {"de_DE.UTF-8", "ja", "エディタ"},
        {"de_DE.UTF-8", "en", "Editor"},
        {"C", "ja", "エディタ"},
        // The same language as the system's: the system's more specific keys hold.
        {"en_GB.UTF-8", "en", "Editor (GB)"},
        {"zh_SG.UTF-8", "zh-Hans", "编辑器"},
    };
    for (const auto& c : cases) {
        locale_ = c.systemLocale;
        ApplicationPresentation presentation(environment_);
        presentation.setInterfaceLanguage(c.interfaceLanguage);
        EXPECT_EQ(presentation.displayName({"polyglot", 0, "Polyglot"}), c.expected) << c.systemLocale << " with " << c.interfaceLanguage;
    }
    // A change of language drops the names already given, with no refresh asked.
    locale_ = "de_DE.UTF-8";
    ApplicationPresentation presentation(environment_);
    EXPECT_EQ(presentation.displayName({"polyglot", 0, ""}), "Bearbeiter");
    const auto before = presentation.generation();
    presentation.setInterfaceLanguage("ja");
    EXPECT_GT(presentation.generation(), before);
    EXPECT_FALSE(presentation.cachedDisplayName({"polyglot", 0, ""}));
    EXPECT_EQ(presentation.displayName({"polyglot", 0, ""}), "エディタ");
    presentation.setInterfaceLanguage("");
    EXPECT_EQ(presentation.displayName({"polyglot", 0, ""}), "Bearbeiter");
}

TEST_F(IconThemeFixture, PNGFilesDecodeAndOtherFilesDoNot) {
    const auto image = readPNGImage(dir_ / "pixmaps/terminal.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->pixel(31, 31), 0x808080FFu);
    EXPECT_FALSE(readPNGImage(dir_ / "share/icons/Fixture/scalable/apps/drawing.svg"));
    EXPECT_FALSE(readPNGImage(dir_ / "nothing.png"));
    EXPECT_FALSE(readPNGImage(dir_ / "pixmaps/terminal.png", 16));
}

} // namespace
} // namespace morvane::platform
