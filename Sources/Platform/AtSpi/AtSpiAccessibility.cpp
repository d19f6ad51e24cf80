/*
 * Answers accessibility questions about other processes by translating AX-style attribute and
 * action names into AT-SPI calls on the accessibility bus. An element's token leads to an Entry,
 * which is a bus object, the synthetic submenu of a menu object, or a node of an exported menu
 * tree, and each read or write branches on that kind. Object reads go through a Facts value bound
 * to one deadline, so a slow application costs one time-out at most per budget. The token, process
 * and time-out tables share mutex_, which is released before a bus call is made.
 */
#include "Platform/AtSpi/AtSpiAccessibility.hpp"

#if defined(FENRO_HAVE_SDBUS)

#include "Platform/AtSpi/AtSpiDetail.hpp"
#include "Platform/AtSpi/AtSpiEvents.hpp"
#include "Platform/AtSpi/AtSpiRoles.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvane::platform::atspi {

namespace {

using Error = AccessibilityError;
using Value = AccessibilityValue;

// Bounds the upward walk to the top level and the downward hit test, so a tree whose links form a
// loop still ends. The walk then answers noValue; the hit test keeps the element it has reached.
constexpr int maximumDepth = 64;
// How many elements the focus search without the collection interface looks at.
constexpr int focusSearchLimit = 400;

// Listed for bus objects whatever they support, so a listed name can still answer noValue, for
// example AXDescription when the description is empty.
const std::vector<std::string> commonAttributes{"AXRole", "AXSubrole", "AXRoleDescription", "AXTitle", "AXDescription",
                                                "AXIdentifier", "AXEnabled", "AXFocused", "AXPosition", "AXSize",
                                                "AXParent", "AXChildren", "AXWindow", "AXTopLevelUIElement"};
const std::vector<std::string> menuItemAttributes{"AXMenuItemCmdChar", "AXMenuItemCmdModifiers", "AXMenuItemCmdVirtualKey",
                                                  "AXMenuItemCmdGlyph", "AXMenuItemMarkChar"};
const std::vector<std::string> textAttributes{"AXValue", "AXSelectedText", "AXSelectedTextRange", "AXNumberOfCharacters"};

const char* const checkMark = "\u2713";

// An absent value travels as a successful result holding an error value, not as a failed result.
// attributeValues relies on that difference: a batch read keeps it in its slot, while a read that
// stops on errors turns it into a failure.
Value noValue() { return Value::error(Error::noValue); }

// Toolkits name the main action differently and in differing case, so the name is lowered before
// it is compared: "Click" and "click" both count as a press. The whole name has to match, so
// "click ancestor" does not.
bool isPressAction(std::string_view name) {
    std::string lower(name);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "click" || lower == "press" || lower == "activate" || lower == "toggle" || lower == "jump" ||
           lower == "open";
}

// The number of code points of a UTF-8 text (the bus counts characters, not bytes).
std::int32_t characterCount(std::string_view text) {
    std::int32_t count = 0;
    // Counts the bytes that do not continue a character, those whose top two bits are not 10. "é"
    // is C3 A9: C3 counts, A9 does not, which gives 1 for two bytes.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

} // namespace

AtSpiAccessibility::AtSpiAccessibility(Hooks hooks, std::string sessionBusAddress)
    : hooks_(std::move(hooks)), bus_(std::make_unique<AtSpiBus>(std::move(sessionBusAddress))) {}

// The event watcher is moved into a local declared outside the locked block, so it is destroyed
// after eventsMutex_ is released and while bus_ and the other members still exist. Destroying it
// inside the block would run its destructor with the lock held.
AtSpiAccessibility::~AtSpiAccessibility() {
    std::unique_ptr<AtSpiEvents> events;
    {
        std::lock_guard lock(eventsMutex_);
        events = std::move(events_);
    }
}

bool AtSpiAccessibility::available() { return bus_->accessibilityAddress().has_value(); }

std::optional<std::string> AtSpiAccessibility::unavailableReason() { return bus_->unavailableReason(); }

// Can be called repeatedly: a second call finds events_ set and does nothing. While the bus is
// unavailable nothing is stored, so a later call tries again.
void AtSpiAccessibility::watch() {
    std::lock_guard lock(eventsMutex_);
    if (events_ || !available()) return;
    events_ = std::make_unique<AtSpiEvents>(*this, *bus_->accessibilityAddress());
}

// ---- Time-outs --------------------------------------------------------------------------------

AccessibilityError AtSpiAccessibility::setMessagingTimeout(const AccessibilityElement& element, double seconds) {
    // Written as a negated comparison so that NaN is refused together with negative numbers.
    // Infinity is refused because deadlineFor converts the seconds to clock ticks, where it has no
    // representation.
    if (!(seconds >= 0) || !std::isfinite(seconds)) return Error::illegalArgument;
    std::lock_guard lock(mutex_);
    // Zero means "back to the inherited value": the system-wide element returns to defaultTimeout,
    // and another element loses its own entry and follows globalTimeout_ again.
    if (element.isSystemWide()) {
        globalTimeout_ = seconds == 0 ? defaultTimeout : seconds;
    } else if (seconds == 0) {
        timeouts_.erase(element);
    } else {
        timeouts_[element] = seconds;
    }
    return Error::success;
}

// Looks for a time-out stored under exactly this element and otherwise takes the global one. A
// time-out set on an application element is therefore used by calls that ask with that element,
// such as menuBar and focusedElement, and not by reads of the elements inside it.
double AtSpiAccessibility::messagingTimeout(const AccessibilityElement& element) {
    std::lock_guard lock(mutex_);
    if (auto it = timeouts_.find(element); it != timeouts_.end()) return it->second;
    return globalTimeout_;
}

Deadline AtSpiAccessibility::deadlineFor(const AccessibilityElement& element) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(messagingTimeout(element)));
}

// ---- Elements ---------------------------------------------------------------------------------

AccessibilityElement AtSpiAccessibility::entryElement(ProcessID pid, const std::string& key, int kind, const ObjectRef& object) {
    std::lock_guard lock(mutex_);
    // The key is the identity of the element. Finding it again returns the token handed out
    // before, which is what makes two values for the same object compare equal and hash alike.
    if (auto it = tokensByKey_.find(key); it != tokensByKey_.end()) return {pid, it->second};
    // nextToken_ only grows here, so a larger token means a younger entry. keepElementsBounded
    // depends on that order to find the oldest ones.
    const std::uint64_t token = tokenBit | nextToken_++;
    tokensByKey_.emplace(key, token);
    auto entry = std::make_shared<Entry>();
    entry->kind = static_cast<Entry::Kind>(kind);
    entry->pid = pid;
    entry->object = object;
    entries_.emplace(token, std::move(entry));
    // Runs last, once both tables hold the new element. Since the newest token is the largest and
    // the limit is at least 1, the element about to be returned is not among those dropped.
    keepElementsBounded();
    return {pid, token};
}

// Expects mutex_ to be held by the caller and does not take it itself. A dropped element answers
// invalidUIElement from then on, and asking for the same object again gives it a new token, so
// values kept from before no longer equal the new one.
void AtSpiAccessibility::keepElementsBounded() {
    if (entries_.size() <= elementLimit_) return;
    // Tokens are handed out in order, so the first entries are the oldest. A tenth goes at once:
    // each sweep of the keys is paid for by that many additions.
    const std::size_t keep = elementLimit_ - elementLimit_ / 10;
    // With a limit of 1000, the 1001st entry triggers the trim: keep is 900, the cut lies 101
    // entries in, and the next trim comes after another 101 additions. Below a limit of 10 the
    // tenth rounds to 0 and just the excess goes.
    auto cut = entries_.begin();
    std::advance(cut, static_cast<std::ptrdiff_t>(entries_.size() - keep));
    // Read before the erase, while the cut still tells where the kept entries begin. The two
    // sweeps below use this token to drop keys and time-outs that would otherwise point at entries
    // that are gone.
    const std::uint64_t oldestKept = cut->first;
    entries_.erase(entries_.begin(), cut);
    std::erase_if(tokensByKey_, [&](const auto& key) { return key.second < oldestKept; });
    // The comparison of tokens alone would also match application elements, whose token is 0 and
    // so lies below every cut, and their time-outs would be lost. The ownership test in front
    // prevents that.
    std::erase_if(timeouts_, [&](const auto& timeout) { return owns(timeout.first) && timeout.first.token < oldestKept; });
}

