// Files of the desktop that are not what their names promise: a FIFO that would hold a reader
// forever, a file far larger than any of its kind. Each is passed over at once.
#include "Platform/Host/DesktopEntryFile.hpp"
#include "Platform/Host/DesktopEntryIndex.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/IconThemeLookup.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvane::platform {
namespace {

using testing::TemporaryDirectory;
namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Whether `read` answers within a few seconds; a reader stuck on the FIFO is let go by opening
// its other end, so the test ends either way.
bool answersPromptly(const fs::path& fifo, const std::function<void()>& read) {
    auto done = std::async(std::launch::async, read);
    const bool answered = done.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!answered) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    done.get();
    return answered;
}

const std::string entryText = "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\nIcon=editor\n";

TEST(HostileDesktopFiles, AFifoNamedLikeADesktopEntryIsPassedOverAtOnce) {
    TemporaryDirectory dir;
    const fs::path applications = dir / "applications";
    write(applications / "editor.desktop", entryText);
    ASSERT_EQ(::mkfifo((applications / "stuck.desktop").c_str(), 0600), 0);
    std::optional<DesktopEntryFile> read;
    EXPECT_TRUE(answersPromptly(applications / "stuck.desktop", [&] { read = DesktopEntryFile::read(applications / "stuck.desktop"); }));
    EXPECT_EQ(read, std::nullopt);
    EXPECT_TRUE(DesktopEntryFile::read(applications / "editor.desktop"));
}

TEST(HostileDesktopFiles, FilesFarLargerThanTheirKindAreNotRead) {
    TemporaryDirectory dir;
    // One long line after a valid start, as a hostile or broken file has it.
    const std::string longLine = "Comment=" + std::string((1u << 20) + 16, 'x') + "\n";
    write(dir / "applications/huge.desktop", entryText + longLine);
    write(dir / "applications/editor.desktop", entryText);
    EXPECT_EQ(DesktopEntryFile::read(dir / "applications/huge.desktop"), std::nullopt);
    ASSERT_TRUE(DesktopEntryFile::read(dir / "applications/editor.desktop"));
    const auto entries = DesktopEntryIndex::scan({dir / "applications"});
    ASSERT_EQ(entries.size(), 1u) << "the huge entry is skipped, not listed";
    EXPECT_EQ(entries.front().id, "editor");

    // An icon theme whose index is larger than any theme's: its folders are not used, and a lookup
    // falls through to the loose icons.
    const fs::path icons = dir / "icons";
    write(icons / "Huge/index.theme", "[Icon Theme]\nName=Huge\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n#" +
                                          std::string((4u << 20) + 16, 'x') + "\n");
    write(icons / "Huge/48x48/apps/editor.png", "not read");
    write(icons / "editor.png", "loose");
    IconThemeLookup lookup({icons});
    EXPECT_EQ(lookup.find("editor", 48, 1, "Huge"), icons / "editor.png");
}

TEST(HostileDesktopFiles, TheBoundedReaderReadsOnlyRegularFilesWithinTheirBound) {
    TemporaryDirectory dir;
    write(dir / "small", "twelve bytes");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "small", dir / "link");
    fs::create_symlink("/dev/zero", dir / "zero");
    struct Case {
        fs::path path;
        std::size_t bound;
        int error;
        Files::Links links = Files::Links::follow;
    };
    for (const auto& c : std::vector<Case>{{dir / "small", 12, 0}, {dir / "small", 11, EFBIG}, {dir / "fifo", 100, EINVAL}, {dir.path(), 100, EINVAL},
                                           {dir / "missing", 100, ENOENT}, {dir / "link", 12, 0}, {dir / "zero", 100, EINVAL},
                                           {dir / "link", 12, ELOOP, Files::Links::refuse}, {dir / "zero", 100, ELOOP, Files::Links::refuse},
                                           {dir / "small", 12, 0, Files::Links::refuse}}) {
        SCOPED_TRACE(c.path.string() + " within " + std::to_string(c.bound));
        PosixResult<std::string> read = std::unexpected(PosixError{});
        ASSERT_TRUE(answersPromptly(dir / "fifo", [&] { read = Files::readRegular(c.path, c.bound, c.links); }));
        if (c.error == 0) {
            EXPECT_EQ(read.value_or(""), "twelve bytes");
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().code, c.error);
        }
    }
}

// A theme's index of fixed-size folders, the folders made as they are added.
struct ThemeIndex {
    fs::path theme;
    std::string directories;
    std::string groups;
    void add(const std::string& folder, int size) {
        directories += (directories.empty() ? "" : ",") + folder;
        groups += "[" + folder + "]\nSize=" + std::to_string(size) + "\nType=Fixed\n\n";
        fs::create_directories(theme / folder);
    }
    // `header`: the lines of the theme's own group before its folders, each ending in a new line.
    void writeIndex(const std::string& header) const {
        write(theme / "index.theme", "[Icon Theme]\n" + header + "Directories=" + directories + "\n\n" + groups);
    }
};

