#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/KeyModifier.hpp"
#include "MorvaneCore/Actions/KeyboardEventIO.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/InputEvent.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace morvane {

// Synthesized keyboard input: key chords, literal text and system-defined keys. Every emission
// takes the process-wide emission lane, builds all its events first and posts them only when
// posting is permitted, the request behind it can still be begun and the expected target is still
// in front. Every posted event carries the synthetic-event tag.
namespace KeySimulation {

using Hook = std::function<bool()>;

// "MORV" packed big-endian into the low 32 bits of the event-source user-data field.
inline constexpr std::int64_t syntheticEventTag = platform::fourCharCode("MORV");

// Pauses between posted events, in microseconds.
inline constexpr std::uint32_t modifierPause = 10'000;
inline constexpr std::uint32_t chordPause = 10'000;
inline constexpr std::uint32_t chordWithTransitionsPause = 15'000;
inline constexpr std::uint32_t systemKeyPause = 15'000;
inline constexpr std::uint32_t textPause = 5'000;

bool postKey(std::uint16_t code, const std::vector<KeyModifier>& modifiers, std::optional<platform::ProcessID> expectedPID,
             bool postToTarget, const ActionPermitPtr& permit, const Hook& beforeEmission, const Hook& whileWaiting,
             bool emitModifierTransitions);
// How far a text got: `typed` of its `total` characters went out. `untypeable` of them the
// keyboard has no way to type, and were left out; `windowGone` when the rest was given up at a
// continue after a stop, its window no longer in front; `focusLeft` when it stopped as the focus
// left its window while it typed.
struct TextProgress {
    std::size_t typed = 0;
    std::size_t total = 0;
    std::size_t untypeable = 0;
    bool windowGone = false;
    bool focusLeft = false;
};

bool postText(std::string_view text, std::optional<platform::ProcessID> expectedPID, const ActionPermitPtr& permit,
              TextProgress* progress = nullptr);
// `key` is a system-defined key number (platform::SystemKey). Always posted at the HID tap.
bool postSystemKey(std::int32_t key, std::optional<platform::ProcessID> expectedPID, const ActionPermitPtr& permit);

// The emitters. The caller holds the emission lane while calling them.
bool emitChord(std::uint16_t code, const std::vector<KeyModifier>& modifiers, bool emitModifierTransitions,
               const KeyboardEventIO& io);
// False also when a character was left out (the keyboard cannot type it): the rest is typed.
bool emitText(std::string_view text, const KeyboardEventIO& io, TextProgress* progress = nullptr);

// Shared checks, also used by callers that build their own record.
bool isEmissionStillWanted(const Hook& whileWaiting, const ActionPermitPtr& permit);
bool beginEmissionCheck(const Hook& beforeEmission, const ActionPermitPtr& permit);
std::optional<platform::ProcessID> liveFrontmostPID(std::optional<platform::ProcessID> expected);
bool isExpectedProcessFrontmost(platform::ProcessID expected,
                                const std::function<std::optional<platform::ProcessID>()>& frontmost);

// The live record of one emission: events from a fresh private event source, posted to the
// expected process when `postToTarget` is set (else at the HID tap), the target check when an
// expected process is named, and the begin check over `beforeEmission` and the permit.
KeyboardEventIO liveIO(std::optional<platform::ProcessID> expectedPID, bool postToTarget, const ActionPermitPtr& permit,
                       const Hook& beforeEmission);

// Stamps the event with the raw uptime clock and tags it as this program's own.
void stampAndTag(platform::InputEvent& event);

// For a process about to stop, any thread: no key of ours may stay down through the stop, or the
// person's next keys anywhere on the desktop come with our modifier. A chord under way runs to its
// last release (a few milliseconds), a text stops after the character it is typing, and
// `settled` runs once nothing of ours is down (on the thread that let go of the last key, or at
// once on the calling one). Until `resumeAfterStop` an emission waits before its next press (one
// on the main thread, which the continue needs, is given up); at the continue it goes on where its
// target is still in front (a text: the very window it was typing into, not another of the same
// program), and is given up, in the log and as its action's failure, where not.
void settleForStop(std::function<void()> settled);
void resumeAfterStop();

// For a process about to end, any thread: as for a stop, no key of ours may outlive it (the
// server's autorepeat would type it on and on). A chord under way runs to its last release, a
// text stops after the character it is typing, an emission waiting at a stop is given up, and
// none begins from now on. Waits at most `bound` for what is down to be let go; false when
// something still was then.
bool settleForExit(std::chrono::milliseconds bound);

} // namespace KeySimulation

} // namespace morvane
