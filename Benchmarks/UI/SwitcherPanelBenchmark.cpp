// What a switcher keystroke costs the main thread with 40 windows listed: a selection step (the
// rows' flags and the repaint of the panel), and a list update after a typed search (the model,
// the layout pass and the repaint).
#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace morvane;
using namespace morvane::app;

// Ids run on from 0x400000 without repeats, while process ids and application names cycle by ten,
// so each application owns four windows: i = 13 gives pid 3003 and "Application 3", as do 3, 23
// and 33.
std::vector<WindowSwitcherItem> fortyWindows() {
    std::vector<WindowSwitcherItem> items;
    for (int i = 0; i < 40; ++i) {
        items.push_back({.windowID = platform::WindowID(0x400000 + i), .pid = 3000 + i % 10, .appName = "Application " + std::to_string(i % 10),
                         .title = "Document " + std::to_string(i) + " \u2014 Project"});
    }
    return items;
}

void BM_SwitcherSelectionStep(benchmark::State& state) {
    QtWindowSwitcherHUDWindow panel;
    panel.layoutForScreen(QRectF(0, 0, 1440, 875));
    WindowSwitcherConfig config;
    panel.beginPresentation({.config = config, .items = fortyWindows(), .selectedIndex = 0});
    QImage target(panel.size(), QImage::Format_ARGB32_Premultiplied);
    // Row 0 is already selected, so the first timed step goes to 1 and every step changes the
    // selection; after 39 it wraps to 0. The 40 must match the length of fortyWindows().
    std::int64_t index = 0;
    for (auto _ : state) {
        index = (index + 1) % 40;
        panel.updateSelection(index, std::nullopt, std::nullopt, std::nullopt, true);
        // Argument 0 times the selection update alone, argument 1 adds a full render, so the
        // difference between the two results is the repaint.
        if (state.range(0)) panel.render(&target);
    }
}
BENCHMARK(BM_SwitcherSelectionStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SwitcherSearchUpdate(benchmark::State& state) {
    QtWindowSwitcherHUDWindow panel;
    panel.layoutForScreen(QRectF(0, 0, 1440, 875));
    WindowSwitcherConfig config;
    const auto all = fortyWindows();
    panel.beginPresentation({.config = config, .items = all, .selectedIndex = 0});
    QImage target(panel.size(), QImage::Format_ARGB32_Premultiplied);
    const std::vector<std::string> queries{"d", "do", "doc", "docu", "document 1"};
    std::size_t q = 0;
    for (auto _ : state) {
        const auto& query = queries[q++ % queries.size()];
        // Ranking runs inside the timed loop, so its cost is part of the figure. It starts from
        // the full list each time, because the query after "document 1" is "d" again and needs the
        // dropped rows back.
        const auto shown = WindowSwitcherIntelligence::filterAndRank(all, std::nullopt, query);
        // The cast picks the switcher interface's update over the repaint methods of the same name
        // that QWidget has.
        static_cast<WindowSwitcherHUDWindow&>(panel).update({.config = config, .items = shown, .selectedIndex = 0, .searchQuery = query, .totalUnfilteredCount = 40,
                      .presentationMode = WindowSwitcherPresentationMode::interactiveSticky, .isSearchFocused = true});
        panel.render(&target);
    }
}
BENCHMARK(BM_SwitcherSearchUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
