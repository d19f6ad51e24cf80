/*
 * Times decoding, encoding, and comparing with hashing over one shared list of 100 stored actions.
 * The list is parsed from JSON text once and then only read: the decode run works on it directly,
 * while the other two first turn it into a vector outside their timed loops. A reported time
 * therefore covers a pass over 100 actions, not one action.
 */
#include "MorvaneCore/Actions/ActionModel.hpp"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <unordered_set>

namespace {

using morvane::ActionModel;
using nlohmann::json;

// The actions of a typical rule list, as the configuration stores them.
const json& storedRules() {
    static const json rules = [] {
        json list = json::array();
        // 25 rounds of four entries give the 100 in the benchmark names, so the two change
        // together.
        for (int i = 0; i < 25; ++i) {
            list.push_back(json::parse(R"({"shortcut":{"_0":{"keyCode":13,"keyDisplay":"W","modifiers":["cmd","shift"]}}})"));
            list.push_back(json::parse(R"({"system":{"_0":"volumeUp"}})"));
            list.push_back(json::parse(R"({"typeText":{"text":"Grüße, 世界"}})"));
            list.push_back(json::parse(R"({"menuBarItem":{"_0":{"bundleIdentifier":"com.example.app","appName":"App","menuPath":["File","Export…"]}}})"));
        }
        return list;
    }();
    return rules;
}

// Reading the actions of 100 rules: part of every configuration load.
void BM_ActionModelDecode100(benchmark::State& state) {
    for (auto _ : state) {
        for (const json& stored : storedRules()) benchmark::DoNotOptimize(ActionModel::decode(stored));
    }
}
BENCHMARK(BM_ActionModelDecode100);

void BM_ActionModelEncode100(benchmark::State& state) {
    std::vector<ActionModel> actions;
    // Dereferenced directly, so each stored entry must be one that decode accepts.
    for (const json& stored : storedRules()) actions.push_back(*ActionModel::decode(stored));
    for (auto _ : state) {
        for (const ActionModel& action : actions) benchmark::DoNotOptimize(json(action));
    }
}
BENCHMARK(BM_ActionModelEncode100);

// Comparing and hashing 100 actions, non-ASCII texts included (canonical equivalence).
void BM_ActionModelHashAndCompare100(benchmark::State& state) {
    std::vector<ActionModel> actions;
    for (const json& stored : storedRules()) actions.push_back(*ActionModel::decode(stored));
    // Separate objects, so no action is compared with itself below.
    const std::vector<ActionModel> copies = actions;
    for (auto _ : state) {
        std::size_t equal = 0;
        for (std::size_t i = 0; i < actions.size(); ++i) {
            // A match adds 1, so equal reaches 100 when all pairs match; handing it to
            // DoNotOptimize keeps the comparisons from being dropped.
            equal += actions[i] == copies[i];
            benchmark::DoNotOptimize(std::hash<ActionModel>{}(actions[i]));
        }
        benchmark::DoNotOptimize(equal);
    }
}
BENCHMARK(BM_ActionModelHashAndCompare100);

} // namespace
