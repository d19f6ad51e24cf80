#include "Platform/Host/IconThemeLookup.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace morvane::platform;
namespace fs = std::filesystem;

namespace {

// A folder of this run's own in the temporary folder, removed when the run ends.
fs::path scratchFolder(const std::string& name) {
    static std::vector<fs::path> made;
    if (made.empty()) {
        std::atexit([] {
            for (const auto& folder : made) {
                std::error_code error;
                fs::remove_all(folder, error);
            }
        });
    }
    made.push_back(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid())));
    return made.back();
}

// A theme of the size of the common ones (80 folders) that inherits itself, in four base folders,
// beside hicolor: every miss walks all of them.
const std::vector<fs::path>& baseFolders() {
    static const std::vector<fs::path> folders = [] {
        const fs::path root = scratchFolder("fenro-icon-bench");
        std::vector<fs::path> bases;
        for (int b = 0; b < 4; ++b) bases.push_back(root / ("base" + std::to_string(b)));
        for (const char* theme : {"Loop", "hicolor"}) {
            std::string directories;
            std::string groups;
            for (int size : {16, 22, 24, 32, 48, 64, 96, 128, 256, 512}) {
                for (const char* context : {"apps", "actions", "devices", "places", "status", "mimetypes", "categories", "emblems"}) {
                    const std::string name = std::to_string(size) + "x" + std::to_string(size) + "/" + context;
                    directories += (directories.empty() ? "" : ",") + name;
                    groups += "[" + name + "]\nSize=" + std::to_string(size) + "\nType=Threshold\n\n";
                    for (const auto& base : bases) fs::create_directories(base / theme / name);
                }
            }
            std::ofstream(bases.front() / theme / "index.theme")
                << "[Icon Theme]\nName=" << theme << "\nInherits=" << theme << "," << theme << "\nDirectories=" << directories << "\n\n" << groups;
        }
        return bases;
    }();
    return folders;
}

// A theme of 4,000 folders (400 sizes of ten contexts) in two base folders, beside hicolor, with
// one icon in its 48-pixel application folder.
const std::vector<fs::path>& largeThemeFolders() {
    static const std::vector<fs::path> folders = [] {
        const fs::path root = scratchFolder("fenro-icon-bench-large");
        std::vector<fs::path> bases{root / "base0", root / "base1"};
        std::string directories;
        std::string groups;
        for (int size = 8; size < 408; ++size) {
            for (const char* context : {"apps", "actions", "devices", "places", "status", "mimetypes", "categories", "emblems", "panel", "animations"}) {
                const std::string name = std::to_string(size) + "/" + context;
                directories += (directories.empty() ? "" : ",") + name;
                groups += "[" + name + "]\nSize=" + std::to_string(size) + "\nType=Fixed\n";
                for (const auto& base : bases) fs::create_directories(base / "Large" / name);
            }
        }
        std::ofstream(bases.front() / "Large" / "index.theme") << "[Icon Theme]\nName=Large\nDirectories=" << directories << "\n" << groups;
        std::ofstream(bases.back() / "Large" / "48" / "apps" / "editor.png") << "png";
        fs::create_directories(bases.front() / "hicolor" / "48x48" / "apps");
        std::ofstream(bases.front() / "hicolor" / "index.theme") << "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\nType=Fixed\n";
        return bases;
    }();
    return folders;
}

} // namespace

// Each ask for an icon the large theme lacks is for another name, as a session's first drawing of
// many applications without icons asks. The lookup and its theme are read before the timing.
static void BM_IconThemeLookupNewMissingIconInALargeTheme(benchmark::State& state) {
    IconThemeLookup lookup(largeThemeFolders());
    benchmark::DoNotOptimize(lookup.find("editor", 48, 1, "Large"));
    benchmark::DoNotOptimize(lookup.find("warm-up-miss", 48, 1, "Large"));
    long next = 0;
    for (auto _ : state) benchmark::DoNotOptimize(lookup.find("no-such-application-" + std::to_string(next++), 48, 1, "Large"));
}
BENCHMARK(BM_IconThemeLookupNewMissingIconInALargeTheme)->Unit(benchmark::kMicrosecond);

// The icon the large theme has, asked again (a found icon is not remembered by the lookup).
static void BM_IconThemeLookupFoundIconInALargeTheme(benchmark::State& state) {
    IconThemeLookup lookup(largeThemeFolders());
    benchmark::DoNotOptimize(lookup.find("warm-up-miss", 48, 1, "Large"));
    for (auto _ : state) benchmark::DoNotOptimize(lookup.find("editor", 48, 1, "Large"));
}
BENCHMARK(BM_IconThemeLookupFoundIconInALargeTheme)->Unit(benchmark::kMicrosecond);

// The same missing icon asked again, as each refresh of a window without one asks.
static void BM_IconThemeLookupMissingIconAgain(benchmark::State& state) {
    IconThemeLookup lookup(baseFolders());
    for (auto _ : state) benchmark::DoNotOptimize(lookup.find("no-such-application", 48, 1, "Loop"));
}
BENCHMARK(BM_IconThemeLookupMissingIconAgain)->Unit(benchmark::kMicrosecond);
