/*
 * Leads the user from a sentence of intent to a saved mouse gesture in four steps: intent, action,
 * stroke and review. The intent goes to the AI client, and keyword matching takes over when the
 * request cannot be made, fails or gives an unusable answer; both routes fill the same suggestion.
 * The controls are filled from that suggestion and written back to it on Next, and the review and
 * the save read the suggestion alone. A request ID, the session's prepared context and the
 * dismissed flag together decide whether a late answer still counts. Asynchronous callbacks hold
 * the model weakly, so it must be owned by a shared pointer.
 */
#include "MorvaneApp/AppState/Wizard/AIGestureWizardModel.hpp"

#include "MorvaneApp/AppState/Editor/RuleEditorModel.hpp"
#include "MorvaneCore/AI/GesturePatternSelector.hpp"
#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Actions/SystemActionType.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/ControlCharacters.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/SystemCommands/ReservedChords.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <algorithm>
#include <array>

namespace morvane::app {
namespace {

using Category = AIGestureSuggestion::Category;

// A plain substring search with no regard for word boundaries, which suits the scripts written
// without spaces.
bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

// The apostrophe counts as part of a word, so a keyword is not found in front of one. Bytes of
// non-Latin text do not count, so "tab" is still found directly beside a Chinese character.
bool isASCIIWordCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\''; }

bool isLatinWord(std::string_view word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A Latin-script word counts only as a whole word (with an English plural ending: "tabs",
// "windows"), so "all" is not found in "small" nor "lock" in "unlock"; words of the scripts that
// do not separate words by spaces are found anywhere.
bool containsKeyword(const std::string& text, std::string_view word) {
    if (!isLatinWord(word)) return text.find(word) != std::string::npos;
    // A rejected occurrence does not end the search: in "small all" the first "all" fails on the
    // "m" before it, and the search goes on from the next byte to find the second.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        if (at > 0 && isASCIIWordCharacter(text[at - 1])) continue;
        std::size_t end = at + word.size();
        // The "es" ending is taken only when the word ends there. "refreshes" matches "refresh"
        // this way; otherwise its "e" would count as a further letter and reject the match. `end`
        // is at most the text's size, which compare accepts as a start position.
        if (text.compare(end, 2, "es") == 0 && (end + 2 == text.size() || !isASCIIWordCharacter(text[end + 2]))) end += 2;
        else if (end < text.size() && text[end] == 's') end += 1;
        if (end < text.size() && isASCIIWordCharacter(text[end])) continue;
        return true;
    }
    return false;
}

bool containsAnyKeyword(const std::string& text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return containsKeyword(text, word); });
}

// An intent that says not to do something: a keyword in it names what is not wanted, so it
// proposes nothing rather than that very action.
bool negatesItsVerb(const std::string& lowered) {
    // Works on a copy, since the caller goes on matching the original text. The typographic
    // apostrophe takes three bytes in UTF-8, hence the length given to replace; each pass removes
    // one, so the loop ends.
    std::string text = lowered;
    // A typographic apostrophe reads as the plain one.
    for (std::size_t at = text.find("\u2019"); at != std::string::npos; at = text.find("\u2019", at)) text.replace(at, 3, "'");
    return containsAnyKeyword(text, {"don't", "dont", "do not", "doesn't", "does not", "never", "shouldn't", "should not", "avoid"}) ||
           containsAny(text, {"不要", "别", "別", "不用", "勿", "不想", "しない", "ないで", "するな", "ません"});
}

// False for every action that is not an AI one, whatever its state.
bool isUnavailableAIAction(const ActionModel& action) {
    const auto* ai = action.as<ActionModel::AI>();
    return ai && !isAvailable(ai->kind);
}

template <typename T, std::size_t N>
int indexIn(const std::array<T, N>& values, T value) {
    // Gives -1 for a value not in the list, which the controls use for "nothing selected";
    // suggestionFromControls tests for it before indexing.
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? -1 : int(it - values.begin());
}

template <typename Values>
std::string joinedRawValues(const Values& values) {
    std::string out;
    for (const auto& value : values) {
        if (!out.empty()) out += ", ";
        out += toString(value);
    }
    return out;
}

// A reason set in brackets inside a sentence ("AI is unavailable right now (%@). I made…"): its own
// closing full stop would stand before the bracket as ".).", so it is left out.
std::string bracketedReason(std::string reason) {
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\n')) reason.pop_back();
    // At most one stop goes: "Timed out." becomes "Timed out", while "Please wait..." keeps its
    // dots because they are an ellipsis and not a full stop.
    for (std::string_view stop : {std::string_view("."), std::string_view("。"), std::string_view("．")}) {
        if (reason.ends_with(stop) && !reason.ends_with("..")) {
            reason.resize(reason.size() - stop.size());
            break;
        }
    }
    return reason;
}

} // namespace

std::optional<AIGestureWizardModel::Step> AIGestureWizardModel::stepFromRaw(int raw) {
    // The range is checked before the cast, so a stray number cannot become a step that the
    // switches here do not handle.
    if (raw < 0 || raw > 3) return std::nullopt;
    return Step(raw);
}

