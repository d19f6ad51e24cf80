// The index of desktop entries over folders that change while it is in use: an application
// installed or removed a moment after a reading is seen by the next one, without waiting for the
// reading to grow old.
#include "Platform/Host/DesktopEntryIndex.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform {
namespace {

namespace fs = std::filesystem;

// The XDG folders of the test's own, put back afterwards.
class DesktopEntryIndexFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        keep("XDG_DATA_HOME", home_.path().string());
        keep("XDG_DATA_DIRS", system_.path().string());
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    void keep(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    static void write(const fs::path& path, const std::string& name) {
        fs::create_directories(path.parent_path());
        const auto temporary = fs::path(path).concat(".part");
        std::ofstream(temporary) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=run\n";
        fs::rename(temporary, path);
    }
    static std::optional<std::string> nameOf(const std::vector<DesktopEntryIndex::Entry>& entries, const std::string& id) {
        const auto found = std::ranges::find(entries, id, &DesktopEntryIndex::Entry::id);
        if (found == entries.end() || found->names.empty()) return std::nullopt;
        return found->names.front();
    }
    fs::path userApplications() const { return home_.path() / "applications"; }
    fs::path systemApplications() const { return system_.path() / "applications"; }

    testing::TemporaryDirectory home_;
    testing::TemporaryDirectory system_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DesktopEntryIndexFoldersTest, AnEntryInstalledChangedOrRemovedJustAfterAReadingIsSeenByTheNext) {
    write(userApplications() / "org.example.First.desktop", "First");
    write(systemApplications() / "vendor" / "tool.desktop", "Tool");
    DesktopEntryIndex index;
    std::uint64_t generation = 0;
    ASSERT_TRUE(index.entriesNewerThan(generation));
    EXPECT_FALSE(index.entriesNewerThan(generation)) << "nothing changed: nothing handed over";

    struct Row {
        const char* name;
        std::function<void()> change;
        std::string id;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"installed in the person's folder", [this] { write(userApplications() / "org.example.Game.desktop", "Game Studio"); },
         "org.example.Game", "Game Studio"},
        {"installed in a new subfolder", [this] { write(systemApplications() / "suite" / "sheet.desktop", "Sheets"); },
         "suite-sheet", "Sheets"},
        {"installed beside another in a subfolder", [this] { write(systemApplications() / "vendor" / "viewer.desktop", "Viewer"); },
         "vendor-viewer", "Viewer"},
        {"renamed by an update", [this] { write(userApplications() / "org.example.First.desktop", "First Again"); },
         "org.example.First", "First Again"},
        {"removed", [this] { fs::remove(systemApplications() / "vendor" / "tool.desktop"); }, "vendor-tool", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        const auto handed = index.entriesNewerThan(generation);
        ASSERT_TRUE(handed) << "a changed folder is read again at once";
        EXPECT_EQ(nameOf(*handed, row.id), row.expected);
        EXPECT_EQ(nameOf(index.entries(), row.id), row.expected);
    }
}

} // namespace
} // namespace morvane::platform
