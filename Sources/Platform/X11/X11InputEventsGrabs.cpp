#include "Platform/X11/X11InputEvents.hpp"
#include "Platform/X11/X11InputEventsDetail.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Host/SystemLog.hpp"
#include "Platform/SystemKey.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11KeyTable.hpp"
#include "Platform/X11/X11Keyboard.hpp"
#include "Platform/X11/X11Settings.hpp"

#include <fmt/format.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>
#include "Platform/X11/XcbXkb.hpp"
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

namespace morvane::platform::x11 {

namespace {

// The lock-state variants a modifier grab needs, or the chord is missed with CapsLock or NumLock on.
constexpr std::array<std::uint16_t, 4> lockVariants{0, XModifier::lock, XModifier::numLock,
                                                    XModifier::lock | XModifier::numLock};

} // namespace

// ---- Grabs ----------------------------------------------------------------------------------

void X11InputEvents::declareGrabs(const DeclaredGrabs& grabs) {
    std::uint64_t generation = 0;
    std::shared_ptr<const std::vector<DeclaredKeyGrab>> monitored;
    bool oneKeyApart = false;
    {
        std::lock_guard lock(mutex_);
        if (grabs == declared_ && appliedGeneration_ == declaredGeneration_ && declaredGeneration_ > 0) return;
        // Only a declaration one key away from the last can be a change of one key grab: any
        // other (the switcher's every key, say) goes to the control thread without being worked
        // out twice.
        oneKeyApart = grabs.buttons == declared_.buttons && grabs.wheel == declared_.wheel &&
                      (grabs.keys.size() == declared_.keys.size() + 1 || grabs.keys.size() + 1 == declared_.keys.size());
        declared_ = grabs;
        generation = ++declaredGeneration_;
        monitored = monitored_;
    }
    movesWanted_ = grabs.pointerMoves;
    updateMotionSelection();
    if (oneKeyApart && changeKeyGrabHere(grabs, *monitored, generation)) return;
    queueApplyGrabs();
}

void X11InputEvents::queueApplyGrabs(std::function<void()> then) {
    {
        std::lock_guard lock(mutex_);
        ++appliesQueued_;
    }
    control_.async([this, then = std::move(then)] {
        applyGrabs();
        if (then) then();
    });
}

bool X11InputEvents::setKeyMonitor(std::vector<DeclaredKeyGrab> keys, KeyMonitorHandler pressed, KeyMonitorRefusedHandler refused,
                                   KeyMonitorModifiersHandler modifiersTaken) {
    {
        std::lock_guard lock(mutex_);
        monitor_ = pressed ? std::make_shared<KeyMonitorHandler>(std::move(pressed)) : nullptr;
        monitorRefused_ = refused ? std::make_shared<KeyMonitorRefusedHandler>(std::move(refused)) : nullptr;
        monitorModifiers_ = modifiersTaken ? std::make_shared<KeyMonitorModifiersHandler>(std::move(modifiersTaken)) : nullptr;
        if (keys == *monitored_) return true;
        monitored_ = std::make_shared<const std::vector<DeclaredKeyGrab>>(std::move(keys));
        ++declaredGeneration_;
    }
    queueApplyGrabs();
    return true;
}

// The grab of one key for any modifiers comes and goes with every stroke of the trigger (Escape,
// once a tracked press is no longer a click). Nothing waits for it to be in force, and the server
// carries out one connection's requests in order, so the declaring thread (the tap's, at the
// stroke's start and at its release) sends it itself and goes on: no round trip of the control
// thread at every stroke, and no hand-back queued behind one. What an event made before the change may still show is told by
// the request's own sequence. The server's answer is looked at later (at the next such change, or
// by the control thread); a refusal hands the declaration to the control thread, which asks
// again and reports it. Any other change, or one made while the control thread has one under way,
// goes there as before.
std::optional<std::pair<X11InputEvents::GrabKey, bool>> X11InputEvents::soleDifference(const std::vector<GrabKey>& from,
                                                                                       const std::vector<GrabKey>& to) {
    // Sizes one apart are the only ones one key can tell apart, and then the longer list holds
    // it: past the first place the two part, the rest of the longer one must equal the rest of
    // the shorter. Equality runs over the lists twice as fast as ordering does, and the grabs in
    // place are most of a hundred.
    const bool added = to.size() == from.size() + 1;
    if (!added && from.size() != to.size() + 1) return std::nullopt;
    const auto& longer = added ? to : from;
    const auto& shorter = added ? from : to;
    const auto at = static_cast<std::size_t>(std::ranges::mismatch(shorter, longer).in1 - shorter.begin());
    if (!std::equal(shorter.begin() + static_cast<std::ptrdiff_t>(at), shorter.end(), longer.begin() + static_cast<std::ptrdiff_t>(at) + 1))
        return std::nullopt;
    return std::pair{longer[at], added};
}

bool X11InputEvents::changeKeyGrabHere(const DeclaredGrabs& grabs, const std::vector<DeclaredKeyGrab>& monitored, std::uint64_t generation) {
    if (!listening_ || !connection_->isAlive()) return false;
    const auto wanted = wantedGrabKeys(grabs, monitored);
    std::lock_guard lock(mutex_);
    if (declaredGeneration_ != generation || appliesQueued_ > 0 || grabsSuspended_ || !failures_.empty()) return false;
    if (!keyGrabAnswersAccepted()) return false;
    const auto difference = soleDifference(installed_, *wanted);
    if (!difference) return false;
    const auto& [key, added] = *difference;
    if (!key.isKey || !key.anyModifiers) return false;
    std::uint32_t last = 0;
    if (!added) {
        last = ungrab(key);
    } else {
        const auto cookie = sendGrab(key);
        keyGrabAnswers_.emplace_back(key, cookie);
        last = cookie.sequence;
    }
    // On the reading thread it goes out with what that thread writes next (the press of a click
    // handed back at the same release: one write, one wake of the server) or before it sleeps.
    if (!connection_->isEventThread()) xcb_flush(connection_->get());
    changing_.push_back(key);
    std::ranges::sort(changing_);
    changing_.erase(std::ranges::unique(changing_).begin(), changing_.end());
    changeDoneAt_ = last;
    // The one key in or out, in its place: the list then equals the wanted one.
    const auto at = std::ranges::lower_bound(installed_, key);
    if (added) {
        installed_.insert(at, key);
    } else {
        installed_.erase(at);
    }
    appliedGeneration_ = std::max(appliedGeneration_, generation);
    ++grabChangesHere_;
    grabsApplied_.notify_all();
    return true;
}

std::shared_ptr<const std::vector<X11InputEvents::GrabKey>> X11InputEvents::wantedGrabKeys(const DeclaredGrabs& grabs,
                                                                                          const std::vector<DeclaredKeyGrab>& monitored) {
    // Read before the keycodes: a keymap loaded meanwhile leaves this answer under the older count.
    const std::uint64_t keymap = keyboard_->mapGeneration();
    {
        std::lock_guard lock(wantedMutex_);
        for (std::size_t i = 0; i < wanted_.size(); ++i) {
            auto& kept = wanted_[i];
            if (!kept || kept->keymap != keymap || kept->grabs != grabs || kept->monitored != monitored) continue;
            if (i > 0) std::swap(wanted_[0], kept);
            return wanted_[0]->wanted;
        }
    }
    DeclaredGrabs all = grabs;
    all.keys.insert(all.keys.end(), monitored.begin(), monitored.end());
    // Only the keys: which declaration each came from matters to the control thread's report alone.
    auto wanted = std::make_shared<const std::vector<GrabKey>>(grabKeysFor(all, nullptr));
    std::lock_guard lock(wantedMutex_);
    wanted_[1] = std::move(wanted_[0]);
    wanted_[0] = WantedGrabKeys{grabs, monitored, keymap, wanted};
    return wanted;
}

void X11InputEvents::logRefusedGrab(const GrabKey& key) {
    {
        // Said once while it stays refused: the grab is asked for again every few seconds.
        std::lock_guard lock(mutex_);
        if (std::ranges::find(reportedRefusals_, key) != reportedRefusals_.end()) return;
        reportedRefusals_.push_back(key);
    }
    SystemLog::write(SystemLog::Level::warning, "X11",
                     fmt::format("Another client holds the grab of {} {} (modifiers 0x{:x}); that binding cannot "
                                 "swallow its events",
                                 key.isKey ? "keycode" : "button", key.detail, key.mods));
}

bool X11InputEvents::keyGrabAnswersAccepted() {
    bool accepted = true;
    std::erase_if(keyGrabAnswers_, [&](const auto& sent) {
        const auto& [key, cookie] = sent;
        void* answer = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection_->get(), cookie.sequence, &answer, &error) == 0) return false;
        auto reply = connection_->take(static_cast<xcb_input_xi_passive_grab_device_reply_t*>(answer), error);
        // For any modifiers there is one combination to refuse: any refusal leaves the key to
        // whoever holds it.
        if (!reply || xcb_input_xi_passive_grab_device_modifiers_length(reply.get()) > 0) {
            ungrab(key);
            std::erase(installed_, key);
            refusedElsewhere_.push_back(key);
            accepted = false;
        }
        return true;
    });
    return accepted;
}