// Construction takes two stages because a weak pointer to the model exists only once a shared one
// owns it. The session's callback holds the weak one: a strong one would make model and session
// keep each other alive. The first step is shown last, when everything is connected.
std::shared_ptr<AIGestureWizardModel> AIGestureWizardModel::make(Options options) {
    std::shared_ptr<AIGestureWizardModel> model(new AIGestureWizardModel(std::move(options)));
    std::weak_ptr<AIGestureWizardModel> weak = model;
    model->session_->onInvalidated = [weak] {
        if (auto self = weak.lock()) self->handleSessionInvalidated();
    };
    model->showStep(Step::intent);
    return model;
}

// Fills in the hooks that later code calls without testing: posting, the rules source and the two
// script risk functions. The other hooks may stay empty and are tested where they are used, so a
// new unconditional call needs a default here.
AIGestureWizardModel::AIGestureWizardModel(Options options) : options_(std::move(options)) {
    if (!options_.post) options_.post = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
    if (!options_.rulesSource) options_.rulesSource = [] { return std::vector<GestureRule>{}; };
    if (!options_.scriptRiskAcknowledged) {
        options_.scriptRiskAcknowledged = [] {
            return platform::UserDefaults::standard().boolValue(RuleEditorModel::scriptRiskAcknowledgedKey).value_or(false);
        };
    }
    if (!options_.acknowledgeScriptRisk) {
        options_.acknowledgeScriptRisk = [] { (void)platform::UserDefaults::standard().setBool(RuleEditorModel::scriptRiskAcknowledgedKey, true); };
    }
    storedIntent_ = options_.initialIntent;
    session_ = AIConfigurationSession::make(options_.environment);
}

// Ends the pending request and detaches the session's callback, so that nothing is reported to a
// model being destroyed.
AIGestureWizardModel::~AIGestureWizardModel() {
    requestID_.reset();
    if (currentTask_) currentTask_->cancel();
    if (session_) session_->onInvalidated = nullptr;
}

// The typed text wins unless it is blank; then the last stored intent stands in, so clearing the
// field does not lose the draft.
std::string AIGestureWizardModel::draftIntentText() const {
    if (intentText_) {
        auto text = UnicodeText::trimmed(*intentText_);
        if (!text.empty()) return text;
    }
    return storedIntent_;
}

// ---- Steps ---------------------------------------------------------------------------------------

void AIGestureWizardModel::setAssistant(std::string text) {
    assistantText_ = std::move(text);
    refresh();
}

// Reports a problem without leaving the current step: the message takes the assistant's place and
// the controls keep what was entered.
void AIGestureWizardModel::refuse(const std::string& message, bool beep) {
    setAssistant(message);
    if (beep && onBeep) onBeep();
}

// Prepares all the state of a step before telling the view, so onShowStep and the refresh after it
// already see the new text, controls and stroke. Entering a step again runs the same preparation.
void AIGestureWizardModel::showStep(Step step) {
    step_ = step;
    switch (step) {
    case Step::intent:
        // Filled only the first time; coming back from a later step keeps what the user typed.
        if (!intentText_) intentText_ = storedIntent_;
        assistantText_ = L10n::tr("gestures.ai_wizard.intent_prompt");
        break;
    case Step::action:
        assistantText_ = suggestion_ && !suggestion_->explanation.empty() ? suggestion_->explanation : L10n::tr("gestures.ai_wizard.action_prompt");
        // The controls start afresh and are then filled from the suggestion, so no value of an
        // earlier proposal survives in another category. Since handleNext stores the user's edits
        // in the suggestion, coming back to this step shows them again.
        controls = AIGestureWizardControls{};
        controls.aiIndex = 0;
        if (suggestion_) {
            controls.nameText = suggestion_->name;
            controls.category = int(suggestion_->category);
        }
        applySuggestionToControls();
        break;
    case Step::stroke:
        // The stroke must be chosen before the text is set, since the text names it or says that
        // none is free.
        chooseStrokePattern();
        assistantText_ = selectedPattern_.empty() ? L10n::tr("gestures.ai_wizard.no_pattern_available")
                                                  : L10n::tr(aiAnswered_ ? "gestures.ai_wizard.pattern_prompt" : "gestures.ai_wizard.pattern_prompt_local",
                                                             selectedPattern_);
        break;
    case Step::review: assistantText_ = L10n::tr("gestures.ai_wizard.review_prompt"); break;
    }
    if (onShowStep) onShowStep();
    refresh();
}