void AtSpiAccessibility::setElementLimit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    // A limit of 0 would keep nothing, and the trim would then read the oldest kept token from
    // past the end of the table.
    elementLimit_ = std::max<std::size_t>(limit, 1);
    keepElementsBounded();
}

std::size_t AtSpiAccessibility::elementCount() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

AccessibilityElement AtSpiAccessibility::elementOf(ProcessID pid, const ObjectRef& object) {
    // The key starts with the bus name between bars, as in "o|:1.42|/path", because
    // forgetGoneApplications removes an application's elements by that prefix. Changing the layout
    // here means changing it there.
    return entryElement(pid, "o|" + object.bus + "|" + object.path, static_cast<int>(Entry::Kind::object), object);
}

AccessibilityElement AtSpiAccessibility::submenuOf(ProcessID pid, const ObjectRef& object) {
    // Keyed under the object's bus, so it goes with the application's other elements.
    return entryElement(pid, "o|" + object.bus + "|" + object.path + "|submenu", static_cast<int>(Entry::Kind::submenu), object);
}

// Returns a copy, so the caller can work through slow bus calls without the lock, even if the
// entry is dropped meanwhile. The process must match as well as the token: a value that pairs a
// known token with another pid is refused.
std::optional<AtSpiAccessibility::Entry> AtSpiAccessibility::entryOf(const AccessibilityElement& element) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(element.token);
    if (it == entries_.end() || it->second->pid != element.pid) return std::nullopt;
    return *it->second;
}

// Looks in the cache, asks the bus daemon with the lock released, then takes the lock again to
// store the answer. Holding it across the call could stall the other users of these tables for up
// to 500 ms. A failed lookup is not stored, so the next call asks again.
std::optional<ProcessID> AtSpiAccessibility::processOfBus(const std::string& busName) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = pidsByBus_.find(busName); it != pidsByBus_.end()) return it->second;
    }
    const auto address = bus_->accessibilityAddress();
    if (!address) return std::nullopt;
    const auto pid = bus_->processOf(*address, busName, Clock::now() + std::chrono::milliseconds(500));
    if (!pid) return std::nullopt;
    std::lock_guard lock(mutex_);
    pidsByBus_[busName] = *pid;
    return *pid;
}

// Finds the bus name of a process. A cached name is returned without any message; otherwise the
// registry's list is read and the processes behind names not yet cached are looked up. An empty
// answer covers an unavailable bus, a failed registry call and a process that is not registered,
// and callers treat it as having no accessible content.
std::optional<std::string> AtSpiAccessibility::applicationBus(ProcessID pid, Deadline deadline) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& [name, owner] : pidsByBus_)
            if (owner == pid) return name;
    }
    // The registry daemon lists the applications; the bus daemon names their processes. Neither
    // is the application, so a hung one cannot hold this up.
    const auto address = bus_->accessibilityAddress();
    if (!address) return std::nullopt;
    // The registry call and the lookups after it share this one limit, the nearer of the caller's
    // deadline and 500 ms from now. A caller with 6 seconds left gives up 500 ms at most here and
    // keeps the rest for the application itself; one with 100 ms left stops after 100.
    const auto registryDeadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(500));
    Reply reply = bus_->call(*address, {"org.a11y.atspi.Registry", rootPath}, accessibleInterface, "GetChildren",
                             registryDeadline);
    std::vector<ObjectRef> applications;
    if (!reply || readObjects(reply.get(), applications) < 0) return std::nullopt;
    // The fresh list is also the occasion to clean up: names missing from it are dropped before
    // the new ones are added. As this follows a cache miss, a session that asks about known
    // processes alone does not reach it.
    forgetGoneApplications(applications);
    std::optional<std::string> found;
    for (const auto& application : applications) {
        {
            std::lock_guard lock(mutex_);
            if (pidsByBus_.contains(application.bus)) continue;
        }
        const auto owner = bus_->processOf(*address, application.bus, registryDeadline);
        if (!owner) continue;
        std::lock_guard lock(mutex_);
        // Stored even when it belongs to another process, and the loop goes on after a match, so
        // one pass fills the cache for the later questions about other applications.
        pidsByBus_[application.bus] = *owner;
        if (*owner == pid) found = application.bus;
    }
    return found;
}

void AtSpiAccessibility::forgetGoneApplications(const std::vector<ObjectRef>& registered) {
    // The elements of an application that has left the bus are gone for good: their entries go
    // too, so a long session does not keep every element it ever met.
    std::lock_guard lock(mutex_);
    // The iterator moves on either by hand or through the result of erase, since erasing the
    // current entry invalidates it.
    for (auto it = pidsByBus_.begin(); it != pidsByBus_.end();) {
        const bool present = std::ranges::any_of(registered, [&](const ObjectRef& r) { return r.bus == it->first; });
        if (present) {
            ++it;
            continue;
        }
        // The closing bar keeps the prefix to one name: without it ":1.4" would also match the
        // elements of ":1.42". The keys are sorted, so those with the prefix lie next to each
        // other and the loop stops at the first that lacks it.
        const std::string prefix = "o|" + it->first + "|";
        for (auto key = tokensByKey_.lower_bound(prefix); key != tokensByKey_.end() && key->first.starts_with(prefix);) {
            // The token is read from the key's entry before that entry is erased on the next line.
            entries_.erase(key->second);
            key = tokensByKey_.erase(key);
        }
        busShortcuts_.erase(it->first);
        it = pidsByBus_.erase(it);
    }
}

// Translates a top-level object into the window element that the hook knows for the same frame and
// title. Without extents or a hook there is no answer, and the callers fall back to the bus
// element, so AXParent and AXWindow still lead somewhere. A name that cannot be read is passed as
// an empty title.
std::optional<AccessibilityElement> AtSpiAccessibility::windowOfTopLevel(Facts& topLevel) {
    const auto frame = topLevel.extents();
    if (!frame || !hooks_.windowAt) return std::nullopt;
    const auto title = topLevel.name();
    return hooks_.windowAt(topLevel.pid(), *frame, title ? *title : std::string());
}

// ---- Attributes -------------------------------------------------------------------------------

AccessibilityResult<std::vector<std::string>> AtSpiAccessibility::attributeNames(const AccessibilityElement& element) {
    // Builds the list by kind: fixed for submenus, nearly fixed for exported menu nodes, and for
    // bus objects the common names plus those its role and interfaces call for. The first two need
    // no message to the application.
    const auto entry = entryOf(element);
    if (!entry) return std::unexpected(Error::invalidUIElement);
    if (entry->kind == Entry::Kind::submenu) return std::vector<std::string>{"AXRole", "AXTitle", "AXEnabled", "AXParent", "AXChildren"};
    if (entry->kind == Entry::Kind::menu) {
        std::vector<std::string> names{"AXRole", "AXTitle", "AXEnabled", "AXParent", "AXChildren"};
        const auto& node = entry->tree->nodes[static_cast<std::size_t>(entry->index)];
        // Node 0 is the bar itself and a container stands for an opened menu; neither is an item,
        // so neither gets the shortcut and mark attributes.
        if (entry->index != 0 && !node.container) names.insert(names.end(), menuItemAttributes.begin(), menuItemAttributes.end());
        return names;
    }
    Facts facts(*bus_, element.pid, entry->object, deadlineFor(element));
    const auto role = facts.role();
    if (!role) return std::unexpected(role.error());
    std::vector<std::string> names = commonAttributes;
    if (isMenuItem(*role)) names.insert(names.end(), menuItemAttributes.begin(), menuItemAttributes.end());
    // The same order as in textAttribute: an object with the Text interface is treated as text,
    // and the others get AXValue if they have a range value or are a toggle.
    if (facts.has("org.a11y.atspi.Text")) {
        names.insert(names.end(), textAttributes.begin(), textAttributes.end());
    } else if (facts.has("org.a11y.atspi.Value") || *role == Role::checkBox || *role == Role::toggleButton ||
               *role == Role::radioButton) {
        names.push_back("AXValue");
    }
    // Checked after the interface questions, so that a time-out among them is reported as an error
    // and not as a shorter but believable list.
    if (facts.fatal()) return std::unexpected(*facts.fatal());
    return names;
}

