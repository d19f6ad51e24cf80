// The inspection of the element under a click, for click teaching and for ordinary clicks. Every
// element gets a messaging time-out before it is asked anything; passive inspection also stops
// reading optional attributes at its deadline. Nothing read from the application is logged.
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"
#include "MorvaneCore/AppMenus/OpenMenuWatch.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "MorvaneCore/ElementReading/ElementAttributeReader.hpp"
#include "MorvaneCore/ElementReading/ClickedProcesses.hpp"
#include "MorvaneCore/ElementReading/SlowClickReadAggregator.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/WindowLookupEnvironment.hpp"
#include "Platform/ApplicationIdentifier.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace morvane::UIElementInspector {

namespace {

using platform::AccessibilityElement;
using platform::ProcessID;
using NodeInfo = InspectedElementSnapshot::NodeInfo;

constexpr double teachTimeout = 0.22;
constexpr double passiveTimeout = 0.1;
constexpr double passiveDeadline = 0.12;
constexpr int ancestorDepth = 18;
constexpr std::size_t childLimit = 4;
constexpr double popUpMargin = 4;
constexpr double slowInspectionMs = 150;
constexpr int flightFlushLimit = 80;
// A passive read waits this long at most for the open menus as they were at its press.
constexpr double menuAtPressWait = 1.5;
// A passive read left unanswered is made once more after this pause.
constexpr double busyRetryPause = 0.25;

std::atomic<bool> liveAccessInTests{false};

// Whether an open pop-up surface lies under the point: in the input-window snapshot, or among the
// windows no manager lists (a toolkit's open menu bypasses the window manager).
bool popUpSurfaceAt(platform::Point point) {
    const auto services = platform::services();
    const auto unmanaged = services->windowServer ? services->windowServer->unmanagedWindowList() : nullptr;
    static const std::vector<platform::WindowRow> none;
    const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, 0.5);
    return CachedInputWindows::popUpSurfaceAt(snapshot.get(), unmanaged ? *unmanaged : none, point, popUpMargin);
}

bool isContainerRole(std::string_view role) {
    for (std::string_view r : {"AXApplication", "AXWindow", "AXWebArea", "AXScrollArea", "AXGroup", "AXSplitGroup", "AXUnknown"}) {
        if (role == r) return true;
    }
    return false;
}

ElementChain ancestorChain(platform::Accessibility& ax, const AccessibilityElement& element, const ReadBudget& budget) {
    ElementChain chain;
    const auto roleOf = [&](const AccessibilityElement& e) {
        const auto value = ax.attributeValue(e, "AXRole");
        const auto* text = value ? value->asString() : nullptr;
        return text ? *text : std::string();
    };
    chain.emplace_back(element, roleOf(element));
    if (chain.back().second == "AXApplication") return chain;
    auto current = element;
    for (int depth = 0; depth < ancestorDepth; ++depth) {
        if (budget.passed()) break;
        ax.setMessagingTimeout(current, budget.timeoutNow());
        const auto parent = ax.attributeValue(current, "AXParent");
        const auto next = parent ? parent->asElement() : std::nullopt;
        if (!next) break;
        ax.setMessagingTimeout(*next, budget.timeoutNow());
        std::string role = budget.passed() ? std::string() : roleOf(*next);
        chain.emplace_back(*next, role);
        current = *next;
        if (role == "AXApplication") break;
    }
    return chain;
}

bool isStandaloneContextMenu(const ElementChain& chain) {
    bool inMenu = false;
    for (std::size_t i = 0; i < chain.size() && i < 3; ++i) {
        if (chain[i].second == "AXMenuItem" || chain[i].second == "AXMenu") inMenu = true;
    }
    if (!inMenu) return false;
    for (const auto& [element, role] : chain) {
        if (role == "AXMenuBar" || role == "AXMenuBarItem" || role == "AXPopUpButton" || role == "AXMenuButton") return false;
    }
    return true;
}

void recordInspectionTiming(bool passive, double start) {
    const double now = monotonicNowSeconds();
    const double elapsedMs = (now - start) * 1000;
    if (const auto summary = aggregator().record(elapsedMs, passive, now)) {
        FenroLog::debug("AXInspect", fmt::format("slow inspectClick summary(60s): count={} passive={} avg={:.1f}ms max={:.1f}ms",
                                                 summary->count, summary->passiveCount, summary->avgMs, summary->maxMs));
    }
    if (elapsedMs >= slowInspectionMs && aggregator().shouldFlushFlightRecorder(now)) {
        FenroLog::flushFlightRecorderToDisk(fmt::format("AXInspect slow {:.0f}ms", elapsedMs), flightFlushLimit, false);
    }
}