void AIGestureWizardModel::handleNext() {
    // Ignored while an answer is awaited, so a second press cannot start another request.
    if (didNotifyDismiss_ || thinking_) return;
    switch (step_) {
    case Step::intent: {
        const auto text = UnicodeText::trimmed(intentText_.value_or(std::string()));
        if (text.empty()) return refuse(L10n::tr("gestures.ai_wizard.intent_required"));
        // Stored before the request starts, so the draft keeps this intent whatever becomes of the
        // answer.
        storedIntent_ = text;
        requestSuggestion(text);
        return;
    }
    case Step::action: {
        const auto name = UnicodeText::trimmed(controls.nameText);
        if (name.empty()) return refuse(L10n::tr("gestures.ai_wizard.name_required"));
        auto candidate = suggestionFromControls(name);
        // Both tests below look for an empty action; the shortcut one comes first because it has a
        // message of its own.
        const bool shortcutCategory = controls.category == int(Category::shortcut);
        if (shortcutCategory && UnicodeText::trimmed(candidate.action).empty()) return refuse(L10n::tr("ai.wizard.shortcut_required"));
        if (UnicodeText::trimmed(candidate.action).empty()) return refuse(L10n::tr("gestures.ai_wizard.action_required"));
        // The suggestion holds a shortcut only as display text. The recorded chord is kept beside
        // it, so that suggestedAction uses the chord itself and need not parse the text again. Any
        // other category clears it. This must happen before suggestedAction is called below.
        reviewedShortcut_ = shortcutCategory ? controls.shortcut : std::nullopt;
        suggestion_ = std::move(candidate);
        if (const auto action = suggestedAction()) {
            // A content error is reported here, where the user can still correct the field;
            // saveRule makes the same check again before it stores anything.
            if (const auto error = ConfigurationEditError::forActionContent(*action)) return refuse(error->localizedMessage(), false);
        }
        return showStep(Step::stroke);
    }
    case Step::stroke:
        if (selectedPattern_.empty()) return refuse(L10n::tr("gestures.ai_wizard.stroke_required"));
        // The rules are read anew, so a stroke taken by another rule since this step was shown is
        // noticed.
        if (isPatternOccupied(selectedPattern_)) return refuse(L10n::tr("gestures.ai_wizard.stroke_conflict"));
        return showStep(Step::review);
    case Step::review: return saveRule();
    }
}

void AIGestureWizardModel::handleBack() {
    if (didNotifyDismiss_ || thinking_ || step_ == Step::intent) return;
    // Relies on the steps being numbered one after the other in the order the wizard shows them;
    // the first step has already returned above.
    showStep(Step(int(step_) - 1));
}

void AIGestureWizardModel::handleCategoryChanged(int segment) {
    // Only the category changes. What was entered for the others stays in the controls, so
    // switching back finds it again.
    controls.category = segment;
    refresh();
}

// The ID goes first: should cancelling the task make it report something, that report no longer
// matches a pending request. Calling this with nothing pending is harmless.
void AIGestureWizardModel::cancelRequest() {
    requestID_.reset();
    if (currentTask_) currentTask_->cancel();
    currentTask_.reset();
}

void AIGestureWizardModel::closeWizard() {
    if (didNotifyDismiss_) return;
    // Raised before any callback runs. If onClose leads to windowWillClose, that call finds the
    // flag set and returns, so onDismiss is called once.
    didNotifyDismiss_ = true;
    // Must come before the session is invalidated; otherwise handleSessionInvalidated would still
    // find a request and tell a closing wizard that its settings changed.
    cancelRequest();
    session_->invalidate();
    thinking_ = false;
    if (onClose) onClose();
    if (options_.onDismiss) options_.onDismiss();
}

// For a window that is closing by itself, so onClose is not called. After closeWizard only the
// cancelling and invalidating are repeated, and the dismissal is not announced again.
void AIGestureWizardModel::windowWillClose() {
    cancelRequest();
    session_->invalidate();
    if (didNotifyDismiss_) return;
    didNotifyDismiss_ = true;
    thinking_ = false;
    if (options_.onDismiss) options_.onDismiss();
}

void AIGestureWizardModel::handleSessionInvalidated() {
    // Without a pending request there is nothing to interrupt, and the text of the current step
    // must stay.
    if (!requestID_) return;
    cancelRequest();
    setThinking(false);
    setAssistant(L10n::tr("ai.status.request_settings_changed"));
}

// ---- Stroke choice -----------------------------------------------------------------------------

std::vector<GestureRule> AIGestureWizardModel::mouseStrokeRules() const {
    // Works on a fresh list from the source at every call, so changes made to the rules while the
    // wizard is open are seen.
    auto rules = options_.rulesSource();
    std::erase_if(rules, [](const GestureRule& rule) { return !rule.gestureType.isMouseStroke(); });
    return rules;
}

// Returns the strokes in normalized form, the form isPatternOccupied compares in. A rule whose AI
// action is unavailable does not hold its stroke, so the wizard may offer that stroke again.
std::vector<std::string> AIGestureWizardModel::occupiedPatterns() const {
    std::vector<std::string> out;
    for (const auto& rule : mouseStrokeRules()) {
        if (isUnavailableAIAction(rule.action)) continue;
        out.push_back(GesturePattern::normalized(rule.pattern));
    }
    return out;
}

bool AIGestureWizardModel::isPatternOccupied(std::string_view pattern) const {
    const auto wanted = GesturePattern::normalized(pattern);
    const auto taken = occupiedPatterns();
    return std::find(taken.begin(), taken.end(), wanted) != taken.end();
}

void AIGestureWizardModel::chooseStrokePattern() {
    std::optional<std::string_view> preferred;
    // This view points into the suggestion's own pattern text. It is used up by the choice on the
    // next line, before that pattern is overwritten.
    if (suggestion_ && suggestion_->pattern) preferred = *suggestion_->pattern;
    selectedPattern_ = GesturePatternSelector::bestAvailable(occupiedPatterns(), preferred).value_or(std::string());
    // The choice is written back so that it is the preferred one when the step is entered again.
    // An empty selectedPattern_ means that no stroke is free, and the suggestion then has no
    // pattern.
    if (suggestion_) suggestion_->pattern = selectedPattern_.empty() ? std::nullopt : std::optional<std::string>(selectedPattern_);
}

