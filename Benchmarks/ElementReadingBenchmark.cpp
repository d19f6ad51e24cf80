// The computation every observed click costs besides its accessibility messages: deciding what a
// snapshot of 19 nodes means, the press search over a wide scripted tree, the press's note to the
// open-menu watch on the tap thread, and the answer for a press from the watch's looks.
#include "MorvaneCore/AppMenus/OpenMenuWatch.hpp"
#include "MorvaneCore/ElementReading/UIElementPress.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace morvane;
using Node = InspectedElementSnapshot::NodeInfo;

InspectedElementSnapshot deepSnapshot() {
    InspectedElementSnapshot s;
    s.bundleIdentifier = "com.example.notes";
    s.appName = "Notes";
    s.hit.role = "AXStaticText";
    s.hit.title = "Reload (2)";
    for (int i = 0; i < 16; ++i) {
        Node group;
        group.role = "AXGroup";
        group.domClasses = {"toolbar-item", "item-" + std::to_string(i)};
        s.ancestors.push_back(group);
    }
    Node button;
    button.role = "AXButton";
    button.help = "Reload this page (Cmd+R)";
    s.ancestors.insert(s.ancestors.begin(), button);
    Node window;
    window.role = "AXWindow";
    s.ancestors.push_back(window);
    return s;
}

void BM_AnalyzeSnapshot(benchmark::State& state) {
    const auto snapshot = deepSnapshot();
    const auto lookups = InspectionMenuLookups::empty();
    for (auto _ : state) benchmark::DoNotOptimize(UIElementInspector::analyzeSnapshot(snapshot, lookups));
}
BENCHMARK(BM_AnalyzeSnapshot);

// 399 buttons, the match last: the whole node budget of one press.
void BM_PressSearch(benchmark::State& state) {
    std::map<int, UIElementPressNode<int>> nodes;
    std::vector<int> children;
    for (int i = 2; i <= 400; ++i) {
        nodes[i] = {i == 400 ? "Send" : "Other", "AXButton", std::vector<int>{}, 10, true, false, std::nullopt};
        children.push_back(i);
    }
    nodes[1] = {"Doc", "AXWindow", children, 10, std::nullopt, false, std::nullopt};
    UIElementPressEnvironment<int> env;
    env.permitted = [] { return true; };
    env.applications = [](const std::string& bundle) {
        return std::vector<UIElementPressApplication<int>>{{10, bundle, 1.0, 0, [] { return true; }}};
    };
    env.frontmostPID = [] { return std::optional<std::int32_t>(10); };
    env.scope = [](const auto&, const auto&, bool) { return std::optional(UIElementPressScope<int>{{1}, [] { return true; }}); };
    env.read = [&](const int& e) { return std::optional(nodes.at(e)); };
    env.press = [](const int&) { return ActionExecutionResult::submitted(); };
    env.now = [] { return 0.0; };
    env.sameInstance = [](const std::any&, const std::any&) { return true; };
    const UIElementAction action{"com.example.notes", "Notes", "Send", "AXButton", std::nullopt};
    for (auto _ : state) benchmark::DoNotOptimize(UIElementInspector::performPress(action, 10, nullptr, 1.5, env));
}
BENCHMARK(BM_PressSearch);

// A desktop whose File menu of 20 items is open, looked at every 25 ms.
OpenMenuWatch::Operations openMenuDesktop() {
    return {
        [] { return 0.0; },
        []() -> std::optional<std::vector<platform::OpenPopUp>> {
            return std::vector<platform::OpenPopUp>{{42, 7, {{100, 160}, {200, 500}}}};
        },
        [](platform::ProcessID) {
            std::vector<platform::ShownMenuItem> items;
            for (int i = 0; i < 20; ++i) items.push_back({{42, std::uint64_t(1000 + i)}, {{104, 164 + 24.0 * i}, {192, 24}}});
            return items;
        },
        [](std::function<void()>) {},
        [](std::function<void()> work) { work(); },
        [](double) {},
    };
}

// What the tap thread pays per press while the watch runs: a time stored under the watch's lock.
void BM_OpenMenuWatchNotePress(benchmark::State& state) {
    OpenMenuWatch watch(openMenuDesktop());
    double time = 1;
    for (auto _ : state) {
        watch.notePress(time);
        time += 0.001;
    }
}
BENCHMARK(BM_OpenMenuWatchNotePress);

// The read's question: the item under a press, from 400 looks kept.
void BM_OpenMenuWatchAtPress(benchmark::State& state) {
    auto operations = openMenuDesktop();
    double now = 0;
    operations.now = [&now] { return now; };
    OpenMenuWatch watch(operations);
    for (int i = 0; i < 400; ++i) {
        now = 0.025 * i;
        watch.look();
    }
    for (auto _ : state) benchmark::DoNotOptimize(watch.atPress({150, 300}, 9.9, {}, 0));
}
BENCHMARK(BM_OpenMenuWatchAtPress);

} // namespace
