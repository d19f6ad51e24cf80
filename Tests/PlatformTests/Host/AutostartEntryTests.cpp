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

} // namespace
} // namespace morvane::platform