// ---- Suggestion and controls ---------------------------------------------------------------------

std::optional<ShortcutAction> AIGestureWizardModel::readShortcutText(std::string_view text) {
    // The answer names keys as this desktop does: "Ctrl+W" is the chord rules post as Ctrl+W.
    return ShortcutParser::parseDesktopText(text);
}

// Turns the suggestion's text values into list positions and fields. An AI name that is not known
// leaves nothing selected, while an unknown window or system name leaves that control at its
// starting value.
void AIGestureWizardModel::applySuggestionToControls() {
    if (!suggestion_) return;
    const auto& s = *suggestion_;
    switch (s.category) {
    case Category::ai: {
        const auto kind = aiActionTypeFromString(s.action);
        controls.aiIndex = kind ? indexIn(availableAIActionTypes(), *kind) : -1;
        controls.customPromptText = s.customPrompt.value_or(std::string());
        break;
    }
    case Category::window:
        if (const auto type = windowActionTypeFromString(s.action)) controls.windowIndex = indexIn(allWindowActionTypes(), *type);
        break;
    case Category::system:
        // An answer naming what this desktop cannot run is an unknown value.
        if (const auto type = systemActionTypeFromString(s.action); type && SystemCommands::runsOnThisDesktop(*type))
            controls.systemIndex = indexIn(allSystemActionTypes(), *type);
        break;
    // The chord the user recorded takes precedence over reading its display text back. Text that
    // cannot be read leaves the field empty, and handleNext then asks for a shortcut.
    case Category::shortcut: controls.shortcut = reviewedShortcut_ ? reviewedShortcut_ : readShortcutText(s.action); break;
    case Category::script: controls.scriptText = s.action; break;
    }
}

// The way back from the controls to a suggestion. The explanation and stroke are carried over
// because no control holds them. A list position out of range, such as -1, leaves the action
// empty, which handleNext refuses.
AIGestureSuggestion AIGestureWizardModel::suggestionFromControls(const std::string& name) const {
    AIGestureSuggestion out;
    out.name = name;
    if (suggestion_) {
        out.explanation = suggestion_->explanation;
        out.pattern = suggestion_->pattern;
    }
    // These numbers must agree with the values of Category, because showStep fills the field by
    // casting the suggestion's category to int. Any number other than 0 to 3 is read as a script.
    switch (controls.category) {
    case 0: {
        out.category = Category::ai;
        const auto& kinds = availableAIActionTypes();
        if (controls.aiIndex >= 0 && std::size_t(controls.aiIndex) < kinds.size()) out.action = std::string(toString(kinds[std::size_t(controls.aiIndex)]));
        auto prompt = UnicodeText::trimmed(controls.customPromptText);
        if (!prompt.empty()) out.customPrompt = std::move(prompt);
        break;
    }
    case 1: {
        out.category = Category::window;
        const auto& types = allWindowActionTypes();
        if (controls.windowIndex >= 0 && std::size_t(controls.windowIndex) < types.size()) out.action = std::string(toString(types[std::size_t(controls.windowIndex)]));
        break;
    }
    case 2: {
        out.category = Category::system;
        const auto& types = allSystemActionTypes();
        if (controls.systemIndex >= 0 && std::size_t(controls.systemIndex) < types.size()) out.action = std::string(toString(types[std::size_t(controls.systemIndex)]));
        break;
    }
    case 3:
        out.category = Category::shortcut;
        if (controls.shortcut) out.action = ShortcutParseResult(*controls.shortcut).displayString;
        break;
    default:
        out.category = Category::script;
        out.action = UnicodeText::trimmed(controls.scriptText);
        break;
    }
    return out;
}

// Turns the suggestion into the action a rule would run; the review, the check on Next and the
// save all go through it. None means there is no suggestion, or its text names nothing usable
// here: an unknown value, an unavailable AI action or a chord that cannot be read. A script always
// gives an action, so an empty command has to be caught earlier.
std::optional<ActionModel> AIGestureWizardModel::suggestedAction() const {
    if (!suggestion_) return std::nullopt;
    const auto& s = *suggestion_;
    switch (s.category) {
    case Category::ai: {
        const auto kind = aiActionTypeFromString(s.action);
        if (!kind || !isAvailable(*kind)) return std::nullopt;
        return ActionModel::ai(*kind, s.customPrompt);
    }
    case Category::window:
        if (const auto type = windowActionTypeFromString(s.action)) return ActionModel::window(*type);
        return std::nullopt;
    case Category::system:
        if (const auto type = systemActionTypeFromString(s.action); type && SystemCommands::runsOnThisDesktop(*type)) return ActionModel::system(*type);
        return std::nullopt;
    case Category::shortcut:
        // Comes before any parsing, so the saved chord is the one the user recorded. It must be
        // cleared whenever a new suggestion arrives, or the old chord would replace the new one.
        if (reviewedShortcut_) return ActionModel::shortcut(*reviewedShortcut_);
        if (const auto shortcut = readShortcutText(s.action)) return ActionModel::shortcut(*shortcut);
        return std::nullopt;
    case Category::script: return ActionModel::shellScript(s.action);
    }
    return std::nullopt;
}

