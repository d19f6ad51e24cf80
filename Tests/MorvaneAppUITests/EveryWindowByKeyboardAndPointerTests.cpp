// Every window of the program driven as a person does without a mouse and with one: Tab walks
// its controls in the order they stand on the screen (never back up, but to a column further
// right, nor left along a row), every control that takes a click is the widget under its own
// middle (nothing drawn over it takes the press), and Escape closes the panels and dialogs. One
// table over the windows; each row names what it found.
#include "KitTestSupport.hpp"
#include "MorvaneAppTests/AppStateFixture.hpp"
#include "OnboardingTestSupport.hpp"
#include "StatusBarControllerFixture.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"

#include "MorvaneApp/QtAlertPresenter.hpp"
#include "MorvaneApp/UI/Overlays/AIResponseHUDWindow.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"
#include "MorvaneApp/UI/Overlays/ClickTeachPanel.hpp"
#include "MorvaneApp/UI/Overlays/TrailWindow.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/UI/Settings/Wizard/AIGestureWizardWindowController.hpp"
#include "MorvaneApp/UI/Teaching/GesturePracticePanelController.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarController.hpp"
#include "MorvaneApp/AppState/Settings/SettingsSearchCatalogue.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

std::string nameOf(const QWidget* w) {
    if (!w) return "nothing";
    std::string name = w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty()) {
        name += " \"" + button->text().toStdString() + "\"";
    }
    return name;
}

// The part of `w` a person sees, in the window's coordinates (empty when scrolled away).
QRect shownRect(const QWidget* w, const QWidget* window) {
    QRect rect(w->mapTo(window, QPoint()), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) rect &= QRect(p->mapTo(window, QPoint()), p->size());
    return rect & window->rect();
}

bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QComboBox*>(w);
}

// Controls covered where they are pressed: the widget under a control's middle is neither it
// nor a part of it.
std::vector<std::string> coveredControls(QWidget& window) {
    std::vector<std::string> found;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!isControl(w) || w->testAttribute(Qt::WA_TransparentForMouseEvents) || !w->isVisibleTo(&window) || !w->isEnabled() || w->window() != &window) continue;
        if (qobject_cast<QAbstractSlider*>(w) && qobject_cast<QAbstractScrollArea*>(w->parentWidget()->parentWidget())) continue;
        const QRect shown = shownRect(w, &window);
        if (shown.width() < 4 || shown.height() < 4) continue;
        QWidget* hit = window.childAt(shown.center());
        if (hit == w || (hit && w->isAncestorOf(hit))) continue;
        found.push_back(nameOf(w) + " under " + nameOf(hit));
    }
    return found;
}

// Tab around the window with real key events until the focus comes back; each step that goes
// back up (other than to a column further right) or left along its row. One step of the round
// goes back to the start, wherever the walk began: of the steps going up other than to a column
// further right, the one going back the farthest is that wrap (when the start is a container
// standing around the rest, the wrap is no step out of order, and all those found stay).
std::vector<std::string> tabStepsOutOfScreenOrder(QWidget& window) {
    QWidget* first = nullptr;
    for (QWidget* w = window.nextInFocusChain(); w && w != &window && !first; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window) && w->isEnabled() && !shownRect(w, &window).isEmpty()) first = w;
    }
    if (!first) return {};
    first->setFocus(Qt::TabFocusReason);
    struct Step {
        std::string text;
        // How far back toward the top left the step goes.
        int back = 0;
        bool outOfOrder = false;
        bool mayWrap = false;
    };
    std::vector<Step> steps;
    QWidget* at = first;
    for (int step = 0; step < 300 && at; ++step) {
        QTest::keyClick(at, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        if (!next || next == at || next->window() != &window) break;
        // A control inside a scrolled document is scrolled to as the focus reaches it.
        const QRect a = shownRect(at, &window), b = shownRect(next, &window);
        if (!a.isEmpty() && !b.isEmpty()) {
            const bool sameColumn = b.left() < a.right() && a.left() < b.right();
            const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
            const int back = (a.top() - b.top()) * 10000 + (a.left() - b.left());
            const bool mayWrap = b.left() < a.right() && b.top() < a.top();
            if (b.left() < a.right() && b.bottom() <= a.top()) steps.push_back({nameOf(at) + " then " + nameOf(next) + " above it", back, true, true});
            else if (sameRow && !sameColumn && b.right() <= a.left()) steps.push_back({nameOf(at) + " then " + nameOf(next) + " left of it", back, true, true});
            else if (mayWrap) steps.push_back({{}, back, false, true});
        }
        if (next == first) break;
        at = next;
    }
    const auto wrap = std::ranges::max_element(steps, [](const Step& x, const Step& y) { return std::pair(x.mayWrap, x.back) < std::pair(y.mayWrap, y.back); });
    if (wrap != steps.end() && wrap->mayWrap) steps.erase(wrap);
    std::vector<std::string> texts;
    for (auto& step : steps) {
        if (step.outOfOrder) texts.push_back(std::move(step.text));
    }
    return texts;
}