// The menus of the inspected application, from the shared menu-catalog service. Click teaching
// may read the menu bar there and then; a passive click only uses a fresh cached catalog and,
// without one, asks for a read in the background and answers as an application without menus.
InspectionMenuLookups menuLookups(ProcessID pid, const std::string& bundleId, const std::string& appName, bool passive) {
    if (pid <= 0) return InspectionMenuLookups::empty();
    auto& helper = AppMenuShortcutHelper::shared();
    const std::optional<std::string> bundle = bundleId.empty() ? std::nullopt : std::optional(bundleId);
    if (passive) {
        // Asked for only when the analysis needs the menus, and then once.
        struct Cached {
            bool asked = false;
            std::shared_ptr<const AppMenuCommandCatalog> catalog;
        };
        auto cached = std::make_shared<Cached>();
        const auto catalog = [&helper, pid, bundle, appName, cached]() -> const AppMenuCommandCatalog* {
            if (!cached->asked) {
                cached->asked = true;
                cached->catalog = helper.cachedCatalogIfFresh(pid, bundle, platform::clock().wall(), true);
                if (!cached->catalog && bundle) helper.prefetchCatalogAsync(pid, *bundle, appName.empty() ? *bundle : appName, "");
            }
            return cached->catalog.get();
        };
        InspectionMenuLookups lookups;
        lookups.commands = [catalog] {
            const auto* c = catalog();
            return c ? c->commands : std::vector<AppMenuCommand>{};
        };
        lookups.commandForTitle = [catalog](const std::string& title) {
            const auto* c = catalog();
            return c ? c->lookupByTitle(title) : AppMenuLookupResult::none();
        };
        lookups.commandForShortcut = [catalog](const CanonicalShortcutKey& key) {
            const auto* c = catalog();
            return c ? c->lookupByShortcut(key) : AppMenuLookupResult::none();
        };
        lookups.closeWindowShortcut = [catalog]() -> std::optional<ShortcutAction> {
            const auto* c = catalog();
            if (!c) return std::nullopt;
            const auto command = AppCloseCapability::findCloseWindowCommand(c->commands);
            return command && command->canonicalKey ? command->canonicalKey->shortcutAction() : std::nullopt;
        };
        return lookups;
    }
    InspectionMenuLookups lookups;
    lookups.commands = [&helper, pid, bundle] {
        const auto catalog = helper.cachedCatalogIfFresh(pid, bundle, platform::clock().wall(), true);
        return catalog ? catalog->commands : std::vector<AppMenuCommand>{};
    };
    lookups.commandForTitle = [&helper, pid, bundle](const std::string& title) { return helper.lookupCommandForTitle(title, pid, bundle); };
    lookups.commandForShortcut = [&helper, pid, bundle](const CanonicalShortcutKey& key) {
        const auto catalog = helper.loadCatalog(pid, bundle);
        return catalog ? catalog->lookupByShortcut(key) : AppMenuLookupResult::none();
    };
    lookups.closeWindowShortcut = [&helper, pid, bundle]() -> std::optional<ShortcutAction> {
        const auto catalog = helper.loadCatalog(pid, bundle);
        if (!catalog) return std::nullopt;
        const auto command = AppCloseCapability::findCloseWindowCommand(catalog->commands);
        return command && command->canonicalKey ? command->canonicalKey->shortcutAction() : std::nullopt;
    };
    return lookups;
}

struct Owner {
    ProcessID pid = 0;
    ApplicationIdentityInfo identity;
};

// The refusals by application, repeated after every change of process.
bool refusesApplication(const Owner& owner, const std::optional<std::string>& excludingBundleId) {
    if (excludingBundleId && !excludingBundleId->empty() && *excludingBundleId == owner.identity.bundleIdentifier) return true;
    if ((!owner.identity.bundleIdentifier.empty() || !owner.identity.appName.empty()) &&
        isIgnoredForInspection(owner.identity.bundleIdentifier, owner.identity.appName, owner.identity.executableName)) {
        return true;
    }
    return false;
}