// Builds the summary from the same action that saveRule will store and changes nothing, so it can
// be asked for at any time. The command itself is returned unaltered, with the number of its
// hidden characters beside it.
AIGestureWizardModel::Review AIGestureWizardModel::review() const {
    Review out;
    out.function = suggestion_ ? suggestion_->name : std::string();
    const auto action = suggestedAction();
    // What a reader would not see in a command is drawn in its summary as in the command itself.
    out.action = action ? ControlCharacters::visible(action->displayName()) : L10n::tr("action.none");
    out.stroke = selectedPattern_;
    out.profile = options_.profileName;
    if (action) {
        if (const auto* script = action->as<ActionModel::ShellScript>()) {
            out.scriptCommand = script->command;
            out.hiddenCharacters = ControlCharacters::count(script->command);
        }
        if (const auto* shortcut = action->as<ActionModel::Shortcut>()) out.shortcutWarning = ReservedChords::warning(shortcut->shortcut);
    }
    return out;
}

// ---- Local keyword fallback ---------------------------------------------------------------------

AIGestureWizardModel::LocalSuggestion AIGestureWizardModel::localSuggestion(std::string_view intent) const {
    // Keywords are compared in lower case, so the lists below must be written in lower case as
    // well.
    const auto text = UnicodeText::lowercased(intent);
    const auto has = [&](std::initializer_list<std::string_view> words) { return containsAnyKeyword(text, words); };
    const bool close = has({"关", "關", "close", "閉"});
    const bool all = has({"所有", "全部", "all", "すべて"});
    const bool workspace = has({"工作区", "工作區", "项目窗口", "專案視窗", "workspace", "project window"});
    const bool tab = has({"标签", "標籤", "分頁", "tab", "タブ"});
    const bool editor = has({"编辑栏", "編輯欄", "编辑区", "編輯區", "编辑页", "編輯頁", "文件标签", "檔案標籤", "文件页", "檔案頁", "editor tab", "editor",
                             "编辑器", "編輯器"});
    // This list contains "close" itself, so the bare word already means closing a window unless an
    // earlier test finds a tab or an editor.
    const bool windowClose = has({"窗口", "視窗", "window", "ウィンドウ", "閉じる", "关闭", "关掉", "關閉", "close"});
    const bool left = has({"左", "left", "上一"});
    const bool right = has({"右", "right", "下一"});
    const bool space = has({"桌面", "空间", "空間", "space", "全屏", "全螢幕", "スペース", "デスクトップ"});

    const auto window = [](WindowActionType type) { return std::pair{Category::window, std::string(toString(type))}; };
    const auto system = [](SystemActionType type) { return std::pair{Category::system, std::string(toString(type))}; };
    const auto shortcut = [](std::string text) { return std::pair{Category::shortcut, std::move(text)}; };

    std::optional<std::pair<Category, std::string>> match;
    // The first match wins, so narrow meanings stand before broad ones. "Close the editor tab"
    // satisfies both the tab test and the window test, and gives Cmd+W because the tab test comes
    // first. "桌面" with a direction switches the space; alone it falls through to showing the
    // desktop. A new keyword must be placed with this order in mind.
    if (negatesItsVerb(text)) match.reset();
    else if (has({"左半", "left half", "左半分", "左側"})) match = window(WindowActionType::leftHalf);
    else if (has({"右半", "right half", "右半分", "右側"})) match = window(WindowActionType::rightHalf);
    else if (has({"最大", "maximize"})) match = window(WindowActionType::maximize);
    else if (has({"最小", "minimize"})) match = window(WindowActionType::minimize);
    else if (close && all) match = window(WindowActionType::closeAll);
    else if (close && workspace && !tab) match = window(WindowActionType::closeWindow);
    else if (close && (tab || editor)) match = shortcut("Cmd+W");
    else if (close && windowClose) match = window(WindowActionType::closeWindow);
    else if (left && space) match = system(SystemActionType::switchSpaceLeft);
    else if (right && space) match = system(SystemActionType::switchSpaceRight);
    else if (has({"切换桌面", "切換桌面", "切换空间", "切換空間", "switch space", "スペースを切", "デスクトップを切"})) match = system(SystemActionType::switchSpaceRight);
    else if (has({"桌面", "desktop", "デスクトップ"})) match = system(SystemActionType::showDesktop);
    else if (has({"锁屏", "鎖屏", "鎖定", "lock", "ロック"})) match = system(SystemActionType::lockScreen);
    // Proposed only where the desktop can take a screenshot: a proposal it cannot run is none.
    else if (has({"截图", "截圖", "screenshot", "スクリーンショット"})) {
        // Tested inside the branch, so an intent that names a screenshot ends here and is not
        // tried against the keywords that follow.
        if (SystemCommands::runsOnThisDesktop(SystemActionType::screenshot)) match = system(SystemActionType::screenshot);
    }
    else if (has({"刷新", "reload", "refresh", "重新整理", "リロード", "再読み込み"})) match = shortcut("Cmd+R");

    LocalSuggestion out;
    out.understood = match.has_value();
    // Something valid is proposed even without a match, so the action step has a value to show.
    // `understood` stays false, and applyLocalFallback then adds that the intent was not
    // understood.
    const auto chosen = match.value_or(window(WindowActionType::maximize));
    out.suggestion.name = std::string(intent);
    out.suggestion.category = chosen.first;
    out.suggestion.action = chosen.second;
    out.suggestion.explanation = L10n::tr("gestures.ai_wizard.action_prompt");
    // No stroke is preferred here, so the selector picks one on the basis of the occupied ones
    // alone.
    out.suggestion.pattern = GesturePatternSelector::bestAvailable(occupiedPatterns(), std::nullopt);
    return out;
}

