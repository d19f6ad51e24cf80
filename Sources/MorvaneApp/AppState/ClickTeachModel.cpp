/*
 * Drives the card that teaches a gesture for a clicked control. A captured click opens the bind
 * face; stroke, name, shortcut, scope and activation inputs then change the draft, and a refresh
 * rebuilds the state that the card shows. The destination, either the clicked application's
 * profile or the global one, decides which rules can clash and whether a profile must be turned on
 * first. Saving tries the request on a copy of the configuration, then passes it to the save
 * callback. An identifier renewed with each face lets a save notice that its card has gone.
 */
#include "MorvaneApp/AppState/ClickTeachModel.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/AppState/Editor/StrokeEntry.hpp"
#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Learning/ClickCoachResolver.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <algorithm>

namespace morvane::app {

namespace {

bool isRefusalOfTheProfile(const std::optional<ConfigurationEditError>& error) {
    // These two errors concern the profile's activation rather than the draft, so they lose their
    // meaning once the destination is ready.
    return error && (*error == ConfigurationEditError::profileDisabled || *error == ConfigurationEditError::activationChanged);
}

// Parts are trimmed and blank ones skipped, so no separator is left hanging: "Tab" and " " give
// just "Tab".
std::string joinedNonEmpty(std::initializer_list<std::string> parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        const auto text = UnicodeText::trimmed(part);
        if (text.empty()) continue;
        if (!out.empty()) out += separator;
        out += text;
    }
    return out;
}

} // namespace

ClickTeachModel::Environment::Environment()
    : shortcutText([](const ShortcutAction& s) { return s.desktopText(); }),
      applicationName([](const std::string& identifier) { return presentedApplicationName(identifier, identifier); }),
      ownBundleIdentifier(ApplicationIdentity::bundleIdentifier) {}

ClickTeachModel::ClickTeachModel(Environment environment) : environment_(std::move(environment)) {
    // Callbacks passed in empty get a fallback here, so later code can call these three without a
    // check. The fallback for names returns the identifier and asks no service.
    if (!environment_.readConfiguration) environment_.readConfiguration = [] { return AppConfig::defaultConfig(); };
    if (!environment_.shortcutText) environment_.shortcutText = [](const ShortcutAction& s) { return s.desktopText(); };
    if (!environment_.applicationName) environment_.applicationName = [](const std::string& identifier) { return identifier; };
}

// ---- Faces ----------------------------------------------------------------------------------------

void ClickTeachModel::showWaiting() {
    // A fresh identifier makes a save still running for the earlier card end as dropped. The old
    // destination may remain, but the bind state is refreshed only in bind mode.
    presentationID_ = UUID::random();
    saving_ = false;
    saveError_.reset();
    mode_ = Mode::waiting;
    captured_.reset();
    currentPattern_.clear();
}

void ClickTeachModel::presentBind(const CapturedClickAction& action) {
    presentationID_ = UUID::random();
    // One draft identifier lasts for the whole card, so a save retried after a refusal carries the
    // same rule identifier.
    draftID_ = UUID::random();
    saving_ = false;
    saveError_.reset();
    mode_ = Mode::bind;
    captured_ = action;
    // The application goes by the name the desktop shows for it in the card's title, the name
    // the rule starts with and the profile a save makes, as on the line under the title: a
    // process that names no application of its own comes with the identifier alone.
    captured_->appName = shownApplicationName(action);
    // Depends on the captured click being set. The application is the default scope wherever it is
    // allowed, and the destination is worked out from this choice, so the two lines keep this
    // order.
    saveToApp_ = appSegmentAllowed();
    updateDestination();
    currentPattern_.clear();
    shortcutConflict_.reset();
    // Name and shortcut must be in place before the header is built, since the resolved action is
    // read from both.
    nameText_ = initialName(*captured_);
    recordedShortcut_ = action.shortcut;
    refreshActionPresentation();
    selectedSegment_ = saveToApp_ ? 0 : 1;
    refreshBindState();
}