namespace {

// The shortcut and mark attributes of a menu item.
AccessibilityResult<AccessibilityValue> menuItemAttribute(AtSpiAccessibility::Facts& facts, std::string_view attribute) {
    const auto fail = [](Error e) -> AccessibilityResult<Value> { return std::unexpected(e); };
    const auto role = facts.role();
    if (!role) return fail(role.error());
    if (!isMenuItem(*role)) return fail(Error::attributeUnsupported);
    // Answered before the actions are asked for, because the mark depends on the state alone and
    // needs no key binding.
    if (attribute == "AXMenuItemMarkChar") {
        if (!facts.hasState(State::checked)) return noValue();
        return Value::string(checkMark);
    }
    if (attribute == "AXMenuItemCmdGlyph") return noValue();
    const auto actions = facts.actions();
    if (!actions) return fail(actions.error());
    std::optional<MenuShortcut> shortcut;
    // The shortcut comes from the key binding of the first action only. An item without actions,
    // or with a binding that does not parse, leaves it empty, and the three shortcut attributes
    // below then answer noValue.
    if (!actions->empty()) shortcut = shortcutFromAccelerator(acceleratorOfKeyBinding(actions->front().keyBinding));
    // A disabled item offers no action, so no key binding: its shortcut is not known here
    // (the exported menus give it).
    if (attribute == "AXMenuItemCmdModifiers") return shortcut ? Value::number(shortcut->modifiers) : noValue();
    if (attribute == "AXMenuItemCmdVirtualKey")
        return shortcut && shortcut->virtualKey ? Value::number(*shortcut->virtualKey) : noValue();
    if (attribute == "AXMenuItemCmdChar")
        return shortcut && shortcut->character ? Value::string(*shortcut->character) : noValue();
    return fail(Error::attributeUnsupported);
}

// The value and selection attributes: a text's content and selection, else a toggle's state or a
// range's value.
AccessibilityResult<AccessibilityValue> textAttribute(AtSpiAccessibility::Facts& facts, std::string_view attribute) {
    const auto fail = [](Error e) -> AccessibilityResult<Value> { return std::unexpected(e); };
    // The Text interface takes precedence over the toggle state and the range value, and in this
    // branch the reply depends on the attribute: content, character count, selected range or
    // selected text.
    if (facts.has("org.a11y.atspi.Text")) {
        const auto intProperty = [&](const char* name) -> AccessibilityResult<std::int32_t> {
            Reply reply = facts.property("org.a11y.atspi.Text", name);
            std::int32_t value = 0;
            if (!reply) return std::unexpected(reply.error);
            if (sd_bus_message_read(reply.get(), "i", &value) < 0) return std::unexpected(Error::failure);
            return value;
        };
        const auto text = [&](std::int32_t start, std::int32_t end) -> AccessibilityResult<Value> {
            Reply reply = facts.call("org.a11y.atspi.Text", "GetText",
                                     [&](sd_bus_message* m) { return sd_bus_message_append(m, "ii", start, end); });
            const char* value = nullptr;
            if (!reply) return std::unexpected(reply.error);
            if (sd_bus_message_read(reply.get(), "s", &value) < 0) return std::unexpected(Error::failure);
            return Value::string(value ? value : "");
        };
        // In AT-SPI an end offset of -1 means the end of the text, so this reads the content in
        // one message without asking for its length first.
        if (attribute == "AXValue") return text(0, -1);
        if (attribute == "AXNumberOfCharacters") {
            const auto count = intProperty("CharacterCount");
            if (!count) return fail(count.error());
            return Value::number(*count);
        }
        // The first selection, else the caret as an empty one.
        Reply reply = facts.call("org.a11y.atspi.Text", "GetSelection",
                                 [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); });
        std::int32_t start = 0, end = 0;
        // Three cases lead to the caret: the call failed, the reply did not parse, or the
        // selection is empty. If the failure was fatal the caret is not asked for, since that
        // message would fail in the same way.
        if (!reply || sd_bus_message_read(reply.get(), "ii", &start, &end) < 0 || start == end) {
            if (facts.fatal()) return fail(*facts.fatal());
            const auto caret = intProperty("CaretOffset");
            if (!caret) return fail(caret.error());
            // A negative caret offset is raised to 0, so the range that is returned never starts
            // below zero.
            start = end = std::max(0, *caret);
        }
        // Some selections come with the later end first. A reply of 7 and 3 becomes 3 and 7, which
        // gives the range location 3, length 4, and the text from 3 up to but not including 7.
        if (start > end) std::swap(start, end);
        if (attribute == "AXSelectedTextRange") return Value::range({start, end - start});
        // An empty range is answered here without a message to the application.
        if (start == end) return Value::string("");
        return text(start, end);
    }
    if (attribute != "AXValue") return fail(Error::attributeUnsupported);
    const auto role = facts.role();
    if (!role) return fail(role.error());
    // A toggle reports 1 or 0. Either state is enough, as a check box carries checked while a
    // toggle button may carry pressed.
    if (*role == Role::checkBox || *role == Role::toggleButton || *role == Role::radioButton)
        return Value::number(facts.hasState(State::checked) || facts.hasState(State::pressed) ? 1 : 0);
    if (facts.has("org.a11y.atspi.Value")) {
        Reply reply = facts.property("org.a11y.atspi.Value", "CurrentValue");
        double value = 0;
        if (!reply) return fail(reply.error);
        if (sd_bus_message_read(reply.get(), "d", &value) < 0) return fail(Error::failure);
        return Value::number(value);
    }
    // Separates "could not find out" from "has none": a time-out while asking for the interface
    // must not be read as a missing value.
    if (facts.fatal()) return fail(*facts.fatal());
    return noValue();
}

} // namespace

