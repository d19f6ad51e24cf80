#include "Platform/Host/AutostartEntry.hpp"
#include "Platform/Host/Files.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace morvane::platform {
namespace {

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The test environment points XDG_CONFIG_HOME at a folder of its own.
TEST(AutostartEntry, EnableWritesTheEntryAndDisableRemovesIt) {
    const auto file = AutostartEntry::path();
    EXPECT_EQ(file.filename(), "fenro.desktop");
    EXPECT_EQ(file.parent_path().filename(), "autostart");
    ASSERT_TRUE(AutostartEntry::disable());
    EXPECT_FALSE(AutostartEntry::isEnabled());

    ASSERT_TRUE(AutostartEntry::enable("/opt/Fenro/bin/fenro"));
    EXPECT_TRUE(AutostartEntry::isEnabled());
    const auto text = read(file);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Fenro\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=\"/opt/Fenro/bin/fenro\"\n"), std::string::npos) << text;
    ASSERT_TRUE(AutostartEntry::enable("/opt/Fenro/bin/fenro")) << "enabling again replaces the entry";

    ASSERT_TRUE(AutostartEntry::disable());
    EXPECT_FALSE(AutostartEntry::isEnabled());
    EXPECT_TRUE(AutostartEntry::disable()) << "nothing to remove is no failure";
    EXPECT_FALSE(AutostartEntry::enable("fenro")) << "a relative path would start whatever PATH finds";
    EXPECT_FALSE(AutostartEntry::isEnabled());
}

TEST(AutostartEntry, ThePathIsQuotedAsTheDesktopEntryFormatAsks) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/home/a b/fenro", R"(Exec="/home/a b/fenro")"},
        {"/x/$HOME/fenro", R"(Exec="/x/\\$HOME/fenro")"},
        {"/x/\"q\"/fenro", R"(Exec="/x/\\"q\\"/fenro")"},
        {"/x/back\\slash", R"(Exec="/x/back\\\\slash")"},
        {"/x/100%/fenro", R"(Exec="/x/100%%/fenro")"},
    };
    for (const auto& c : cases) {
        const auto text = AutostartEntry::text(c.path);
        EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos) << text;
    }
}

TEST(AutostartEntry, StateIsReadFromTheEntryItself) {
    const struct {
        std::optional<std::string> text;
        bool writable;
        AutostartEntry::State expected;
    } cases[] = {
        {std::nullopt, true, AutostartEntry::State::disabled},
        {std::nullopt, false, AutostartEntry::State::unavailable},
        {"[Desktop Entry]\nType=Application\n", true, AutostartEntry::State::enabled},
        {"[Desktop Entry]\nType=Application\n", false, AutostartEntry::State::enabled},
        {"[Desktop Entry]\nHidden=true\n", true, AutostartEntry::State::disabled},
        {"[Desktop Entry]\nHidden = true \n", false, AutostartEntry::State::unavailable},
        {"[Desktop Entry]\nHidden=false\n", true, AutostartEntry::State::enabled},
        {"[Desktop Action x]\nHidden=true\n[Desktop Entry]\nName=Fenro\n", true, AutostartEntry::State::enabled},
        {"# Hidden=true\n[Desktop Entry]\n", true, AutostartEntry::State::enabled},
    };
    for (const auto& c : cases) EXPECT_EQ(AutostartEntry::stateOf(c.text, c.writable), c.expected) << c.text.value_or("<none>");

    ASSERT_TRUE(AutostartEntry::disable());
    EXPECT_EQ(AutostartEntry::state(), AutostartEntry::State::disabled);
    ASSERT_TRUE(Files::createDirectories(AutostartEntry::path().parent_path()));
    ASSERT_TRUE(Files::replaceAtomically(AutostartEntry::path(), "[Desktop Entry]\nType=Application\nHidden=true\n"));
    EXPECT_EQ(AutostartEntry::state(), AutostartEntry::State::disabled) << "a hidden entry is switched off";
    EXPECT_FALSE(AutostartEntry::isEnabled());
    ASSERT_TRUE(AutostartEntry::enable("/opt/Fenro/bin/fenro"));
    EXPECT_EQ(AutostartEntry::state(), AutostartEntry::State::enabled) << "enabling replaces the hidden entry";
    ASSERT_TRUE(AutostartEntry::disable());
}

