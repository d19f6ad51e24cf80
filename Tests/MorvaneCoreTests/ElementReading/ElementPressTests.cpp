// The press procedure over a scripted element tree: which application, the bounded search, what
// counts as the same element, the re-validations and each failure kind.
#include "MorvaneCore/ElementReading/UIElementPress.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"

#include <gtest/gtest.h>

#include <map>

namespace morvane {
namespace {

using Node = UIElementPressNode<int>;
using F = UIElementPressFailure;

// Element 1 is the window; its children are the scripted controls.
struct Tree {
    // Scripted tree by element id. An id that a children list names but this map lacks is an
    // element that cannot be read, which is how the unreadable cases are made.
    std::map<int, Node> nodes;
    // The environment hands out a copy on each request, so a change made here during a search
    // shows when the procedure asks again.
    std::vector<UIElementPressApplication<int>> apps;
    std::optional<std::int32_t> front = 10;
    // Seconds on a scripted clock. Reads advance it by perRead, so a deadline falls after an exact
    // number of reads and no test has to wait.
    double clock = 0;
    double perRead = 0;
    bool permitted = true;
    bool scopeCurrent = true;
    std::vector<int> pressed;
    // Runs inside a read, before the node is looked up, so a test can change the tree, the
    // application or the permit in the middle of a search.
    std::function<void(int)> onRead;
    ActionExecutionResult pressAnswer = ActionExecutionResult::submitted();

    Tree() {
        addApp(10, 1);
        // The window has to be the first node: add() numbers from the map's size, and the scope
        // below names element 1 as its root. Its children are an engaged, empty list because add()
        // appends to it without a check.
        nodes[1] = Node{"Doc", "AXWindow", std::vector<int>{}, 10, std::nullopt, false, std::nullopt};
    }
    void addApp(std::int32_t pid, double launch) {
        UIElementPressApplication<int> app;
        app.pid = pid;
        app.bundle = "com.example.notes";
        app.instance = launch;
        app.element = 0;
        // Looks the pid up at the time of the call, so removing the entry from apps ends the
        // process. The captured this ties the application to this Tree, which must therefore stay
        // where it is.
        app.alive = [this, pid] { return std::ranges::any_of(apps, [&](const auto& a) { return a.pid == pid; }); };
        apps.push_back(app);
    }
    // Adds a control under a parent that is already in the tree and returns its id. Ids come from
    // the map's size: with the window and two controls present, the next is 4. Erasing a node
    // before adding another would break that numbering, so the tests erase after the tree is
    // built.
    int add(Node node, int parent = 1) {
        const int id = static_cast<int>(nodes.size()) + 1;
        // A pid of 0 in a spec means the default application, 10. A test about another process
        // names its pid outright.
        node.pid = node.pid ? node.pid : 10;
        if (!node.children) node.children = std::vector<int>{};
        nodes[id] = node;
        nodes[parent].children->push_back(id);
        return id;
    }
    // The enabled state has three values: true, false, and nullopt for a control that reports
    // none. The last leads to a different failure than false does.
    int button(std::string title, int parent = 1, std::optional<bool> enabled = true) {
        return add(Node{std::move(title), "AXButton", std::nullopt, 0, enabled, false, std::nullopt}, parent);
    }

