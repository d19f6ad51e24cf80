// The older program's rule lists: property lists (XML or binary read through libplist, the old
// text form by our own reader), walked for dictionaries that pair a stroke with a shortcut.
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "MorvaneCore/Exchange/PropertyListText.hpp"

#include "Platform/OnDemand/PropertyListOnDemand.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace morvane {

namespace {

// The reader and the release of its tree recurse: deeper lists are refused before reading.
constexpr std::size_t maximumDepth = PropertyListText::maximumDepth;

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

bool startsWith(std::string_view data, std::string_view prefix) { return data.substr(0, prefix.size()) == prefix; }

// Nesting of <array> and <dict> in XML text (self-closing ones do not nest).
std::size_t xmlDepth(std::string_view data) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    for (std::size_t at = data.find('<'); at != std::string_view::npos; at = data.find('<', at + 1)) {
        const auto rest = data.substr(at + 1);
        const bool closing = startsWith(rest, "/");
        const auto name = closing ? rest.substr(1) : rest;
        if (!startsWith(name, "array") && !startsWith(name, "dict")) continue;
        const auto end = rest.find('>');
        const bool selfClosing = end != std::string_view::npos && end > 0 && rest[end - 1] == '/';
        if (closing) {
            if (depth > 0) --depth;
        } else if (!selfClosing) {
            deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

std::uint64_t readBigEndian(std::string_view data, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(data[at + i]);
    return value;
}

// Nesting of arrays and dictionaries in a binary list, found from its object table alone; none
// when the table is not well formed (the reader then refuses it anyway).
std::optional<std::size_t> binaryDepth(std::string_view data) {
    if (data.size() < 8 + 32) return std::nullopt;
    const std::size_t trailer = data.size() - 32;
    const std::size_t offsetSize = static_cast<unsigned char>(data[trailer + 6]);
    const std::size_t refSize = static_cast<unsigned char>(data[trailer + 7]);
    const std::uint64_t count = readBigEndian(data, trailer + 8, 8);
    const std::uint64_t top = readBigEndian(data, trailer + 16, 8);
    const std::uint64_t table = readBigEndian(data, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count || table >= trailer ||
        count > (trailer - table) / offsetSize) {
        return std::nullopt;
    }
    const auto offsetOf = [&](std::uint64_t index) { return readBigEndian(data, table + index * offsetSize, offsetSize); };
    // Children of a container object: their indices.
    const auto children = [&](std::uint64_t index, std::vector<std::uint64_t>& out) -> bool {
        const std::uint64_t at = offsetOf(index);
        if (at >= table) return false;
        const unsigned char marker = static_cast<unsigned char>(data[at]);
        const unsigned kind = marker >> 4;
        if (kind != 0xA && kind != 0xD) return true;
        std::uint64_t length = marker & 0x0F;
        std::uint64_t start = at + 1;
        if (length == 0x0F) {
            if (start >= table) return false;
            const unsigned char lengthMarker = static_cast<unsigned char>(data[start]);
            if (lengthMarker >> 4 != 0x1) return false;
            const std::size_t bytes = std::size_t{1} << (lengthMarker & 0x0F);
            if (bytes > 8 || start + 1 + bytes > table) return false;
            length = readBigEndian(data, start + 1, bytes);
            start += 1 + bytes;
        }
        const std::uint64_t refs = kind == 0xD ? length * 2 : length;
        if (refs > (table - start) / refSize) return false;
        for (std::uint64_t i = (kind == 0xD ? length : 0); i < refs; ++i) {
            const auto child = readBigEndian(data, start + i * refSize, refSize);
            if (child >= count) return false;
            out.push_back(child);
        }
        return true;
    };
    // Depth-first with an explicit stack; a path longer than the limit ends the walk (cycles too).
    std::size_t deepest = 0;
    std::vector<std::pair<std::uint64_t, std::size_t>> stack{{top, 1}};
    std::size_t visits = 0;
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        // Shared references could make the tree the reader builds far larger than the file.
        if (deepest > maximumDepth || ++visits > data.size()) return maximumDepth + 1;
        std::vector<std::uint64_t> next;
        if (!children(index, next)) return std::nullopt;
        for (auto child : next) stack.emplace_back(child, depth + 1);
    }
    return deepest;
}

// Whether a string object of a binary list holds a NUL. The reader keeps such a text whole while
// its copying getters assert that it has none (for keys too), which would abort the program on a
// file someone imports: such a list is refused before reading.
bool binaryTextHoldsNul(std::string_view data) {
    const std::size_t trailer = data.size() - 32;
    const std::size_t offsetSize = static_cast<unsigned char>(data[trailer + 6]);
    const std::uint64_t count = readBigEndian(data, trailer + 8, 8);
    const std::uint64_t table = readBigEndian(data, trailer + 24, 8);
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::uint64_t at = readBigEndian(data, table + index * offsetSize, offsetSize);
        if (at >= table) continue;
        const unsigned char marker = static_cast<unsigned char>(data[at]);
        const unsigned kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6) continue;
        std::uint64_t length = marker & 0x0F;
        std::uint64_t start = at + 1;
        if (length == 0x0F) {
            if (start >= table) continue;
            const unsigned char lengthMarker = static_cast<unsigned char>(data[start]);
            const std::size_t bytes = std::size_t{1} << (lengthMarker & 0x0F);
            if (lengthMarker >> 4 != 0x1 || bytes > 8 || start + 1 + bytes > table) continue;
            length = readBigEndian(data, start + 1, bytes);
            start += 1 + bytes;
        }
        const std::uint64_t unit = kind == 0x6 ? 2 : 1;
        if (length > (table - start) / unit) continue;
        for (std::uint64_t i = 0; i < length; ++i) {
            if (readBigEndian(data, start + i * unit, unit) == 0) return true;
        }
    }
    return false;
}