AccessibilityResult<AccessibilityValue> AtSpiAccessibility::objectAttribute(Facts& facts, std::string_view attribute) {
    const auto fail = [](Error e) -> AccessibilityResult<Value> { return std::unexpected(e); };
    if (attribute == "AXRole" || attribute == "AXSubrole") {
        const auto role = facts.role();
        if (!role) return fail(role.error());
        std::uint32_t parentRole = 0;
        // Only these two roles have names that depend on where they sit, so the parent's role is
        // asked for them alone and other objects are spared the extra message.
        if (*role == Role::menu || *role == Role::separator) {
            const auto p = facts.parentRole();
            if (!p) return fail(p.error());
            parentRole = *p;
        }
        const auto names = roleNames(*role, parentRole);
        if (attribute == "AXRole") return Value::string(names.role);
        if (names.subrole.empty()) return noValue();
        return Value::string(names.subrole);
    }
    if (attribute == "AXRoleDescription") {
        const auto text = facts.localizedRole();
        if (!text) return fail(text.error());
        return Value::string(*text);
    }
    if (attribute == "AXTitle" || attribute == "AXDescription" || attribute == "AXIdentifier") {
        const auto text = attribute == "AXTitle" ? facts.name() : attribute == "AXDescription" ? facts.description() : facts.identifier();
        if (!text) return fail(text.error());
        // An empty title is delivered as an empty string, while an empty description or identifier
        // counts as not set and answers noValue.
        if (attribute != "AXTitle" && text->empty()) return noValue();
        return Value::string(*text);
    }
    if (attribute == "AXEnabled" || attribute == "AXFocused") {
        const auto states = facts.states();
        if (!states) return fail(states.error());
        if (attribute == "AXFocused") return Value::boolean(facts.hasState(State::focused));
        // A separator is never enabled, as no menu's separator is.
        if (const auto role = facts.role(); role && *role == Role::separator) return Value::boolean(false);
        // Toolkits differ in which of the two states they set, so one of them is enough for the
        // element to count as enabled.
        return Value::boolean(facts.hasState(State::enabled) || facts.hasState(State::sensitive));
    }
    if (attribute == "AXPosition" || attribute == "AXSize") {
        const auto frame = facts.extents();
        // AXPosition and AXSize are listed for every object, so one that cannot report a box
        // answers that it has no value, not that the attribute is unknown. Other errors pass
        // through unchanged.
        if (!frame) return fail(frame.error() == Error::attributeUnsupported ? Error::noValue : frame.error());
        return attribute == "AXPosition" ? Value::point(frame->origin) : Value::size(frame->size);
    }
    if (attribute == "AXChildren") {
        // A menu shows one child, the synthetic submenu, which in turn lists the real children
        // through submenuAttribute. Going down reads menu, submenu, item; AXParent below leads
        // back up the same way, and the two must stay in step.
        if (const auto role = facts.role(); role && *role == Role::menu) {
            return Value::elements({submenuOf(facts.pid(), facts.object())});
        }
        const auto children = facts.children();
        if (!children) return fail(children.error());
        std::vector<AccessibilityElement> elements;
        for (const auto& child : *children) elements.push_back(elementOf(facts.pid(), child));
        return Value::elements(elements);
    }
    if (attribute == "AXParent") {
        const auto parent = facts.parent();
        if (!parent) return fail(parent.error());
        // An object directly under the application's root belongs to the application element; the
        // root object itself is not handed out as a parent.
        if (parent->path == rootPath || isNullObject(*parent)) return Value::element(AccessibilityElement::application(facts.pid()));
        // The parent gets its own set of facts but the same deadline, so looking one level up does
        // not extend the caller's budget.
        Facts up(*bus_, facts.pid(), *parent, facts.deadline());
        const auto role = up.role();
        if (role && isTopLevel(*role)) {
            if (auto window = windowOfTopLevel(up)) return Value::element(*window);
        }
        // The counterpart of the AXChildren rule: the parent of an item inside a menu is that
        // menu's submenu element, not the menu object.
        if (role && *role == Role::menu) return Value::element(submenuOf(facts.pid(), *parent));
        if (up.fatal()) return fail(*up.fatal());
        return Value::element(elementOf(facts.pid(), *parent));
    }
    if (attribute == "AXWindow" || attribute == "AXTopLevelUIElement") {
        ObjectRef current = facts.object();
        // Climbs until the parent is the root; the object standing there is the top level. From a
        // button in a panel in a frame, the third step finds the root above the frame and answers
        // with the frame's window, or with the frame's own element if no window matches it.
        for (int depth = 0; depth < maximumDepth; ++depth) {
            Facts step(*bus_, facts.pid(), current, facts.deadline());
            const auto parent = step.parent();
            if (!parent) return fail(parent.error());
            if (parent->path == rootPath || isNullObject(*parent)) {
                if (auto window = windowOfTopLevel(step)) return Value::element(*window);
                if (step.fatal()) return fail(*step.fatal());
                return Value::element(elementOf(facts.pid(), current));
            }
            current = *parent;
        }
        return noValue();
    }
    if (attribute.starts_with("AXMenuItem")) return menuItemAttribute(facts, attribute);
    if (attribute == "AXValue" || attribute == "AXSelectedText" || attribute == "AXSelectedTextRange" ||
        attribute == "AXNumberOfCharacters") {
        return textAttribute(facts, attribute);
    }
    return fail(Error::attributeUnsupported);
}

// Answers for the synthetic level between a menu and its items. Role, title and enabled state are
// constants; the parent is the opener itself and the children are the opener's real children, so
// opener must be the facts of the menu object.
AccessibilityResult<AccessibilityValue> AtSpiAccessibility::submenuAttribute(Facts& opener, std::string_view attribute) {
    if (attribute == "AXRole") return Value::string("AXMenu");
    if (attribute == "AXTitle") return Value::string("");
    if (attribute == "AXEnabled") return Value::boolean(true);
    if (attribute == "AXParent") return Value::element(elementOf(opener.pid(), opener.object()));
    if (attribute == "AXChildren") {
        const auto children = opener.children();
        if (!children) return std::unexpected(children.error());
        std::vector<AccessibilityElement> elements;
        for (const auto& child : *children) elements.push_back(elementOf(opener.pid(), child));
        return Value::elements(elements);
    }
    return std::unexpected(Error::attributeUnsupported);
}

// Answers from the menu tree stored with the entry, without asking the application again, so the
// values are those the tree was built with. Node 0 is the bar, and tokens has one entry for each
// node under the same index.
AccessibilityResult<AccessibilityValue> AtSpiAccessibility::menuAttribute(const Entry& entry, std::string_view attribute) {
    const MenuNode& node = entry.tree->nodes[static_cast<std::size_t>(entry.index)];
    const bool bar = entry.index == 0;
    if (node.container) {
        if (attribute == "AXRole") return Value::string("AXMenu");
        if (attribute == "AXTitle") return Value::string("");
        if (attribute == "AXEnabled") return Value::boolean(true);
        // Children and parent of a container are handled by the shared code further down; the
        // remaining names, the shortcut attributes among them, are refused here.
        if (attribute != "AXChildren" && attribute != "AXParent") return std::unexpected(Error::attributeUnsupported);
    }
    if (attribute == "AXRole") {
        if (bar) return Value::string("AXMenuBar");
        // A node directly under the bar is a title in the bar; deeper ones are items. Parent index
        // 0 is what tells them apart.
        return Value::string(node.parent == 0 ? "AXMenuBarItem" : "AXMenuItem");
    }
    if (attribute == "AXTitle") return Value::string(node.title);
    if (attribute == "AXEnabled") return Value::boolean(node.enabled);
    if (attribute == "AXChildren") {
        std::vector<AccessibilityElement> children;
        for (int child : node.children) children.push_back({entry.pid, entry.tree->tokens[static_cast<std::size_t>(child)]});
        return Value::elements(children);
    }
    if (attribute == "AXParent") {
        if (bar) return Value::element(AccessibilityElement::application(entry.pid));
        return Value::element({entry.pid, entry.tree->tokens[static_cast<std::size_t>(node.parent)]});
    }
    if (bar || !attribute.starts_with("AXMenuItem")) return std::unexpected(Error::attributeUnsupported);
    // A node without a toggle state is treated like one that is switched off: both have no mark.
    if (attribute == "AXMenuItemMarkChar") return node.toggled.value_or(false) ? Value::string(checkMark) : noValue();
    if (attribute == "AXMenuItemCmdGlyph") return noValue();
    const auto& shortcut = node.shortcut;
    if (attribute == "AXMenuItemCmdModifiers") return shortcut ? Value::number(shortcut->modifiers) : noValue();
    if (attribute == "AXMenuItemCmdVirtualKey")
        return shortcut && shortcut->virtualKey ? Value::number(*shortcut->virtualKey) : noValue();
    if (attribute == "AXMenuItemCmdChar") return shortcut && shortcut->character ? Value::string(*shortcut->character) : noValue();
    return std::unexpected(Error::attributeUnsupported);
}

AccessibilityResult<AccessibilityValue> AtSpiAccessibility::attributeValue(const AccessibilityElement& element,
                                                                            std::string_view attribute) {
    // A batch of one that stops on errors. That setting matters: success then means exactly one
    // real value, so taking the front is valid, and a noValue result reaches the caller as an
    // error.
    auto values = attributeValues(element, {std::string(attribute)}, true);
    if (!values) return std::unexpected(values.error());
    return std::move(values->front());
}

// With stopOnError the first problem ends the read. Without it the result has one entry for each
// requested name in the same order: AXRole, AXUnknown, AXTitle gives a string, an
// attributeUnsupported error value and a string.
AccessibilityResult<std::vector<AccessibilityValue>> AtSpiAccessibility::attributeValues(
    const AccessibilityElement& element, const std::vector<std::string>& attributes, bool stopOnError) {
    const auto entry = entryOf(element);
    if (!entry) return std::unexpected(Error::invalidUIElement);
    std::vector<Value> values;
    // One message: every attribute shares one budget, and each fact is asked once.
    Facts facts(*bus_, element.pid, entry->object, deadlineFor(element));
    for (const auto& attribute : attributes) {
        auto value = entry->kind == Entry::Kind::menu      ? menuAttribute(*entry, attribute)
                     : entry->kind == Entry::Kind::submenu ? submenuAttribute(facts, attribute)
                                                           : objectAttribute(facts, attribute);
        // Catches noValue, which comes back as a successful result holding an error value and
        // would otherwise pass as a real one.
        if (value && value->asError() && stopOnError) return std::unexpected(*value->asError());
        if (!value) {
            // These two errors end even a lenient batch: the application did not answer or the
            // object is gone, so the remaining attributes would have nothing reliable to read.
            // Other errors fill their slot and the loop goes on.
            if (stopOnError || value.error() == Error::cannotComplete || value.error() == Error::invalidUIElement)
                return std::unexpected(value.error());
            values.push_back(Value::error(value.error()));
            continue;
        }
        values.push_back(std::move(*value));
    }
    return values;
}