    // The closures read the Tree's fields when they are called, not when they are made, so hooks
    // can alter the answers during a press. The environment must not outlive the Tree.
    UIElementPressEnvironment<int> environment() {
        UIElementPressEnvironment<int> env;
        env.permitted = [this] { return permitted; };
        env.applications = [this](const std::string&) { return apps; };
        env.frontmostPID = [this] { return front; };
        // Whatever the application or action, the search starts at element 1. Whether the scope
        // still holds is asked through a closure, so it can turn false between two checks.
        env.scope = [this](const UIElementPressApplication<int>&, const UIElementAction&, bool) {
            return std::optional(UIElementPressScope<int>{{1}, [this] { return scopeCurrent; }});
        };
        env.read = [this](const int& element) -> std::optional<Node> {
            // Time is charged before the lookup, so a read that finds nothing costs as much as one
            // that answers.
            clock += perRead;
            if (onRead) onRead(element);
            const auto it = nodes.find(element);
            if (it == nodes.end()) return std::nullopt;
            return it->second;
        };
        // The element is recorded whatever the answer is, so a refused press still appears in
        // pressed.
        env.press = [this](const int& element) {
            pressed.push_back(element);
            return pressAnswer;
        };
        env.now = [this] { return clock; };
        // The cast throws for anything but a double, so a test that replaces an instance must
        // store a double, as 7.0 does.
        env.sameInstance = [](const std::any& a, const std::any& b) { return std::any_cast<double>(a) == std::any_cast<double>(b); };
        return env;
    }
    // Runs the real procedure over the scripted environment. The 1.5 is a point on the Tree's
    // clock, not a length of time: a clock that already stands at 2 is past it before the first
    // read.
    ActionExecutionResult press(const UIElementAction& action, std::optional<std::int32_t> expected = std::nullopt,
                                ActionPermitPtr permit = nullptr) {
        return UIElementInspector::performPress(action, expected, permit, 1.5, environment());
    }
};

UIElementAction send(std::string role = "AXButton", std::optional<std::string> identifier = std::nullopt) {
    return {"com.example.notes", "Notes", "Send", std::move(role), std::move(identifier)};
}

ActionExecutionResult fails(F kind) { return pressFailure(kind); }

TEST(ElementPressTest, PressesTheOneEnabledMatch) {
    Tree tree;
    tree.button("Cancel");
    const int group = tree.add(Node{"", "AXGroup", std::nullopt, 0, std::nullopt, false, std::nullopt});
    // Matches the action's title "Send" although it differs in case and has spaces around it. It
    // sits one level down, so the search must descend into the group.
    const int target = tree.button(" send ", group);
    auto request = ActionExecutionRequest::make();
    // A permit comes from a request that is bound first and then claimed; the press receives the
    // permit while the test keeps the request to look at.
    ASSERT_TRUE(request->bind());
    const auto permit = request->claim();
    EXPECT_EQ(tree.press(send(), 10, permit), ActionExecutionResult::submitted());
    EXPECT_EQ(tree.pressed, std::vector{target});
    EXPECT_TRUE(request->hasBegun());

    // The identifier decides when the action has one: a changed title still matches, a same title
    // with another identifier does not.
    Tree byId;
    byId.add(Node{"Send", "AXButton", std::nullopt, 0, true, false, std::string("other")});
    const int renamed = byId.add(Node{"Submit", "AXButton", std::nullopt, 0, true, false, std::string("send-button")});
    EXPECT_EQ(byId.press(send("AXButton", "send-button")), ActionExecutionResult::submitted());
    EXPECT_EQ(byId.pressed, std::vector{renamed});
}

// The application is found by its identifier in any case, as menu commands find theirs: a
// window class "Galculator" is the application a rule stored as "galculator" names.
TEST(ElementPressTest, TheApplicationIsFoundByItsIdentifierInAnyCase) {
    for (const std::string stored : {"galculator", "Galculator", "GALCULATOR"}) {
        Tree tree;
        tree.apps.front().bundle = "Galculator";
        const int target = tree.button("Send");
        UIElementAction action = send();
        action.bundleIdentifier = stored;
        EXPECT_EQ(tree.press(action), ActionExecutionResult::submitted()) << stored;
        EXPECT_EQ(tree.pressed, std::vector{target}) << stored;
    }
    EXPECT_TRUE(platform::sameApplicationIdentifier("org.xfce.Mousepad", "org.xfce.mousepad"));
    EXPECT_FALSE(platform::sameApplicationIdentifier("org.xfce.mousepad", "org.xfce.mousepad2"));
    // Two empty identifiers are not the same application, so an action without one cannot match a
    // program that has none either.
    EXPECT_FALSE(platform::sameApplicationIdentifier("", ""));
}

// One row for each way a press can end without success. A row changes a fresh Tree, then gives the
// action, the expected process and the exact result.
TEST(ElementPressTest, EachFailureKind) {
    struct Case {
        const char* what;
        std::function<void(Tree&)> setup;
        UIElementAction action;
        std::optional<std::int32_t> expected;
        ActionExecutionResult result;
    };
    const std::vector<Case> cases{
        {"no accessibility permission", [](Tree& t) { t.permitted = false; }, send(), std::nullopt, fails(F::permission)},
        {"a blank title", [](Tree& t) { t.button("Send"); }, UIElementAction{"com.example.notes", "Notes", "  ", "AXButton", "id"},
         std::nullopt, fails(F::notFound)},
        {"a blank identifier", [](Tree& t) { t.button("Send"); }, send("AXButton", " "), std::nullopt, fails(F::notFound)},
        {"expected process 0", [](Tree& t) { t.button("Send"); }, send(), 0, fails(F::changed)},
        {"expected process not in front", [](Tree& t) { t.button("Send"); }, send(), 11, fails(F::changed)},
        {"the application is not running", [](Tree& t) { t.apps.clear(); }, send(), std::nullopt, fails(F::application)},
        {"two instances, neither in front",
         [](Tree& t) {
             t.addApp(11, 2);
             // Neither pid 10 nor pid 11 is in front, so nothing decides between the two
             // instances.
             t.front = 99;
             t.button("Send");
         },
         send(), std::nullopt, fails(F::ambiguous)},
        {"two enabled matches",
         [](Tree& t) {
             t.button("Send");
             t.button("send");
         },
         send(), std::nullopt, fails(F::ambiguous)},
        {"only a disabled match", [](Tree& t) { t.button("Send", 1, false); }, send(), std::nullopt, fails(F::notFound)},
        {"a match without an enabled state", [](Tree& t) { t.button("Send", 1, std::nullopt); }, send(), std::nullopt,
         fails(F::unavailable)},
        // Something was left unread: "not found" is said with its limit, not blamed on the application.
        {"an unreadable node", [](Tree& t) { t.nodes[1].children->push_back(99); }, send(), std::nullopt, fails(F::searchLimit)},
        {"a window that cannot be read at all", [](Tree& t) { t.nodes.erase(1); }, send(), std::nullopt, fails(F::unavailable)},
        {"a node of another process", [](Tree& t) { t.add(Node{"x", "AXGroup", std::nullopt, 12, std::nullopt, false, std::nullopt}); },
         send(), std::nullopt, fails(F::changed)},
        {"the scope changed before the press",
         [](Tree& t) {
             t.button("Send");
             // The tree holds two nodes, the window and the button, so size() < 2 is false and the
             // scope stops being current at the first read.
             t.onRead = [&t](int) { t.scopeCurrent = t.pressed.empty() && t.nodes.size() < 2; };
         },
         send(), std::nullopt, fails(F::changed)},
        {"the application relaunched after the search",
         [](Tree& t) {
             const int b = t.button("Send");
             t.onRead = [&t, b](int element) {
                 // The pid stays 10 and the launch value goes from 1 to 7, so the instance
                 // comparison is what has to notice the change. It happens as the button is read,
                 // after the application was chosen.
                 if (element == b) t.apps.front().instance = 7.0;
             };
         },
         send(), std::nullopt, fails(F::changed)},
        {"the deadline passes during the search",
         [](Tree& t) {
             // The window's read ends at 1.0, within the limit of 1.5, and the next ends at 2.0,
             // past it. As the window did answer, the result is the search limit and not an
             // unresponsive application.
             t.perRead = 1.0;
             t.button("Other");
             t.button("Send");
         },
         send(), std::nullopt, fails(F::searchLimit)},
        {"the deadline passes before anything answered",
         [](Tree& t) {
             // The very first read ends at 2.0, past 1.5, so nothing has answered in time.
             t.perRead = 2.0;
             t.button("Send");
         },
         send(), std::nullopt, fails(F::unavailable)},
        {"the press is refused", [](Tree& t) {
             t.button("Send");
             t.pressAnswer = UIElementInspector::pressResult(platform::AccessibilityError::actionUnsupported);
         },
         send(), std::nullopt, fails(F::refused)},
    };
    for (const auto& c : cases) {
        Tree tree;
        c.setup(tree);
        EXPECT_EQ(tree.press(c.action, c.expected), c.result) << c.what;
        // The refused row is left out because its press does reach the element; in the other rows
        // the procedure must stop before pressing.
        if (c.result != ActionExecutionResult::submitted() && c.what != std::string("the press is refused")) {
            EXPECT_TRUE(tree.pressed.empty()) << c.what;
        }
    }
}

TEST(ElementPressTest, NodeLimitHiddenElementsAndFrontmostInstance) {
    // 399 buttons under the window visit 400 elements; the 401st is past the limit, and the search
    // says so instead of blaming the application.
    Tree full;
    for (int i = 0; i < 398; ++i) full.button("b" + std::to_string(i));
    const int last = full.button("Send");
    EXPECT_EQ(full.press(send()), ActionExecutionResult::submitted());
    // Renaming the 400th element leaves the new button as the sole match, and that one is element
    // 401. The list of presses must then still hold the first press alone.
    full.nodes[last].title = "b398";
    full.button("Send");
    EXPECT_EQ(full.press(send()), fails(F::searchLimit));
    EXPECT_EQ(full.pressed, std::vector{last});

    // A hidden button is skipped with its subtree; a hidden menu is searched for a menu item.
    Tree hidden;
    const int panel = hidden.add(Node{"", "AXGroup", std::nullopt, 0, std::nullopt, true, std::nullopt});
    // This button is not hidden itself; its panel is, and that is enough to keep it out of the
    // search.
    hidden.button("Send", panel);
    EXPECT_EQ(hidden.press(send()), fails(F::notFound));
    const int menu = hidden.add(Node{"", "AXMenu", std::nullopt, 0, std::nullopt, true, std::nullopt});
    const int item = hidden.add(Node{"Send", "AXMenuItem", std::nullopt, 0, true, true, std::nullopt}, menu);
    EXPECT_EQ(hidden.press(send("AXMenuItem")), ActionExecutionResult::submitted());
    EXPECT_EQ(hidden.pressed, std::vector{item});

    // Of two instances the frontmost one is chosen.
    Tree two;
    two.addApp(11, 2);
    two.front = 11;
    // The window must belong to the chosen instance, since a node of another process ends the
    // search as changed. The button names pid 11 for the same reason.
    two.nodes[1].pid = 11;
    two.add(Node{"Send", "AXButton", std::nullopt, 11, true, false, std::nullopt});
    EXPECT_EQ(two.press(send()), ActionExecutionResult::submitted());

    // Already past the deadline: the first checkpoint answers.
    Tree late;
    late.button("Send");
    late.clock = 2;
    EXPECT_EQ(late.press(send()), fails(F::unavailable));
}

TEST(ElementPressTest, CancelledPermitPressesNothing) {
    Tree tree;
    tree.button("Other");
    tree.button("Send");
    auto request = ActionExecutionRequest::make();
    ASSERT_TRUE(request->bind());
    const auto permit = request->claim();
    // The permit is still good when the press starts and is withdrawn at the first read, so the
    // cancellation has to be noticed during the search.
    tree.onRead = [&](int) { request->cancel(); };
    EXPECT_EQ(tree.press(send(), std::nullopt, permit), ActionExecutionResult::cancelled());
    EXPECT_TRUE(tree.pressed.empty());

    auto withdrawn = ActionExecutionRequest::make();
    ASSERT_TRUE(withdrawn->bind());
    const auto late = withdrawn->claim();
    withdrawn->cancel();
    Tree other;
    other.permitted = false; // the cancellation is answered before anything else
    EXPECT_EQ(other.press(send(), std::nullopt, late), ActionExecutionResult::cancelled());
}

// A window whose list holds a hundred thousand rows, or whose one panel does not answer: the rest
// of the window is still searched, and the button beside them is pressed.
TEST(ElementPressTest, AHugeListOrASlowSubtreeIsSkippedAndTheButtonBesideItPressed) {
    const auto hugeList = [](Tree& t) {
        const int list = t.add(Node{"", "AXList", std::nullopt, 0, std::nullopt, false, std::nullopt});
        for (int i = 0; i < 16; ++i) t.add(Node{"row " + std::to_string(i), "AXRow", std::nullopt, 0, std::nullopt, false, std::nullopt}, list);
        // Sixteen rows are in the tree and 99,984 are reported as left out, which makes 100,000
        // without building them.
        t.nodes[list].omittedChildren = 99'984;
    };
    const auto slowPanel = [](Tree& t) {
        const int panel = t.add(Node{"", "AXGroup", std::nullopt, 0, std::nullopt, false, std::nullopt});
        t.button("Send", panel); // never reached: the panel itself does not answer
        t.onRead = [&t, panel](int element) {
            // The erasure comes before the lookup of this same read, so the panel gives no answer.
            // The "Send" beneath it is then out of reach and does not count as a second match.
            if (element == panel) t.nodes.erase(panel);
        };
    };
    for (const auto& [what, setup] : std::vector<std::pair<const char*, std::function<void(Tree&)>>>{{"huge list", hugeList}, {"slow panel", slowPanel}}) {
        Tree beside;
        setup(beside);
        const int target = beside.button("Send");
        EXPECT_EQ(beside.press(send()), ActionExecutionResult::submitted()) << what;
        EXPECT_EQ(beside.pressed, std::vector{target}) << what;

        // The same tree without a match: because part of it went unread, the absence is reported
        // as the search limit and not as "not found".
        Tree without;
        setup(without);
        without.button("Archive");
        EXPECT_EQ(without.press(send()), fails(F::searchLimit)) << what;
        EXPECT_TRUE(without.pressed.empty()) << what;
    }
    // A list searched whole that holds no match is a plain "not found".
    Tree small;
    const int list = small.add(Node{"", "AXList", std::nullopt, 0, std::nullopt, false, std::nullopt});
    small.add(Node{"row", "AXRow", std::nullopt, 0, std::nullopt, false, std::nullopt}, list);
    EXPECT_EQ(small.press(send()), fails(F::notFound));
    // The two failures need different texts, or the user could not tell a bounded search from an
    // application that does not answer.
    EXPECT_NE(L10n::tr("action.element.search_limit"), L10n::tr("action.element.unavailable"));
}

} // namespace
} // namespace morvane
