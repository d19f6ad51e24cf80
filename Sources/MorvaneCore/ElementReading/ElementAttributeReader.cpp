// Reading the attributes of the elements an inspection visits. Every element gets its messaging
// time-out before it is asked anything; a failed or mistyped read is no value and is not logged.
#include "MorvaneCore/ElementReading/ElementAttributeReader.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::UIElementInspector {

namespace {

using platform::AccessibilityElement;
using platform::AccessibilityError;
using platform::AccessibilityValue;
using NodeInfo = InspectedElementSnapshot::NodeInfo;

// Reads accessibility elements into plain NodeInfo values under a time budget. readNodes goes
// through an element chain and calls readNodeInfo for each entry, which asks for most attributes
// in one batch and falls back to single reads. readDirectChildren and readTitleUIElementText read
// smaller sets for labels. The ReadBudget is checked between calls and sets each time-out, so a
// slow application leads to fewer filled fields rather than a long wait.
const std::vector<std::string>& batchAttributes() {
    // readNodeInfo takes the answers by position, from v[0] for the role to v[11] for the glyph,
    // so a name added or moved here must be matched there.
    static const std::vector<std::string> names{
        "AXRole", "AXSubrole", "AXTitle", "AXDescription", "AXHelp", "AXValue", "AXRoleDescription", "AXIdentifier",
        "AXMenuItemCmdChar", "AXMenuItemCmdModifiers", "AXMenuItemCmdVirtualKey", "AXMenuItemCmdGlyph",
    };
    return names;
}

// Sets no time-out itself; the caller must have done so for this element. Blank text comes back as
// no value.
std::optional<std::string> readText(platform::Accessibility& ax, const AccessibilityElement& element, std::string_view attribute) {
    const auto value = ax.attributeValue(element, attribute);
    return value ? stringValueText(*value) : std::nullopt;
}

std::optional<std::int64_t> integerOf(const AccessibilityValue& value) {
    const auto number = value.asNumber();
    // Converting an infinite or not-a-number value to an integer is undefined, so these are
    // refused first. Fractions are cut off: 2.9 becomes 2.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

std::vector<std::string> textList(const AccessibilityValue& value) {
    std::vector<std::string> out;
    const auto* array = value.asArray();
    if (!array) return out;
    for (const auto& entry : *array) {
        const auto* text = entry.asString();
        // One entry that is not text discards the whole list, so callers never see part of one.
        if (!text) return {};
        out.push_back(*text);
    }
    return out;
}

// After these errors further questions would most likely fail or wait as well, so readNodeInfo
// gives up on the element instead of trying single reads.
bool stopsTheApplication(AccessibilityError error) {
    return error == AccessibilityError::apiDisabled || error == AccessibilityError::notImplemented ||
           error == AccessibilityError::cannotComplete || error == AccessibilityError::invalidUIElement;
}

} // namespace

// Without a deadline the budget never runs out. Reaching the deadline exactly counts as passed.
bool ReadBudget::passed() const { return deadline && monotonicNowSeconds() >= *deadline; }

double ReadBudget::timeoutNow() const {
    if (!deadline) return timeout;
    const double remaining = *deadline - monotonicNowSeconds();
    if (remaining <= 0) return minimumTimeout;
    return std::max(minimumTimeout, std::min(remaining, timeout));
}

std::optional<std::string> stringValueText(const AccessibilityValue& value) {
    const auto* text = value.asString();
    if (!text) return std::nullopt;
    auto trimmed = UnicodeText::trimmed(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Trims only to test for blank text; the identifier is returned as the application wrote it.
std::optional<std::string> readIdentifier(platform::Accessibility& ax, const AccessibilityElement& element) {
    const auto value = ax.attributeValue(element, "AXIdentifier");
    if (!value) return std::nullopt;
    const auto* text = value->asString();
    if (!text || UnicodeText::trimmed(*text).empty()) return std::nullopt;
    return *text;
}

// knownRole stands until a role is read, so even a node whose reads fail keeps the role the caller
// already had.
NodeInfo readNodeInfo(platform::Accessibility& ax, const AccessibilityElement& element, const std::string& knownRole, const ReadBudget& budget) {
    ax.setMessagingTimeout(element, budget.timeoutNow());
    NodeInfo node;
    node.role = knownRole;
    const auto batch = ax.attributeValues(element, batchAttributes(), false);
    if (!batch && stopsTheApplication(batch.error())) return node;
    // The size must match before the answers are taken by position.
    if (batch && batch->size() == batchAttributes().size()) {
        const auto& v = *batch;
        if (auto role = stringValueText(v[0])) node.role = *role;
        node.subrole = stringValueText(v[1]);
        node.title = stringValueText(v[2]);
        node.description = stringValueText(v[3]);
        node.help = stringValueText(v[4]);
        node.valueText = stringValueText(v[5]);
        node.roleDescription = stringValueText(v[6]);
        node.identifier = stringValueText(v[7]);
        node.menuCmdChar = stringValueText(v[8]);
        // A missing modifier value becomes 0, whereas a missing key or glyph stays absent, so the
        // two cases can be told apart.
        node.menuCmdModifiers = integerOf(v[9]).value_or(0);
        node.menuCmdVirtualKey = integerOf(v[10]);
        node.menuCmdGlyph = integerOf(v[11]);
        if (!budget.passed() && ElementWordTables::hasDomClasses(node.role)) {
            ax.setMessagingTimeout(element, budget.timeoutNow());
            if (const auto classes = ax.attributeValue(element, "AXDOMClassList")) node.domClasses = textList(*classes);
        }
    } else {
        // The batch failed in a way that does not rule out single reads. Role, subrole and title
        // come first, as they matter most if time runs out; the menu key fields are not read on
        // this path and stay unset.
        if (budget.passed()) return node;
        ax.setMessagingTimeout(element, budget.timeoutNow());
        if (node.role.empty()) node.role = readText(ax, element, "AXRole").value_or("");
        node.subrole = readText(ax, element, "AXSubrole");
        node.title = readText(ax, element, "AXTitle");
        if (!budget.passed()) {
            node.description = readText(ax, element, "AXDescription");
            node.help = readText(ax, element, "AXHelp");
            node.valueText = readText(ax, element, "AXValue");
            node.roleDescription = readText(ax, element, "AXRoleDescription");
            node.identifier = readIdentifier(ax, element);
        }
    }
    // Plain controls and plain containers are not asked for their actions.
    if (!budget.passed() && !ElementWordTables::isInteractiveRole(node.role) &&
        !ElementWordTables::isInteractiveSubrole(node.subrole.value_or("")) && !ElementWordTables::isStructuralRole(node.role)) {
        ax.setMessagingTimeout(element, budget.timeoutNow());
        if (const auto actions = ax.actionNames(element)) node.actionNames = *actions;
    }
    return node;
}

// Gives exactly one node per chain entry, so indexes stay aligned. The first is read in full even
// after the deadline, because it is the element that matters most; later ones then keep only their
// known role.
std::vector<NodeInfo> readNodes(platform::Accessibility& ax, const ElementChain& chain, const ReadBudget& budget) {
    std::vector<NodeInfo> nodes;
    nodes.reserve(chain.size());
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (i == 0 || !budget.passed()) {
            nodes.push_back(readNodeInfo(ax, chain[i].first, chain[i].second, budget));
        } else {
            NodeInfo roleOnly;
            roleOnly.role = chain[i].second;
            nodes.push_back(std::move(roleOnly));
        }
    }
    return nodes;
}

// Sets a time-out for each child but not for the parent. When time runs out the list is simply
// shorter, and a child may lack its description and help.
std::vector<NodeInfo> readDirectChildren(platform::Accessibility& ax, const AccessibilityElement& element, std::size_t limit,
                                         const ReadBudget& budget) {
    std::vector<NodeInfo> out;
    const auto value = ax.attributeValue(element, "AXChildren");
    if (!value) return out;
    const auto children = value->asElements();
    if (!children) return out;
    for (std::size_t i = 0; i < children->size() && i < limit; ++i) {
        if (budget.passed()) break;
        const auto& child = (*children)[i];
        ax.setMessagingTimeout(child, budget.timeoutNow());
        NodeInfo node;
        node.role = readText(ax, child, "AXRole").value_or("");
        node.title = readText(ax, child, "AXTitle");
        node.valueText = readText(ax, child, "AXValue");
        if (!budget.passed()) {
            node.description = readText(ax, child, "AXDescription");
            node.help = readText(ax, child, "AXHelp");
        }
        out.push_back(std::move(node));
    }
    return out;
}

std::optional<std::string> readTitleUIElementText(platform::Accessibility& ax, const AccessibilityElement& element, double timeout) {
    const auto value = ax.attributeValue(element, "AXTitleUIElement");
    if (!value) return std::nullopt;
    const auto titleElement = value->asElement();
    if (!titleElement) return std::nullopt;
    // The title element is a different element from the one asked, so it needs its own time-out.
    ax.setMessagingTimeout(*titleElement, timeout);
    for (std::string_view attribute : {"AXValue", "AXTitle", "AXDescription"}) {
        const auto text = readText(ax, *titleElement, attribute);
        // An unusable value does not end the search; the title and then the description are still
        // tried.
        if (text && ElementWordTables::isUsableText(*text, 48)) return text;
    }
    return std::nullopt;
}

} // namespace morvane::UIElementInspector
