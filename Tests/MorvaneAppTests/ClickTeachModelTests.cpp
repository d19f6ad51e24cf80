#include "MorvaneApp/AppState/ClickTeachModel.hpp"
#include "Settings/EnglishInterface.hpp"

#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace morvane::app {
namespace {

const ShortcutAction cmdS{{KeyModifier::command}, 1, "S"};
const ShortcutAction cmdK{{KeyModifier::command}, 40, "K"};

GestureRule rule(std::string pattern, ActionModel action, bool enabled = true) {
    return GestureRule::make(UUID::random(), "", pattern, GestureType::mouseStroke(pattern), std::move(action), enabled, false);
}

AppProfile profile(std::string bundle, std::vector<GestureRule> rules, bool enabled = true) {
    return AppProfile{UUID::random(), bundle == "*" ? "Global" : "Editor", bundle, std::move(rules), enabled};
}

CapturedClickAction saveButton(std::optional<ShortcutAction> shortcut = cmdS, std::string bundle = "com.example.editor") {
    CapturedClickAction c;
    c.title = "Save";
    c.role = "AXButton";
    c.bundleIdentifier = std::move(bundle);
    c.appName = "Editor";
    c.shortcut = std::move(shortcut);
    c.isInteractive = true;
    return c;
}

// A straight stroke of `steps` moves of 12 points in one direction (y down).
std::vector<platform::Point> stroke(std::string_view directions, platform::Point from = {200, 100}) {
    std::vector<platform::Point> points{from};
    for (char d : directions) {
        const double dx = d == 'R' ? 12 : d == 'L' ? -12 : 0, dy = d == 'D' ? 12 : d == 'U' ? -12 : 0;
        for (int i = 0; i < 8; ++i) points.push_back({points.back().x + dx, points.back().y + dy});
    }
    return points;
}

std::vector<platform::Point> circle() {
    std::vector<platform::Point> points;
    for (int i = 0; i <= 40; ++i) {
        const double a = 2 * std::numbers::pi * i / 40;
        points.push_back({150 + 50 * std::cos(a), 100 + 50 * std::sin(a)});
    }
    return points;
}

// A store in memory: the panel reads it, the commit applies the request to it.
class ClickTeachModelTest : public EnglishInterface {
protected:
    void SetUp() override {
        EnglishInterface::SetUp();
        stored.profiles = {profile("*", {rule("L", ActionModel::shortcut(cmdK))})};
        ClickTeachModel::Environment environment;
        environment.readConfiguration = [this] { return stored; };
        model = std::make_unique<ClickTeachModel>(environment);
        model->onSave = [this](const TeachingRequest& request) {
            requests.push_back(request);
            if (nextRejection) return ConfigurationCommitResult::rejected(*std::exchange(nextRejection, std::nullopt));
            auto copy = stored;
            if (auto applied = TeachingRequest::apply(request, copy); !applied) return ConfigurationCommitResult::rejected(applied.error());
            stored = copy;
            return ConfigurationCommitResult::saved();
        };
    }
    const AppProfile* storedProfile(std::string_view bundle) const {
        for (const auto& p : stored.profiles)
            if (p.bundleIdentifier == bundle) return &p;
        return nullptr;
    }