// A theme that inherits itself (and names a parent twice) still finds what its parents have, and
// an icon that no theme has costs its walk through every folder once, not on every ask.
TEST(HostileDesktopFiles, AThemeThatInheritsItselfFindsItsParentsIconsAndRemembersItsMisses) {
    TemporaryDirectory dir;
    const fs::path icons = dir / "icons";
    ThemeIndex loop{icons / "Loop"};
    for (int size = 8; size < 512; size += 4) loop.add(std::to_string(size) + "/apps", size);
    loop.writeIndex("Name=Loop\nInherits=Loop,Parent,Loop,Parent\n");
    write(icons / "Parent/index.theme", "[Icon Theme]\nName=Parent\nInherits=Loop\nDirectories=48/apps\n\n[48/apps]\nSize=48\nType=Fixed\n");
    write(icons / "Parent/48/apps/editor.png", "png");
    IconThemeLookup lookup({icons});
    EXPECT_EQ(lookup.find("editor", 48, 1, "Loop"), icons / "Parent/48/apps/editor.png");
    EXPECT_EQ(lookup.find("missing", 48, 1, "Loop"), std::nullopt);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) EXPECT_EQ(lookup.find("missing", 48, 1, "Loop"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50)) << "a miss is remembered";
    // Another size or theme is another question.
    write(icons / "Parent/32/apps/missing.png", "png");
    write(icons / "Parent/index.theme", "[Icon Theme]\nName=Parent\nDirectories=48/apps,32/apps\n\n[48/apps]\nSize=48\nType=Fixed\n\n[32/apps]\nSize=32\nType=Fixed\n");
    EXPECT_EQ(IconThemeLookup({icons}).find("missing", 32, 1, "Parent"), icons / "Parent/32/apps/missing.png");
}

// A theme of thousands of folders (here 400 in each of 20 base folders, which the lookup walks as
// it would 8,000): an icon that none of them holds is known absent from one listing of them, not
// from a look into each for every name asked, while what the folders hold is found as before (a
// link to an icon counts; a folder or a broken link named like one does not).
TEST(HostileDesktopFiles, ANameAThemeOfThousandsOfFoldersLacksCostsNoLookIntoEachFolder) {
    TemporaryDirectory dir;
    const fs::path icons = dir / "icons";
    std::vector<fs::path> bases{icons};
    for (int b = 1; b < 20; ++b) {
        bases.push_back(dir / ("more" + std::to_string(b)));
        fs::create_directories(bases.back() / "Large");
    }
    ThemeIndex large{icons / "Large"};
    for (int size = 30; size < 70; ++size) {
        for (const char* context : {"apps", "actions", "devices", "places", "status", "mimetypes", "categories", "emblems", "panel", "legacy"}) {
            large.add(std::to_string(size) + "/" + context, size);
        }
    }
    large.writeIndex("Name=Large\n");
    write(icons / "Large/48/apps/editor.svg", "svg");
    write(icons / "Large/32/apps/viewer.png", "png");
    fs::create_symlink(icons / "Large/48/apps/editor.svg", icons / "Large/48/apps/linked.svg");
    fs::create_directories(icons / "Large/48/apps/folder.png");
    fs::create_symlink(icons / "Large/48/apps/gone.png", icons / "Large/48/apps/broken.png");
    IconThemeLookup lookup(bases);
    const struct {
        const char* icon;
        std::optional<fs::path> expected;
    } cases[] = {
        {"editor", icons / "Large/48/apps/editor.svg"},
        {"viewer", icons / "Large/32/apps/viewer.png"},
        {"linked", icons / "Large/48/apps/linked.svg"},
        {"folder", std::nullopt},
        {"broken", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lookup.find(c.icon, 48, 1, "Large"), c.expected) << c.icon;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(lookup.find("missing-" + std::to_string(i), 48, 1, "Large"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250)) << "100 names the theme lacks";
}

// The desktop's own files in the configuration folder (the user folders' names, the desktop's window
// manager settings) are read as the bounded reader reads: a FIFO there holds nobody.
TEST(HostileDesktopFiles, AFifoForTheUserFoldersFileLeavesTheDesktopFolderAtItsDefault) {
    TemporaryDirectory dir;
    fs::create_directories(dir / "config");
    ASSERT_EQ(::mkfifo((dir / "config/user-dirs.dirs").c_str(), 0600), 0);
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    std::filesystem::path desktop;
    EXPECT_TRUE(answersPromptly(dir / "config/user-dirs.dirs", [&] { desktop = SystemInfo::desktopDirectory(); }));
    if (saved) ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(desktop.filename(), "Desktop");
}

// The command of an entry's Exec, split as the desktop entry format asks.
TEST(DesktopEntryCommand, ExecIsSplitUnquotedAndFieldCodesLeftOut) {
    using Words = std::vector<std::string>;
    const std::vector<std::pair<std::string, std::optional<Words>>> cases = {
        {"galculator", Words{"galculator"}},
        {"mousepad %U", Words{"mousepad"}},
        {"env A=1 editor --new-window %f", Words{"env", "A=1", "editor", "--new-window"}},
        {R"("/opt/My App/run" --x)", Words{"/opt/My App/run", "--x"}},
        {R"(sh -c "echo \\$HOME \\"q\\"")", Words{"sh", "-c", R"(echo $HOME "q")"}},
        {"tool --rate=100%%", Words{"tool", "--rate=100%"}},
        {R"("a\sb" c)", Words{"a b", "c"}},
        {R"("unclosed)", std::nullopt},
        {"   ", std::nullopt},
        {"%F", std::nullopt},
    };
    for (const auto& [exec, expected] : cases) {
        DesktopEntryFile entry;
        entry.values["Exec"] = exec;
        EXPECT_EQ(entry.command(), expected) << exec;
    }
    EXPECT_EQ(DesktopEntryFile{}.command(), std::nullopt);
}

} // namespace
} // namespace morvane::platform
