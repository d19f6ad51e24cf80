#pragma once

#include "MorvaneApp/AppState/ClickTeachRouting.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Recognition/ClickCoachResults.hpp"
#include "Platform/Geometry.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// What the click-teach panel knows and decides, without a widget: its face, the captured click,
// where a save would put the rule, what it would run, what the user is told while drawing, and
// the save itself. The panel feeds it every input (stroke, name, shortcut, scope, toggle,
// configuration change) and shows what it answers. Main thread only.
class ClickTeachModel {
public:
    enum class Mode { hidden, waiting, bind };

    struct Environment {
        // The configuration the panel validates against.
        std::function<AppConfig()> readConfiguration = [] { return AppConfig::defaultConfig(); };
        // How a shortcut is written in the action line (the desktop's form in the program).
        std::function<std::string(const ShortcutAction&)> shortcutText;
        // The name the desktop shows for an application identifier (its desktop entry's Name);
        // the identifier itself when it knows none.
        std::function<std::string(const std::string&)> applicationName;
        std::string ownBundleIdentifier;
        Environment();
    };

    // The header lines of the bind face.
    struct Header {
        std::string title;       // "Add a stroke for “Save”"
        std::string appLine;     // application name, " · " menu breadcrumb
        std::string actionHint;  // "Will click “Save”"
        std::optional<CloseTargetScope> scope;
        std::string scopeDetail; // the scope's context title and subtitle, " · " between
        bool operator==(const Header&) const = default;
    };

    // The lower controls of the bind face, recomputed after every change.
    struct BindState {
        bool appSegmentEnabled = true;
        int selectedSegment = 0; // 0 this application, 1 global
        bool toggleVisible = false;
        bool toggleTicked = false;
        std::string toggleTitle;
        std::string suggestion;
        bool suggestionIsExistingMatch = false; // drawn in the accent colour
        std::string conflict;
        std::string saveTitle;
        bool saveEnabled = false;
        // What the save button still waits for when no other line says why it is off: a shortcut
        // (the click gave nothing to bind) or a name (an element press is found by it); empty
        // otherwise. Shown where the conflict line goes.
        std::string saveWaitsFor;
        // The save button's tool tip while it is off: the wait above, else a missing stroke.
        std::string saveTooltip;
        bool operator==(const BindState&) const = default;
    };

    enum class SaveOutcome {
        ignored,  // not in bind mode, saving, or no stroke
        refused,  // the stroke is taken, no action, or the pre-check failed: the conflict line says why
        noDestination,
        rejected, // the commit refused: the panel stays open with all input
        saved,    // the panel dismisses itself
        dropped,  // the panel moved on while the commit ran
    };

    explicit ClickTeachModel(Environment environment = {});

    void setReadConfiguration(std::function<AppConfig()> read) { environment_.readConfiguration = std::move(read); }
    AppConfig readConfiguration() const { return environment_.readConfiguration(); }

    // ---- Faces ----------------------------------------------------------------------------------
    void showWaiting();
    // The bind face for a captured click: the name the field starts with, the destination and
    // every derived line.
    void presentBind(const CapturedClickAction& action);
    // Leaves the current face; false (and nothing changed) when hidden.
    bool dismiss();

    // ---- Inputs of the bind face ---------------------------------------------------------------
    // The whole point list of the canvas (y down), after a press or a drag.
    void strokeUpdated(const std::vector<platform::Point>& points);
    void nameChanged(std::string text);
    void shortcutChanged(std::optional<ShortcutAction> shortcut);
    void shortcutConflictChanged(std::optional<std::string> message);
    void scopeSelected(int segment);
    void toggleChanged(bool ticked);
    void configurationChanged();
    // Builds the rule and hands it to `onSave`, synchronously.
    SaveOutcome save();

    std::function<ConfigurationCommitResult(const TeachingRequest&)> onSave;

    // ---- Reads -----------------------------------------------------------------------------------
    Mode mode() const { return mode_; }
    bool isPresenting() const { return mode_ != Mode::hidden; }
    const std::optional<CapturedClickAction>& captured() const { return captured_; }
    bool saveToApp() const { return saveToApp_; }
    const std::string& currentPattern() const { return currentPattern_; }
    // The pattern pill's text: the pattern, "--" without one.
    std::string pillText() const { return currentPattern_.empty() ? std::string("--") : currentPattern_; }
    const UUID& draftID() const { return draftID_; }
    const UUID& presentationID() const { return presentationID_; }
    bool isSaving() const { return saving_; }
    const std::optional<ConfigurationEditError>& saveError() const { return saveError_; }
    const std::optional<TeachingDestination>& destination() const { return destination_; }
    const std::optional<AppProfile>& activationSnapshot() const { return activationSnapshot_; }
    const std::string& nameText() const { return nameText_; }
    const std::optional<ShortcutAction>& recordedShortcut() const { return recordedShortcut_; }
    const Header& header() const { return header_; }
    const BindState& bindState() const { return bindState_; }

    // The rule set of the destination profile (the recogniser's context and the taken strokes).
    std::vector<GestureRule> destinationRules() const;
    // What a save would bind: the recorded shortcut, else what the click resolves to; none for an
    // element press of an unidentifiable application or an AI kind no longer offered.
    ActionModel resolvedAction() const;
    std::optional<CloseTargetScope> currentCloseScope() const;
    std::optional<ClickActionMatch> existingMatch() const;

    // The name the field starts with for a capture: a bare "Close" becomes the scope's own title.
    static std::string initialName(const CapturedClickAction& action);
    // The application line: the name the desktop shows for it (the identifier when it knows
    // none), then " · " and the menu breadcrumb.
    std::string appLine(const CapturedClickAction& action) const;
    // The application's name as the desktop shows it (the identifier when it knows none).
    std::string shownApplicationName(const CapturedClickAction& action) const;

private:
    bool appSegmentAllowed() const;
    void updateDestination();
    void refreshActionPresentation();
    void refreshBindState();

    Environment environment_;
    Mode mode_ = Mode::hidden;
    std::optional<CapturedClickAction> captured_;
    bool saveToApp_ = true;
    std::string currentPattern_;
    UUID draftID_ = UUID::random();
    UUID presentationID_ = UUID::random();
    bool saving_ = false;
    std::optional<ConfigurationEditError> saveError_;
    std::optional<TeachingDestination> destination_;
    std::optional<AppProfile> activationSnapshot_;
    bool toggleTicked_ = false;
    std::string nameText_;
    std::optional<ShortcutAction> recordedShortcut_;
    std::optional<std::string> shortcutConflict_;
    int selectedSegment_ = 0;
    Header header_;
    BindState bindState_;
};

} // namespace morvane::app
