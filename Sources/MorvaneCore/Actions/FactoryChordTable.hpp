#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The Linux chord of the same meaning for the factory rules and built-in templates whose chord
// means something else on a Linux desktop (Resources/Linux/FactoryChords.json): back and forward,
// previous and next tab, the file manager's parent folder, and the like. Applied where the
// factory configuration, the templates and the editor's presets are built, to the chord a
// semantic back or forward resolves to and to the side buttons' presets; a chord a person
// records or imports is never rewritten.
class FactoryChordTable {
public:
    struct Row {
        std::string meaning;
        // Bundle identifiers; "*" for every profile.
        std::vector<std::string> applications;
        ShortcutAction from;
        ShortcutAction to;
    };

    static const FactoryChordTable& shared();
    static std::expected<FactoryChordTable, std::string> parse(std::string_view text);

    const std::vector<Row>& rows() const { return rows_; }
    // The action with the chord of the first row for `bundleIdentifier` whose `from` has the same
    // key code and the same modifiers in any order; every other action unchanged.
    ActionModel linuxForm(const ActionModel& action, std::string_view bundleIdentifier) const;
    // The same keys pressed: the same key code and the same modifiers in any order (labels aside).
    static bool sameKeys(const ShortcutAction& a, const ShortcutAction& b);

private:
    std::vector<Row> rows_;
};

} // namespace morvane