// ---- AI request ----------------------------------------------------------------------------------

std::string AIGestureWizardModel::buildSuggestionPrompt() const {
    const auto occupied = occupiedPatterns();
    // Only the strokes the answer may use are reported as taken (a diagonal one is none of them).
    std::string taken;
    for (const auto& pattern : occupied) {
        // With "UR", a diagonal stroke and "L" taken, the prompt lists "UR, L". An empty pattern
        // is left out too.
        const bool straight = !pattern.empty() && pattern.find_first_not_of("UDLR") == std::string::npos;
        if (!straight) continue;
        if (!taken.empty()) taken += ", ";
        taken += pattern;
    }
    // Only the system actions this desktop can run.
    std::vector<SystemActionType> systemActions;
    for (const auto type : allSystemActionTypes()) {
        if (SystemCommands::runsOnThisDesktop(type)) systemActions.push_back(type);
    }
    std::string prompt =
        "You help a Linux desktop user create one mouse gesture. Interpret the user's intent and return exactly one JSON object with no "
        "Markdown:";
    prompt += "\n{\"name\":\"short localized name\",\"category\":\"ai|window|system|shortcut|script\",\"action\":\"value\",\"customPrompt\":null,"
              "\"explanation\":\"one short localized sentence explaining the proposed action\",\"pattern\":\"UDLR sequence\"}";
    // The allowed values are written with the same toString names that suggestionFromControls
    // produces, and each list follows the types known here, so a new type enters the prompt
    // without an edit to this text.
    prompt += "\nAllowed AI action values: " + joinedRawValues(availableAIActionTypes());
    prompt += "\nAllowed window action values: " + joinedRawValues(allWindowActionTypes());
    prompt += "\nAllowed system action values: " + joinedRawValues(systemActions);
    prompt += "\nAlready occupied gesture patterns: " + (taken.empty() ? std::string("none") : taken);
    // These are requests to the model and not guarantees. The returned stroke serves merely as a
    // preference in chooseStrokePattern, which passes the occupied strokes along with it.
    prompt += "\nFor pattern, use only U, D, L, and R. It must not be occupied, must not repeat the same direction consecutively, and should be "
              "the shortest and simplest available pattern. Prefer one direction, then two, then three, then four. For shortcut, action must "
              "be written the way this desktop writes it, like Ctrl+W or Ctrl+Shift+T. For script, action is a shell command, but only choose "
              "script when the user explicitly requests a command or an unsupported app automation. Match the language used by the user. "
              "The user will review every field before saving.\n";
    if (options_.behaviorBlock) {
        // Unlike the list in the prompt, this set holds every occupied stroke, diagonal ones
        // included.
        if (const auto block = options_.behaviorBlock(std::set<std::string>(occupied.begin(), occupied.end()))) prompt += *block;
    }
    return prompt;
}

// Turning it off leaves the assistant text alone; the caller puts the next message there.
void AIGestureWizardModel::setThinking(bool thinking) {
    thinking_ = thinking;
    if (thinking) assistantText_ = L10n::tr("gestures.ai_wizard.thinking");
    refresh();
}