    AppConfig stored;
    std::unique_ptr<ClickTeachModel> model;
    std::vector<TeachingRequest> requests;
    std::optional<ConfigurationEditError> nextRejection;
};

TEST_F(ClickTeachModelTest, FacesAndTokens) {
    EXPECT_FALSE(model->dismiss()) << "dismissing while hidden changes nothing";
    model->showWaiting();
    EXPECT_EQ(model->mode(), ClickTeachModel::Mode::waiting);
    const auto waitingToken = model->presentationID();
    model->presentBind(saveButton());
    EXPECT_EQ(model->mode(), ClickTeachModel::Mode::bind);
    EXPECT_NE(model->presentationID(), waitingToken);
    const auto draft = model->draftID();
    model->presentBind(saveButton());
    EXPECT_NE(model->draftID(), draft) << "every bind presentation drafts a new rule";
    EXPECT_TRUE(model->dismiss());
    EXPECT_FALSE(model->captured());
    EXPECT_FALSE(model->destination());
}

TEST_F(ClickTeachModelTest, HeaderLines) {
    auto click = saveButton(std::nullopt);
    click.menuPath = {"File", "Save"};
    model->presentBind(click);
    EXPECT_EQ(model->header().title, "Add a stroke for “Save”");
    EXPECT_EQ(model->header().appLine, "Editor · File › Save");
    EXPECT_EQ(model->header().actionHint, "Will click “Save”");
    EXPECT_EQ(model->nameText(), "Save");
    model->shortcutChanged(cmdK);
    EXPECT_EQ(model->header().actionHint, "Will bind shortcut Ctrl+K") << "a recorded shortcut wins over the click";

    // A bare "Close" in a browser is named by what it closes.
    CapturedClickAction close = saveButton(ShortcutAction{{KeyModifier::command}, 13, "W"}, "com.google.chrome");
    close.title = "Close";
    close.appName = "";
    model->presentBind(close);
    EXPECT_EQ(model->nameText(), "Close Current Web Tab");
    EXPECT_EQ(model->header().appLine, "com.google.chrome");
    ASSERT_TRUE(model->header().scope);
    EXPECT_EQ(*model->header().scope, CloseTargetScope::tabOrEditor);
    EXPECT_EQ(model->header().scopeDetail, "Close Current Web Tab · Current tab only");
}

TEST_F(ClickTeachModelTest, StrokeRecognitionOnTheCanvas) {
    model->presentBind(saveButton());
    EXPECT_EQ(model->pillText(), "--");
    struct Row {
        std::vector<platform::Point> points;
        std::string pattern;
    };
    const Row rows[] = {
        {stroke("D"), "D"},
        {stroke("DR"), "DR"},
        {circle(), "CIRCLE"},
        {{{10, 10}, {14, 12}}, ""}, // too short to give a direction
        {{{10, 10}}, ""},
    };
    for (const auto& row : rows) {
        model->strokeUpdated(row.points);
        EXPECT_EQ(model->currentPattern(), row.pattern);
        EXPECT_EQ(model->pillText(), row.pattern.empty() ? "--" : row.pattern);
    }
}

TEST_F(ClickTeachModelTest, NewApplicationProfileIsCreatedOnSave) {
    model->presentBind(saveButton());
    ASSERT_TRUE(model->destination());
    EXPECT_EQ(model->destination()->bundleIdentifier, "com.example.editor");
    EXPECT_FALSE(model->destination()->profileID);
    EXPECT_FALSE(model->bindState().saveEnabled) << "no stroke yet";
    EXPECT_EQ(model->bindState().suggestion, "Suggested free stroke: ←") << "the app has no rules: its first stock stroke is free";
    model->strokeUpdated(stroke("DR"));
    EXPECT_TRUE(model->bindState().saveEnabled);
    EXPECT_EQ(model->bindState().saveTitle, "Save Gesture");
    EXPECT_EQ(model->save(), ClickTeachModel::SaveOutcome::saved);
    const auto* created = storedProfile("com.example.editor");
    ASSERT_TRUE(created);
    ASSERT_EQ(created->rules.size(), 1u);
    EXPECT_EQ(created->rules[0].id, model->draftID());
    EXPECT_EQ(created->rules[0].pattern, "DR");
    EXPECT_EQ(created->rules[0].action, ActionModel::shortcut(cmdS));
    EXPECT_EQ(created->rules[0].name, "Save");
}

// A click taught in one of the program's own windows can only go to the global rules, under
// whichever of the program's identifiers the window reported.
TEST_F(ClickTeachModelTest, TheProgramsOwnWindowsOfferNoApplicationOfTheirOwn) {
    const std::vector<std::pair<std::string, bool>> rows = {
        {"com.example.editor", true},
        {std::string(ApplicationIdentity::bundleIdentifier), false},
        {"COM.MORVANE.FENRO", false},
        {"com.morvane.morvane", false},
        // On X11 the workspace names the program's windows by their WM_CLASS or desktop entry.
        {"Fenro", false},
        {"fenro", false},
        {"fenrox", true},
    };
    for (const auto& [bundle, offered] : rows) {
        model->presentBind(saveButton(cmdS, bundle));
        EXPECT_EQ(model->bindState().appSegmentEnabled, offered) << bundle;
    }
}

TEST_F(ClickTeachModelTest, TurnedOffProfileNeedsConsentThatFollowsTheProfile) {
    stored.profiles.push_back(profile("com.example.editor", {rule("U", ActionModel::shortcut(cmdK)), rule("D", ActionModel::shortcut(cmdK), false)},
                                      false));
    model->presentBind(saveButton());
    model->strokeUpdated(stroke("R"));
    EXPECT_TRUE(model->bindState().toggleVisible);
    EXPECT_EQ(model->bindState().toggleTitle, "Enable this profile and its 1 existing enabled gesture");
    EXPECT_FALSE(model->bindState().saveEnabled);
    EXPECT_EQ(model->bindState().conflict, "This app profile is turned off. Enable it, or switch to Global.");

    model->toggleChanged(true);
    EXPECT_TRUE(model->bindState().saveEnabled);
    EXPECT_EQ(model->bindState().saveTitle, "Enable Profile & Save");
    EXPECT_EQ(model->bindState().conflict, "");

    // The profile changes elsewhere: the consent no longer holds.
    stored.profiles[1].rules.push_back(rule("LR", ActionModel::shortcut(cmdK)));
    model->configurationChanged();
    EXPECT_FALSE(model->bindState().toggleTicked);
    EXPECT_FALSE(model->activationSnapshot());
    EXPECT_EQ(model->bindState().conflict, "The profile changed. Confirm enabling it again.");

    model->toggleChanged(true);
    // Switching to Global clears the consent.
    model->scopeSelected(1);
    EXPECT_FALSE(model->activationSnapshot());
    EXPECT_FALSE(model->bindState().toggleVisible);
    EXPECT_EQ(model->bindState().saveTitle, "Save Gesture");
    EXPECT_EQ(model->currentPattern(), "R") << "the drawn stroke stays";

    model->scopeSelected(0);
    model->toggleChanged(true);
    ASSERT_EQ(model->save(), ClickTeachModel::SaveOutcome::saved);
    const auto* enabled = storedProfile("com.example.editor");
    ASSERT_TRUE(enabled);
    EXPECT_TRUE(enabled->isEnabled);
    EXPECT_EQ(enabled->rules.size(), 4u);
}

TEST_F(ClickTeachModelTest, TakenStrokesAndExistingMatches) {
    // The destination already uses ←: a conflict, and the first free stock stroke is suggested.
    model->presentBind(saveButton(cmdS, std::string(ApplicationIdentity::bundleIdentifier)));
    EXPECT_FALSE(model->bindState().appSegmentEnabled);
    EXPECT_EQ(model->bindState().selectedSegment, 1);
    model->scopeSelected(0);
    EXPECT_EQ(model->bindState().selectedSegment, 1) << "our own program can only be taught globally";
    EXPECT_FALSE(model->saveToApp());
    model->strokeUpdated(stroke("L"));
    EXPECT_EQ(model->bindState().conflict, "This stroke is already used here. Draw another.");
    EXPECT_EQ(model->bindState().suggestion, "Suggested free stroke: →");
    EXPECT_FALSE(model->bindState().saveEnabled);
    EXPECT_EQ(model->save(), ClickTeachModel::SaveOutcome::refused);
    EXPECT_TRUE(requests.empty());

    // The click is already bound: in the chosen scope, the duplicate-action text; in the other
    // scope only the suggestion line tells.
    stored.profiles[0].rules.push_back(rule("R", ActionModel::shortcut(cmdS)));
    model->presentBind(saveButton());
    model->strokeUpdated(stroke("R"));
    EXPECT_EQ(model->bindState().suggestion.rfind("Global already has stroke →: ", 0), 0u) << model->bindState().suggestion;
    EXPECT_TRUE(model->bindState().suggestionIsExistingMatch);
    EXPECT_EQ(model->bindState().conflict, "");
    EXPECT_TRUE(model->bindState().saveEnabled);
    model->scopeSelected(1);
    EXPECT_EQ(model->bindState().conflict, "This action is already bound to stroke →, no need to add again");
    EXPECT_FALSE(model->bindState().saveEnabled);
}

TEST_F(ClickTeachModelTest, NamesAndResolvedActions) {
    // A shortcut capture with an empty name is named after the stroke.
    model->presentBind(saveButton());
    model->nameChanged("   ");
    model->strokeUpdated(stroke("UR"));
    ASSERT_EQ(model->save(), ClickTeachModel::SaveOutcome::saved);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rule.name, "Gesture ↑ →");

