#include "Platform/Host/IconThemeLookup.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace morvane::platform;
namespace fs = std::filesystem;

namespace {

// A theme of the size of the common ones (80 folders) that inherits itself, in four base folders,
// beside hicolor: every miss walks all of them.
const std::vector<fs::path>& baseFolders() {
    static const std::vector<fs::path> folders = [] {
        static const fs::path root = fs::temp_directory_path() / ("fenro-icon-bench-" + std::to_string(::getpid()));
        std::atexit([] {
            std::error_code error;
            fs::remove_all(root, error);
        });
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

} // namespace

// The same missing icon asked again, as each refresh of a window without one asks.
static void BM_IconThemeLookupMissingIconAgain(benchmark::State& state) {
    IconThemeLookup lookup(baseFolders());
    for (auto _ : state) benchmark::DoNotOptimize(lookup.find("no-such-application", 48, 1, "Loop"));
}
BENCHMARK(BM_IconThemeLookupMissingIconAgain)->Unit(benchmark::kMicrosecond);
