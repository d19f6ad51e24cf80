#include "MorvaneCore/Actions/VirtualKeyCode.hpp"

namespace morvane::VirtualKeyCode {

const std::unordered_set<Code>& intrinsicFunctionKeys() {
    static const std::unordered_set<Code> keys{64,  79,  80,  90,  96,  97,  98,  99,  100, 101, 103, 105, 106, 107, 109,
                                               111, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126};
    return keys;
}

const std::unordered_set<Code>& numericPadKeys() {
    static const std::unordered_set<Code> keys{65, 67, 69, 71, 75, 76, 78, 81, 82,  83,  84,
                                               85, 86, 87, 88, 89, 91, 92, 123, 124, 125, 126};
    return keys;
}

std::optional<Code> modifierKeyCode(KeyModifier modifier) {
    switch (modifier) {
    case KeyModifier::command: return 55;
    case KeyModifier::shift: return 56;
    case KeyModifier::option: return 58;
    case KeyModifier::control: return 59;
    case KeyModifier::fn: return std::nullopt;
    }
    return std::nullopt;
}

std::uint64_t modifierFlag(KeyModifier modifier) {
    switch (modifier) {
    case KeyModifier::command: return 0x100000;
    case KeyModifier::shift: return 0x20000;
    case KeyModifier::option: return 0x80000;
    case KeyModifier::control: return 0x40000;
    case KeyModifier::fn: return secondaryFnFlag;
    }
    return 0;
}

} // namespace morvane::VirtualKeyCode