// The element a press met: `pressed` where known already (an open menu's item); none on the frame
// the window manager drew around the window at the press, where the press met no element of the
// application, whatever lies at the point by now (the window grown or gone after a window button
// acted on the release); else the element at the point. `unanswered`: the application left the
// question of what lies at the point unanswered in its time.
std::optional<AccessibilityElement> elementPressed(platform::Accessibility& ax, const AccessibilityElement& systemWide, platform::Point point,
                                                   const std::optional<WindowClickHint>& hint,
                                                   const std::optional<AccessibilityElement>& pressed, bool& unanswered) {
    if (pressed) return pressed;
    if (hint && hint->decoration && hint->decoration->onFrame(point)) return std::nullopt;
    auto found = ax.elementAtPosition(systemWide, point);
    if (found) return *found;
    unanswered = found.error() == platform::AccessibilityError::cannotComplete;
    return std::nullopt;
}

// `pressed`: the element the click was pressed on, known already (an open menu's item); else the
// element at the point is asked for.
std::optional<InspectedClick> inspectElements(platform::Accessibility& ax, platform::Point point, const std::optional<std::string>& excludingBundleId,
                                              const std::optional<WindowClickHint>& hint, bool passive, double start,
                                              const std::set<ProcessID>& excluded,
                                              const std::optional<AccessibilityElement>& pressed = std::nullopt, bool* unanswered = nullptr) {
    const ReadBudget budget{passive ? std::optional<double>(start + passiveDeadline) : std::nullopt, passive ? passiveTimeout : teachTimeout};
    const double timeout = budget.timeout;

    const auto systemWide = platform::Accessibility::systemWideElement();
    ax.setMessagingTimeout(systemWide, timeout);
    bool hitUnanswered = false;
    std::optional<AccessibilityElement> hit = elementPressed(ax, systemWide, point, hint, pressed, hitUnanswered);
    if (unanswered) *unanswered = hitUnanswered;
    if (hit) ax.setMessagingTimeout(*hit, timeout);

    Owner owner;
    if (hit) owner.pid = resolveProcessIdentifier(ax, *hit, std::nullopt, timeout).value_or(hint ? hint->pid : 0);
    else owner.pid = hint ? hint->pid : 0;
    const auto adopt = [&](ProcessID pid) -> bool {
        if (excluded.contains(pid)) return false;
        owner.pid = pid;
        owner.identity = applicationIdentity(pid);
        return !refusesApplication(owner, excludingBundleId);
    };
    if (owner.pid > 0) {
        if (!adopt(owner.pid)) return std::nullopt;
    } else if (refusesApplication(owner, excludingBundleId)) {
        return std::nullopt;
    }

    ElementChain chain = hit ? ancestorChain(ax, *hit, budget) : ElementChain{};
    if (passive && isStandaloneContextMenu(chain)) {
        FenroLog::debug("AXInspect", fmt::format("passive standalone context-menu bailout pid={} bundle={}", owner.pid,
                                                 platform::KnownApplicationNames::ownName(owner.identity.bundleIdentifier)));
        return std::nullopt;
    }
    std::vector<NodeInfo> nodes = chain.empty() ? std::vector<NodeInfo>{} : readNodes(ax, chain, budget);
    ActionableChoice choice;
    if (!nodes.empty()) choice = chooseActionableNode(nodes);

    bool overPopUp = pressed.has_value();
    if (!overPopUp && !isLiveAccessRefused()) overPopUp = popUpSurfaceAt(point);

    if (!passive && !nodes.empty() && !choice.found && isContainerRole(nodes.front().role) && !overPopUp && owner.pid > 0 &&
        !excluded.contains(owner.pid) && !isIgnoredForInspection(owner.identity.bundleIdentifier, owner.identity.appName, owner.identity.executableName)) {
        const auto services = platform::services();
        const ProcessID own = services->workspace ? services->workspace->currentProcessID() : 0;
        if (WindowLookup::awakenAccessibility(owner.pid, own)) {
            if (auto again = ax.elementAtPosition(systemWide, point)) {
                ax.setMessagingTimeout(*again, timeout);
                const ProcessID pid = resolveProcessIdentifier(ax, *again, std::nullopt, timeout).value_or(owner.pid);
                if (!excluded.contains(pid)) {
                    Owner second{pid, applicationIdentity(pid)};
                    if (refusesApplication(second, excludingBundleId)) return std::nullopt;
                    auto secondChain = ancestorChain(ax, *again, ReadBudget{std::nullopt, timeout});
                    auto secondNodes = readNodes(ax, secondChain, ReadBudget{std::nullopt, timeout});
                    hit = *again;
                    chain = std::move(secondChain);
                    nodes = std::move(secondNodes);
                    choice = nodes.empty() ? ActionableChoice{} : chooseActionableNode(nodes);
                    owner = std::move(second);
                }
            }
        }
    }

    std::optional<platform::Rect> frame;
    // Where the desktop does not say where its window manager draws the window buttons, a click
    // at the top of a window is whatever the application shows there: no window command is
    // guessed from the place.
    const auto buttons = WindowButtonLayout::live();
    bool geometryAllowed = buttons.has_value();
    if (!hint) {
        if (overPopUp) {
            geometryAllowed = false;
        } else if (!(!nodes.empty() && choice.found)) {
            if (const auto window = windowUnderPoint(point, excluded)) {
                frame = window->second;
                if (owner.pid == 0) {
                    owner.pid = window->first;
                    owner.identity = applicationIdentity(owner.pid);
                }
            }
        }
    } else if (!hint->isStandardWindow || overPopUp) {
        geometryAllowed = false;
    } else {
        frame = hint->frame;
    }
    if (owner.pid > 0 && excluded.contains(owner.pid)) return std::nullopt;
    if (refusesApplication(owner, excludingBundleId)) return std::nullopt;

    const auto lookups = menuLookups(owner.pid, owner.identity.bundleIdentifier, owner.identity.appName, passive);
    if (nodes.empty()) {
        if (!geometryAllowed || SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(owner.identity.bundleIdentifier)) || !frame) {
            return std::nullopt;
        }
        const auto command = inferredTrafficLightActionAtPress(*frame, point, owner.identity.bundleIdentifier, buttons,
                                                               hint ? hint->decoration : std::nullopt);
        if (!command) return std::nullopt;
        InspectedElementSnapshot snapshot;
        snapshot.bundleIdentifier = owner.identity.bundleIdentifier;
        snapshot.appName = owner.identity.appName;
        snapshot.hit.role = "AXWindow";
        snapshot.windowFrame = frame;
        snapshot.clickPoint = point;
        if (hint) snapshot.decoration = hint->decoration;
        if (auto result = analyzeSnapshot(snapshot, lookups)) return result;
        InspectedClick click;
        click.title = displayName(*command);
        click.role = "AXButton";
        click.bundleIdentifier = owner.identity.bundleIdentifier;
        click.appName = owner.identity.appName;
        click.windowAction = command;
        click.isInteractive = true;
        click.shortcutSource = ClickShortcutSource::inferredTrafficLight;
        if (*command == WindowActionType::closeWindow) click.actionScope = CloseTargetScope::windowOrWorkspace;
        return click;
    }

    const auto& target = chain[choice.index].first;
    ax.setMessagingTimeout(target, budget.timeoutNow());
    if (!(passive && budget.passed())) {
        if (const auto pid = resolveProcessIdentifier(ax, target, budget.deadline, budget.timeoutNow())) {
            if (!adopt(*pid)) return std::nullopt;
        }
    }
    std::optional<std::string> titleText;
    std::vector<NodeInfo> children;
    if (!(passive && budget.passed())) titleText = readTitleUIElementText(ax, target, budget.timeoutNow());
    if (!(passive && budget.passed())) children = readDirectChildren(ax, target, childLimit, budget);

    InspectedElementSnapshot snapshot;
    snapshot.bundleIdentifier = owner.identity.bundleIdentifier;
    snapshot.appName = owner.identity.appName;
    snapshot.hit = nodes.front();
    snapshot.ancestors.assign(nodes.begin() + 1, nodes.end());
    snapshot.directChildren = std::move(children);
    snapshot.titleUIElementText = std::move(titleText);
    if (geometryAllowed) {
        snapshot.windowFrame = frame;
        snapshot.clickPoint = point;
        if (hint) snapshot.decoration = hint->decoration;
    }
    return analyzeSnapshot(snapshot, lookups);
}