bool ClickTeachModel::dismiss() {
    // Returns false when already hidden, so callers can tell whether anything closed.
    if (mode_ == Mode::hidden) return false;
    mode_ = Mode::hidden;
    captured_.reset();
    destination_.reset();
    activationSnapshot_.reset();
    toggleTicked_ = false;
    // Renewed on closing as well, so a save callback that dismisses the card is recognized when it
    // returns.
    presentationID_ = UUID::random();
    saving_ = false;
    return true;
}

std::string ClickTeachModel::initialName(const CapturedClickAction& action) {
    // Only clicks that close something are renamed. A title that says no more than "close", or is
    // ambiguous, gives way to the title of what is being closed.
    const auto scope = CloseScopeUI::inferScope(action);
    if (!scope) return action.defaultName();
    const auto title = UnicodeText::trimmed(action.title);
    if (CloseScopeUI::isBareCloseTitle(title) || CloseScopeUI::isAmbiguousCloseRuleName(title)) {
        return CloseScopeUI::displayInfo(*scope, action.bundleIdentifier).contextTitle;
    }
    return action.defaultName();
}

std::string ClickTeachModel::shownApplicationName(const CapturedClickAction& action) const {
    // A process that names no application of its own (or only its identifier) is shown by the
    // name its desktop entry gives, as everywhere else: "Mousepad", not "org.xfce.mousepad".
    std::string name = action.appName;
    if (UnicodeText::trimmed(name).empty() || name == action.bundleIdentifier) {
        name = action.bundleIdentifier.empty() ? std::string() : environment_.applicationName(action.bundleIdentifier);
        // With no name from the environment the identifier is shown; an empty identifier gives an
        // empty name.
        if (name.empty()) name = action.bundleIdentifier;
    }
    return name;
}

std::string ClickTeachModel::appLine(const CapturedClickAction& action) const {
    std::string line = shownApplicationName(action);
    if (auto crumb = CloseScopeUI::formattedBreadcrumb(action.menuPath)) line += " · " + *crumb;
    return line;
}

// ---- Inputs -----------------------------------------------------------------------------------------

void ClickTeachModel::strokeUpdated(const std::vector<platform::Point>& points) {
    if (mode_ != Mode::bind) return;
    saveError_.reset();
    // The configured minimum distance cannot go below 10: a setting of 4 is read as 10, one of 25
    // stays 25.
    const double minimum = std::max(readConfiguration().general.minStrokeDistance, 10.0);
    // The stroke is read against the rules of the current destination, so those rules can affect
    // the recognized pattern. It is normalized here so that later comparisons use one form.
    currentPattern_ = GesturePattern::normalized(StrokeEntry::recognizeRecordingStroke(points, destinationRules(), minimum));
    refreshBindState();
}

void ClickTeachModel::nameChanged(std::string text) {
    nameText_ = std::move(text);
    saveError_.reset();
    // The name can change the resolved action and not only a label, so the header is rebuilt
    // before the bind state.
    refreshActionPresentation();
    refreshBindState();
}

void ClickTeachModel::shortcutChanged(std::optional<ShortcutAction> shortcut) {
    // An empty value removes the recorded shortcut and lets the captured click decide the action
    // again.
    recordedShortcut_ = std::move(shortcut);
    saveError_.reset();
    refreshActionPresentation();
    refreshBindState();
}

void ClickTeachModel::shortcutConflictChanged(std::optional<std::string> message) {
    // Leaves the save error and the header alone, since neither depends on this message.
    shortcutConflict_ = std::move(message);
    refreshBindState();
}

void ClickTeachModel::scopeSelected(int segment) {
    saveError_.reset();
    // A refused choice puts the segment back to the scope in force, so the control and the
    // destination do not drift apart.
    if (segment == 0 && !appSegmentAllowed()) {
        selectedSegment_ = saveToApp_ ? 0 : 1;
        refreshBindState();
        return;
    }
    // Any segment other than 0 means the global scope.
    selectedSegment_ = segment == 0 ? 0 : 1;
    const bool wantsApp = selectedSegment_ == 0;
    // Choosing the same scope again must not recompute the destination, because that would clear
    // the activation the user ticked.
    if (saveToApp_ == wantsApp) {
        refreshBindState();
        return;
    }
    // The drawn stroke stays as it was read.
    saveToApp_ = wantsApp;
    // Also drops the activation consent, which was given for the other profile.
    updateDestination();
    refreshBindState();
}

