#include "Platform/Host/ApplicationPresentation.hpp"

#include <benchmark/benchmark.h>

#include <string>

using namespace morvane::platform;

namespace {

// A service holding the icons of 100 windows, as the switcher's catalog leaves it.
ApplicationPresentation& warmed() {
    static ApplicationPresentation* presentation = [] {
        ApplicationPresentation::Environment e;
        e.windowIcon = [](WindowID, int side) -> std::optional<CapturedImage> {
            CapturedImage image{side, side, 1, std::vector<std::uint32_t>(static_cast<std::size_t>(side) * side, 0x336699FFu)};
            return image;
        };
        e.desktopEntries = [](const ApplicationSubject&) { return std::vector<std::filesystem::path>{}; };
        e.iconThemeName = [] { return std::string("hicolor"); };
        e.localeKeys = [] { return std::vector<std::string>{}; };
        e.iconBaseDirectories = [] { return std::vector<std::filesystem::path>{}; };
        e.watchedFolders = [] { return std::vector<std::filesystem::path>{}; };
        auto* p = new ApplicationPresentation(std::move(e));
        for (WindowID w = 1; w <= 100; ++w) (void)p->icon({"org.example.app" + std::to_string(w % 12), w, ""}, 64);
        return p;
    }();
    return *presentation;
}

} // namespace

// What the switcher panel asks for each row it draws while the hotkey is held: never a read.
static void BM_ApplicationPresentationCachedIcon(benchmark::State& state) {
    auto& presentation = warmed();
    WindowID w = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(presentation.cachedIcon({"org.example.app" + std::to_string(w % 12), w, ""}, 64));
        w = w % 100 + 1;
    }
}
BENCHMARK(BM_ApplicationPresentationCachedIcon);