// ---- A menu held open by the button -------------------------------------------------------------
//
// A person may press on a menu's title, drag to an item and release there. The release picks the
// item, and the application closes the menu as it takes the release: a read that starts then
// finds no open menu. So while the button that opened a menu from its bar is held, the item under
// the pointer is read again and again (on a queue of its own, never the tap thread's), and the
// release's own read takes the last item read where the release happened, once.

constexpr double heldFollowLimit = 20;     // seconds a menu is followed at most
constexpr double heldFollowPause = 0.025;  // between two reads of the item under the pointer
constexpr double heldPickTolerance = 4;    // the release is where the pointer was read
constexpr double heldPickLifetime = 0.6;   // seconds the item read last waits for the release
constexpr double heldFollowWait = 0.5;     // a release's read waits this long for the follow to end
constexpr std::uint32_t leftButton = 0;

struct HeldMenu {
    std::mutex lock;
    std::condition_variable ended;
    bool following = false;
    std::optional<platform::Point> point; // where the last item was read
    std::optional<InspectedClick> pick;
    double releasedAt = 0;
};
HeldMenu& heldMenu() {
    static auto* held = new HeldMenu();
    return *held;
}
platform::SerialQueue& followQueue() {
    static auto* queue = new platform::SerialQueue("fenro.menu-follow");
    return *queue;
}