std::vector<X11InputEvents::GrabKey> X11InputEvents::grabKeysFor(const DeclaredGrabs& grabs,
                                                                  std::map<GrabKey, GrabFailure>* origin) const {
    std::vector<GrabKey> keys;
    keys.reserve(grabs.buttons.size() + grabs.keys.size() + (grabs.wheel ? 4 : 0));
    for (const auto& button : grabs.buttons) {
        GrabKey key{false, xButtonOf(button.button), xModifiersForFlags(button.modifiers), button.anyModifiers};
        if (key.anyModifiers) key.mods = 0;
        if (origin) origin->emplace(key, GrabFailure{.button = button});
        keys.push_back(key);
    }
    for (const auto& declared : grabs.keys) {
        const auto keycode = keyboard_->keycodeForVirtualKey(declared.keyCode);
        if (!keycode) continue; // the layout has no such key: nothing to grab
        GrabKey key{true, *keycode, xModifiersForFlags(declared.modifiers), declared.anyModifiers};
        if (key.anyModifiers) key.mods = 0;
        if (origin) origin->emplace(key, GrabFailure{.key = declared});
        keys.push_back(key);
    }
    if (grabs.wheel) {
        for (std::uint32_t button = 4; button <= 7; ++button) {
            GrabKey key{false, button, 0, true};
            if (origin) origin->emplace(key, GrabFailure{.wheel = true});
            keys.push_back(key);
        }
    }
    // A grab for any modifiers covers the specific ones of the same button or key; the server would
    // let one replace the other.
    std::vector<std::pair<bool, std::uint32_t>> coveredByAny;
    for (const auto& key : keys) {
        if (key.anyModifiers) coveredByAny.emplace_back(key.isKey, key.detail);
    }
    std::erase_if(keys, [&](const GrabKey& key) {
        return !key.anyModifiers && std::find(coveredByAny.begin(), coveredByAny.end(), std::pair{key.isKey, key.detail}) !=
                                        coveredByAny.end();
    });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

xcb_input_xi_passive_grab_device_cookie_t X11InputEvents::sendGrab(const GrabKey& key) {
    xcb_connection_t* c = connection_->get();
    const std::uint32_t mask = key.isKey ? (XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE |
                                            XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE)
                                         // No raw motion: the grab's motion events carry the position,
                                         // and raw ones would only wake us twice per move.
                                         : (XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE |
                                            XCB_INPUT_XI_EVENT_MASK_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                            XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE);
    std::array<std::uint32_t, 4> modifiers{};
    std::uint16_t count = 0;
    if (key.anyModifiers) {
        modifiers[count++] = XCB_INPUT_MODIFIER_MASK_ANY;
    } else {
        for (auto variant : lockVariants) modifiers[count++] = key.mods | variant;
    }
    return xcb_input_xi_passive_grab_device(c, XCB_CURRENT_TIME, connection_->root(), XCB_NONE, key.detail,
                                            key.isKey ? keyboardDevice_ : pointerDevice_, count, 1,
                                            key.isKey ? XCB_INPUT_GRAB_TYPE_KEYCODE : XCB_INPUT_GRAB_TYPE_BUTTON,
                                            XCB_INPUT_GRAB_MODE_22_SYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &mask, modifiers.data());
}

bool X11InputEvents::grabPlaced(const GrabKey& key, xcb_input_xi_passive_grab_device_cookie_t asked) {
    xcb_generic_error_t* error = nullptr;
    auto reply = connection_->take(xcb_input_xi_passive_grab_device_reply(connection_->get(), asked, &error), error);
    if (!reply) return false;
    // The reply lists the modifier combinations the server refused.
    const int failed = xcb_input_xi_passive_grab_device_modifiers_length(reply.get());
    if (failed == 0) return true;
    const auto* info = xcb_input_xi_passive_grab_device_modifiers(reply.get());
    for (int i = 0; i < failed; ++i) {
        // The base combination matters; a lock variant another client holds is a partial loss.
        if (info[i].modifiers == (key.anyModifiers ? static_cast<std::uint32_t>(XCB_INPUT_MODIFIER_MASK_ANY) : key.mods)) {
            ungrab(key);
            return false;
        }
    }
    return true;
}

std::uint32_t X11InputEvents::ungrab(const GrabKey& key) {
    std::array<std::uint32_t, 4> modifiers{};
    std::uint16_t count = 0;
    if (key.anyModifiers) {
        modifiers[count++] = XCB_INPUT_MODIFIER_MASK_ANY;
    } else {
        for (auto variant : lockVariants) modifiers[count++] = key.mods | variant;
    }
    return xcb_input_xi_passive_ungrab_device(connection_->get(), connection_->root(), key.detail,
                                              key.isKey ? keyboardDevice_ : pointerDevice_, count,
                                              key.isKey ? XCB_INPUT_GRAB_TYPE_KEYCODE : XCB_INPUT_GRAB_TYPE_BUTTON,
                                              modifiers.data())
        .sequence;
}

void X11InputEvents::applyGrabs() {
    struct Done {
        X11InputEvents& self;
        ~Done() {
            {
                std::lock_guard lock(self.mutex_);
                --self.appliesQueued_;
            }
            self.grabsApplied_.notify_all();
        }
    } done{*this};
    // The answers to key grabs another thread sent that are still to be read: a refused one is no
    // longer in place, and is asked for again below.
    std::vector<std::pair<GrabKey, xcb_input_xi_passive_grab_device_cookie_t>> answers;
    {
        std::lock_guard lock(mutex_);
        answers = std::exchange(keyGrabAnswers_, {});
    }
    std::vector<GrabKey> refused;
    for (const auto& [key, asked] : answers) {
        if (grabPlaced(key, asked)) continue;
        refused.push_back(key);
        std::lock_guard lock(mutex_);
        std::erase(installed_, key);
    }
    {
        // Refusals the declaring thread saw, told here rather than on the tap thread.
        std::lock_guard lock(mutex_);
        refused.insert(refused.end(), refusedElsewhere_.begin(), refusedElsewhere_.end());
        refusedElsewhere_.clear();
    }
    for (const auto& key : refused) logRefusedGrab(key);
    DeclaredGrabs declared;
    std::uint64_t generation = 0;
    std::vector<GrabKey> installed;
    bool suspended = false;
    std::shared_ptr<const std::vector<DeclaredKeyGrab>> monitored;
    {
        std::lock_guard lock(mutex_);
        monitored = monitored_;
        declared = declared_;
        declared.keys.insert(declared.keys.end(), monitored_->begin(), monitored_->end());
        generation = declaredGeneration_;
        installed = installed_;
        suspended = grabsSuspended_;
    }
    if (!listening_ || !connection_->isAlive()) {
        std::lock_guard lock(mutex_);
        appliedGeneration_ = std::max(appliedGeneration_, generation);
        grabsApplied_.notify_all();
        return;
    }
    std::map<GrabKey, GrabFailure> origin;
    const std::vector<GrabKey> wanted = suspended ? std::vector<GrabKey>{} : grabKeysFor(declared, &origin);
    {
        // While the server takes the change, a key either list names may be grabbed or not: its
        // raw press waits for the grab's event (or the next raw event) rather than reaching the
        // taps twice, once raw and once from the grab.
        // What an earlier change left here stays: events made before the server took it in may
        // still be unread.
        std::lock_guard lock(mutex_);
        changing_.insert(changing_.end(), wanted.begin(), wanted.end());
        changing_.insert(changing_.end(), installed.begin(), installed.end());
        std::ranges::sort(changing_);
        changing_.erase(std::ranges::unique(changing_).begin(), changing_.end());
        changeDoneAt_.reset();
    }
    // Only what changed: a grab that stays is never dropped, so no press slips through between.
    // A new layout moves key grabs to other keycodes, which this difference covers too.
    for (const auto& key : installed) {
        if (!std::binary_search(wanted.begin(), wanted.end(), key)) ungrab(key);
    }
    // All the new grabs are sent before any answer is read: one round trip for the lot.
    std::vector<std::pair<GrabKey, xcb_input_xi_passive_grab_device_cookie_t>> sent;
    std::vector<GrabKey> placed;
    for (const auto& key : wanted) {
        if (std::find(installed.begin(), installed.end(), key) != installed.end()) {
            placed.push_back(key);
        } else {
            sent.emplace_back(key, sendGrab(key));
        }
    }
    std::vector<GrabFailure> failures;
    std::vector<GrabKey> refusedNow;
    for (const auto& [key, asked] : sent) {
        if (grabPlaced(key, asked)) {
            placed.push_back(key);
            continue;
        }
        const GrabFailure& failure = origin[key];
        if (std::find(failures.begin(), failures.end(), failure) == failures.end()) failures.push_back(failure);
        logRefusedGrab(key);
        refusedNow.push_back(key);
    }
    std::sort(placed.begin(), placed.end());
    // Chords another client binds as well: kept for the grabs that stay, asked for the new ones.
    std::vector<GrabKey> alsoBoundKeys;
    {
        std::lock_guard lock(mutex_);
        for (const auto& key : alsoBoundKeys_) {
            if (std::binary_search(placed.begin(), placed.end(), key) &&
                std::find(installed.begin(), installed.end(), key) != installed.end())
                alsoBoundKeys.push_back(key);
        }
    }
    for (const auto& [key, asked] : sent) {
        (void)asked;
        if (!key.isKey || key.anyModifiers || !std::binary_search(placed.begin(), placed.end(), key)) continue;
        if (boundByAnotherClient(key)) alsoBoundKeys.push_back(key);
    }
    std::vector<DeclaredKeyGrab> alsoBound;
    for (const auto& key : alsoBoundKeys) {
        if (const auto found = origin.find(key); found != origin.end() && found->second.key) alsoBound.push_back(*found->second.key);
    }
    // While the grabs are given up what was found stays: nothing of ours is there to take.
    std::optional<std::vector<TakenChordModifier>> modifiersTaken;
    if (!suspended) modifiersTaken = chordModifiersTaken(*monitored);
    // A round trip: once it returns the server has also carried out the releases, so the
    // declaration is in force when waiters are told.
    xcb_connection_t* c = connection_->get();
    const auto sync = xcb_get_input_focus(c);
    std::free(xcb_get_input_focus_reply(c, sync, nullptr));
    {
        std::lock_guard lock(mutex_);
        installed_ = std::move(placed);
        changeDoneAt_ = sync.sequence;
        failures_ = std::move(failures);
        alsoBoundKeys_ = std::move(alsoBoundKeys);
        alsoBound_ = std::move(alsoBound);
        if (modifiersTaken) modifiersTaken_ = std::move(*modifiersTaken);
        appliedGeneration_ = std::max(appliedGeneration_, generation);
        // A refusal that is over may be said again should it come back.
        std::erase_if(reportedRefusals_, [&](const GrabKey& key) { return std::ranges::find(refusedNow, key) == refusedNow.end(); });
    }
    grabsApplied_.notify_all();
    retryRefusedGrabs(!refusedNow.empty());
    tellMonitorRefusals();
    contestedWatch_.tell(contestedKeyGrabs());
}

void X11InputEvents::retryRefusedGrabs(bool anyRefused) {
    std::lock_guard lock(mutex_);
    // Nothing waits while every grab is ours: no timer, no wake-up.
    if (!anyRefused || retriesClosed_) {
        grabRetry_.cancel();
        grabRetry_ = {};
        return;
    }
    if (grabRetry_.isActive()) return;
    // The other client may let go at any time and says nothing when it does: its grab is asked
    // for again until the server grants it.
    grabRetry_ = control_.after(grabRetryInterval_.load(), [this] {
        {
            std::lock_guard lock(mutex_);
            grabRetry_ = {};
        }
        queueApplyGrabs();
    });
}

void X11InputEvents::tellMonitorRefusals() {
    std::vector<DeclaredKeyGrab> heldElsewhere;
    std::shared_ptr<KeyMonitorRefusedHandler> handler;
    std::optional<std::vector<TakenChordModifier>> taken;
    std::shared_ptr<KeyMonitorModifiersHandler> modifiersHandler;
    {
        std::lock_guard lock(mutex_);
        for (const GrabFailure& failure : failures_) {
            if (failure.key && std::ranges::find(*monitored_, *failure.key) != monitored_->end()) heldElsewhere.push_back(*failure.key);
        }
        if (heldElsewhere != monitorHeldElsewhere_) {
            monitorHeldElsewhere_ = heldElsewhere;
            handler = monitorRefused_;
        }
        if (modifiersTaken_ != monitorModifiersTold_) {
            monitorModifiersTold_ = modifiersTaken_;
            taken = modifiersTaken_;
            modifiersHandler = monitorModifiers_;
        }
    }
    if (handler) (*handler)(std::move(heldElsewhere));
    if (taken && modifiersHandler) (*modifiersHandler)(std::move(*taken));
}

std::optional<std::vector<InputEvents::TakenChordModifier>> X11InputEvents::chordModifiersTaken(const std::vector<DeclaredKeyGrab>& chords) {
    // Each modifier key of a chord is asked for with a core grab of the chord's other modifiers,
    // as another client grabs it: one that holds it (for any modifiers, or for these) makes the
    // server refuse. Every question goes out before the first answer is read, and a grab
    // granted is let go at once. Such a grab pressed in the meantime would be ours until its
    // key's release, so the keys are asked about only when the chords or their keycodes changed,
    // or a press they turned away asks: not at every application of the grabs, which a press
    // itself brings (the server announces a new keyboard when another device types).
    constexpr std::array<std::pair<std::uint16_t, std::array<std::uint32_t, 2>>, 4> keysOf{{
        {XModifier::shift, {XKB_KEY_Shift_L, XKB_KEY_Shift_R}},
        {XModifier::control, {XKB_KEY_Control_L, XKB_KEY_Control_R}},
        {XModifier::alt, {XKB_KEY_Alt_L, XKB_KEY_Alt_R}},
        {XModifier::super, {XKB_KEY_Super_L, XKB_KEY_Super_R}},
    }};
    struct Probe {
        xcb_keycode_t keycode;
        std::uint16_t others;
        std::uint16_t modifier;
        xcb_void_cookie_t cookie;
    };
    xcb_connection_t* c = connection_->get();
    const xcb_window_t root = connection_->root();
    std::vector<Probe> probes;
    std::vector<std::uint32_t> asked; // keycode and other modifiers, as the questions go
    for (const auto& chord : chords) {
        if (chord.anyModifiers) continue;
        const std::uint16_t mods = xModifiersForFlags(chord.modifiers) & XModifier::held;
        for (const auto& [modifier, keysyms] : keysOf) {
            if (!(mods & modifier)) continue;
            const auto others = static_cast<std::uint16_t>(mods & ~modifier);
            for (const auto keysym : keysyms) {
                const auto stroke = keyboard_->strokeFor(keysym);
                if (!stroke || stroke->mods != 0) continue;
                if (std::ranges::any_of(probes, [&](const Probe& p) { return p.keycode == stroke->keycode && p.others == others; })) continue;
                probes.push_back({stroke->keycode, others, modifier, {}});
                asked.push_back(std::uint32_t{stroke->keycode} << 16 | others);
            }
        }
    }
    if (!modifierProbeAsked_.exchange(false) && asked == modifiersAsked_ && chords == modifiersAskedFor_) return std::nullopt;
    modifiersAsked_ = std::move(asked);
    modifiersAskedFor_ = chords;
    for (auto& probe : probes)
        probe.cookie = xcb_grab_key_checked(c, 0, root, probe.others, probe.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> taken; // the other modifiers, the modifier
    for (const auto& probe : probes) {
        xcb_generic_error_t* error = xcb_request_check(c, probe.cookie);
        if (!error) {
            xcb_ungrab_key(c, probe.keycode, root, probe.others);
            continue;
        }
        if (error->error_code == XCB_ACCESS) taken.emplace_back(probe.others, probe.modifier);
        std::free(error);
    }
    if (!probes.empty()) xcb_flush(c);
    std::vector<TakenChordModifier> found;
    for (const auto& chord : chords) {
        if (chord.anyModifiers) continue;
        const std::uint16_t mods = xModifiersForFlags(chord.modifiers) & XModifier::held;
        for (const auto& [modifier, keysyms] : keysOf) {
            (void)keysyms;
            if (!(mods & modifier) || std::ranges::find(taken, std::pair{static_cast<std::uint16_t>(mods & ~modifier), modifier}) == taken.end())
                continue;
            found.push_back({chord, flagsForXModifiers(modifier)});
        }
    }
    for (const auto& t : found) {
        // Said once while it stays so: the declaration is applied again at every change.
        if (std::ranges::find(modifiersTaken_, t) != modifiersTaken_.end()) continue;
        const auto modifier = xModifiersForFlags(t.modifier);
        const char* name = modifier == XModifier::super ? "Super" : modifier == XModifier::alt ? "Alt" : modifier == XModifier::control ? "Control" : "Shift";
        SystemLog::write(SystemLog::Level::warning, "X11",
                         fmt::format("Another client grabs the {} key while the other modifiers of a kept chord (virtual key {}, "
                                     "modifiers 0x{:x}) are held: pressed last, it takes the chord's key from our grab",
                                     name, t.chord.keyCode, xModifiersForFlags(t.chord.modifiers)));
    }
    return found;
}

std::shared_ptr<InputEvents::KeyMonitorHandler> X11InputEvents::monitorOfTurnedAwayChord(const InputEvent& press) const {
    auto monitor = monitorFor(press);
    if (!monitor) return nullptr;
    constexpr EventFlags chordFlags = EventFlag::shift | EventFlag::control | EventFlag::alternate | EventFlag::command;
    const auto keyCode = static_cast<std::uint16_t>(press.integerField(EventField::keyboardEventKeycode));
    std::lock_guard lock(mutex_);
    const bool turnedAway = std::ranges::any_of(modifiersTaken_, [&](const TakenChordModifier& t) {
        return t.chord.keyCode == keyCode && t.chord.modifiers == (press.flags & chordFlags);
    });
    return turnedAway ? monitor : nullptr;
}

void X11InputEvents::suspendGrabs(std::function<void()> released) {
    {
        std::lock_guard lock(mutex_);
        grabsSuspended_ = true;
    }
    queueApplyGrabs([this, released = std::move(released)] {
        {
            // A continue that came meanwhile answered the stop already.
            std::lock_guard lock(mutex_);
            if (!grabsSuspended_) return;
        }
        if (listening_ && connection_->isAlive()) {
            // A press the server froze for us before it took the release, still on its way to
            // the event thread, would keep its device frozen through the stop: both devices go
            // on. Where nothing of ours holds them, the server ignores this.
            xcb_connection_t* c = connection_->get();
            pointerFreeze_.pending.store(0);
            keyFreeze_.pending.store(0);
            xcb_input_xi_allow_events(c, XCB_CURRENT_TIME, pointerDevice_, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE, 0, 0);
            xcb_input_xi_allow_events(c, XCB_CURRENT_TIME, keyboardDevice_, XCB_INPUT_EVENT_MODE_ASYNC_DEVICE, 0, 0);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            SystemLog::write(SystemLog::Level::info, "X11", "Input grabs given up while the process is stopped");
        }
        if (released) released();
    });
}

void X11InputEvents::resumeGrabs(std::function<void()> taken) {
    bool wasSuspended = false;
    std::function<void()> resumed;
    {
        std::lock_guard lock(mutex_);
        wasSuspended = std::exchange(grabsSuspended_, false);
        resumed = resumed_;
    }
    if (resumed) resumed();
    if (!wasSuspended) {
        if (taken) taken();
        return;
    }
    queueApplyGrabs([this, taken = std::move(taken)] {
        if (listening_) SystemLog::write(SystemLog::Level::info, "X11", "Input grabs taken again as the process continues");
        if (taken) taken();
    });
}

std::vector<X11InputEvents::GrabFailure> X11InputEvents::grabFailures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

std::vector<DeclaredKeyGrab> X11InputEvents::contestedKeyGrabs() const {
    std::lock_guard lock(mutex_);
    std::vector<DeclaredKeyGrab> keys = alsoBound_;
    for (const GrabFailure& failure : failures_) {
        if (failure.key) keys.push_back(*failure.key);
    }
    return keys;
}

void X11InputEvents::setContestedKeyGrabsHandler(std::function<void()> changed) { contestedWatch_.set(std::move(changed), contestedKeyGrabs()); }

bool X11InputEvents::boundByAnotherClient(const GrabKey& key) {
    // A window manager binds its chords with core passive grabs on the root, which do not stop
    // ours (the server prefers the XInput 2 grab) but mean the chord is its too. A core grab of
    // the same chord fails for exactly those; asynchronous, and let go at once, it delays nothing.
    xcb_connection_t* c = connection_->get();
    const auto cookie = xcb_grab_key_checked(c, 0, connection_->root(), key.mods, static_cast<xcb_keycode_t>(key.detail),
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    if (!error) {
        xcb_ungrab_key(c, static_cast<xcb_keycode_t>(key.detail), connection_->root(), key.mods);
        return false;
    }
    const bool taken = error->error_code == XCB_ACCESS;
    std::free(error);
    return taken;
}

bool X11InputEvents::keepPassedKey(std::uint64_t serial, std::uint16_t device) {
    std::lock_guard lock(mutex_);
    if (!holdingPassedKeys_) return false;
    keptKey_ = KeptKey{serial, device};
    return true;
}

void X11InputEvents::holdPassedKeys(bool hold) {
    std::optional<KeptKey> kept;
    {
        std::lock_guard lock(mutex_);
        holdingPassedKeys_ = hold;
        if (!hold) kept = std::exchange(keptKey_, std::nullopt);
    }
    // Handed back as a passed press is: the server gives it to the window with the focus now, and
    // the keys it kept behind it follow. The keyboard is frozen until then, so the event thread
    // touches nothing of this freeze meanwhile; the watchdog may have thawed it already.
    if (kept) (void)answerFreeze(keyFreeze_, kept->serial, kept->device, XCB_INPUT_EVENT_MODE_REPLAY_DEVICE);
}

void X11InputEvents::waitForGrabs() {
    std::unique_lock lock(mutex_);
    grabsApplied_.wait_for(lock, std::chrono::seconds(5), [this] { return appliedGeneration_ >= declaredGeneration_ && appliesQueued_ == 0; });
}

void X11InputEvents::awaitDeclaredGrabs(double seconds) {
    std::unique_lock lock(mutex_);
    grabsApplied_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return appliedGeneration_ >= declaredGeneration_; });
}

} // namespace morvane::platform::x11
