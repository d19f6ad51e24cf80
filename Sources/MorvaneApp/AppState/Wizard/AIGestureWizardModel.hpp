#pragma once

#include "MorvaneApp/AppState/AIConfigurationSession.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/AI/AIGestureSuggestion.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::app {

// What the action step's controls hold, kept in step with the widgets by the window.
struct AIGestureWizardControls {
    std::string nameText;
    // 0 AI, 1 window, 2 system, 3 shortcut, 4 script; the order of AIGestureSuggestion::Category.
    int category = 1;
    int aiIndex = -1;     // into availableAIActionTypes(); -1 for no selection
    int windowIndex = 0;  // into allWindowActionTypes()
    int systemIndex = 0;  // into allSystemActionTypes()
    std::optional<ShortcutAction> shortcut;
    std::string scriptText;
    std::string customPromptText;
    bool operator==(const AIGestureWizardControls&) const = default;
};

// The AI gesture wizard without its widgets: four steps that turn a described intent into one
// mouse-stroke rule of one profile. The intent goes to the configured AI service (or, when that
// cannot be used, to a keyword matcher in English, Chinese and Japanese); the proposal is checked
// field by field, shown for editing, given the shortest free stroke and saved only from the
// review step. Answers of a replaced or abandoned request are dropped. Main thread only.
class AIGestureWizardModel : public std::enable_shared_from_this<AIGestureWizardModel> {
public:
    enum class Step { intent = 0, action = 1, stroke = 2, review = 3 };
    static std::optional<Step> stepFromRaw(int raw);

    using SaveCompletion = std::function<void(ConfigurationCommitResult)>;

    struct Options {
        std::optional<AIConfig> initialConfiguration;
        // The target profile's rules, read afresh at every use.
        std::function<std::vector<GestureRule>()> rulesSource;
        std::string profileName;
        AIConfigurationEnvironment environment;
        AIStreamClient streamClient;
        std::string initialIntent;
        // Stores the rule; the completion may come later, on the main loop.
        std::function<void(const GestureRule&, SaveCompletion)> onSave;
        std::function<void()> onDismiss;
        // Runs work in a later turn of the main loop (none: MainLoop::shared().post).
        std::function<void(std::function<void()>)> post;
        // The behaviour block appended to the prompt for the occupied patterns (none: nothing).
        std::function<std::optional<std::string>(const std::set<std::string>&)> behaviorBlock;
        // Whether the script-risk warning was accepted once, and recording that it was (none: the
        // standard user defaults' fenro.scriptRiskAcknowledged, shared with the rule editor).
        std::function<bool()> scriptRiskAcknowledged;
        std::function<void()> acknowledgeScriptRisk;
        // Asks the user to accept the risk of a script action; answers true to go on.
        std::function<void(std::function<void(bool)>)> confirmScriptRisk;
        // Asks the user to keep the hidden control characters of a script (the argument is how
        // many); answers true to go on. None: such a script is not saved.
        std::function<void(std::size_t, std::function<void(bool)>)> confirmControlCharacters;
    };

    // The longest action an AI proposal may carry, in bytes: longer is refused before it reaches
    // a control (no command a gesture runs is that long, and laying it out would stall the window).
    static constexpr std::size_t maximumProposedActionLength = 16 * 1024;

    static std::shared_ptr<AIGestureWizardModel> make(Options options);
    ~AIGestureWizardModel();
    AIGestureWizardModel(const AIGestureWizardModel&) = delete;
    AIGestureWizardModel& operator=(const AIGestureWizardModel&) = delete;

    // ---- What the window hears -------------------------------------------------------------------
    // A step is to be shown: the window rebuilds its page from the model.
    std::function<void()> onShowStep;
    // The assistant line, the footer or the waiting state changed.
    std::function<void()> onRefresh;
    std::function<void()> onBeep;
    // The wizard went away: the window closes itself.
    std::function<void()> onClose;

    // ---- The window's inputs --------------------------------------------------------------------
    // The intent field's text as typed (none while no intent field was built).
    void setIntentText(std::string text) { intentText_ = std::move(text); }
    AIGestureWizardControls controls;
    void handleNext();
    void handleBack();
    void handleCategoryChanged(int segment);
    // Cancel, the window's close button, the parent window or the rules page going away.
    void closeWizard();
    // The window was closed by other means.
    void windowWillClose();
    void handleSessionInvalidated();