bool isPickedMenuItem(const std::optional<InspectedClick>& click) {
    return click && click->role == "AXMenuItem" && !click->opensMenu && click->isInteractive && !click->title.empty();
}

void followHeldMenu(std::optional<std::string> excludingBundleId) {
    auto& held = heldMenu();
    {
        std::scoped_lock guard(held.lock);
        if (held.following) return;
        held.following = true;
        held.point.reset();
        held.pick.reset();
    }
    followQueue().async([excludingBundleId = std::move(excludingBundleId)] {
        auto& held = heldMenu();
        const auto services = platform::services();
        std::optional<platform::Point> point;
        std::optional<InspectedClick> pick;
        const double begun = monotonicNowSeconds();
        while (services->inputEvents && services->accessibility && services->inputEvents->buttonState(leftButton) &&
               monotonicNowSeconds() - begun < heldFollowLimit) {
            const auto at = services->inputEvents->pointerLocation();
            if (!point || platform::distance(*point, at) >= 1) {
                const double start = monotonicNowSeconds();
                auto read = inspectElements(*services->accessibility, at, excludingBundleId, std::nullopt, true, start,
                                            excludedProcessIdentifiers(excludingBundleId));
                // A read that ended after the release may have met the menu closing: the last one
                // made while the button was held stands.
                if (!services->inputEvents->buttonState(leftButton)) break;
                point = at;
                pick = isPickedMenuItem(read) ? std::move(read) : std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::duration<double>(heldFollowPause));
        }
        std::scoped_lock guard(held.lock);
        held.point = point;
        held.pick = std::move(pick);
        held.releasedAt = monotonicNowSeconds();
        held.following = false;
        held.ended.notify_all();
    });
}

// The item a held menu was released on, when `point` is where it was read; taken once.
std::optional<InspectedClick> takeHeldMenuPick(platform::Point point) {
    auto& held = heldMenu();
    std::unique_lock guard(held.lock);
    if (held.following) {
        held.ended.wait_for(guard, std::chrono::duration<double>(heldFollowWait), [&] { return !held.following; });
        if (held.following) return std::nullopt;
    }
    if (!held.pick || !held.point || platform::distance(*held.point, point) > heldPickTolerance ||
        monotonicNowSeconds() - held.releasedAt > heldPickLifetime)
        return std::nullopt;
    held.point.reset();
    return std::exchange(held.pick, std::nullopt);
}

} // namespace

SlowInspectClickAggregator& aggregator() {
    static auto* instance = new SlowInspectClickAggregator(35, 60, 60);
    return *instance;
}

void allowLiveAccessInTestProcess(bool allowed) { liveAccessInTests.store(allowed, std::memory_order_release); }

bool isLiveAccessRefused() { return RuntimeStorage::isTestProcess() && !liveAccessInTests.load(std::memory_order_acquire); }

