// The gallery's scenes: the AI page, the shortcut-suggestions card and its rows.
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/AI/AISettingsViewController.hpp"
#include "MorvaneApp/UI/Settings/AI/AIShortcutSuggestionsCardView.hpp"
#include "MorvaneApp/UI/Settings/AI/CandidateRowView.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QCheckBox>

namespace gallery {

namespace {

// The shortcut-suggestions card over candidates kept in memory (never the user's learning stores):
// nothing found yet; "To Add" with an AI pick and a close command; "Saved"; local sorting only.
ShortcutSuggestionsCardModel::Environment gallerySuggestionsEnvironment(bool learning = false) {
    // Each read rebuilds the configuration from the defaults, with `learning` the one setting that
    // can differ. The constant clock makes whatever the model works out from the time come out the
    // same on each run.
    ShortcutSuggestionsCardModel::Environment e;
    e.read = [learning] {
        auto config = AppConfig::defaultConfig();
        config.general.enableKeyboardShortcutLearning = learning;
        return std::optional<AppConfig>(config);
    };
    e.now = [] { return 1.8e9; };
    return e;
}
std::vector<ShortcutGestureCandidate> gallerySuggestionCandidates() {
    const bool zh = LocalizationManager::shared().activeLprojName() == "zh-Hans";
    // One id feeds three fields: "palette" gives candidateID "palette", feedbackKey
    // "gallery|palette" and appBundleId "org.example.palette". The evidence and the "DR" pattern
    // are defaults, overwritten below where a candidate should differ.
    auto candidate = [](std::string id, std::string app, std::string title, std::vector<KeyModifier> mods, std::string key) {
        ShortcutGestureCandidate c;
        c.candidateID = id;
        c.feedbackKey = "gallery|" + id;
        c.appBundleId = "org.example." + id;
        c.appName = std::move(app);
        c.commandTitle = std::move(title);
        c.shortcut.modifiers = std::move(mods);
        c.shortcut.keyDisplay = std::move(key);
        c.evidence = ShortcutCandidateEvidence::keyboardObserved(14, 4, 0);
        c.recommendedPattern = "DR";
        return c;
    };
    auto palette = candidate("palette", "Editor", zh ? "命令面板" : "Command Palette", {KeyModifier::command, KeyModifier::shift}, "p");
    palette.isFromAI = true;
    palette.recommendedPattern = "RD";
    palette.rationale = zh ? "向右再向下，像打开菜单" : "Right then down, like opening a menu";
    auto close = candidate("firefox", "Firefox", "Close", {KeyModifier::command}, "w");
    close.shortcut.keyCode = 13; // W: a bare close in a tabbed browser closes the tab
    close.appBundleId = "org.mozilla.firefox";
    close.menuPath = {"File"};
    close.recommendedPattern = "UR";
    close.evidence = ShortcutCandidateEvidence::clickDiscovery(23, 0);
    auto reopen = candidate("browser", "Browser", zh ? "重新打开关闭的标签页" : "Reopen Closed Tab", {KeyModifier::command, KeyModifier::shift}, "t");
    reopen.recommendedPattern = "LU";
    auto saved = candidate("saveall", "Editor", zh ? "全部保存" : "Save All", {KeyModifier::command, KeyModifier::option}, "s");
    // An existing gesture sets this candidate and `find` apart as already bound; the other three
    // have none.
    saved.existingGesture = ClickActionMatch{"LD", "Save All", false};
    saved.evidence = ShortcutCandidateEvidence::clickDiscovery(5, 0);
    auto find = candidate("find", "Terminal", zh ? "查找" : "Find", {KeyModifier::command}, "f");
    find.existingGesture = ClickActionMatch{"UD", "Find", true};
    return {palette, close, reopen, saved, find};
}
enum class SuggestionsShot { empty, emptyWhileLearning, toAdd, saved, localOnly, justSaved };
// The learning flag has to be settled at construction, since the environment goes in with the
// constructor; the other shots are reached by driving the model afterwards. `parent` may be null,
// as when the AI page asks for its card.
AIShortcutSuggestionsCardView* gallerySuggestionsCard(std::weak_ptr<AppState> state, SuggestionsShot shot, QWidget* parent) {
    auto* card = new AIShortcutSuggestionsCardView(std::move(state), gallerySuggestionsEnvironment(shot == SuggestionsShot::emptyWhileLearning),
                                                   parent);
    auto& model = card->model();
    // The provider has to be in place before the reload below, which would otherwise run without
    // these candidates. The two empty shots skip it and differ from each other only in the
    // learning flag.
    if (shot != SuggestionsShot::empty && shot != SuggestionsShot::emptyWhileLearning) model.loadCandidatesProvider = [] { return gallerySuggestionCandidates(); };
    model.reloadLocalCandidates();
    if (shot == SuggestionsShot::saved) model.selectSegment(1);
    if (shot == SuggestionsShot::localOnly) {
        // Box and model are both set, so the tick in the picture agrees with the model's state.
        card->localOnlyCheckbox()->setChecked(true);
        model.setLocalOnly(true);
    }
    if (shot == SuggestionsShot::justSaved) {
        // front() needs a pool that is not empty. Three of the five gallery candidates have no
        // existing gesture; giving every one of them a gesture would break this shot.
        const auto& first = model.unboundPool().front();
        const auto rule = GestureRule::make(UUID::random(), first.commandTitle, first.recommendedPattern,
                                            GestureType::mouseStroke(first.recommendedPattern), ActionModel::shortcut(first.shortcut), true);
        // The feedback key tells the model which candidate the new rule came from.
        model.handleSavedGesture({UUID::random(), rule, std::nullopt, false}, first.feedbackKey, std::nullopt);
    }
    return card;
}
Sheet* suggestionsCardSheet() {
    constexpr int w = 640;
    // Six cards of 640 with 16 between and around them: 16 + 6 * 656 = 3952. The 6 is the number
    // of entries in `shots`, so a new shot needs it raised or its card falls outside the sheet.
    auto* s = new Sheet(16 + 6 * (w + 16), 1080);
    const std::vector<std::pair<SuggestionsShot, const char*>> shots = {{SuggestionsShot::empty, "Nothing found yet"},
                                                                        {SuggestionsShot::emptyWhileLearning, "Nothing found yet, learning on"},
                                                                        {SuggestionsShot::toAdd, "To Add: an AI pick, a close command"},
                                                                        {SuggestionsShot::saved, "Saved"},
                                                                        {SuggestionsShot::localOnly, "Local sorting only"},
                                                                        {SuggestionsShot::justSaved, "A gesture just saved: Undo"}};
    int x = 16;
    for (const auto& [shot, caption] : shots) {
        auto* label = s->caption(QString::fromLatin1(caption), x, 10);
        label->setGeometry(x, 10, w, 16);
        auto* card = gallerySuggestionsCard({}, shot, s);
        // The caption ends at 10 + 16 = 26, so the card starts below it at 34. The height is what
        // the card asks for at this width, rounded up so that a fraction does not cut its lower
        // edge.
        card->setGeometry(x, 34, w, int(std::ceil(card->fittingHeight(w))));
        x += w + 16;
    }
    return s;
}

// The AI page over an in-memory application state: unconfigured, configured, a test running, and a
// failed test quoting the service's answer.
enum class AIPageShot { unconfigured, configured, testing, failed, noKeyring };
// The order matters: the stored configuration is filled before the state starts from it, the
// probes before the page takes them, and the test button is pressed only once the page exists.
Sheet* aiPageSheet(AIPageShot shot) {
    auto store = std::make_shared<GalleryRulesStore>();
    store->stored = AppConfig::defaultConfig();
    if (shot != AIPageShot::unconfigured) {
        store->stored.ai.isEnabled = true;
        store->stored.ai.endpoint = "https://api.deepseek.com/chat/completions";
        store->stored.ai.modelName = "deepseek-chat";
        store->stored.ai.hasAcknowledgedDataTransfer = true;
        store->stored.ai.isProxyEnabled = shot == AIPageShot::failed;
        store->stored.ai.proxyURL = shot == AIPageShot::failed ? "http://127.0.0.1:7890" : "";
    }
    startGalleryState(store, galleryStateOptions(*store));

    AISettingsViewController::Probes probes;
    probes.suggestionsCard = [](std::weak_ptr<AppState> state) { return gallerySuggestionsCard(std::move(state), SuggestionsShot::toAdd, nullptr); };
    probes.keyringAvailable = [shot](std::function<void(bool)> answer) { answer(shot != AIPageShot::noKeyring); };
    // The configuration is ignored and no request goes out. Only the failed shot ever calls
    // `done`; in the testing shot it stays uncalled, which keeps the page in its running state.
    probes.connection = [shot](const AIConfig&) -> ProbeStart {
        return [shot](std::function<void(ProbeResult)> done) -> std::function<void()> {
            // Answered on a later turn, as a service would.
            if (shot == AIPageShot::failed)
                QTimer::singleShot(0, [done] {
                    // `done` is captured by copy because the starting function has returned by the
                    // time the timer fires. The answer needs a turn of the event loop after the
                    // button press, so a picture taken before that would still show the test
                    // running.
                    done(std::unexpected(std::string(R"(HTTP 401: {"error":{"message":"Authentication Fails, Your api key is invalid","type":"authentication_error"}})")));
                });
            return [] {};
        };
    };
    auto* s = new Sheet(760, 1600);
    auto* page = new AISettingsViewController(store->state, std::move(probes), s);
    page->setGeometry(0, 0, 760, 1600);
    // The key is typed into the page's field and not put into the stored configuration, so this
    // has to wait until the page exists.
    if (shot == AIPageShot::configured) page->apiKeyField()->setText(QStringLiteral("sk-0123456789abcdef"));
    if (shot == AIPageShot::testing || shot == AIPageShot::failed) page->testConnectionClicked();
    return s;
}

// Suggestion rows: unbound with warnings and an AI rationale, a close command with its scope, a bound
// one, and the same unbound row at the narrowest width.
Sheet* suggestionRowsSheet() {
    auto candidate = [](std::string title, std::vector<KeyModifier> mods, std::string key) {
        ShortcutGestureCandidate c;
        // The title is copied into the id before it is moved into commandTitle; with the two lines
        // swapped, the id would be taken from a moved-from string.
        c.candidateID = title;
        c.appBundleId = "org.example.editor";
        c.appName = "Editor";
        c.commandTitle = std::move(title);
        c.shortcut.modifiers = std::move(mods);
        c.shortcut.keyDisplay = std::move(key);
        c.evidence = ShortcutCandidateEvidence::keyboardObserved(14, 4, 0);
        c.recommendedPattern = "DR";
        return c;
    };
    auto ai = candidate("Command Palette", {KeyModifier::command, KeyModifier::shift}, "p");
    ai.isFromAI = true;
    ai.rationale = LocalizationManager::shared().activeLprojName() == "zh-Hans" ? "常用命令入口" : "Opens every command quickly";
    ai.isAmbiguous = true;
    // The conflicting rule uses "DR", the pattern the helper above gives by default, so the two
    // must stay equal for the conflict to make sense.
    ai.globalConflictRule = GestureRule::make(UUID::random(), "Back", "DR", GestureType::mouseStroke("DR"),
                                              ActionModel::semantic(SemanticActionType::navigateBack), true);
    auto close = candidate("Close", {KeyModifier::command}, "w");
    close.appBundleId = "org.mozilla.firefox";
    close.appName = "Firefox";
    close.menuPath = {"File"};
    close.recommendedPattern = "UR";
    close.evidence = ShortcutCandidateEvidence::clickDiscovery(23, 0);
    auto bound = candidate("Save All", {KeyModifier::command, KeyModifier::option}, "s");
    bound.existingGesture = ClickActionMatch{"LD", "Save All", false};
    bound.evidence = ShortcutCandidateEvidence::clickDiscovery(5, 0);
    // This comes to 868 by 506: a column of 560 and one of 260 with margins, and about 150 for
    // each of the three rows. Real row heights come from layoutRow, so taller rows need a larger
    // allowance here.
    auto* s = new Sheet(16 + 560 + 16 + 260 + 16, 16 + 3 * 150 + 40);
    int y = 16;
    for (const auto* c : {&ai, &close, &bound}) {
        auto* row = new CandidateRowView(0, *c, true, {}, {}, s);
        const int h = int(row->layoutRow(560, false));
        row->setGeometry(16, y, 560, h);
        y += h + 10;
    }
    auto* narrow = new CandidateRowView(0, ai, false, {}, {}, s);
    narrow->setGeometry(16 + 560 + 16, 16, 260, int(narrow->layoutRow(260, false)));
    return s;
}

} // namespace

// Each entry pairs a scene's name with a function that builds its sheet, so nothing is built until
// that function is called. The lambdas fix the shot for aiPageSheet.
void addAISettingsScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"suggestion-rows", suggestionRowsSheet},
        {"suggestions-card", suggestionsCardSheet},
        {"ai-page-unconfigured", [] { return aiPageSheet(AIPageShot::unconfigured); }},
        {"ai-page-configured", [] { return aiPageSheet(AIPageShot::configured); }},
        {"ai-page-testing", [] { return aiPageSheet(AIPageShot::testing); }},
        {"ai-page-failed", [] { return aiPageSheet(AIPageShot::failed); }},
        {"ai-page-no-keyring", [] { return aiPageSheet(AIPageShot::noKeyring); }}
    });
}

} // namespace gallery