// The program an entry starts, as the session reads its Exec=: what this writer writes comes back
// as written, and entries other tools wrote are read the same way.
TEST(AutostartEntry, TheProgramAnEntryStartsIsReadFromItsExec) {
    for (const char* written : {"/opt/Fenro/bin/fenro", "/home/a b/fenro", "/x/$HOME/fenro", "/x/\"q\"/fenro", "/x/back\\slash", "/x/100%/fenro"}) {
        EXPECT_EQ(AutostartEntry::program(AutostartEntry::text(written)), std::filesystem::path(written)) << written;
    }
    const struct {
        const char* text;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {"[Desktop Entry]\nExec=/home/me/src/fenro/build/fenro\n", "/home/me/src/fenro/build/fenro"},
        {"[Desktop Entry]\nExec=/usr/bin/fenro --hidden %U\n", "/usr/bin/fenro"},
        {"[Desktop Entry]\nExec = \"/a b/fenro\" --x\n", "/a b/fenro"},
        {"[Desktop Entry]\nExec=/x/100%%/fenro %u\n", "/x/100%/fenro"},
        {"[Desktop Entry]\nType=Application\n", std::nullopt},
        {"[Desktop Entry]\nExec=\n", std::nullopt},
        {"[Desktop Action x]\nExec=/other\n[Desktop Entry]\nExec=/mine\n", "/mine"},
        {"[Desktop Entry]\nExec=no-such-program-anywhere-in-path\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AutostartEntry::program(c.text), c.expected) << c.text;
}

// The entry of another copy (one run from a build folder) is not this program's launch at login:
// off here, while this program's own entry, and a link to it, are on.
TEST(AutostartEntry, LaunchAtLoginIsOnOnlyForAnEntryThatStartsThisProgram) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "autostart-programs";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(Files::createDirectories(folder / "build"));
    ASSERT_TRUE(Files::createDirectories(folder / "tree/bin"));
    const auto installed = folder / "tree/bin/fenro", built = folder / "build/fenro", link = folder / "fenro-link";
    ASSERT_TRUE(Files::replaceAtomically(installed, "#!/bin/sh\n"));
    ASSERT_TRUE(Files::replaceAtomically(built, "#!/bin/sh\n"));
    std::filesystem::create_symlink(installed, link);

    ASSERT_TRUE(AutostartEntry::enable(built));
    EXPECT_EQ(AutostartEntry::state(), AutostartEntry::State::enabled) << "an entry is there";
    EXPECT_EQ(AutostartEntry::stateFor(installed), AutostartEntry::State::disabled) << "but it starts the build folder's copy";
    EXPECT_EQ(AutostartEntry::stateFor(built), AutostartEntry::State::enabled);

    ASSERT_TRUE(AutostartEntry::enable(installed));
    EXPECT_EQ(AutostartEntry::stateFor(installed), AutostartEntry::State::enabled) << "turning it on writes this program's entry";
    EXPECT_EQ(AutostartEntry::program(read(AutostartEntry::path())), installed);
    EXPECT_EQ(AutostartEntry::stateFor(built), AutostartEntry::State::disabled);
    ASSERT_TRUE(AutostartEntry::enable(link));
    EXPECT_EQ(AutostartEntry::stateFor(installed), AutostartEntry::State::enabled) << "the launcher link starts the same file";
    ASSERT_TRUE(Files::replaceAtomically(AutostartEntry::path(), "[Desktop Entry]\nType=Application\nExec=\"" + installed.string() + "\"\nHidden=true\n"));
    EXPECT_EQ(AutostartEntry::stateFor(installed), AutostartEntry::State::disabled) << "hidden is off whoever it names";
    ASSERT_TRUE(AutostartEntry::disable());
    EXPECT_EQ(AutostartEntry::stateFor(installed), AutostartEntry::State::disabled);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace morvane::platform