void ClickTeachModel::toggleChanged(bool ticked) {
    saveError_.reset();
    // Earlier consent is cleared before the new tick is read, so unticking leaves none behind and
    // ticking again takes the profile as it is now.
    activationSnapshot_.reset();
    toggleTicked_ = ticked;
    if (ticked && destination_) {
        const auto state = TeachingDestinationState::resolve(*destination_, readConfiguration());
        if (const auto* activation = std::get_if<TeachingDestinationState::RequiresActivation>(&state.value)) {
            // The exact profile the user agreed to turn on.
            activationSnapshot_ = activation->profile;
        }
    }
    refreshBindState();
}

// Configuration is read afresh in each refresh, so no copy has to be replaced here.
void ClickTeachModel::configurationChanged() { refreshBindState(); }

ClickTeachModel::SaveOutcome ClickTeachModel::save() {
    // A second call during a save is ignored, as is one without a stroke or outside the bind face.
    if (mode_ != Mode::bind || saving_ || currentPattern_.empty()) return SaveOutcome::ignored;
    // Checked again at save time, because the configuration may have gained this pattern since the
    // last refresh.
    if (GestureRuleResolver::occupiedPatterns(destinationRules()).contains(currentPattern_)) {
        refreshBindState();
        return SaveOutcome::refused;
    }
    auto name = UnicodeText::trimmed(nameText_);
    const auto action = resolvedAction();
    if (action.as<ActionModel::None>()) {
        saveError_ = ConfigurationEditError::actionRequired;
        refreshBindState();
        return SaveOutcome::refused;
    }
    // The name may be blank when a shortcut or window action needs none; the rule is then named
    // after the arrows of its stroke.
    if (name.empty()) name = L10n::tr("gestures.modal.default_name_format", GesturePattern::displayArrows(currentPattern_));
    const auto rule =
        GestureRule::make(draftID_, name, currentPattern_, GestureType::mouseStroke(currentPattern_), action, true, std::nullopt);
    if (!destination_) return SaveOutcome::noDestination;
    // The consent snapshot travels with the request, so applying it can compare the profile with
    // the one the user agreed to turn on.
    const TeachingRequest request{rule, *destination_, activationSnapshot_};
    // A pre-check on a copy: a refusal shows without a write.
    auto copy = readConfiguration();
    if (auto applied = TeachingRequest::apply(request, copy); !applied) {
        saveError_ = applied.error();
        refreshBindState();
        return SaveOutcome::refused;
    }
    // Remembered before the callback runs, since the callback may close this card or open another
    // and so renew the identifier.
    const auto presentation = presentationID_;
    saving_ = true;
    refreshBindState();
    // Without a save callback the result is a rejection as if the target had been removed, not a
    // silent success.
    const auto result = onSave ? onSave(request) : ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved);
    // The card has changed, so its fields are not touched. The call that changed it has already
    // reset the saving flag.
    if (presentationID_ != presentation || mode_ != Mode::bind) return SaveOutcome::dropped;
    saving_ = false;
    // The model stays in bind mode after a success and does not close itself; the caller acts on
    // the outcome.
    if (result.isSaved()) return SaveOutcome::saved;
    saveError_ = result.rejection;
    refreshBindState();
    return SaveOutcome::rejected;
}

// ---- Derived values --------------------------------------------------------------------------------

bool ClickTeachModel::appSegmentAllowed() const {
    if (!captured_) return false;
    // The clicked application must have a usable identifier and must not be this program itself.
    // Otherwise only the global scope can be chosen.
    const auto selection = ApplicationSelection::validated(captured_->bundleIdentifier, captured_->appName);
    return selection && !FenroBundleIdentity::isSelfBundleIdentifier(selection->bundleIdentifier, environment_.ownBundleIdentifier);
}