    // An element press needs a name: without one there is no action.
    model->presentBind(saveButton(std::nullopt));
    EXPECT_TRUE(model->resolvedAction().as<ActionModel::UIElementPress>());
    model->nameChanged("");
    model->strokeUpdated(stroke("DL"));
    EXPECT_TRUE(model->resolvedAction().as<ActionModel::None>());
    EXPECT_EQ(model->header().actionHint, "Couldn’t read the button name. Name it, then draw a stroke.");
    EXPECT_FALSE(model->bindState().saveEnabled);
    EXPECT_EQ(model->save(), ClickTeachModel::SaveOutcome::refused);
    EXPECT_EQ(model->bindState().conflict, "Couldn’t read the button name. Name it, then draw a stroke.");

    // A recorded shortcut is bound instead of the click, and is what the match search uses.
    model->shortcutChanged(cmdK);
    EXPECT_EQ(model->resolvedAction(), ActionModel::shortcut(cmdK));
    ASSERT_TRUE(model->existingMatch());
    EXPECT_EQ(model->existingMatch()->pattern, "L");
    EXPECT_TRUE(model->existingMatch()->isGlobal);
}

// A click on a control that gave no title (a toolbar icon, a menu's own button): the action line
// asks for a name, and once named and drawn the save button says it waits for a shortcut, until
// one is recorded. A titled press emptied of its name says it waits for a name.
TEST_F(ClickTeachModelTest, TheSaveButtonSaysWhatItStillWaitsFor) {
    CapturedClickAction untitled = saveButton(std::nullopt, "org.xfce.mousepad");
    untitled.title = "";
    untitled.appName = "";
    model->presentBind(untitled);
    EXPECT_EQ(model->header().actionHint, "Couldn’t read the button name. Name it, then draw a stroke.");
    model->nameChanged("New document");
    model->strokeUpdated(stroke("DL"));
    EXPECT_FALSE(model->bindState().saveEnabled);
    EXPECT_TRUE(model->bindState().conflict.empty());
    EXPECT_EQ(model->bindState().saveWaitsFor, "Save waits for a shortcut: record the keys this click stands for.");
    EXPECT_EQ(model->bindState().saveTooltip, model->bindState().saveWaitsFor);
    model->shortcutChanged(cmdK);
    EXPECT_TRUE(model->bindState().saveEnabled);
    EXPECT_TRUE(model->bindState().saveWaitsFor.empty());
    EXPECT_TRUE(model->bindState().saveTooltip.empty());

    model->presentBind(saveButton(std::nullopt));
    EXPECT_EQ(model->bindState().saveTooltip, "Draw a stroke first.") << "a press with its name waits only for the stroke";
    EXPECT_TRUE(model->bindState().saveWaitsFor.empty()) << "which the canvas already asks for";
    model->nameChanged("");
    model->strokeUpdated(stroke("DL"));
    EXPECT_EQ(model->bindState().saveWaitsFor, "Save waits for a name: type one for the gesture above.");
    // A refused save speaks first: the wait is not repeated under it.
    EXPECT_EQ(model->save(), ClickTeachModel::SaveOutcome::refused);
    EXPECT_FALSE(model->bindState().conflict.empty());
    EXPECT_TRUE(model->bindState().saveWaitsFor.empty());
}