// Every way out before the client is started ends in the local fallback, so the user reaches the
// action step even without AI. The order matters: the former request is dropped, the configuration
// is adopted by the session, and only then are the checks made and the prompt built.
void AIGestureWizardModel::requestSuggestion(const std::string& intent) {
    if (didNotifyDismiss_) return;
    cancelRequest();
    AIConfig config = options_.initialConfiguration ? *options_.initialConfiguration
                                                    : (options_.environment.read ? options_.environment.read() : AIConfig{});
    // A configuration handed in at the start serves one request; later ones read the environment,
    // so they pick up changed settings.
    options_.initialConfiguration.reset();
    const auto prepared = session_->prepareContext(config, std::nullopt);
    if (!session_->adoptPreparedContext(prepared)) {
        return applyLocalFallback(intent, L10n::tr("ai.status.request_settings_changed"));
    }
    setThinking(true);
    if (!config.isEnabled) return applyLocalFallback(intent, L10n::tr("gestures.ai_wizard.ai_disabled"));
    if (const auto message = session_->preflightMessage(AIRequestPurpose::assistant)) return applyLocalFallback(intent, *message);
    const auto prompt = buildSuggestionPrompt();
    // Building the prompt calls out to the rules source and the behavior block, so the context is
    // checked again before anything is sent.
    if (!session_->isPreparedContextCurrent()) return applyLocalFallback(intent, L10n::tr("ai.status.request_settings_changed"));

    const UUID id = UUID::random();
    // Set before the client starts, so that an answer arriving during the start call already finds
    // its request. A fresh ID for each request also tells a late answer to an earlier one apart.
    requestID_ = id;
    std::weak_ptr<AIGestureWizardModel> weak = weak_from_this();
    const auto post = options_.post;
    // Partial text is of no use, because the answer is one JSON object that can be decoded only
    // when whole.
    AIStreamClient::Callback onToken = [](const std::string&) {};
    // The callback touches the model only inside the posted work. It carries its own copies of the
    // post function, the ID and the intent, so it needs nothing from the model when it is called,
    // and the weak pointer turns it into nothing once the model is gone.
    AIStreamClient::Callback onComplete = [weak, id, intent, post](const std::string& answer) {
        post([weak, id, intent, answer] {
            if (auto self = weak.lock()) self->handleModelAnswer(answer, id, intent);
        });
    };
    AIStreamClient::Callback onError = [weak, id, intent, post](const std::string& error) {
        post([weak, id, intent, error] {
            if (auto self = weak.lock()) self->handleModelFailure(error, id, intent);
        });
    };
    std::shared_ptr<AIStreamTask> task;
    const AIModelContent content = AIModelContent::text(intent);
    if (options_.streamClient.startWithAuthorization) {
        task = options_.streamClient.startWithAuthorization(content, prompt, {}, config, session_->authorization(), onToken, onComplete, onError);
    } else if (options_.streamClient.start) {
        task = options_.streamClient.start(content, prompt, {}, config, onToken, onComplete, onError);
    }
    // The request may have ended while the start call was still running, for instance if it failed
    // at once and the posted work ran immediately. The returned task then belongs to nothing
    // pending, and is cancelled rather than stored as the current one.
    if (requestID_ == id && session_->isPreparedContextCurrent()) {
        currentTask_ = std::move(task);
    } else if (task) {
        task->cancel();
    }
}

// An answer is dropped when another request has replaced its own or none is pending, when the
// wizard is dismissed, or when the settings it was asked under are no longer current. Both
// handlers must ask this before changing anything.
bool AIGestureWizardModel::stale(const UUID& requestID) {
    if (requestID_ != requestID) return true;
    if (didNotifyDismiss_) return true;
    return !session_->isPreparedContextCurrent();
}

void AIGestureWizardModel::handleModelAnswer(const std::string& answer, const UUID& requestID, const std::string& intent) {
    if (stale(requestID)) return;
    requestID_.reset();
    currentTask_.reset();
    // The recorded chord belongs to the previous suggestion; if kept, it would override a shortcut
    // proposed by this answer.
    reviewedShortcut_.reset();
    AIGestureSuggestion decoded;
    try {
        decoded = AIGestureSuggestion::decodeModelResponse(answer);
    } catch (const std::exception& error) {
        FenroLog::info("AIWizard", std::string("AI suggestion could not be parsed error=") + error.what());
        // Without a reason the fallback shows the parse message; the details go to the log alone.
        return applyLocalFallback(intent, std::nullopt);
    }
    if (decoded.action.size() > maximumProposedActionLength) {
        FenroLog::info("AIWizard", "AI proposal refused: action of " + std::to_string(decoded.action.size()) + " bytes");
        // The size is given in units of 1024 bytes, with one added after the division: 5000 bytes
        // give 4 + 1 = 5.
        return applyLocalFallback(intent, L10n::tr("gestures.ai_wizard.proposal_too_long", std::int64_t(decoded.action.size() / 1024 + 1)));
    }
    // An AI action can be known and still be unavailable, so it is checked before the suggestion
    // is accepted.
    if (decoded.category == Category::ai) {
        const auto kind = aiActionTypeFromString(decoded.action);
        if (!kind || !isAvailable(*kind)) return applyLocalFallback(intent, L10n::tr("ai.status.request_feature_disabled"));
    }
    suggestion_ = std::move(decoded);
    aiAnswered_ = true;
    setThinking(false);
    showStep(Step::action);
}

void AIGestureWizardModel::handleModelFailure(const std::string& error, const UUID& requestID, const std::string& intent) {
    if (stale(requestID)) return;
    requestID_.reset();
    currentTask_.reset();
    applyLocalFallback(intent, error);
}

// Replaces whatever suggestion there was with the local one and moves on to the action step. It
// also ends the thinking state, so callers may return straight after it.
void AIGestureWizardModel::applyLocalFallback(const std::string& intent, const std::optional<std::string>& reason) {
    auto local = localSuggestion(intent);
    reviewedShortcut_.reset();
    suggestion_ = std::move(local.suggestion);
    aiAnswered_ = false;
    thinking_ = false;
    // Must come before the message is composed and set: showing the step writes its own assistant
    // text, which would otherwise replace the reason for the fallback.
    showStep(Step::action);
    std::string text = reason ? L10n::tr("gestures.ai_wizard.local_fallback", bracketedReason(*reason))
                              : L10n::tr("gestures.ai_wizard.parse_fallback");
    if (!local.understood) text += "\n" + L10n::tr("ai.wizard.not_understood");
    setAssistant(std::move(text));
}