    // ---- Reads -----------------------------------------------------------------------------------
    Step step() const { return step_; }
    bool isThinking() const { return thinking_; }
    bool isSaving() const { return saving_; }
    bool isPending() const { return requestID_.has_value(); }
    bool didNotifyDismiss() const { return didNotifyDismiss_; }
    const std::string& assistantText() const { return assistantText_; }
    bool isContinueEnabled() const { return !thinking_ && !saving_; }
    bool isBackEnabled() const { return !thinking_ && step_ != Step::intent; }
    const std::optional<AIGestureSuggestion>& suggestion() const { return suggestion_; }
    // Whether the suggestion came from an AI answer (else from the local keyword reading).
    bool aiAnswered() const { return aiAnswered_; }
    const std::optional<ShortcutAction>& reviewedShortcut() const { return reviewedShortcut_; }
    const std::string& selectedPattern() const { return selectedPattern_; }
    const std::string& storedIntent() const { return storedIntent_; }
    const std::string& profileName() const { return options_.profileName; }
    const UUID& draftID() const { return draftID_; }
    // The trimmed intent field text when not empty, else the stored intent.
    std::string draftIntentText() const;
    const std::optional<AIConfig>& initialConfiguration() const { return options_.initialConfiguration; }

    // ---- The steps' logic --------------------------------------------------------------------------
    std::vector<GestureRule> mouseStrokeRules() const;
    // The normalised patterns that count as taken (disabled rules too; not the rules of an AI
    // kind this build does not offer), in rule order, repeats kept.
    std::vector<std::string> occupiedPatterns() const;
    bool isPatternOccupied(std::string_view pattern) const;
    std::string buildSuggestionPrompt() const;
    struct LocalSuggestion {
        AIGestureSuggestion suggestion;
        bool understood = false;
    };
    LocalSuggestion localSuggestion(std::string_view intent) const;
    // The working suggestion put into the controls; the controls read back into a suggestion.
    void applySuggestionToControls();
    AIGestureSuggestion suggestionFromControls(const std::string& name) const;
    std::optional<ActionModel> suggestedAction() const;

    // The review rows: function, action, stroke, profile; and the whole command of a script.
    struct Review {
        std::string function;
        std::string action;
        std::string stroke;
        std::string profile;
        std::optional<std::string> scriptCommand;
        // How many characters of the command a reader would not see (drawn visibly in the review).
        std::size_t hiddenCharacters = 0;
        // A warning about the shortcut, when it is a chord the desktop takes for itself.
        std::optional<std::string> shortcutWarning;
    };
    Review review() const;

    // A shortcut as a person or the AI writes it on this desktop ("Ctrl+W" is the Ctrl chord the
    // rules post as Command; "Cmd+W" reads the same); none when it is no shortcut.
    static std::optional<ShortcutAction> readShortcutText(std::string_view text);

    // ---- Request (exposed for the tests) --------------------------------------------------------
    void requestSuggestion(const std::string& intent);
    void handleModelAnswer(const std::string& answer, const UUID& requestID, const std::string& intent);
    void handleModelFailure(const std::string& error, const UUID& requestID, const std::string& intent);
    void applyLocalFallback(const std::string& intent, const std::optional<std::string>& reason);
    const std::shared_ptr<AIConfigurationSession>& configurationSession() const { return session_; }

private:
    explicit AIGestureWizardModel(Options options);
    void showStep(Step step);
    void chooseStrokePattern();
    void setThinking(bool thinking);
    void setAssistant(std::string text);
    void refuse(const std::string& message, bool beep = true);
    void saveRule();
    void finishSave(const ConfigurationCommitResult& result);
    void commitRule(const GestureRule& rule);
    void cancelRequest();
    void refresh() {
        if (onRefresh) onRefresh();
    }
    bool stale(const UUID& requestID);

    Options options_;
    std::shared_ptr<AIConfigurationSession> session_;
    Step step_ = Step::intent;
    std::shared_ptr<AIStreamTask> currentTask_;
    std::optional<UUID> requestID_;
    std::optional<AIGestureSuggestion> suggestion_;
    std::optional<ShortcutAction> reviewedShortcut_;
    std::string selectedPattern_;
    bool didNotifyDismiss_ = false;
    bool saving_ = false;
    // Set only while a save goes on after the person kept a command's hidden characters.
    bool controlCharactersConfirmed_ = false;
    bool thinking_ = false;
    bool aiAnswered_ = false;
    UUID draftID_ = UUID::random();
    std::string storedIntent_;
    std::optional<std::string> intentText_;
    std::string assistantText_;
};

} // namespace morvane::app