void expectReachable(QWidget& window, const std::string& what) {
    SCOPED_TRACE(what);
    window.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(coveredControls(window), std::vector<std::string>{});
    EXPECT_EQ(tabStepsOutOfScreenOrder(window), std::vector<std::string>{});
}

// Escape, pressed where the focus is, closes the window (nothing inside it is open).
void expectEscapeCloses(QWidget& window, const std::string& what) {
    SCOPED_TRACE(what);
    window.activateWindow();
    QApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && focused->window() == &window ? focused : &window, Qt::Key_Escape);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    platform::MainLoop::shared().runFor(0.4);
    EXPECT_FALSE(window.isVisible()) << "Escape from " << nameOf(focused);
}

class EveryWindowTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        makeState(stateOptions());
    }
    void TearDown() override {
        unplugGeneralSettingsPages();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        AppStateTest::TearDown();
    }
};

TEST_F(EveryWindowTest, EverySettingsPage) {
    registerGeneralSettingsPages();
    SettingsWindow window(state);
    window.resize(1000, 720);
    window.show();
    QApplication::processEvents();
    for (const auto page : allSettingsSearchPages) {
        window.openSearchResult({.page = page});
        QApplication::processEvents();
        expectReachable(window, std::string(toString(page)));
    }
}

// The About page in the settings window's narrowest column, where the hero's buttons and the
// guide's move below their texts.
TEST_F(EveryWindowTest, TheAboutPageInItsNarrowestColumn) {
    auto env = AboutPage::Environment::live();
    env.checkForUpdates = [] {};
    env.updateNotifications = nullptr;
    AboutPage page(state, env);
    page.resize(368, 1070);
    page.show();
    QApplication::processEvents();
    expectReachable(page, "narrow About");
}

TEST_F(EveryWindowTest, TheClickToBindCard) {
    QtClickTeachHUDWindow panel(nullptr);
    panel.configure([] { return AppConfig::makeFactoryDefault(); }, &configuration.notifications);
    panel.takeFocus = [](QWidget*) {};
    panel.restoreFocus = [](std::uint32_t) {};
    panel.currentFocus = [] { return std::uint32_t(0); };
    CapturedClickAction click;
    click.title = "Save";
    click.role = "AXButton";
    click.bundleIdentifier = "com.example.editor";
    click.appName = "Editor";
    panel.presentBind(click, {300, 200});
    expectReachable(panel.view(), "card");
    expectEscapeCloses(panel.view(), "card");
}

TEST_F(EveryWindowTest, TheAIAnswerPanel) {
    AIAnswerEnvironment e;
    e.configuration = {[this] { return configuration.stored.ai; }, &configuration.notifications, nullptr};
    e.streamClient.start = [](const AIModelContent&, const std::string&, const std::vector<AIChatMessage>&, const AIConfig&,
                              AIStreamClient::Callback, AIStreamClient::Callback, AIStreamClient::Callback) { return std::shared_ptr<AIStreamTask>(); };
    e.replacementTargetProvider = [] { return std::optional<platform::RunningApplication>(); };
    e.post = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
    e.after = [](double seconds, std::function<void()> work) { platform::MainLoop::shared().after(seconds, std::move(work)); };
    auto hud = QtAIResponseHUDWindow::make(windows.log, std::move(e));
    auto* window = QtAIResponseHUDWindow::of(*hud);
    window->placement = [](QSizeF size, QRectF) { return QRectF(QPointF(100, 100), size); };
    hud->presentExistingResponse({.title = "Answer", .text = "An answer.", .config = configuration.stored.ai});
    QApplication::processEvents();
    expectReachable(window->panel(), "answer panel");
    expectEscapeCloses(window->panel(), "answer panel");
}

TEST_F(EveryWindowTest, TheRuleEditor) {
    GestureActionEditor::Options options;
    options.availableScreenHeight = 811;
    options.initialPattern = "R";
    options.commit = [](const GestureRule&, RuleEditorCommit::Completion done) { done(ConfigurationCommitResult::saved()); };
    GestureActionEditor editor(options);
    editor.show();
    QApplication::processEvents();
    expectReachable(editor, "rule editor");
    expectEscapeCloses(editor, "rule editor");
}