void ClickTeachModel::updateDestination() {
    // Consent belongs to one destination, so it is dropped whenever the destination is worked out
    // anew.
    activationSnapshot_.reset();
    toggleTicked_ = false;
    const std::string bundle = saveToApp_ ? (captured_ ? captured_->bundleIdentifier : std::string()) : std::string("*");
    TeachingDestination destination{UnicodeText::trimmed(bundle), captured_ ? captured_->appName : std::string(), std::nullopt};
    const auto config = readConfiguration();
    // The first profile with exactly this identifier supplies the profile identifier. With none
    // found it stays empty, and the destination is known by its bundle identifier alone.
    for (const auto& profile : config.profiles) {
        if (profile.bundleIdentifier == destination.bundleIdentifier) {
            destination.profileID = profile.id;
            break;
        }
    }
    destination_ = std::move(destination);
}

std::vector<GestureRule> ClickTeachModel::destinationRules() const {
    const auto config = readConfiguration();
    // The application scope looks only at that application's profile; without one the list is
    // empty and no pattern counts as taken. The global scope uses the global profile's rules.
    if (saveToApp_ && captured_ && !captured_->bundleIdentifier.empty()) {
        const auto profile = AppProfile::matching(captured_->bundleIdentifier, config.profiles, false);
        return profile ? profile->rules : std::vector<GestureRule>{};
    }
    for (const auto& profile : config.profiles) {
        if (profile.bundleIdentifier == AppProfile::globalBundleIdentifier) return profile.rules;
    }
    return {};
}

ActionModel ClickTeachModel::resolvedAction() const {
    // A recorded shortcut always wins over the click.
    if (recordedShortcut_) return ActionModel::shortcut(*recordedShortcut_);
    if (!captured_) return ActionModel::none();
    const auto name = UnicodeText::trimmed(nameText_);
    // The name is passed in because it can take part in what the click resolves to.
    auto action = captured_->resolvedAction(name);
    // A press is found again by the element's own title; the rule still needs a name of its own,
    // and an application it can be found in.
    if (action.as<ActionModel::UIElementPress>() &&
        (name.empty() || !ApplicationSelection::validated(captured_->bundleIdentifier, captured_->appName))) {
        return ActionModel::none();
    }
    // An action that is not available becomes none, which the bind state and the save treat as no
    // action at all.
    if (!action.isAvailable()) return ActionModel::none();
    return action;
}

std::optional<CloseTargetScope> ClickTeachModel::currentCloseScope() const {
    if (!captured_) return std::nullopt;
    if (recordedShortcut_) {
        // Recording the same shortcut that the click already had keeps the captured scope. The two
        // are compared in canonical form. A different shortcut has its scope inferred anew from
        // the application, menu path and title.
        if (captured_->shortcut && captured_->actionScope &&
            CanonicalShortcutKey(*captured_->shortcut) == CanonicalShortcutKey(*recordedShortcut_)) {
            return captured_->actionScope;
        }
        return CloseScopeUI::inferScope(*recordedShortcut_, captured_->bundleIdentifier, captured_->menuPath, captured_->title);
    }
    // For the click itself the captured scope comes first, then one inferred from the resolved
    // action, and last one inferred from the whole click.
    if (captured_->actionScope) return captured_->actionScope;
    if (auto scope = CloseScopeUI::inferScope(resolvedAction(), captured_->bundleIdentifier)) return scope;
    return CloseScopeUI::inferScope(*captured_);
}

std::optional<ClickActionMatch> ClickTeachModel::existingMatch() const {
    if (!captured_) return std::nullopt;
    auto click = captured_->asPassiveClick();
    if (recordedShortcut_) {
        // A recorded shortcut replaces the click's own action, so the window action is removed and
        // the scope recomputed. Otherwise the search would still carry an action that the rule
        // will not perform.
        click.shortcut = recordedShortcut_;
        click.windowAction.reset();
        click.actionScope = currentCloseScope();
    }
    return ClickCoachResolver::existingMatch(click, captured_->bundleIdentifier, readConfiguration().profiles);
}