// ---- Saving --------------------------------------------------------------------------------------

void AIGestureWizardModel::saveRule() {
    // saving_ stays raised while a question is open or a save is running, so pressing Save again
    // cannot ask or store twice.
    if (saving_ || didNotifyDismiss_) return;
    // Everything is rebuilt and checked again here, because the rules or the available actions may
    // have changed since the earlier steps.
    const auto action = suggestedAction();
    if (!suggestion_ || !action || !GesturePattern::isValid(selectedPattern_)) return refuse(L10n::tr("gestures.ai_wizard.action_required"), false);
    if (isPatternOccupied(selectedPattern_)) return refuse(L10n::tr("gestures.ai_wizard.stroke_conflict"), false);
    if (const auto error = ConfigurationEditError::forActionContent(*action)) return refuse(error->localizedMessage(), false);
    // The same draft ID is used for every attempt, so a retry after a rejected save offers the
    // same rule and not a second one.
    auto rule = GestureRule::make(draftID_, suggestion_->name, selectedPattern_, GestureType::mouseStroke(selectedPattern_), *action, true);
    const bool script = action->as<ActionModel::ShellScript>() || action->as<ActionModel::AppleScript>();
    const auto* shell = action->as<ActionModel::ShellScript>();
    // Hidden characters are counted for shell commands alone. This question comes before the one
    // about script risk, so a command with such characters may bring up both in turn.
    if (const std::size_t hidden = shell ? ControlCharacters::count(shell->command) : 0; hidden && !controlCharactersConfirmed_) {
        // Characters nobody sees are kept only when the person says so, and asked again for
        // another command.
        if (!options_.confirmControlCharacters) return refuse(L10n::tr("gestures.ai_wizard.control_characters.refused"), false);
        saving_ = true;
        refresh();
        std::weak_ptr<AIGestureWizardModel> weak = weak_from_this();
        // The command is captured as a copy, since `shell` points into a local action that is gone
        // when the answer comes.
        options_.confirmControlCharacters(hidden, [weak, command = shell->command](bool accepted) {
            auto self = weak.lock();
            if (!self) return;
            self->saving_ = false;
            if (self->didNotifyDismiss_) return;
            if (!accepted) return self->refuse(L10n::tr("gestures.ai_wizard.control_characters.refused"), false);
            const auto now = self->suggestedAction();
            const auto* still = now ? now->as<ActionModel::ShellScript>() : nullptr;
            // The consent covers the command that was shown. If the suggestion now holds another
            // one, nothing is saved and the user has to press Save again.
            if (!still || still->command != command) return self->refresh();
            // The flag is up only for the nested call, which makes all the checks again and passes
            // this question. saving_ was lowered above because saveRule would otherwise return at
            // once. Lowering the flag afterwards makes the next save ask anew.
            self->controlCharactersConfirmed_ = true;
            self->saveRule();
            self->controlCharactersConfirmed_ = false;
        });
        return;
    }
    if (script && !options_.scriptRiskAcknowledged()) {
        if (!options_.confirmScriptRisk) return refuse(L10n::tr("gestures.editor.script_risk.message"), false);
        saving_ = true;
        refresh();
        std::weak_ptr<AIGestureWizardModel> weak = weak_from_this();
        // The rule is captured as a copy, so what is stored after consent is the rule the question
        // was asked about.
        options_.confirmScriptRisk([weak, rule](bool accepted) {
            auto self = weak.lock();
            if (!self) return;
            self->saving_ = false;
            if (self->didNotifyDismiss_) return;
            if (!accepted) return self->refuse(L10n::tr("gestures.editor.script_risk.message"), false);
            // Recorded before the save, so the acknowledgement holds even if the save is then
            // rejected.
            self->options_.acknowledgeScriptRisk();
            self->commitRule(rule);
        });
        return;
    }
    commitRule(rule);
}

// Hands over the finished rule and leaves saving_ raised until finishSave lowers it. The result
// may come at once or later; if the model is gone by then, it is dropped.
void AIGestureWizardModel::commitRule(const GestureRule& rule) {
    if (!options_.onSave) return refuse(ConfigurationEditError::persistenceFailed.localizedMessage(), false);
    saving_ = true;
    refresh();
    std::weak_ptr<AIGestureWizardModel> weak = weak_from_this();
    options_.onSave(rule, [weak](ConfigurationCommitResult result) {
        if (auto self = weak.lock()) self->finishSave(result);
    });
}

void AIGestureWizardModel::finishSave(const ConfigurationCommitResult& result) {
    if (result.isSaved()) {
        // A saved intent is used up: both copies are cleared, so draftIntentText gives an empty
        // draft to whoever reads it on dismissal.
        storedIntent_.clear();
        intentText_ = std::string();
        // Closes while saving_ is still raised, so a callback run by the closing cannot start
        // another save.
        closeWizard();
        saving_ = false;
        return;
    }
    // Lowered before the message is shown, so the refresh presents a wizard that can save again;
    // the step and the suggestion stay for another try.
    saving_ = false;
    refuse(result.rejection->localizedMessage(), false);
}

} // namespace morvane::app