TEST_F(EveryWindowTest, TheAIGestureWizard) {
    AIGestureWizardModel::Options o;
    AIConfig ai = configuration.stored.ai;
    o.initialConfiguration = ai;
    o.environment = {[ai] { return ai; }, nullptr, nullptr};
    o.profileName = "Global";
    o.streamClient.start = [](const AIModelContent&, const std::string&, const std::vector<AIChatMessage>&, const AIConfig&,
                              AIStreamClient::Callback, AIStreamClient::Callback, AIStreamClient::Callback) { return std::make_shared<AIStreamTask>(); };
    o.scriptRiskAcknowledged = [] { return true; };
    o.acknowledgeScriptRisk = [] {};
    o.onSave = [](const GestureRule&, AIGestureWizardModel::SaveCompletion done) { done(ConfigurationCommitResult::saved()); };
    AIGestureWizardWindowController wizard(std::move(o));
    wizard.show();
    QApplication::processEvents();
    expectReachable(wizard, "wizard");
    expectEscapeCloses(wizard, "wizard");
}

TEST_F(EveryWindowTest, ThePracticeWindow) {
    AppConfig config = AppConfig::makeFactoryDefault();
    GestureRule rule = morvane::testing::strokeRule("RD", ActionModel::window(WindowActionType::leftHalf));
    rule.name = "Left half";
    rule.nameIsCustom = true;
    config.profiles.front().rules.push_back(rule);
    GesturePracticePanelController::Environment env;
    env.readConfiguration = [config] { return config; };
    env.configurationCenter = &configuration.notifications;
    env.isAccessibilityGranted = [] { return true; };
    env.openAccessibilitySettings = [] {};
    env.reportActiveCount = [](int) {};
    env.refreshPracticeRects = [](std::optional<std::uint32_t>) {};
    auto practice = std::make_shared<GesturePracticePanelController>(nullptr, env, rule, std::vector{rule}, "Global");
    practice->present();
    QApplication::processEvents();
    expectReachable(*practice->window(), "practice");
    expectEscapeCloses(*practice->window(), "practice");
}

// The alerts as the program opens them: a notice, a question, a choice of three, and a
// destructive question whose default is to cancel. Escape answers the cancel button (the only
// button of a notice) and closes the box.
// The order a desktop's boxes put their buttons in (the platform theme's, which the style asks).
class ButtonLayoutStyle : public QProxyStyle {
public:
    explicit ButtonLayoutStyle(int layout) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), layout_(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonLayout) return layout_;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    int layout_;
};

class EveryAlertTest : public EveryWindowTest, public ::testing::WithParamInterface<QDialogButtonBox::ButtonLayout> {
protected:
    void SetUp() override {
        EveryWindowTest::SetUp();
        styleName_ = QApplication::style()->name();
        QApplication::setStyle(new ButtonLayoutStyle(GetParam()));
    }
    void TearDown() override {
        QApplication::setStyle(QStyleFactory::create(styleName_));
        EveryWindowTest::TearDown();
    }
    QString styleName_;
};

INSTANTIATE_TEST_SUITE_P(EachDesktopsButtonOrder, EveryAlertTest,
                         ::testing::Values(QDialogButtonBox::WinLayout, QDialogButtonBox::MacLayout, QDialogButtonBox::KdeLayout,
                                           QDialogButtonBox::GnomeLayout));

