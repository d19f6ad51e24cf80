/*
 * Builds an AppState on fakes for the store, the engine, the windows and the import functions, on
 * top of the listening fixture that supplies the clock, the loop and the permissions. A test takes
 * stateOptions, changes the hooks it cares about and passes the result to makeState. The hooks
 * point back into the fixture, so the state must be released before the fixture's members. What
 * the state does can then be read from the lists, counters and logs kept here.
 */
#pragma once

#include "ListeningFixture.hpp"
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace morvane::app::testing {

// A configuration store in memory: what `read` answers, what was saved and applied.
struct FakeConfiguration {
    AppConfig stored = AppConfig::defaultConfig();
    std::optional<std::string> storedKey;
    bool startupReadError = false;
    int reads = 0;
    std::vector<AppConfig> applied;
    platform::NotificationCenter notifications;

    // The hooks capture this object and hand out the address of its notification center, so it
    // must stay in place and outlive every state built from them. Reads answer with the current
    // `stored`, which lets a test change the store between two calls.
    AppConfigurationEnvironment environment() {
        AppConfigurationEnvironment environment;
        environment.read = [this] {
            ++reads;
            return stored;
        };
        // Overwrites without comparing and always succeeds. Tests about conflicts or failed writes
        // add their own compare-and-save hooks to the environment.
        environment.save = [this](const AppConfig& config) {
            stored = config;
            return true;
        };
        environment.loadAPIKey = [this] { return storedKey; };
        environment.setLanguage = [](std::optional<AppLanguage>) {};
        environment.applied = [this](const AppConfig& config) { applied.push_back(config); };
        environment.hasStartupReadError = [this] { return startupReadError; };
        environment.notifications = &notifications;
        return environment;
    }
};

// The engine wiring recorded in one log with the state's own construction steps.
inline AppStateEngineEnvironment recordingEngine(std::shared_ptr<std::vector<std::string>> log) {
    // Starts from hooks that do nothing, so those not replaced below, such as the click capture
    // and the emergency key monitor, can be called but leave no trace.
    auto environment = AppStateEngineEnvironment::inert();
    // Copied into each hook together with the shared pointer, so the log lives as long as any hook
    // that can write to it.
    auto note = [log](std::string name) { log->push_back(std::move(name)); };
    environment.warmUpKeyboardLayout = [note] { note("engine.warmUpKeyboardLayout"); };
    // A null state means that the delegate is being taken away, and it is logged under another
    // name so that a test can tell release from setup.
    environment.setEventTapDelegate = [note](AppState* state) { note(state ? "engine.setEventTapDelegate" : "engine.clearEventTapDelegate"); };
    environment.setPracticeRectProviders = [note](auto, auto) { note("engine.setPracticeRectProviders"); };
    environment.refreshProcessTableNow = [note] { note("engine.refreshProcessTableNow"); };
    environment.refreshGeometryAndFrontmostNow = [note] { note("engine.refreshGeometryAndFrontmostNow"); };
    environment.setTapPracticeAndBypass = [note](auto, auto) { note("engine.setTapPracticeAndBypass"); };
    environment.setKeyboardLearningEnabled = [note](bool on) { note(on ? "engine.keyboardLearning(on)" : "engine.keyboardLearning(off)"); };
    environment.setMultitouchDelegate = [note](AppState* state) { note(state ? "engine.setMultitouchDelegate" : "engine.clearMultitouchDelegate"); };
    environment.setDispatcherHooks = [note](AppState*) { note("engine.setDispatcherHooks"); };
    environment.startWindowRecency = [note] { note("engine.startWindowRecency"); };
    environment.bindClickTeach = [note](AppState*) { note("engine.bindClickTeach"); };
    environment.setEmergencyShortcutHook = [note](AppState*) { note("engine.setEmergencyShortcutHook"); };
    return environment;
}

class AppStateTest : public ListeningTest {
protected:
    AppState::Options stateOptions(bool startServices = true) {
        AppState::Options options;
        // One argument governs both the services and the observing of configuration changes, so a
        // passive state gets neither.
        options.startServices = startServices;
        options.configuration = configuration.environment();
        options.observeConfigurationChanges = startServices;
        options.listening = fake->environment(fake);
        // Time and session lock are read through the fixture at each call, so a test can change
        // them while the state is running.
        options.uptimeProvider = [this] { return clock().uptime(); };
        options.sessionLockStateProvider = [this] { return session; };
        options.supervisorHooks = fake->hooks(fake);
        options.engine = recordingEngine(wiring);
        // Copies the set of windows, while the windows themselves are shared: a test can still
        // drive `windows.clickTeach` afterwards, but replacing a window must happen before this
        // call.
        options.windows = windows;
        options.imports = imports();
        // Keeps the emergency key monitor from being installed; the test about that monitor sets
        // this to false.
        options.isTestProcess = true;
        options.notifications = &center;
        // Writes to the same list as the recording engine, which puts the state's steps and the
        // engine's calls in one order.
        options.traceStep = [this](std::string_view step) { wiring->push_back(std::string(step)); };
        return options;
    }
    std::shared_ptr<AppState> makeState(AppState::Options options) {
        // The new state is built before the assignment lets go of the old one, so a test that
        // builds several resets `state` first to keep them from overlapping.
        state = AppState::create(std::move(options));
        return state;
    }
    void SetUp() override {
        ListeningTest::SetUp();
        // A switch a test left stored would start the next one paused.
        platform::UserDefaults::standard().remove(ListeningSupervisor::listeningEnabledKey);
    }
    void TearDown() override {
        // The state goes first, because its hooks reach the clock, the loop and the store, and the
        // base fixture's teardown comes last.
        state.reset();
        platform::UserDefaults::standard().remove(ListeningSupervisor::listeningEnabledKey);
        ListeningTest::TearDown();
    }

    // Rule packs are texts "pack:<name>:<added>:<conflicts>:<scripts>:<summaries>"; backups are
    // "backup"; everything else fails to decode. Downloads answer `download`.
    AppImportEnvironment imports() {
        AppImportEnvironment environment;
        environment.previewPack = [this](const std::string& data, const AppConfig& current,
                                         bool overwrite) -> std::expected<PackMergePreview, ConfigTransferError> {
            previewedPacks.push_back(data);
            if (!data.starts_with("pack:")) return std::unexpected(ConfigTransferError::invalidFormat());
            std::vector<std::string> parts;
            // Fields are cut at the colons after the prefix: "pack:Remote:2:0:0:0" gives the name
            // "Remote" and the numbers 2, 0, 0 and 0. All five fields must be present and the last
            // four must start with a number, or at() or stoi() throws instead of returning an
            // error.
            std::string rest = data.substr(5);
            for (std::size_t at; (at = rest.find(':')) != std::string::npos; rest = rest.substr(at + 1)) parts.push_back(rest.substr(0, at));
            parts.push_back(rest);
            PackMergePreview preview;
            preview.packName = parts.at(0);
            preview.addedRuleCount = std::stoi(parts.at(1));
            const int conflicts = std::stoi(parts.at(2));
            // Conflicts count as either skipped or overwritten, never both. For "pack:A:2:1:0:3"
            // that is one skipped without overwrite and one overwritten with it, and the total is
            // 3 rules in both cases.
            preview.skippedConflictCount = overwrite ? 0 : conflicts;
            preview.overwrittenConflictCount = overwrite ? conflicts : 0;
            preview.scriptActionCount = std::stoi(parts.at(3));
            for (int i = 0; i < preview.scriptActionCount; ++i) preview.scriptActionDetails.push_back("Shell · rule: echo " + std::to_string(i));
            preview.riskyActionDetails = preview.scriptActionDetails;
            for (int i = 0; i < std::stoi(parts.at(4)); ++i) preview.ruleSummaries.push_back("rule " + std::to_string(i + 1));
            preview.totalRuleCount = preview.addedRuleCount + conflicts;
            preview.targetAppNames = {"Editor"};
            preview.candidateConfig = current;
            // The trail width serves as a visible mark of the merge: it grows by the rules that
            // take effect. In the example above that is 2 without overwrite and 3 with it, so a
            // test can see which preview was stored.
            preview.candidateConfig.general.trailWidth = current.general.trailWidth + preview.addedRuleCount + preview.overwrittenConflictCount;
            return preview;
        };
        environment.backupCandidate = [](const std::string& data,
                                         const AppConfig& current) -> std::expected<ConfigurationTransfer::Candidate, ConfigTransferError> {
            if (data != "backup") return std::unexpected(ConfigTransferError::invalidFormat());
            auto candidate = current;
            // Flipping the sound setting makes the candidate differ from the current
            // configuration, so a restored backup is never mistaken for no change.
            candidate.general.soundFeedback = !candidate.general.soundFeedback;
            return ConfigurationTransfer::Candidate{std::move(candidate), std::nullopt};
        };
        environment.fetchRemotePack = [this](const std::string& url,
                                             std::function<void(std::expected<std::string, RemotePackFetchError>)> completion) {
            fetchedURLs.push_back(url);
            // The answer is copied when the download is asked for and delivered by the loop, so
            // changing `download` afterwards affects only later requests.
            loop().post([completion, result = download] { completion(result); });
        };
        // Files are read for real, away from the main thread; `filesRead` counts the answers.
        environment.readFile = [this](const std::filesystem::path& path, std::size_t maxBytes,
                                      std::function<void(std::expected<std::string, ConfigTransferError>)> completion) {
            AppImportEnvironment::live().readFile(path, maxBytes, [this, completion](std::expected<std::string, ConfigTransferError> data) {
                // Counted before the completion runs, so code called from the completion already
                // sees the new number.
                ++filesRead;
                completion(std::move(data));
            });
        };
        return environment;
    }

    std::vector<std::string> previewedPacks;
    std::vector<std::string> fetchedURLs;
    int filesRead = 0;
    // The default answer decodes as a pack with two added rules and no conflicts; a test that
    // needs a failed download stores an error here instead.
    std::expected<std::string, RemotePackFetchError> download = std::string("pack:Remote:2:0:0:0");
    FakeConfiguration configuration;
    AppWindows windows = AppWindows::recording();
    std::shared_ptr<std::vector<std::string>> wiring = std::make_shared<std::vector<std::string>>();
    // Declared last and so destroyed first among these members, which keeps the store and the
    // lists alive while the state goes away.
    std::shared_ptr<AppState> state;
};

} // namespace morvane::app::testing