AccessibilityResult<std::size_t> AtSpiAccessibility::attributeValueCount(const AccessibilityElement& element,
                                                                         std::string_view attribute) {
    const auto entry = entryOf(element);
    if (!entry) return std::unexpected(Error::invalidUIElement);
    // The general way: read the whole attribute and count. An attribute that is not a list of
    // elements answers illegalArgument.
    const auto whole = [&]() -> AccessibilityResult<std::size_t> {
        auto value = attributeValue(element, attribute);
        if (!value) return std::unexpected(value.error());
        const auto elements = value->asElements();
        if (!elements) return std::unexpected(Error::illegalArgument);
        return elements->size();
    };
    // Only the children of a bus object have a cheaper way, asking for the count alone; the other
    // cases read the value and count it.
    if (entry->kind != Entry::Kind::object || attribute != "AXChildren") return whole();
    Facts facts(*bus_, element.pid, entry->object, deadlineFor(element));
    // A menu's children are the one submenu element standing for it.
    if (const auto role = facts.role(); !role || *role == Role::menu) return role ? whole() : std::unexpected(role.error());
    return facts.childCount();
}

// Returns a slice of a list attribute. A start past the end gives an empty list, not an error, and
// a long child list can be read in part without fetching the whole of it.
AccessibilityResult<std::vector<AccessibilityElement>> AtSpiAccessibility::attributeElements(const AccessibilityElement& element,
                                                                                            std::string_view attribute,
                                                                                            std::size_t index, std::size_t maxValues) {
    const auto entry = entryOf(element);
    if (!entry) return std::unexpected(Error::invalidUIElement);
    const auto whole = [&]() -> AccessibilityResult<std::vector<AccessibilityElement>> {
        auto value = attributeValue(element, attribute);
        if (!value) return std::unexpected(value.error());
        auto elements = value->asElements();
        if (!elements) return std::unexpected(Error::illegalArgument);
        if (index >= elements->size()) return std::vector<AccessibilityElement>{};
        // The length is cut to what remains before it is added, so a huge maxValues cannot
        // overflow the sum. With 10 elements, index 8 and maxValues 5, the end is 8 + 2 = 10.
        const auto end = index + std::min(maxValues, elements->size() - index);
        return std::vector<AccessibilityElement>(elements->begin() + static_cast<std::ptrdiff_t>(index),
                                                 elements->begin() + static_cast<std::ptrdiff_t>(end));
    };
    if (entry->kind != Entry::Kind::object || attribute != "AXChildren") return whole();
    Facts facts(*bus_, element.pid, entry->object, deadlineFor(element));
    // A menu has to take the general way, because its bus children are not its children here.
    // Asking by index would return the items themselves and bypass the submenu element.
    if (const auto role = facts.role(); !role || *role == Role::menu) return role ? whole() : std::unexpected(role.error());
    const auto count = facts.childCount();
    if (!count) return std::unexpected(count.error());
    if (index >= *count) return std::vector<AccessibilityElement>{};
    const std::size_t end = index + std::min(maxValues, *count - index);
    // Most of the list: one message for all of it. A few of a long list: one message each.
    if (end - index > 64 || end - index == *count) return whole();
    std::vector<AccessibilityElement> elements;
    for (std::size_t i = index; i < end; ++i) {
        const auto child = facts.childAt(i);
        if (!child) return std::unexpected(child.error());
        // Null references are left out, so a slice can hold fewer elements than were asked for.
        if (!isNullObject(*child)) elements.push_back(elementOf(element.pid, *child));
    }
    return elements;
}

// Writability follows from the interfaces: text changes need EditableText, selection needs Text,
// and focus needs Component together with the focusable state. Menu nodes and submenus are never
// settable. The interfaces are read first, so an object that does not answer gives an error and
// not a plain "no".
AccessibilityResult<bool> AtSpiAccessibility::isAttributeSettable(const AccessibilityElement& element, std::string_view attribute) {
    const auto entry = entryOf(element);
    if (!entry) return std::unexpected(Error::invalidUIElement);
    if (entry->kind != Entry::Kind::object) return false;
    Facts facts(*bus_, element.pid, entry->object, deadlineFor(element));
    const auto interfaces = facts.interfaces();
    if (!interfaces) return std::unexpected(interfaces.error());
    if (attribute == "AXValue" || attribute == "AXSelectedText") return facts.has("org.a11y.atspi.EditableText");
    if (attribute == "AXSelectedTextRange") return facts.has("org.a11y.atspi.Text");
    if (attribute == "AXFocused") return facts.has("org.a11y.atspi.Component") && facts.hasState(State::focusable);
    if (facts.fatal()) return std::unexpected(*facts.fatal());
    return false;
}