std::optional<InspectedClick> inspectClick(platform::Point point, const std::optional<std::string>& excludingBundleId,
                                           const std::optional<WindowClickHint>& hint, bool passive, const std::optional<PassivePress>& press) {
    const double start = monotonicNowSeconds();
    const auto excluded = excludedProcessIdentifiers(excludingBundleId);
    if (hint && (excluded.contains(hint->pid) || isIgnoredProcess(hint->pid))) return std::nullopt;
    if (isPointOverExcludedWindow(point, excluded)) return std::nullopt;
    const auto services = platform::services();
    std::optional<InspectedClick> result;
    if (passive) result = takeHeldMenuPick(point);
    if (!result && services->accessibility) {
        // What lay under the press as the open menus were then: a menu closed by the release
        // before this read began leaves the element below it at the point.
        std::optional<AccessibilityElement> pressed;
        bool readAtPoint = true;
        if (passive && press) {
            const auto menu = OpenMenuWatch::shared().atPress(point, press->pressedAt, press->releasedAt, menuAtPressWait);
            switch (menu.kind) {
            case MenuAtPress::Kind::item: pressed = menu.item; break;
            // What lies at the point now is whatever the pop-up covered: nothing is counted.
            case MenuAtPress::Kind::popUpWithoutItem: readAtPoint = false; break;
            case MenuAtPress::Kind::unknown: readAtPoint = !press->overPopUpMenu; break;
            case MenuAtPress::Kind::noMenu: break;
            }
        }
        bool unanswered = false;
        if (readAtPoint)
            result = inspectElements(*services->accessibility, point, excludingBundleId, hint, passive, start, excluded, pressed, &unanswered);
        if (pressed && (!result || result->title.empty()))
            FenroLog::info("AXInspect", fmt::format("a pressed menu item read as nothing in {:.0f} ms", (monotonicNowSeconds() - start) * 1000));
        // The application may be busy with what the click does (a new tab, a new window, the menu
        // it opens) and leave the read unanswered: read once more a moment later, while the window
        // the click was in still lies under the point. Unanswered may come before this read's own
        // time-out has passed: the messages run to the time-out the last reader set for them all.
        if (readAtPoint && !result && passive && !pressed && hint && (unanswered || monotonicNowSeconds() - start >= passiveTimeout)) {
            std::this_thread::sleep_for(std::chrono::duration<double>(busyRetryPause));
            const auto under = windowUnderPoint(point, excluded);
            const auto near = [](const platform::Rect& a, const platform::Rect& b) {
                return std::abs(a.origin.x - b.origin.x) <= 2 && std::abs(a.origin.y - b.origin.y) <= 2 &&
                       std::abs(a.size.width - b.size.width) <= 2 && std::abs(a.size.height - b.size.height) <= 2;
            };
            if (under && (hint->pid <= 0 || under->first == hint->pid) && near(under->second, hint->frame))
                result = inspectElements(*services->accessibility, point, excludingBundleId, hint, passive, monotonicNowSeconds(), excluded);
        }
    }
    // A menu opened from its bar by a press still held: followed until the release.
    if (passive && result && result->opensMenu && result->role == "AXMenuBarItem" && services->inputEvents &&
        services->inputEvents->buttonState(leftButton))
        followHeldMenu(excludingBundleId);
    recordInspectionTiming(passive, start);
    return result;
}

std::optional<CapturedClickAction> inspect(platform::Point point, const std::optional<std::string>& excludingBundleId,
                                           const std::optional<WindowClickHint>& windowHint) {
    auto click = inspectClick(point, excludingBundleId, windowHint, false);
    // A menu's title is found again on the menu bar, where some menus offer nothing that opens
    // them: the card says so before a rule is saved that could never run.
    if (click && click->opensMenu && !click->title.empty() && !click->bundleIdentifier.empty())
        click->pressRefused = pressWouldBeRefused(UIElementAction{click->bundleIdentifier, click->appName, click->title, click->role, click->identifier});
    // Where the desktop keeps other applications' elements unreadable, what was read is the window
    // itself: a press of it could never run, so the card asks for keys instead of promising a click.
    if (click && !click->shortcut && !click->windowAction) {
        const auto ax = platform::services()->accessibility;
        click->pressUnreadable = ax && ax->unavailableReason().has_value();
    }
    return click;
}

std::optional<PassiveClickAction> inspectPassiveClick(platform::Point point, const std::optional<std::string>& excludingBundleId,
                                                      const std::optional<WindowClickHint>& windowHint, const std::optional<PassivePress>& press) {
    auto click = inspectClick(point, excludingBundleId, windowHint, true, press);
    if (!click || !click->isInteractive) return std::nullopt;
    if (click->title.empty() && !click->shortcut && !click->windowAction) return std::nullopt;
    return click->asPassiveClick();
}

} // namespace morvane::UIElementInspector