// A click where the application shows nothing but its window: the card never promises a click of
// the window (a press of it never runs) and waits for keys; a window command named is still taken.
TEST_F(ClickTeachModelTest, TheWindowItselfIsNeverBoundAsAClick) {
    CapturedClickAction window = saveButton(std::nullopt, "org.xfce.mousepad");
    window.title = "Untitled 1 - Mousepad";
    window.role = "AXWindow";
    window.appName = "Mousepad";
    window.isInteractive = false;
    model->presentBind(window);
    model->strokeUpdated(stroke("DL"));
    EXPECT_TRUE(model->resolvedAction().as<ActionModel::None>());
    EXPECT_EQ(model->header().actionHint, "A rule can’t click the window itself");
    EXPECT_FALSE(model->bindState().saveEnabled);
    EXPECT_EQ(model->bindState().saveWaitsFor, "This app shows no button here, only its window: record the keys that do the same.");
    model->nameChanged("Close Window");
    EXPECT_EQ(model->resolvedAction(), ActionModel::window(WindowActionType::closeWindow)) << "a window command named is taken";
    model->nameChanged("Untitled 1 - Mousepad");
    model->shortcutChanged(cmdK);
    EXPECT_TRUE(model->bindState().saveEnabled) << "recorded keys are bound";
    EXPECT_EQ(model->resolvedAction(), ActionModel::shortcut(cmdK));
}