AccessibilityError AtSpiAccessibility::setAttributeValue(const AccessibilityElement& element, std::string_view attribute,
                                                         const AccessibilityValue& value) {
    const auto entry = entryOf(element);
    if (!entry) return Error::invalidUIElement;
    if (entry->kind != Entry::Kind::object) return Error::attributeUnsupported;
    Facts facts(*bus_, element.pid, entry->object, deadlineFor(element));
    // AT-SPI setters reply with a boolean. A message that failed keeps its own error; a reply of
    // false, or one that cannot be read, becomes failure. The selection code below relies on a
    // refusal arriving as failure.
    const auto succeeded = [](const Reply& reply) {
        int ok = 0;
        if (!reply) return reply.error;
        return sd_bus_message_read(reply.get(), "b", &ok) >= 0 && ok ? Error::success : Error::failure;
    };
    if (attribute == "AXFocused") {
        const auto flag = value.asBoolean();
        if (!flag) return Error::illegalArgument;
        // Focus can be taken but not given up through this interface, so a request to clear it is
        // accepted without sending anything.
        if (!*flag) return Error::success;
        return succeeded(facts.call("org.a11y.atspi.Component", "GrabFocus"));
    }
    if (attribute == "AXValue") {
        const auto* text = value.asString();
        if (!text) return Error::illegalArgument;
        // A missing interface and an unanswered question both look like "not there"; the fatal
        // error, when there is one, is reported in preference to attributeUnsupported.
        if (!facts.has("org.a11y.atspi.EditableText")) return facts.fatal().value_or(Error::attributeUnsupported);
        return succeeded(facts.call("org.a11y.atspi.EditableText", "SetTextContents",
                                    [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", text->c_str()); }));
    }
    if (attribute == "AXSelectedTextRange") {
        const auto range = value.asRange();
        if (!range || range->location < 0 || range->length < 0) return Error::illegalArgument;
        if (!facts.has("org.a11y.atspi.Text")) return facts.fatal().value_or(Error::attributeUnsupported);
        const auto start = static_cast<std::int32_t>(range->location);
        // The caller gives a start and a length, the bus takes a start and an end: location 3 with
        // length 4 becomes 3 and 7.
        const auto end = static_cast<std::int32_t>(range->location + range->length);
        // An empty range is a caret position, so it moves the caret instead of making a selection
        // of no characters.
        if (range->length == 0)
            return succeeded(facts.call("org.a11y.atspi.Text", "SetCaretOffset",
                                        [&](sd_bus_message* m) { return sd_bus_message_append(m, "i", start); }));
        Error result = succeeded(facts.call("org.a11y.atspi.Text", "SetSelection", [&](sd_bus_message* m) {
            return sd_bus_message_append(m, "iii", 0, start, end);
        }));
        // SetSelection changes an existing selection and can be refused when there is none, so a
        // refusal is followed by an attempt to add one. Other errors, a time-out for instance, are
        // returned without a second message.
        if (result == Error::failure) {
            result = succeeded(facts.call("org.a11y.atspi.Text", "AddSelection",
                                          [&](sd_bus_message* m) { return sd_bus_message_append(m, "ii", start, end); }));
        }
        return result;
    }
    if (attribute == "AXSelectedText") {
        const auto* text = value.asString();
        if (!text) return Error::illegalArgument;
        if (!facts.has("org.a11y.atspi.EditableText")) return facts.fatal().value_or(Error::attributeUnsupported);
        // Replaces the selection in up to three steps: delete it, insert the new text, place the
        // caret. The range is read first, while it is still there. Without a selection
        // textAttribute gives the caret as an empty range, so the text is inserted there.
        const auto range = objectAttribute(facts, "AXSelectedTextRange");
        if (!range) return range.error();
        const auto selection = range->asRange();
        if (!selection) return Error::failure;
        const auto start = static_cast<std::int32_t>(selection->location);
        const auto end = static_cast<std::int32_t>(selection->location + selection->length);
        // The deletion comes before the insertion so that start stays the right offset for both.
        // If it fails nothing has been inserted yet and the error is returned.
        if (end > start) {
            const Error deleted = succeeded(facts.call("org.a11y.atspi.EditableText", "DeleteText", [&](sd_bus_message* m) {
                return sd_bus_message_append(m, "ii", start, end);
            }));
            if (deleted != Error::success) return deleted;
        }
        // Replacing characters 3 to 7 with "né" deletes them, inserts at 3 with a byte length of
        // 3, and puts the caret at 3 + 2 = 5: the caret counts characters. An empty text only
        // deletes and leaves the caret at start.
        const std::int32_t length = characterCount(*text);
        if (length > 0) {
            // The length is in characters by the interface's word but in bytes for the common
            // toolkit; the byte count covers the whole text for either reading.
            const auto bytes = static_cast<std::int32_t>(text->size());
            const Error inserted = succeeded(facts.call("org.a11y.atspi.EditableText", "InsertText", [&](sd_bus_message* m) {
                return sd_bus_message_append(m, "isi", start, text->c_str(), bytes);
            }));
            if (inserted != Error::success) return inserted;
        }
        // The caret after the new text, as typing it would leave it.
        facts.call("org.a11y.atspi.Text", "SetCaretOffset",
                   [&](sd_bus_message* m) { return sd_bus_message_append(m, "i", start + length); });
        // The reply to the caret move is not looked at: the text has been replaced by then, so a
        // refused move does not turn the result into an error.
        return Error::success;
    }
    return Error::attributeUnsupported;
}

// ---- Actions ----------------------------------------------------------------------------------

AccessibilityResult<std::vector<std::string>> AtSpiAccessibility::actionNames(const AccessibilityElement& element) {
    // AXPress is the one action offered. Exported nodes are judged from their stored tree,
    // submenus offer nothing, and bus objects offer it when one of their actions has a press-like
    // name.
    const auto entry = entryOf(element);
    if (!entry) return std::unexpected(Error::invalidUIElement);
    if (entry->kind == Entry::Kind::menu) {
        const MenuNode& node = entry->tree->nodes[static_cast<std::size_t>(entry->index)];
        if (entry->index == 0 || node.separator || node.container || !node.enabled) return std::vector<std::string>{};
        // An item that opens a further menu is pressable only if pressableMenuTitle says so. The
        // test comes after the cheap ones, since it is given a deadline of its own.
        if (!node.children.empty() && !pressableMenuTitle(*entry, deadlineFor(element))) return std::vector<std::string>{};
        return std::vector<std::string>{"AXPress"};
    }
    if (entry->kind == Entry::Kind::submenu) return std::vector<std::string>{};
    Facts facts(*bus_, element.pid, entry->object, deadlineFor(element));
    const auto actions = facts.actions();
    if (!actions) return std::unexpected(actions.error());
    return hasPressAction(facts) ? std::vector<std::string>{"AXPress"} : std::vector<std::string>{};
}

// The element is checked before the action name, so a dropped element answers invalidUIElement
// whatever action is asked for.
AccessibilityError AtSpiAccessibility::performAction(const AccessibilityElement& element, std::string_view action) {
    const auto entry = entryOf(element);
    if (!entry) return Error::invalidUIElement;
    if (action != "AXPress") return Error::actionUnsupported;
    if (entry->kind == Entry::Kind::menu) return pressMenu(*entry, deadlineFor(element));
    if (entry->kind == Entry::Kind::submenu) return Error::actionUnsupported;
    Facts facts(*bus_, element.pid, entry->object, deadlineFor(element));
    return pressObject(facts);
}

// Takes the first action whose name means a press and triggers it by its position, which is how
// DoAction addresses actions. With "expand" and "activate" the index sent is 1. The position is
// therefore counted in the unfiltered list.
AccessibilityError pressObject(AtSpiAccessibility::Facts& facts) {
    const auto actions = facts.actions();
    if (!actions) return actions.error();
    const auto it = std::ranges::find_if(*actions, [](const ActionInfo& a) { return isPressAction(a.name); });
    if (it == actions->end()) return Error::actionUnsupported;
    const auto index = static_cast<std::int32_t>(it - actions->begin());
    Reply reply = facts.call("org.a11y.atspi.Action", "DoAction",
                             [&](sd_bus_message* m) { return sd_bus_message_append(m, "i", index); });
    if (!reply) return reply.error;
    int ok = 0;
    return sd_bus_message_read(reply.get(), "b", &ok) >= 0 && ok ? Error::success : Error::failure;
}

// A failed read of the actions also gives false, so callers that need to tell the two apart ask
// facts.actions() first, as actionNames does.
bool hasPressAction(AtSpiAccessibility::Facts& facts) {
    const auto actions = facts.actions();
    return actions && std::ranges::any_of(*actions, [](const ActionInfo& a) { return isPressAction(a.name); });
}

// ---- What the window elements take from here --------------------------------------------------

namespace {

// The application's top-level element the window at `windowFrame` shows: the one whose extents
// lie inside the frame (the frame holds the window manager's decoration too), the largest when
// several do.
std::optional<ObjectRef> topLevelIn(AtSpiBus& bus, ProcessID pid, const std::string& busName, Rect windowFrame,
                                    const std::string& title, Deadline deadline, std::optional<Point> point,
                                    std::optional<AccessibilityError>& fatal) {
    // The children of the root object are the application's top levels. An empty result with fatal
    // unset means that none fits; with fatal set the search was cut short, so callers have to look
    // at fatal first.
    AtSpiAccessibility::Facts root(bus, pid, {busName, rootPath}, deadline);
    const auto children = root.children();
    if (!children) {
        fatal = root.fatal();
        return std::nullopt;
    }
    std::optional<ObjectRef> best;
    double bestScore = -1;
    for (const auto& child : *children) {
        AtSpiAccessibility::Facts top(bus, pid, child, deadline);
        const auto extents = top.extents();
        // One unanswered question ends the search, because choosing among the top levels seen so
        // far could give the wrong window.
        if (top.fatal()) {
            fatal = top.fatal();
            return std::nullopt;
        }
        if (!extents || extents->size.width <= 0 || extents->size.height <= 0) continue;
        const Point center{extents->origin.x + extents->size.width / 2, extents->origin.y + extents->size.height / 2};
        if (!windowFrame.contains(center)) continue;
        // The hit test passes its point to rule out top levels that do not lie under it;
        // windowChildren passes none.
        if (point && !extents->contains(*point)) continue;
        // The top level that covers the window best: a dialog centred over its parent has its
        // centre inside both, and only the overlap tells them apart (the window's frame counts
        // the window manager's border, the top level does not).
        const double overlapWidth = std::min(extents->maxX(), windowFrame.maxX()) - std::max(extents->minX(), windowFrame.minX());
        const double overlapHeight = std::min(extents->maxY(), windowFrame.maxY()) - std::max(extents->minY(), windowFrame.minY());
        const double overlap = std::max(0.0, overlapWidth) * std::max(0.0, overlapHeight);
        const double covered = extents->size.width * extents->size.height + windowFrame.size.width * windowFrame.size.height - overlap;
        // Shared area divided by combined area, from 0 to 1. For a window of 800 by 600, a top
        // level of 780 by 560 inside it scores 436800 / 480000 = 0.91, and a dialog of 400 by 300
        // scores 0.25. A matching title doubles a score, so the dialog would reach 0.5 and still
        // lose.
        double score = covered > 0 ? overlap / covered : 0;
        if (!title.empty())
            if (const auto name = top.name(); name && *name == title) score *= 2;
        // Strictly greater, so the first of two equal candidates stays; the starting value of -1
        // lets even a score of 0 win when it is the sole candidate.
        if (score > bestScore) {
            best = child;
            bestScore = score;
        }
    }
    return best;
}

// The menu items the application shows now, with their boxes: one search, which the application
// runs, then one message per item. A closed menu's items are not showing.
std::vector<std::pair<ObjectRef, Rect>> shownMenuItemsOf(AtSpiBus& bus, ProcessID pid, const std::string& busName, Deadline deadline,
                                                         std::optional<AccessibilityError>& fatal) {
    AtSpiAccessibility::Facts root(bus, pid, {busName, rootPath}, deadline);
    std::int32_t roles[4] = {0, 0, 0, 0};
    // The roles form a set of 128 bits in four 32-bit words: a role numbered 35 sets bit 3 of word
    // 1.
    for (const std::uint32_t role : {Role::menu, Role::menuItem, Role::checkMenuItem, Role::radioMenuItem, Role::tearoffMenuItem})
        roles[role / 32] |= std::int32_t(1u << (role % 32));
    Reply reply = root.call("org.a11y.atspi.Collection", "GetMatches", [&](sd_bus_message* m) {
        const std::int32_t showingBit = 1 << State::showing;
        // Builds the match rule in the order of its signature: states, attributes, roles and
        // interfaces, each followed by how it is to be matched, and an invert flag at the end.
        // States must all be present, while one of the roles is enough. After a failed append r is
        // negative, so the later steps are skipped and the error is returned.
        int r = sd_bus_message_open_container(m, 'r', "aiia{ss}iaiiasib");
        if (r >= 0) r = sd_bus_message_append(m, "ai", 2, showingBit, 0);
        if (r >= 0) r = sd_bus_message_append(m, "i", 1);
        if (r >= 0) r = sd_bus_message_append(m, "a{ss}", 0);
        if (r >= 0) r = sd_bus_message_append(m, "i", 1);
        if (r >= 0) r = sd_bus_message_append(m, "ai", 4, roles[0], roles[1], roles[2], roles[3]);
        if (r >= 0) r = sd_bus_message_append(m, "i", 2);
        if (r >= 0) r = sd_bus_message_append(m, "as", 0);
        if (r >= 0) r = sd_bus_message_append(m, "ib", 1, 0);
        if (r >= 0) r = sd_bus_message_close_container(m);
        // Sort order, maximum count and whether to descend. A count of 0 sets no limit, as every
        // shown item is wanted; focusedElement sends 1.
        if (r >= 0) r = sd_bus_message_append(m, "uib", 1u, 0, 1);
        return r;
    });
    if (root.fatal()) {
        fatal = root.fatal();
        return {};
    }
    std::vector<ObjectRef> found;
    // An application without the collection interface yields an empty list and no error, so the
    // hit test goes on with the ordinary descent.
    if (!reply || readObjects(reply.get(), found) < 0) return {};
    std::vector<std::pair<ObjectRef, Rect>> shown;
    for (const auto& object : found) {
        if (isNullObject(object)) continue;
        AtSpiAccessibility::Facts item(bus, pid, object, deadline);
        const auto extents = item.extents();
        if (item.fatal()) {
            fatal = item.fatal();
            return {};
        }
        // Items without a box, or with an empty one, cannot be hit or drawn around and are left
        // out.
        if (extents && extents->size.width > 0 && extents->size.height > 0) shown.emplace_back(object, *extents);
    }
    return shown;
}

// The item of an open pop-up menu under `point`. A pop-up lies over the window it came from, but
// its items hang below the menu that opened it, not where a hit test through the window's own
// top level goes: asked there, a click on a menu item over a button reads as the button. So the
// items the application shows are asked for first, and the smallest that holds the point wins.
std::optional<ObjectRef> openMenuItemAt(AtSpiBus& bus, ProcessID pid, const std::string& busName, Point point,
                                        Deadline deadline, std::optional<AccessibilityError>& fatal) {
    // The search also returns menus, whose box can enclose those of their items; the smallest box
    // picks the innermost. When the search is cut short the list is empty and fatal is set, so an
    // empty result needs that check.
    std::optional<ObjectRef> best;
    double bestArea = 0;
    for (const auto& [object, box] : shownMenuItemsOf(bus, pid, busName, deadline, fatal)) {
        if (!box.contains(point)) continue;
        const double area = box.size.width * box.size.height;
        if (!best || area < bestArea) {
            best = object;
            bestArea = area;
        }
    }
    return best;
}

} // namespace

// Three stages under one deadline: an open menu item under the point, then the best top level
// containing it, then a descent from there. An empty optional, as opposed to an error, means that
// the application offers nothing finer than its window at this place.
AccessibilityResult<std::optional<AccessibilityElement>> AtSpiAccessibility::elementAt(ProcessID pid, Point point, Rect windowFrame) {
    if (!available()) return std::unexpected(Error::attributeUnsupported);
    const Deadline deadline = deadlineFor(AccessibilityElement::application(pid));
    const auto busName = applicationBus(pid, deadline);
    if (!busName) return std::optional<AccessibilityElement>{};
    std::optional<AccessibilityError> fatal;
    if (const auto item = openMenuItemAt(*bus_, pid, *busName, point, deadline, fatal)) return std::optional(elementOf(pid, *item));
    if (fatal) return std::unexpected(*fatal);
    const auto top = topLevelIn(*bus_, pid, *busName, windowFrame, "", deadline, point, fatal);
    if (fatal) return std::unexpected(*fatal);
    if (!top) return std::optional<AccessibilityElement>{};
    ObjectRef current = *top;
    for (int depth = 0; depth < maximumDepth; ++depth) {
        Facts facts(*bus_, pid, current, deadline);
        // Each object is asked for its descendant at the point, given in screen coordinates
        // rounded to whole pixels. Some toolkits answer with the direct child and others with a
        // deeper one, so the question is repeated until nothing new comes back.
        Reply reply = facts.call("org.a11y.atspi.Component", "GetAccessibleAtPoint", [&](sd_bus_message* m) {
            return sd_bus_message_append(m, "iiu", static_cast<std::int32_t>(std::lround(point.x)),
                                         static_cast<std::int32_t>(std::lround(point.y)), 0u);
        });
        if (facts.fatal()) return std::unexpected(*facts.fatal());
        ObjectRef next;
        // The hit test ends at the deepest object that answered: a failed call, an unreadable or
        // null reference, or an object that names itself. Without the last test such an object
        // would be asked until the depth limit.
        if (!reply || readObject(reply.get(), next) < 0 || isNullObject(next) || next == current) break;
        current = next;
    }
    // Nothing below the top level was found. The window is represented by another element, so the
    // top-level object is not returned in its place.
    if (current == *top) return std::optional<AccessibilityElement>{};
    return std::optional<AccessibilityElement>(elementOf(pid, current));
}

AccessibilityResult<std::vector<ShownMenuItem>> AtSpiAccessibility::shownMenuItems(ProcessID pid, double timeout) {
    if (!available()) return std::unexpected(Error::attributeUnsupported);
    // The caller's time-out is used here in place of the stored one. A negative value counts as 0,
    // which puts the deadline at the present moment.
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                     std::chrono::duration<double>(std::max(0.0, timeout)));
    const auto busName = applicationBus(pid, deadline);
    if (!busName) return std::vector<ShownMenuItem>{};
    std::optional<AccessibilityError> fatal;
    auto shown = shownMenuItemsOf(*bus_, pid, *busName, deadline, fatal);
    if (fatal) return std::unexpected(*fatal);
    std::vector<ShownMenuItem> items;
    for (const auto& [object, box] : shown) items.push_back({elementOf(pid, object), box});
    return items;
}

// Connects a window element with the bus: finds the top level that matches the window's frame and
// title and returns its children as elements. An application that is not on the bus, or has no
// matching top level, gives an empty list.
AccessibilityResult<std::vector<AccessibilityElement>> AtSpiAccessibility::windowChildren(const AccessibilityElement& window,
                                                                                         Rect windowFrame,
                                                                                         const std::string& title) {
    if (!available()) return std::unexpected(Error::attributeUnsupported);
    const Deadline deadline = deadlineFor(window);
    const auto busName = applicationBus(window.pid, deadline);
    if (!busName) return std::vector<AccessibilityElement>{};
    std::optional<AccessibilityError> fatal;
    const auto top = topLevelIn(*bus_, window.pid, *busName, windowFrame, title, deadline, std::nullopt, fatal);
    if (fatal) return std::unexpected(*fatal);
    if (!top) return std::vector<AccessibilityElement>{};
    Facts facts(*bus_, window.pid, *top, deadline);
    const auto children = facts.children();
    if (!children) return std::unexpected(children.error());
    std::vector<AccessibilityElement> elements;
    for (const auto& child : *children) elements.push_back(elementOf(window.pid, child));
    return elements;
}

AccessibilityResult<AccessibilityElement> AtSpiAccessibility::focusedElement(ProcessID pid) {
    if (!available()) return std::unexpected(Error::attributeUnsupported);
    const Deadline deadline = deadlineFor(AccessibilityElement::application(pid));
    const auto busName = applicationBus(pid, deadline);
    if (!busName) return std::unexpected(Error::noValue);
    Facts root(*bus_, pid, {*busName, rootPath}, deadline);
    // The collection interface asks the application to search its own tree: one message.
    Reply reply = root.call("org.a11y.atspi.Collection", "GetMatches", [](sd_bus_message* m) {
        // States are sent as a set of 64 bits in two 32-bit words. The shift into the first word
        // holds for states numbered below 32, and the second word stays 0.
        const std::int32_t focusedBit = 1 << State::focused;
        int r = sd_bus_message_open_container(m, 'r', "aiia{ss}iaiiasib");
        if (r >= 0) r = sd_bus_message_append(m, "ai", 2, focusedBit, 0);
        if (r >= 0) r = sd_bus_message_append(m, "i", 1);
        if (r >= 0) r = sd_bus_message_append(m, "a{ss}", 0);
        if (r >= 0) r = sd_bus_message_append(m, "i", 1);
        if (r >= 0) r = sd_bus_message_append(m, "ai", 4, 0, 0, 0, 0);
        if (r >= 0) r = sd_bus_message_append(m, "i", 1);
        if (r >= 0) r = sd_bus_message_append(m, "as", 0);
        if (r >= 0) r = sd_bus_message_append(m, "ib", 1, 0);
        if (r >= 0) r = sd_bus_message_close_container(m);
        if (r >= 0) r = sd_bus_message_append(m, "uib", 1u, 1, 1);
        return r;
    });
    if (root.fatal()) return std::unexpected(*root.fatal());
    std::vector<ObjectRef> found;
    if (reply && readObjects(reply.get(), found) >= 0) {
        std::erase_if(found, isNullObject);
        // A readable reply is final: an application that searched its tree and found no focus is
        // not searched a second time. The slower search below is for those whose reply failed or
        // did not parse.
        if (found.empty()) return std::unexpected(Error::noValue);
        return elementOf(pid, found.front());
    }
    // Without the collection interface: a bounded search through what is showing.
    std::vector<ObjectRef> queue;
    if (const auto children = root.children()) queue = *children;
    const std::size_t topLevels = queue.size();
    // Breadth first: children are appended while the loop runs. It works by index because growing
    // the vector would invalidate iterators. The limit applies to the elements examined, so the
    // queue itself can be longer.
    for (std::size_t i = 0; i < queue.size() && i < static_cast<std::size_t>(focusSearchLimit); ++i) {
        Facts facts(*bus_, pid, queue[i], deadline);
        const auto states = facts.states();
        if (facts.fatal()) return std::unexpected(*facts.fatal());
        if (!states) continue;
        if (facts.hasState(State::focused)) return elementOf(pid, queue[i]);
        // What is not showing holds no focus (a window itself may not say it shows).
        if (!facts.hasState(State::showing) && i >= topLevels) continue;
        if (const auto children = facts.children()) queue.insert(queue.end(), children->begin(), children->end());
    }
    return std::unexpected(Error::noValue);
}

// Tries the sources from exported menus to the accessibility bus, all within one deadline, and
// gives each window's hints a try. A specific source limits the search to that one; "best" goes
// through them in this order.
AccessibilityResult<AccessibilityElement> AtSpiAccessibility::menuBar(ProcessID pid, MenuSource source) {
    // The menus exported on the session bus need no accessibility bus: a desktop that reports
    // accessibility off (as many do by default) still has them read.
    const Deadline deadline = deadlineFor(AccessibilityElement::application(pid));
    const auto hints = hooks_.menuHints ? hooks_.menuHints(pid) : std::vector<WindowMenuHints>{};
    // Sorts a source's reply into "done" and "go on". A found bar and an error both end the
    // search, the error because it already used the shared budget; an empty result gives nullopt
    // and the next source is tried.
    const auto answer = [](const AccessibilityResult<std::optional<AccessibilityElement>>& result)
        -> std::optional<AccessibilityResult<AccessibilityElement>> {
        if (!result) return AccessibilityResult<AccessibilityElement>(std::unexpected(result.error()));
        if (*result) return AccessibilityResult<AccessibilityElement>(**result);
        return std::nullopt;
    };
    if (source == MenuSource::best || source == MenuSource::dbusMenu) {
        for (const auto& hint : hints)
            if (auto a = answer(dbusMenuBar(pid, hint, deadline))) return *a;
    }
    if (source == MenuSource::best || source == MenuSource::gtkMenuModel) {
        for (const auto& hint : hints)
            if (auto a = answer(gtkMenuBar(pid, hint, deadline))) return *a;
    }
    if (source == MenuSource::best || source == MenuSource::accessibilityBus) {
        // Placed inside this branch on purpose: the exported menus above are read even when the
        // accessibility bus is off.
        if (!available()) return std::unexpected(Error::attributeUnsupported);
        if (auto a = answer(accessibilityMenuBar(pid, deadline))) return *a;
    }
    return std::unexpected(Error::noValue);
}

// Wraps the object search and registers the result as an element. Both kinds of outcome are kept:
// an error stays an error, and "no bar" stays an empty optional, which lets menuBar tell them
// apart.
AccessibilityResult<std::optional<AccessibilityElement>> AtSpiAccessibility::accessibilityMenuBar(ProcessID pid, Deadline deadline) {
    const auto bar = accessibilityMenuBarObject(pid, deadline);
    if (!bar) return std::unexpected(bar.error());
    if (!*bar) return std::optional<AccessibilityElement>{};
    return std::optional<AccessibilityElement>(elementOf(pid, **bar));
}

AccessibilityResult<std::optional<ObjectRef>> AtSpiAccessibility::accessibilityMenuBarObject(ProcessID pid, Deadline deadline) {
    const auto busName = applicationBus(pid, deadline);
    if (!busName) return std::optional<ObjectRef>{};
    Facts root(*bus_, pid, {*busName, rootPath}, deadline);
    const auto tops = root.children();
    // A root that does not list its children counts as having no menu bar unless the failure was
    // fatal.
    if (!tops) return root.fatal() ? AccessibilityResult<std::optional<ObjectRef>>(std::unexpected(*root.fatal()))
                                   : std::optional<ObjectRef>{};
    // A menu bar sits near the top of its window: look three levels down, breadth first, the
    // active window's first.
    std::vector<ObjectRef> level;
    std::vector<ObjectRef> inactive;
    for (const auto& top : *tops) {
        Facts facts(*bus_, pid, top, deadline);
        (facts.hasState(State::active) ? level : inactive).push_back(top);
        if (facts.fatal()) return std::unexpected(*facts.fatal());
    }
    // The inactive windows follow the active ones, so if several windows have a bar at the same
    // depth, the active window's is met first.
    level.insert(level.end(), inactive.begin(), inactive.end());
    // Each pass tests the children of the current level. Frame, box, box, menu bar is found in the
    // third pass; one more box in between puts the bar out of reach.
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<ObjectRef> next;
        for (const auto& object : level) {
            Facts facts(*bus_, pid, object, deadline);
            const auto children = facts.children();
            if (facts.fatal()) return std::unexpected(*facts.fatal());
            if (!children) continue;
            for (const auto& child : *children) {
                Facts c(*bus_, pid, child, deadline);
                const auto role = c.role();
                if (c.fatal()) return std::unexpected(*c.fatal());
                if (role && *role == Role::menuBar) return std::optional<ObjectRef>(child);
                // Menu items are not searched further, as no bar lies inside them, and objects
                // whose role could not be read are dropped as well. This keeps the number of
                // messages down, since every child costs at least one.
                if (role && !isMenuItem(*role)) next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return std::optional<ObjectRef>{};
}

} // namespace morvane::platform::atspi

#endif
