/*
 * Exercises the logic behind the settings services with recorded callbacks, temporary folders and
 * fixed clocks in place of a real desktop. Links, the application picker and the gesture
 * coordinator receive their surroundings as closures, so each test decides what the outside
 * answers and then reads what was recorded. The file-based parts run on files the tests write
 * themselves. Several tests are one sequence in which later checks depend on the state left by
 * earlier calls, so their steps cannot be reordered freely.
 */
#include "../Settings/EnglishInterface.hpp"
#include "MorvaneApp/AppState/SettingsServices/ApplicationPicker.hpp"
#include "MorvaneApp/AppState/SettingsServices/ConfigurationTransferSession.hpp"
#include "MorvaneApp/AppState/SettingsServices/DesktopApplications.hpp"
#include "MorvaneApp/AppState/SettingsServices/DesktopURLHandlers.hpp"
#include "MorvaneApp/AppState/SettingsServices/EfficiencyReportData.hpp"
#include "MorvaneApp/AppState/SettingsServices/ExternalLinkRouter.hpp"
#include "MorvaneApp/AppState/SettingsServices/GestureBindingCoordinator.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <fstream>
#include <set>

namespace morvane::app {
namespace {

using morvane::testing::TemporaryDirectory;

// ---- External link router -----------------------------------------------------------------------

struct RecordingLinks {
    // URLs that count as having a handler; a test adds to it midway to turn a copied link into an
    // opened one.
    std::set<std::string> handled;
    std::vector<std::string> opened;
    std::vector<std::string> copied;
    // The closures capture this object, so it must outlive the router built from them and must not
    // be moved; the tests declare it first for that reason.
    ExternalLinkEnvironment environment() {
        return {[this](const std::string& url) -> std::optional<std::string> {
                    if (handled.contains(url)) return std::string("handler.desktop");
                    return std::nullopt;
                },
                [this](const std::string& url) {
                    opened.push_back(url);
                    // The opener always reports success, so the copy fallback is reached here only
                    // through a missing handler.
                    return true;
                },
                [this](const std::string& text) { copied.push_back(text); }};
    }
};

TEST(ExternalLinkRouterTest, MailtoEncodingKeepsTheQueryCharactersAndEncodesTheRest) {
    struct Case {
        std::optional<std::string> subject, body;
        std::optional<std::string> expected;
    };
    // Characters that would split the query are escaped: & becomes %26, + %2B, = %3D, ? %3F and #
    // %23, while @ / , : stay. A space is %20 rather than +, a newline %0A, and "ü" becomes its
    // two UTF-8 bytes. An empty subject leaves no "?subject=" behind.
    const std::vector<Case> cases{
        {"a&b+c=d?e", std::nullopt, "mailto:help@fenro.app?subject=a%26b%2Bc%3Dd%3Fe"},
        {"Fenro v1 feedback", "line one\nx#y", "mailto:help@fenro.app?subject=Fenro%20v1%20feedback&body=line%20one%0Ax%23y"},
        {"", std::nullopt, "mailto:help@fenro.app"},
        {std::nullopt, "a@b/c,d:e", "mailto:help@fenro.app?body=a@b/c,d:e"},
        {"ü", std::nullopt, "mailto:help@fenro.app?subject=%C3%BC"},
    };
    for (const auto& c : cases) {
        // The address is padded with whitespace in each case to show that it is trimmed before the
        // URL is built.
        EXPECT_EQ(ExternalLinkRouter::makeMailtoURL(" \n help@fenro.app \t", c.subject, c.body), c.expected);
    }
    // An address that is blank after trimming gives no URL at all, whatever the subject and body
    // hold.
    EXPECT_EQ(ExternalLinkRouter::makeMailtoURL("  \n", "s", "b"), std::nullopt);
}

TEST(ExternalLinkRouterTest, WhatIsCopiedWhenNothingOpensTheLink) {
    RecordingLinks links;
    ExternalLinkRouter router(links.environment());
    // No handler: the link is never handed to the opener; blank fallbacks do not count.
    EXPECT_EQ(router.open("https://fenro.app/x", "   "), ExternalLinkOpenOutcome::copiedFallback("https://fenro.app/x"));
    // Without a given fallback, a mailto link copies just the address, dropping the scheme and the
    // query.
    EXPECT_EQ(router.open("mailto:help@fenro.app?subject=Hi"), ExternalLinkOpenOutcome::copiedFallback("help@fenro.app"));
    // A given fallback wins over the link itself and is trimmed before it is copied.
    EXPECT_EQ(router.open("https://fenro.app/x", " given "), ExternalLinkOpenOutcome::copiedFallback("given"));
    EXPECT_TRUE(links.opened.empty());
    EXPECT_EQ(router.openMailto(" ", "s", std::nullopt), ExternalLinkOpenOutcome::invalidURL());
    // One copy for each of the three open calls above; the invalid mailto added none.
    EXPECT_EQ(links.copied.size(), 3u);

    links.handled.insert("https://fenro.app/x");
    EXPECT_EQ(router.open("https://fenro.app/x"), ExternalLinkOpenOutcome::opened());
    EXPECT_EQ(links.opened, std::vector<std::string>{"https://fenro.app/x"});
}

TEST(ExternalLinkRouterTest, SettingsCandidatesOpenTheFirstThatHasAHandlerElseCopyTheFirst) {
    RecordingLinks links;
    ExternalLinkRouter router(links.environment());
    // With no handler for any candidate, the first one is copied, not the last one tried.
    EXPECT_EQ(router.openCandidates({"a:1", "b:2", "c:3"}), ExternalLinkOpenOutcome::copiedFallback("a:1"));
    links.handled.insert("c:3");
    EXPECT_EQ(router.openCandidates({"a:1", "b:2", "c:3"}), ExternalLinkOpenOutcome::opened());
    // Exactly one entry: a:1 and b:2 were passed over without being handed to the opener.
    EXPECT_EQ(links.opened, std::vector<std::string>{"c:3"});
    // Choosing the folder again is the card's own chooser: nothing to open here.
    EXPECT_EQ(router.openSystemSettings(CloudSystemSettingsTarget::iCloudSettings), ExternalLinkOpenOutcome::invalidURL());
    EXPECT_EQ(candidateURLs(CloudSystemSettingsTarget::filesAndFoldersPrivacy, std::filesystem::path("/home/a b/Sync")),
              std::vector<std::string>{"file:///home/a%20b/Sync"});
}

TEST(DesktopURLHandlersTest, TheDesktopsDefaultsThenTheEntriesThatDeclareTheScheme) {
    TemporaryDirectory dir;
    std::filesystem::create_directories(dir / "apps");
    // Only https has a default here, and mailto is declared only by the entry below, so each
    // lookup can be answered from just one source.
    std::ofstream(dir / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/https=browser.desktop;other.desktop\n";
    std::ofstream(dir / "apps/mail.desktop") << "[Desktop Entry]\nType=Application\nName=Mail\nExec=mail %u\nMimeType=x-scheme-handler/mailto;\n";
    // In order: the default lists, the application folders, the browser variable, and whether the
    // opener is installed.
    DesktopURLHandlers::Lookup lookup{{dir / "mimeapps.list"}, {dir / "apps"}, std::nullopt, true};
    // The first name in the list wins, and it is returned although no browser.desktop file exists
    // in the folder.
    EXPECT_EQ(DesktopURLHandlers::handlerFor("https://fenro.app", lookup), "browser.desktop");
    EXPECT_EQ(DesktopURLHandlers::handlerFor("mailto:help@fenro.app", lookup), "mail.desktop");
    // The https default does not cover http, and no entry declares http either.
    EXPECT_EQ(DesktopURLHandlers::handlerFor("http://fenro.app", lookup), std::nullopt);
    // A file URL needs no declared handler: an existing folder goes to the opener itself, a
    // missing one has none.
    EXPECT_EQ(DesktopURLHandlers::handlerFor(DesktopURLHandlers::fileURL(dir.path()), lookup), "xdg-open");
    EXPECT_EQ(DesktopURLHandlers::handlerFor(DesktopURLHandlers::fileURL(dir / "missing folder"), lookup), std::nullopt);
    // The browser variable answers for http, which had no handler a moment ago.
    lookup.browserVariable = "firefox";
    EXPECT_EQ(DesktopURLHandlers::handlerFor("http://fenro.app", lookup), "firefox");
    // Without the opener nothing can be launched, so even the https default found earlier no
    // longer counts.
    lookup.openerInstalled = false;
    EXPECT_EQ(DesktopURLHandlers::handlerFor("https://fenro.app", lookup), std::nullopt);
}

// ---- Application picker -------------------------------------------------------------------------

struct FakeChooser {
    int presented = 0;
    int cancelled = 0;
    // Keeps the newest completion so that a test can call it after present has returned, more than
    // once if it likes.
    std::function<void(ApplicationPickerOutcome)> last;
    // Runs before the operation is returned, which lets a test answer while start is still on the
    // stack.
    std::function<void(std::function<void(ApplicationPickerOutcome)>&)> duringPresent;
    ApplicationPickerClient client() {
        return {[this](HostWindowID, const std::string&, std::function<void(ApplicationPickerOutcome)> completion) {
            ++presented;
            last = completion;
            if (duringPresent) duringPresent(completion);
            // Running the operation also reports a cancellation through the same completion, so a
            // request that cancels has to ignore the answer its own cancel provokes.
            return ApplicationPickerOperation{[this, completion] {
                ++cancelled;
                completion(ApplicationPickerOutcome::cancelled());
            }};
        }};
    }
};

TEST(ApplicationPickerRequestTest, OnlyTheLatestChoiceIsDeliveredAndOnlyOnce) {
    FakeChooser chooser;
    ApplicationPickerRequest request;
    std::vector<std::string> delivered;
    request.start(chooser.client(), 0, "t", [&](ApplicationPickerOutcome) { delivered.push_back("first"); });
    // Copied now because the next start overwrites the chooser's last completion.
    auto firstCompletion = chooser.last;
    request.start(chooser.client(), 0, "t", [&](ApplicationPickerOutcome o) { delivered.push_back(o.selection() ? o.selection()->bundleIdentifier : "none"); });
    EXPECT_EQ(chooser.cancelled, 1); // the first chooser closed, its own cancellation ignored
    // An answer from the replaced chooser is dropped even though it carries a real selection.
    firstCompletion(ApplicationPickerOutcome::selected({"late", "Late"}));
    chooser.last(ApplicationPickerOutcome::selected({"org.gnome.Calculator", "Calculator"}));
    // The same completion called a second time delivers nothing, since the request ended with the
    // first answer.
    chooser.last(ApplicationPickerOutcome::selected({"again", "Again"}));
    EXPECT_EQ(delivered, std::vector<std::string>{"org.gnome.Calculator"});
    EXPECT_FALSE(request.isActive());

    request.start(chooser.client(), 0, "t", [&](ApplicationPickerOutcome) { delivered.push_back("cancelled one"); });
    request.cancel();
    EXPECT_FALSE(request.isActive());
    // The fake did call the completion with a cancelled outcome, but a cancel made by the caller
    // is not delivered back to it.
    EXPECT_EQ(delivered.size(), 1u);

    // A chooser that answers before it returns: delivered once, its operation neither kept nor run.
    chooser.duringPresent = [](auto& completion) { completion(ApplicationPickerOutcome::invalid()); };
    const int cancelsBefore = chooser.cancelled;
    request.start(chooser.client(), 0, "t", [&](ApplicationPickerOutcome o) { delivered.push_back(o == ApplicationPickerOutcome::invalid() ? "invalid" : "?"); });
    EXPECT_EQ(delivered.back(), "invalid");
    // Had the operation been stored after the early answer, the request would hold a cancel for a
    // chooser that is already finished.
    EXPECT_FALSE(request.hasOperation());
    EXPECT_EQ(chooser.cancelled, cancelsBefore);
}

TEST(DesktopApplicationsTest, AChosenEntryMustBeARunnableApplicationWithAUsableId) {
    TemporaryDirectory dir;
    const auto write = [&](const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read.
        std::ofstream(dir / name) << text;
        return dir / name;
    };
    struct Case {
        std::string file, id, text;
        std::optional<ApplicationSelection> expected;
    };
    // Refused are a link, an entry without Exec, a hidden one, and the ids "*" and "my app"; "*"
    // is the identifier the global profile carries in the tests below. A blank name is no reason
    // to refuse: the id takes its place. The zh_CN name wins over the plain one because that
    // language is asked for first.
    const std::vector<Case> cases{
        {"calc.desktop", "org.gnome.Calculator", "[Desktop Entry]\nType=Application\nName=Calculator\nName[zh_CN]=计算器\nExec=gnome-calculator\n",
         ApplicationSelection{"org.gnome.Calculator", "计算器"}},
        {"link.desktop", "link", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x\n", std::nullopt},
        {"noexec.desktop", "noexec", "[Desktop Entry]\nType=Application\nName=No Exec\n", std::nullopt},
        {"star.desktop", "*", "[Desktop Entry]\nType=Application\nName=Star\nExec=x\n", std::nullopt},
        {"space.desktop", "my app", "[Desktop Entry]\nType=Application\nName=Spaced\nExec=x\n", std::nullopt},
        {"hidden.desktop", "hidden", "[Desktop Entry]\nType=Application\nName=Gone\nExec=x\nHidden=true\n", std::nullopt},
        {"blank.desktop", "blank", "[Desktop Entry]\nType=Application\nName=  \nExec=x\n", ApplicationSelection{"blank", "blank"}},
    };
    for (const auto& c : cases) {
        const auto entry = DesktopApplications::read(write(c.file, c.text), c.id, {"zh_CN", "zh"});
        // Reading succeeds for every case, including the refused ones; the refusal is made by
        // selection.
        ASSERT_TRUE(entry) << c.file;
        EXPECT_EQ(DesktopApplications::selection(*entry), c.expected) << c.file;
    }
}

// ---- Transfer session, bounded read, last sync record ----------------------------------------------

TEST(ConfigurationTransferSessionTest, TokensGuardEveryStep) {
    ConfigurationTransferSession session;
    int runs = 0;
    const auto first = session.begin();
    ASSERT_TRUE(first);
    // Stored, not run: the token is current, so the counter stays at 0 until something cancels.
    session.setCancellation([&] { ++runs; }, *first);
    EXPECT_EQ(session.begin(), std::nullopt); // begin while active changes nothing
    EXPECT_EQ(session.token(), first);
    EXPECT_TRUE(session.hasCancellation());

    // The new token replaces the first one, which from here on can neither advance, store a cancel
    // nor finish.
    const auto second = session.advance(*first);
    ASSERT_TRUE(second);
    EXPECT_EQ(runs, 0); // advancing drops the stored cancel unrun
    EXPECT_EQ(session.advance(*first), std::nullopt);
    int staleRuns = 0;
    // Work started under an outdated step has no owner left to stop it later, so its cancel is
    // called immediately instead of being stored.
    session.setCancellation([&] { ++staleRuns; }, *first); // a stale token's cancel runs at once
    EXPECT_EQ(staleRuns, 1);
    EXPECT_FALSE(session.hasCancellation());
    // Finishing with the stale token reports false and leaves the session running under the second
    // token.
    EXPECT_FALSE(session.finish(*first));
    EXPECT_TRUE(session.isActive());

    // Cancel clears the token before running the stored operation: a completion it triggers finds
    // its token stale, and a finish after it is ignored.
    bool completionSawCurrent = true;
    // Starts as true so that the check below passes only if the cancel really ran and found its
    // token outdated.
    session.setCancellation([&] { completionSawCurrent = session.isCurrent(*second); }, *second);
    session.cancel();
    EXPECT_FALSE(completionSawCurrent);
    EXPECT_FALSE(session.finish(*second));
    EXPECT_FALSE(session.isActive());
    session.cancel(); // idle: nothing

    // Destroying a session runs what is stored once.
    int destroyed = 0;
    {
        ConfigurationTransferSession other;
        // The session is still active when the block ends, so its destructor has a stored cancel
        // to run.
        other.setCancellation([&] { ++destroyed; }, *other.begin());
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(ConfigurationTransferSessionTest, TheImportReadIsBoundedAt8MB) {
    TemporaryDirectory dir;
    const auto file = [&](std::size_t size) {
        const auto path = dir / ("f" + std::to_string(size));
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    };
    // An empty file is a successful read of an empty string, unlike the missing file below, which
    // is an error.
    EXPECT_EQ(readBoundedTransferFile(file(0)).value(), "");
    // The limit is inclusive and decimal: 8,000,000 bytes pass and one more is refused, although 8
    // MiB would be 8,388,608.
    EXPECT_EQ(readBoundedTransferFile(file(8'000'000)).value().size(), 8'000'000u);
    const auto tooLarge = readBoundedTransferFile(file(8'000'001));
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().transferError, ConfigTransferError::payloadTooLarge());
    EXPECT_FALSE(readBoundedTransferFile(dir / "missing"));
    // A FIFO named like a backup is refused, not waited on.
    ASSERT_EQ(::mkfifo((dir / "pipe.fenroconfig").c_str(), 0600), 0);
    // No writer ever opens the pipe, so a plain blocking open for reading would hang the test
    // here.
    const auto fifo = readBoundedTransferFile(dir / "pipe.fenroconfig");
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().transferError, ConfigTransferError::invalidFormat());
}

TEST(CloudLastSyncRecordTest, StoredFormAndWhatReadsAsNoRecord) {
    // The .75 is there to show what the stored form loses: the time is written in whole seconds.
    const CloudLastSyncRecord record{"desk", 1772357400.75, CloudUploadState::uploading};
    const auto encoded = record.encode();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(nlohmann::json::parse(*encoded),
              (nlohmann::json{{"deviceName", "desk"}, {"syncedAt", "2026-03-01T09:30:00Z"}, {"uploadState", "uploading"}}));
    // The fraction is not stored: the record read back is not equal to one with a fraction.
    const auto decoded = CloudLastSyncRecord::decode(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->syncedAt, 1772357400.0);
    EXPECT_NE(*decoded, record);
    // One fault per text: an unknown state, a date without T and Z, a fractional second, a missing
    // time, a number as the name, and text that is no JSON. Each reads as no record instead of a
    // partly filled one.
    for (const std::string bad : {R"({"deviceName":"a","syncedAt":"2026-03-01T09:30:00Z","uploadState":"sent"})",
                                  R"({"deviceName":"a","syncedAt":"2026-03-01 09:30:00","uploadState":"uploaded"})",
                                  R"({"deviceName":"a","syncedAt":"2026-03-01T09:30:00.5Z","uploadState":"uploaded"})",
                                  R"({"deviceName":"a","uploadState":"uploaded"})", R"({"deviceName":1,"syncedAt":"2026-03-01T09:30:00Z","uploadState":"uploaded"})",
                                  "not json"}) {
        EXPECT_EQ(CloudLastSyncRecord::decode(bad), std::nullopt) << bad;
    }
    TemporaryDirectory dir;
    platform::UserDefaults defaults("fenro", dir.path());
    record.save(defaults);
    EXPECT_EQ(CloudLastSyncRecord::load(defaults)->deviceName, "desk");
    CloudLastSyncRecord::clear(defaults);
    EXPECT_EQ(CloudLastSyncRecord::load(defaults), std::nullopt);
}

// ---- Gesture binding coordinator ----------------------------------------------------------------

GestureRule rule(ActionModel action, bool enabled, std::string pattern) {
    GestureRule r;
    // A fresh id keeps rules with the same action apart, and usage counts are matched to rules by
    // it.
    r.id = UUID::random();
    r.pattern = std::move(pattern);
    r.action = std::move(action);
    r.isEnabled = enabled;
    return r;
}

TEST(GestureBindingCoordinatorTest, EnabledBeatsDisabledEarliestWinsAndProfilesFallBack) {
    const auto maximize = ActionModel::window(WindowActionType::maximize);
    const auto left = ActionModel::window(WindowActionType::leftHalf);
    AppProfile app;
    app.id = UUID::random();
    app.bundleIdentifier = "org.gnome.Calculator";
    const auto disabledFirst = rule(maximize, false, "U");
    const auto enabledLater = rule(maximize, true, "D");
    const auto enabledLatest = rule(maximize, true, "L");
    const auto onlyDisabled = rule(left, false, "R");
    AppProfile global;
    global.id = UUID::random();
    global.bundleIdentifier = "*";
    // For maximize, D wins: it beats U, which comes first but is disabled, and L, which is enabled
    // but comes later.
    global.rules = {disabledFirst, enabledLater, enabledLatest, onlyDisabled};
    AppConfig config;
    config.profiles = {app, global};

    EXPECT_EQ(GestureBindingCoordinator::bindingState(global, maximize), ActionGestureBindingState::active(enabledLater));
    // A disabled rule is reported only when no enabled one has the action, and its trigger is then
    // displayed as "--".
    EXPECT_EQ(GestureBindingCoordinator::bindingState(global, left), ActionGestureBindingState::disabled(onlyDisabled));
    EXPECT_EQ(GestureBindingCoordinator::bindingState(global, left).activeTriggerDisplay(), "--");
    // The state is read from the given profile alone; the global profile's maximize rules do not
    // show through.
    EXPECT_EQ(GestureBindingCoordinator::bindingState(app, maximize), ActionGestureBindingState::unbound());
    EXPECT_EQ(GestureBindingCoordinator::resolveProfile(config, app.id)->id, app.id);
    // An unknown id falls back to the global profile even though the app's profile stands first in
    // the list.
    EXPECT_EQ(GestureBindingCoordinator::resolveProfile(config, UUID::random())->id, global.id);
    AppConfig noGlobal;
    noGlobal.profiles = {app};
    // Without a global profile the remaining one is used; an empty configuration, below, resolves
    // to none.
    EXPECT_EQ(GestureBindingCoordinator::resolveProfile(noGlobal, std::nullopt)->id, app.id);
    EXPECT_EQ(GestureBindingCoordinator::resolveProfile(AppConfig{}, std::nullopt), std::nullopt);
}

TEST(GestureBindingCoordinatorTest, EnablingSavesOnlyWhileTheStoreStillHoldsWhatWasRead) {
    auto target = rule(ActionModel::window(WindowActionType::maximize), false, "U");
    AppProfile global;
    global.id = UUID::random();
    global.bundleIdentifier = "*";
    global.rules = {target};
    AppConfig stored;
    stored.profiles = {global};
    int applied = 0;
    int privacyUpdates = 0;
    // Decides what the next save reports; the closures capture it by reference, so changing it
    // between calls changes the outcome.
    ConfigurationUpdateResult answer = ConfigurationUpdateResult::conflict;
    GestureBindingCoordinator coordinator([&]() -> std::optional<GestureBindingCoordinator::Access> {
        GestureBindingCoordinator::Access access;
        access.configuration.read = [&] { return stored; };
        access.configuration.compareAndSave = [&](const AppConfig&, const AppConfig& updated) {
            // The store changes only on a saved answer, so a refused edit can be checked by
            // comparing the whole configuration.
            if (answer == ConfigurationUpdateResult::saved) stored = updated;
            return answer;
        };
        access.updatePrivacy = [&](const AppConfig&) { ++privacyUpdates; };
        access.applyStoredConfiguration = [&] { ++applied; };
        return access;
    });
    const AppConfig before = stored;
    // No profile is named, so the rule is found through the fallback to the global one.
    EXPECT_EQ(coordinator.enableRule(target.id, std::nullopt), ConfigurationEditError::conflict);
    EXPECT_EQ(stored, before);
    EXPECT_EQ(applied, 0);
    answer = ConfigurationUpdateResult::persistenceFailed;
    EXPECT_EQ(coordinator.enableRule(target.id, std::nullopt), ConfigurationEditError::persistenceFailed);
    answer = ConfigurationUpdateResult::saved;
    // An empty result means success; only now is the stored configuration applied.
    EXPECT_EQ(coordinator.enableRule(target.id, std::nullopt), std::nullopt);
    EXPECT_TRUE(stored.profiles[0].rules[0].isEnabled);
    EXPECT_EQ(applied, 1);
    // Already on: nothing saved, the stored configuration applied again.
    answer = ConfigurationUpdateResult::conflict;
    // The conflict answer is a trap: had a save been attempted, an error would come back instead
    // of an empty result.
    EXPECT_EQ(coordinator.enableRule(target.id, std::nullopt), std::nullopt);
    EXPECT_EQ(applied, 2);
    EXPECT_GT(privacyUpdates, 0);
    EXPECT_TRUE(coordinator.bindingState(target.action, std::nullopt).isActive());
}

// ---- Efficiency report --------------------------------------------------------------------------

class EfficiencyReportTest : public EnglishInterface {};

TEST_F(EfficiencyReportTest, RankThresholdsAndSavedTimeRounding) {
    // The thresholds 50, 300 and 1000 belong to the higher rank. Below 50 the title comes from the
    // stage in the second argument, counted from zero: 0 gives stage1 and 2 gives stage3.
    const std::vector<std::pair<std::int64_t, std::string>> ranks{
        {49, "stages.stage1.title"}, {50, "report.rank.smooth"}, {299, "report.rank.smooth"}, {300, "report.rank.flow"},
        {999, "report.rank.flow"},   {1000, "report.rank.grandmaster"}};
    for (const auto& [total, key] : ranks) EXPECT_EQ(EfficiencyReport::rankKey(total, 0), key) << total;
    EXPECT_EQ(EfficiencyReport::rankKey(10, 2), "stages.stage3.title");
    // Minutes are rounded to the nearest: 89 s is 1.48 and shows 1 min, 90 s is 1.5 and shows 2
    // min. Hours begin at exactly 3600, so 3599 s still shows as 60 min. Negative time reads as
    // 0s.
    const std::vector<std::pair<std::int64_t, std::string>> durations{{0, "0s"},      {-5, "0s"},      {59, "59s"},
                                                                      {60, "1 min"},  {89, "1 min"},   {90, "2 min"},
                                                                      {3599, "60 min"}, {3600, "1.0 hrs"}, {5400, "1.5 hrs"}};
    for (const auto& [seconds, text] : durations) EXPECT_EQ(EfficiencyReport::formatSavedDuration(seconds), text) << seconds;
}

TEST_F(EfficiencyReportTest, FiguresFromTheUsageOfTheLast30Days) {
    AppProfile global;
    global.id = UUID::random();
    global.bundleIdentifier = "*";
    const auto a = rule(ActionModel::window(WindowActionType::maximize), true, "U");
    const auto b = rule(ActionModel::window(WindowActionType::leftHalf), false, "L");
    const auto c = rule(ActionModel::window(WindowActionType::rightHalf), true, "R");
    global.rules = {a, b, c, a};
    AppConfig config;
    config.profiles = {global};
    const UUID deleted = UUID::random();
    // Sorted by count the order is deleted 9, b 5, then a and c with 3 each; c was used at 200 and
    // a at 100, so c takes third place.
    std::unordered_map<UUID, GestureUsageSummary> monthly{
        {a.id, {a.id, 3, 0, 0, 100}}, {b.id, {b.id, 5, 0, 0, 50}}, {c.id, {c.id, 3, 0, 0, 200}}, {deleted, {deleted, 9, 0, 0, 1}}};
    std::unordered_map<UUID, GestureUsageSummary> weekly{{a.id, {a.id, 1, 0, 0, 100}}};
    // The usage source is asked for two periods: 7 days gets the weekly figures, any other length
    // the monthly ones. The clock is fixed at 0.
    const auto data = EfficiencyReport::buildReportData(
        config, [&](const std::vector<UUID>&, int days, double) { return days == 7 ? weekly : monthly; }, [] { return 0.0; });
    // 3 + 5 + 3 + 9: uses of the deleted rule still count in the total, and the 36 saved seconds
    // come to 1.8 per use.
    EXPECT_EQ(data.totalFenros, 20);
    EXPECT_EQ(data.weeklyFenros, 1);
    EXPECT_EQ(data.savedSeconds, 36);
    EXPECT_EQ(data.masteredCount, 3); // a counted once although it is there twice
    // Counts list entries, so the repeated rule is counted twice here, unlike in the mastered
    // count.
    EXPECT_EQ(data.totalGlobalRules, 4);
    // The deleted rule takes a place in the top three and no fourth replaces it; equal counts go
    // by the later use.
    ASSERT_EQ(data.topGestures.size(), 2u);
    EXPECT_EQ(data.topGestures[0].count, 5);
    // This is c, whose pattern R is shown as an arrow.
    EXPECT_EQ(data.topGestures[1].patternArrows, "→");
    EXPECT_EQ(data.periodLabel, "Last 30 Days Real Activity (100% Local)");

    // An empty usage function is accepted and gives a report without gestures.
    const auto empty = EfficiencyReport::buildReportData(AppConfig{}, {}, [] { return 0.0; });
    // The rule total is never reported below 1, even for a configuration without profiles.
    EXPECT_EQ(empty.totalGlobalRules, 1);
    EXPECT_TRUE(empty.topGestures.empty());
    // With no global rules every stage counts as mastered.
    EXPECT_EQ(empty.rankTitle, L10n::tr("stages.stage3.title"));
}

} // namespace
} // namespace morvane::app