// XML or binary, through libplist; none for anything else.
PlistHandle readLibraryPropertyList(std::string_view data) {
    if (data.empty() || data.size() > UINT32_MAX) return nullptr;
    plist_t root = nullptr;
    const auto length = static_cast<uint32_t>(data.size());
    if (startsWith(data, "bplist00")) {
        const auto depth = binaryDepth(data);
        if (!depth || *depth > maximumDepth || binaryTextHoldsNul(data)) return nullptr;
        plist_from_bin(data.data(), length, &root);
    } else {
        // A NUL is no character of XML at all.
        if (data.find('\0') != std::string_view::npos || xmlDepth(data) > maximumDepth) return nullptr;
        plist_from_xml(data.data(), length, &root);
    }
    return PlistHandle(root);
}

std::optional<std::string> stringValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    // Read with its length, never through the copying getter that asserts on a NUL inside (lists
    // with one are refused before reading; this stays safe whatever the reader lets through).
    std::uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(length));
}

// The library's tree as the walk reads it (its depth was bounded before reading).
PropertyListValue fromLibraryNode(plist_t node) {
    PropertyListValue value;
    switch (plist_get_node_type(node)) {
        case PLIST_STRING:
            value.kind = PropertyListValue::Kind::text;
            value.text = stringValue(node).value_or("");
            break;
        case PLIST_ARRAY: {
            value.kind = PropertyListValue::Kind::list;
            const uint32_t size = plist_array_get_size(node);
            for (uint32_t i = 0; i < size; ++i) value.items.push_back(fromLibraryNode(plist_array_get_item(node, i)));
            break;
        }
        case PLIST_DICT: {
            value.kind = PropertyListValue::Kind::dictionary;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            while (true) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iterator, &key, &item);
                if (!key) break;
                value.entries.insert_or_assign(std::string(key), fromLibraryNode(item));
                std::free(key);
            }
            std::free(iterator);
            break;
        }
        default: break;
    }
    return value;
}

// Binary lists start with their magic and XML with a tag; the rest is tried as the old text form.
std::optional<PropertyListValue> readPropertyList(std::string_view data) {
    std::string_view start = data.substr(0, 3) == "\xEF\xBB\xBF" ? data.substr(3) : data;
    while (!start.empty() && (start.front() == ' ' || start.front() == '\t' || start.front() == '\n' || start.front() == '\r')) {
        start.remove_prefix(1);
    }
    if (startsWith(data, "bplist00") || startsWith(start, "<")) {
        const PlistHandle root = readLibraryPropertyList(data);
        if (!root) return std::nullopt;
        return fromLibraryNode(static_cast<plist_t>(root.get()));
    }
    return PropertyListText::read(data);
}

std::optional<std::string> textValue(const PropertyListValue& value) {
    if (value.kind != PropertyListValue::Kind::text) return std::nullopt;
    // A text ends at a NUL, whichever reader kept one.
    return value.text.substr(0, value.text.find('\0'));
}

// The first key of `keys` whose value is a text.
std::optional<std::string> firstText(const std::map<std::string, const PropertyListValue*>& lowered, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const auto found = lowered.find(key);
        if (found == lowered.end()) continue;
        if (auto text = textValue(*found->second)) return text;
    }
    return std::nullopt;
}

} // namespace

std::expected<std::vector<GestureRule>, ConfigTransferError> ConfigurationTransfer::legacyRules(std::string_view data) {
    const auto root = readPropertyList(data);
    if (!root) return std::unexpected(ConfigTransferError::invalidFormat());

    std::vector<GestureRule> rules;
    std::vector<const PropertyListValue*> stack{&*root};
    while (!stack.empty()) {
        const PropertyListValue& node = *stack.back();
        stack.pop_back();
        if (node.kind == PropertyListValue::Kind::list) {
            for (auto it = node.items.rbegin(); it != node.items.rend(); ++it) stack.push_back(&*it);
            continue;
        }
        if (node.kind != PropertyListValue::Kind::dictionary) continue;

        // Keys in ascending order; of keys that differ only in case, the last one's value counts.
        std::map<std::string, const PropertyListValue*> lowered;
        for (const auto& [key, value] : node.entries) lowered[ExclusionText::lowercased(key)] = &value;

        const std::string pattern = GesturePattern::normalized(firstText(lowered, {"pattern", "gesture", "direction"}).value_or(""));
        const std::string shortcutText = firstText(lowered, {"shortcut", "key", "action"}).value_or("");
        if (GesturePattern::isValid(pattern)) {
            if (const auto parsed = ShortcutParser::parse(shortcutText)) {
                const std::string name =
                    firstText(lowered, {"name", "title"}).value_or(L10n::tr("gestures.modal.default_name_format", pattern));
                const auto gestureType = GestureType::mouseStroke(pattern);
                rules.push_back(GestureRule::make(UUID::random(), name, pattern, gestureType, parsed->action, true,
                                                  GestureRule::inferNameIsCustom(name, pattern, gestureType, parsed->action)));
            }
        }
        for (auto it = node.entries.rbegin(); it != node.entries.rend(); ++it) stack.push_back(&it->second);
    }
    if (rules.empty()) return std::unexpected(ConfigTransferError::noImportableRules());
    return rules;
}

} // namespace morvane