void ClickTeachModel::refreshActionPresentation() {
    // Built as a new value and swapped in at the end, so no text from an earlier click or action
    // remains.
    Header header;
    if (captured_) {
        header.appLine = appLine(*captured_);
        // A click that gave no name of its own is titled by its application's shown name.
        std::string named = initialName(*captured_);
        if (UnicodeText::trimmed(named).empty()) named = shownApplicationName(*captured_);
        header.title = L10n::tr("click_teach.bind.title", named);
    }
    const auto action = resolvedAction();
    // The hint follows the resolved action first. The reasons why a click gives none are looked at
    // only when there is no press, window action or shortcut, so recording a shortcut replaces
    // such a reason.
    if (const auto* press = action.as<ActionModel::UIElementPress>()) {
        header.actionHint = L10n::tr("click_teach.bind.press_format", press->element.title);
    } else if (const auto* window = action.as<ActionModel::Window>()) {
        header.actionHint = L10n::tr("click_teach.bind.window_format", displayName(window->type));
    } else if (const auto* shortcut = action.as<ActionModel::Shortcut>()) {
        header.actionHint = L10n::tr("click_teach.bind.shortcut_format", environment_.shortcutText(shortcut->shortcut));
    } else if (captured_ && captured_->pressRefused) {
        // The title was read; it is the menu that nothing but a click or its keys opens.
        header.actionHint = L10n::tr("click_teach.bind.menu_keys_format", UnicodeText::trimmed(captured_->title));
    } else if (captured_ && captured_->pressUnreadable) {
        header.actionHint = L10n::tr("click_teach.bind.accessibility_off");
    } else if (captured_ && captured_->isWindowItself()) {
        header.actionHint = L10n::tr("click_teach.bind.window_itself");
    } else {
        header.actionHint = L10n::tr("click_teach.bind.unknown");
    }
    header.scope = currentCloseScope();
    if (header.scope) {
        // The application identifier is optional here and goes along only when a click was
        // captured.
        const auto info = CloseScopeUI::displayInfo(*header.scope, captured_ ? std::optional<std::string_view>(captured_->bundleIdentifier)
                                                                              : std::nullopt);
        header.scopeDetail = joinedNonEmpty({info.contextTitle, info.contextSubtitle}, " · ");
    }
    header_ = std::move(header);
}