TEST_P(EveryAlertTest, TheAlerts) {
    QtAlertPresenter presenter(windows.log);
    using Alert = AlertPresenter::Alert;
    using Style = AlertPresenter::Style;
    const std::vector<Alert> alerts{
        {Style::informational, "Backup Restored", "Your rules are back.", {"OK"}},
        {Style::warning, "Download the Update?", "Fenro restarts when it is installed.", {"Download", "Later"}},
        {Style::warning, "Import Configuration File?", "The file holds 12 rules.", {"Safe Merge", "Overwrite", "Cancel"}},
        {.style = Style::critical, .message = "Delete All Rules?", .informativeText = "This cannot be undone.", .buttons = {"Delete", "Cancel"}, .cancelIsDefault = true},
    };
    for (const auto& alert : alerts) {
        SCOPED_TRACE(alert.message);
        std::optional<int> response;
        presenter.present(alert, false, [&](int r) { response = r; });
        QApplication::processEvents();
        QPointer<QMessageBox> box;
        for (auto* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        }
        ASSERT_TRUE(box);
        expectReachable(*box, alert.message);
        box->activateWindow();
        QApplication::processEvents();
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused && focused->window() == box ? focused : box.data(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(!box || !box->isVisible()) << "Escape from " << nameOf(focused);
        EXPECT_EQ(response, QtAlertPresenter::cancelResponse(alert.buttons.size()));
        if (box) box->close();
    }
}

// The cheat sheet shows over the stroke while the trigger button is held: it holds no control,
// and neither the keyboard nor the pointer reaches its window (both stay with the application
// under the stroke).
TEST_F(EveryWindowTest, TheCheatSheet) {
    QtGestureTrailWindow trail(nullptr);
    GestureTrailWindow::Presentation p;
    p.screen = {{0, 0}, {1440, 900}};
    p.startPoint = {600, 400};
    p.coachEnabled = true;
    GestureCoachSuggestion back;
    back.direction = back.pattern = "L";
    back.actionName = "Back";
    p.suggestions = {back};
    p.activeRules = {GestureRule::make(UUID::random(), "Back", "L", GestureType::mouseStroke("L"), ActionModel::semantic(SemanticActionType::navigateBack),
                                       true, true)};
    trail.show(p);
    platform::MainLoop::shared().runFor(0.7);
    QApplication::processEvents();
    ASSERT_TRUE(trail.canvasData().cheatSheetVisible);
    QWidget& window = *trail.canvas().window();
    EXPECT_TRUE(window.windowFlags().testFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus));
    std::vector<std::string> stops;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->focusPolicy() != Qt::NoFocus || isControl(w)) stops.push_back(nameOf(w));
    }
    EXPECT_EQ(stops, std::vector<std::string>{});
    EXPECT_EQ(window.focusPolicy(), Qt::NoFocus);
}

class EveryTrayWindowTest : public StatusBarControllerTest {};

TEST_F(EveryTrayWindowTest, TheCardInItsOwnWindow) {
    make();
    settle();
    ASSERT_TRUE(controller->cardHost()->isVisible());
    expectReachable(*controller->cardHost(), "card");
    expectEscapeCloses(*controller->cardHost(), "card");
}

TEST_F(EveryTrayWindowTest, TheCardInTheTrayPopUp) {
    env.trayAvailable = [] { return true; };
    make();
    controller->popUpStatusMenu();
    settle();
    ASSERT_TRUE(controller->cardHost()->isVisible());
    expectReachable(*controller->cardHost(), "pop-up");
    expectEscapeCloses(*controller->cardHost(), "pop-up");
}

TEST(EveryWalkthroughStepTest, EachStep) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    morvane::testing::TemporaryDirectory folder;
    platform::UserDefaults defaults{"fenro", folder.path()};
    AppConfig config = AppConfig::makeFactoryDefault();
    auto env = testing::grantedOnboardingEnvironment(defaults);
    env.openAccessibilitySettings = env.openInputMonitoringSettings = env.openSettings = env.openGestureSettings = env.showSpotlight = [] {};
    env.relaunch = [](int) { return false; };
    env.storeLanguage = [](AppLanguage) {};
    env.readConfiguration = [&config]() -> std::optional<AppConfig> { return config; };
    env.writeSetting = [&config](const std::function<void(AppConfig&)>& change) { change(config); };
    env.readinessSnapshot = [&config] {
        OnboardingReadinessSnapshot s;
        s.enabled = s.accessibility = s.inputMonitoring = s.gesturesRunning = s.trackpadRunning = true;
        s.config = config;
        return s;
    };
    env.aiChecks = {.hasRequestURL = [](const AIConfig&) { return true; }, .hasPreflightProblem = [](const AIConfig&) { return false; }};
    env.loginState = [] { return LoginItemState::disabled; };
    env.setLogin = [](bool) -> std::expected<void, std::string> { return {}; };
    env.resumeListening = env.retryListening = [] {};
    env.hasTray = [] { return true; };
    env.startsTimers = false;
    OnboardingWindowController walkthrough(nullptr, env);
    walkthrough.showWindow();
    QApplication::processEvents();
    for (int step = 0; step < OnboardingFlow::stepCount; ++step) {
        walkthrough.showStep(step);
        QApplication::processEvents();
        expectReachable(*walkthrough.window(), "step " + std::to_string(step + 1));
    }
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

} // namespace
} // namespace morvane::app::testing