// A menu's title taught by its click: the rule opens that menu by pressing the title; where the
// title offers nothing that opens it, the card says so before Save and waits for the menu's keys.
TEST_F(ClickTeachModelTest, AMenusTitleIsPressedUnlessNothingOpensIt) {
    CapturedClickAction view = saveButton(std::nullopt, "org.xfce.mousepad");
    view.title = "View";
    view.role = "AXMenuBarItem";
    view.appName = "Mousepad";
    view.opensMenu = true;
    struct Row {
        bool refused;
        bool saveEnabled;
        const char* waitsFor;
        const char* actionHint;
    };
    for (const Row& row : {Row{false, true, "", "Will click “View”"},
                           Row{true, false, "This menu cannot be opened by a rule: record the keys that open it.",
                               "Opens “View” with the keys you record"}}) {
        SCOPED_TRACE(row.refused);
        view.pressRefused = row.refused;
        model->presentBind(view);
        model->strokeUpdated(stroke("DL"));
        EXPECT_EQ(model->bindState().saveEnabled, row.saveEnabled);
        EXPECT_EQ(model->bindState().saveWaitsFor, row.waitsFor);
        EXPECT_EQ(model->header().actionHint, row.actionHint);
        const ActionModel action = model->resolvedAction();
        const auto* press = action.as<ActionModel::UIElementPress>();
        EXPECT_EQ(press != nullptr, !row.refused);
        if (press) {
            EXPECT_EQ(press->element.role, "AXMenuBarItem");
        }
        model->shortcutChanged(cmdK);
        EXPECT_TRUE(model->bindState().saveEnabled) << "the keys that open it are always taken";
        model->shortcutChanged(std::nullopt);
    }
}