void ClickTeachModel::refreshBindState() {
    // Nothing is rebuilt outside the bind face or before a destination exists, so presenting a
    // click has to set both first.
    if (mode_ != Mode::bind || !destination_) return;
    const auto config = readConfiguration();
    BindState state;
    state.appSegmentEnabled = appSegmentAllowed();
    state.selectedSegment = selectedSegment_;

    bool ready = false;
    std::optional<std::string> destinationMessage;
    const auto resolved = TeachingDestinationState::resolve(*destination_, config);
    if (std::holds_alternative<TeachingDestinationState::Ready>(resolved.value)) {
        // A ready profile answers an earlier complaint about its activation. Other save errors
        // stay, as they concern the draft.
        if (isRefusalOfTheProfile(saveError_)) saveError_.reset();
        activationSnapshot_.reset();
        toggleTicked_ = false;
        ready = true;
    } else if (const auto* unavailable = std::get_if<TeachingDestinationState::Unavailable>(&resolved.value)) {
        // An unavailable destination cannot be turned on, so consent is cleared and its error
        // becomes the message.
        activationSnapshot_.reset();
        toggleTicked_ = false;
        destinationMessage = localizedMessage(unavailable->error);
    } else if (const auto* activation = std::get_if<TeachingDestinationState::RequiresActivation>(&resolved.value)) {
        state.toggleVisible = true;
        // Counts only enabled rules, as these are the ones that would start working along with the
        // profile: 5 rules with 2 disabled give 3 in the title.
        const auto enabledRules = std::count_if(activation->profile.rules.begin(), activation->profile.rules.end(),
                                                [](const GestureRule& r) { return r.isEnabled; });
        state.toggleTitle = L10n::tr("click_teach.activate_profile", static_cast<std::int64_t>(enabledRules));
        if (activationSnapshot_ && *activationSnapshot_ != activation->profile) {
            // The profile changed after the user agreed: ask again.
            activationSnapshot_.reset();
            toggleTicked_ = false;
            saveError_ = ConfigurationEditError::activationChanged;
        }
        // Ready needs both the tick and a snapshot equal to the profile as it is now. A tick
        // without a snapshot does not count.
        if (activationSnapshot_ && *activationSnapshot_ == activation->profile && toggleTicked_) {
            ready = true;
        } else {
            // A pending save error takes the place of the general notice, so a profile that
            // changed after the consent is explained.
            destinationMessage = saveError_ ? localizedMessage(*saveError_) : L10n::tr("click_teach.profile_disabled");
        }
    }
    // Copied only now, because the branches above may have cleared the tick.
    state.toggleTicked = toggleTicked_;

    const auto occupied = GestureRuleResolver::occupiedPatterns(destinationRules());
    const auto match = existingMatch();
    // An existing rule for the same action is shown in preference to a free pattern. With neither
    // there is no suggestion.
    if (match) {
        state.suggestion = L10n::tr(match->isGlobal ? "click_teach.existing_global_format" : "click_teach.existing_app_format",
                                    GesturePattern::displayArrows(match->pattern), match->actionName);
        state.suggestionIsExistingMatch = true;
    } else if (auto free = GestureRuleResolver::suggestedFreePattern(occupied)) {
        state.suggestion = L10n::tr("click_teach.suggested_format", GesturePattern::displayArrows(*free));
    }
    // An empty pattern means nothing has been drawn yet and is not a clash.
    const bool duplicatePattern = !currentPattern_.empty() && occupied.contains(currentPattern_);
    // True when the stroke repeats the very rule that already does this action in the chosen
    // scope. A global match with the global scope gives true != false, so it counts; a global
    // match while saving to the application gives true != true, so it does not.
    const bool duplicateAction = !currentPattern_.empty() && match && match->pattern == currentPattern_ && match->isGlobal != saveToApp_;

    // One message is shown, the first that applies. The destination comes first, and the same
    // action on the same stroke goes before the plain pattern clash because it says more.
    if (destinationMessage) {
        state.conflict = *destinationMessage;
    } else if (duplicateAction) {
        state.conflict = L10n::tr("click_teach.duplicate_action", GesturePattern::displayArrows(match->pattern));
    } else if (duplicatePattern) {
        state.conflict = L10n::tr("click_teach.conflict");
    } else if (saveError_) {
        state.conflict = localizedMessage(*saveError_);
    } else if (shortcutConflict_) {
        state.conflict = *shortcutConflict_;
    }

    state.saveTitle = L10n::tr(activationSnapshot_ ? "click_teach.activate_and_save" : "click_teach.save");
    const bool hasAction = !resolvedAction().as<ActionModel::None>();
    const bool hasStroke = GesturePattern::isValid(currentPattern_);
    // Save errors and shortcut conflicts are shown but do not take part here, so the user can try
    // again with either of them on view.
    state.saveEnabled = ready && !saving_ && hasStroke && !duplicatePattern && hasAction;
    // Says what is still needed only when no conflict message already explains the disabled button
    // and no save is running. A missing action is named before a missing stroke. The reasons for a
    // missing action are tested in the same order as the header's hints, so the two texts agree.
    if (!state.saveEnabled && !saving_ && state.conflict.empty()) {
        if (!hasAction) {
            // A click read without a title gives nothing a name could press; one with a title is
            // found again by the rule's name.
            // A menu whose title offers nothing that opens it is opened by its keys alone.
            const bool pressable = captured_ && !UnicodeText::trimmed(captured_->title).empty() && !captured_->bundleIdentifier.empty();
            state.saveWaitsFor = L10n::tr(captured_ && captured_->pressRefused      ? "click_teach.waits_for_menu_keys"
                                          : captured_ && captured_->pressUnreadable ? "click_teach.waits_for_accessibility"
                                          : captured_ && captured_->isWindowItself() ? "click_teach.waits_for_window_keys"
                                          : pressable                               ? "click_teach.waits_for_name"
                                                                                    : "click_teach.waits_for_shortcut");
            state.saveTooltip = state.saveWaitsFor;
        } else if (!hasStroke) {
            state.saveTooltip = L10n::tr("click_teach.need_stroke");
        }
    }
    // Replaced as a whole at the end, so the conditional texts above start empty at each refresh.
    bindState_ = std::move(state);
}

} // namespace morvane::app