// The application line names the application as the desktop shows it, not by its identifier.
TEST_F(ClickTeachModelTest, TheApplicationLineUsesTheShownName) {
    ClickTeachModel::Environment environment;
    environment.readConfiguration = [this] { return stored; };
    environment.applicationName = [](const std::string& id) { return id == "org.xfce.mousepad" ? std::string("Mousepad") : id; };
    ClickTeachModel named(environment);
    struct Row {
        std::string appName, bundle, line;
    };
    for (const Row& r : {Row{"", "org.xfce.mousepad", "Mousepad · File › New"}, Row{"org.xfce.mousepad", "org.xfce.mousepad", "Mousepad · File › New"},
                         Row{"Editor", "org.xfce.mousepad", "Editor · File › New"}, Row{"", "org.example.unknown", "org.example.unknown · File › New"}}) {
        CapturedClickAction click = saveButton(std::nullopt, r.bundle);
        click.appName = r.appName;
        click.menuPath = {"File", "New"};
        named.presentBind(click);
        EXPECT_EQ(named.header().appLine, r.line) << r.appName << " / " << r.bundle;
    }
    // A click that gave no title is titled by the application.
    CapturedClickAction untitled = saveButton(std::nullopt, "org.xfce.mousepad");
    untitled.title = "";
    untitled.appName = "";
    named.presentBind(untitled);
    EXPECT_EQ(named.header().title, "Add a stroke for “Mousepad”");
}

// A nameless click in a terminal whose process names no application of its own comes with the
// identifier the identity table gives every terminal: the card's title, the name proposed for
// the rule and the profile a save makes all use the application's shown name.
TEST_F(ClickTeachModelTest, ANamelessClickIsNamedByTheApplicationsShownNameNotItsIdentifier) {
    ClickTeachModel::Environment environment;
    environment.readConfiguration = [this] { return stored; };
    environment.applicationName = [](const std::string& id) { return id == "com.apple.Terminal" ? std::string("XTerm") : id; };
    ClickTeachModel named(environment);
    named.onSave = model->onSave;
    CapturedClickAction click;
    click.bundleIdentifier = "com.apple.Terminal";
    click.appName = "com.apple.Terminal";
    click.isInteractive = true;
    named.presentBind(click);
    EXPECT_EQ(named.header().title, "Add a stroke for “XTerm”");
    EXPECT_EQ(named.header().appLine, "XTerm");
    EXPECT_EQ(named.nameText(), "XTerm");
    named.shortcutChanged(cmdS);
    named.strokeUpdated(stroke("DR"));
    ASSERT_EQ(named.save(), ClickTeachModel::SaveOutcome::saved);
    const auto* created = storedProfile("com.apple.Terminal");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->appName, "XTerm");
    ASSERT_EQ(created->rules.size(), 1u);
    EXPECT_EQ(created->rules[0].name, "XTerm");
}

TEST_F(ClickTeachModelTest, RejectedSaveKeepsEverythingAndRetriesTheSameRule) {
    model->presentBind(saveButton());
    model->nameChanged("Save file");
    model->strokeUpdated(stroke("DR"));
    nextRejection = ConfigurationEditError::conflict;
    EXPECT_EQ(model->save(), ClickTeachModel::SaveOutcome::rejected);
    EXPECT_EQ(model->bindState().conflict, "The target changed elsewhere. Keep any text you need, then cancel and reopen it.");
    EXPECT_EQ(model->mode(), ClickTeachModel::Mode::bind);
    EXPECT_EQ(model->currentPattern(), "DR");
    EXPECT_EQ(model->nameText(), "Save file");
    EXPECT_TRUE(model->bindState().saveEnabled);
    EXPECT_EQ(model->save(), ClickTeachModel::SaveOutcome::saved);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rule.id, requests[1].rule.id);

    // A commit during which the panel moved on is dropped.
    model->presentBind(saveButton());
    model->strokeUpdated(stroke("UL"));
    model->onSave = [this](const TeachingRequest&) {
        model->showWaiting();
        return ConfigurationCommitResult::rejected(ConfigurationEditError::conflict);
    };
    EXPECT_EQ(model->save(), ClickTeachModel::SaveOutcome::dropped);
    EXPECT_EQ(model->mode(), ClickTeachModel::Mode::waiting);
    EXPECT_FALSE(model->isSaving());
}

} // namespace
} // namespace morvane::app
