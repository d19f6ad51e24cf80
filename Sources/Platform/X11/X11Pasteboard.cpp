/*
 * Serves and reads the clipboard selection. While this process owns it, the contents live in
 * memory: reads are answered from there and other clients' requests are served from a copy.
 * Otherwise a read asks the owner to convert the selection into a property on our window, and the
 * calling thread sleeps until the event handler reports the answer. One mutex guards the contents,
 * the ownership flag, the change count and the state of the pending answer, and it is released
 * before the round trips to the server. A second mutex lets one conversion run at a time.
 */
#include "Platform/X11/X11Pasteboard.hpp"

#include "Platform/X11/X11Connection.hpp"

#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace morvane::platform::x11 {

namespace {
// Larger contents would need the incremental protocol, which is not spoken here.
constexpr std::size_t maxTransfer = 256 * 1024;
} // namespace

X11Pasteboard::X11Pasteboard(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {
    clipboard_ = connection_->atom("CLIPBOARD");
    targets_ = connection_->atom("TARGETS");
    utf8_ = connection_->atom("UTF8_STRING");
    text_ = connection_->atom("TEXT");
    property_ = connection_->atom("FENRO_SELECTION");
    incr_ = connection_->atom("INCR");
    xcb_connection_t* c = connection_->get();
    if (const auto* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id); xfixes && xfixes->present) {
        // XFixes expects a client to negotiate the version before its other requests. Only the
        // exchange matters, so the reply is freed unread.
        std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        xfixesFirstEvent_ = xfixes->first_event;
        // Reports every change of owner, including those between two other clients, which the core
        // protocol would not tell us about.
        xcb_xfixes_select_selection_input(c, connection_->ownWindow(), clipboard_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(c);
    }
}

// Plain text is asked for as UTF-8 only; any other type name serves as the atom's name unchanged.
xcb_atom_t X11Pasteboard::targetOf(std::string_view type) const {
    if (type == plainText) return utf8_;
    return connection_->atom(type);
}

// The inverse of targetOf, except that three text targets fall together into the one plain text
// type. Empty when the server gives no name for the atom.
std::string X11Pasteboard::typeOf(xcb_atom_t target) const {
    if (target == utf8_ || target == XCB_ATOM_STRING || target == text_) return std::string(plainText);
    auto reply = connection_->take(xcb_get_atom_name_reply(connection_->get(), xcb_get_atom_name(connection_->get(), target), nullptr), nullptr);
    if (!reply) return {};
    return std::string(xcb_get_atom_name_name(reply.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

std::int64_t X11Pasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

std::int64_t X11Pasteboard::clearContents() {
    std::int64_t count = 0;
    {
        // Ownership is recorded before the claim goes out, so a request that follows the claim at
        // once already finds it set. The count is copied under the lock, so the caller gets the
        // value of this very change even if another follows.
        std::lock_guard lock(mutex_);
        items_.clear();
        owned_ = true;
        count = ++changeCount_;
    }
    claim();
    return count;
}

void X11Pasteboard::claim() {
    xcb_connection_t* c = connection_->get();
    xcb_set_selection_owner(c, connection_->ownWindow(), clipboard_, XCB_CURRENT_TIME);
    // The server serves its clients in no fixed order: without this round trip another client's
    // paste sent right after our copy returned could still reach the previous owner (or none).
    connection_->take(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr), nullptr);
}

bool X11Pasteboard::setData(const Data& data, std::string_view type) {
    if (type.empty()) return false;
    bool mustClaim = false;
    {
        std::lock_guard lock(mutex_);
        // A type given twice keeps its place and takes the new data, so each type occurs once.
        auto it = std::ranges::find(items_, type, &std::pair<std::string, Data>::first);
        if (it != items_.end()) it->second = data;
        else items_.emplace_back(std::string(type), data);
        mustClaim = !owned_;
        owned_ = true;
    }
    // Claimed after the lock is released, since claiming waits for the server and the event
    // handler needs the same lock.
    if (mustClaim) claim();
    return true;
}

bool X11Pasteboard::setString(std::string_view text, std::string_view type) {
    return setData(Data(text.begin(), text.end()), type);
}

// Fetches the selection in one target form, with the type the owner gave it. Nothing comes back on
// a refusal, after a second without an answer, or when the owner starts an incremental transfer.
std::optional<std::pair<xcb_atom_t, Pasteboard::Data>> X11Pasteboard::convert(xcb_atom_t target) const {
    // The answer comes through the event thread: asked from there it could never arrive.
    if (connection_->isEventThread() || !connection_->isAlive()) return std::nullopt;
    // Conversions share the property and the answer fields, so a second caller waits here. The
    // event handler never takes this mutex and can still deliver the answer.
    std::lock_guard one(convertMutex_);
    xcb_connection_t* c = connection_->get();
    {
        // Must be set before the request is sent: the handler drops an answer that comes while
        // nobody is waiting.
        std::lock_guard lock(mutex_);
        waiting_ = true;
        answered_ = false;
        answerProperty_.reset();
    }
    // Removes what an earlier conversion may have left, so that it cannot be read as this one's
    // result.
    xcb_delete_property(c, connection_->ownWindow(), property_);
    xcb_convert_selection(c, connection_->ownWindow(), clipboard_, target, property_, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::unique_lock lock(mutex_);
    // The predicate also covers an answer that arrived before the wait began, when the
    // notification has already passed.
    converted_.wait_for(lock, std::chrono::seconds(1), [this] { return answered_; });
    waiting_ = false;
    if (!answered_ || !answerProperty_) return std::nullopt;
    lock.unlock();
    // The length is asked in units of four bytes, hence the division: 262144 bytes are 65536
    // units. The 1 deletes the property once it has been read to its end.
    auto reply = connection_->take(
        xcb_get_property_reply(c, xcb_get_property(c, 1, connection_->ownWindow(), property_, XCB_ATOM_ANY, 0, maxTransfer / 4), nullptr),
        nullptr);
    if (!reply || reply->type == XCB_ATOM_NONE || reply->type == incr_) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    // In bytes already, whatever the format.
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    return std::pair{reply->type, Data(bytes, bytes + length)};
}

std::optional<Pasteboard::Data> X11Pasteboard::data(std::string_view type) const {
    {
        std::lock_guard lock(mutex_);
        // As owner we know all there is: a type not held gives nothing without asking the server.
        if (owned_) {
            auto it = std::ranges::find(items_, type, &std::pair<std::string, Data>::first);
            if (it == items_.end()) return std::nullopt;
            return it->second;
        }
    }
    auto converted = convert(targetOf(type));
    if (!converted) return std::nullopt;
    return std::move(converted->second);
}

// The bytes are taken as they are, with no change of encoding.
std::optional<std::string> X11Pasteboard::string(std::string_view type) const {
    auto bytes = data(type);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// As owner, lists the types in the order they were first set. Otherwise asks for the owner's
// target list, and an answer not made of atoms counts as an empty list.
std::vector<std::string> X11Pasteboard::types() const {
    {
        std::lock_guard lock(mutex_);
        if (owned_) {
            std::vector<std::string> result;
            for (const auto& [type, data] : items_) result.push_back(type);
            return result;
        }
    }
    std::vector<std::string> result;
    auto targets = convert(targets_);
    if (!targets || targets->first != XCB_ATOM_ATOM) return result;
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets->second.data());
    for (std::size_t i = 0; i < targets->second.size() / sizeof(xcb_atom_t); ++i) {
        // These are requests every owner may list beside its data, not forms of the contents.
        if (atoms[i] == targets_ || atoms[i] == connection_->atom("TIMESTAMP") || atoms[i] == connection_->atom("MULTIPLE"))
            continue;
        std::string type = typeOf(atoms[i]);
        // Only MIME-like names and plain text: the rest are private names of the owner.
        if (type.empty() || (type != plainText && type.find('/') == std::string::npos)) continue;
        // UTF8_STRING, STRING and TEXT all map to plain text, so an owner offering the three would
        // otherwise list it three times.
        if (std::find(result.begin(), result.end(), type) == result.end()) result.push_back(std::move(type));
    }
    return result;
}

// Answers another client's request by writing the data on its window and then notifying it. The
// notification goes out in every case: a requestor that gets none would be left waiting.
void X11Pasteboard::answer(const xcb_selection_request_event_t& request) {
    xcb_connection_t* c = connection_->get();
    // Old clients name no property: the target stands for it.
    const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
    bool served = false;
    // What we hold, copied out: interning a type's name waits for the server, never under the lock.
    std::vector<std::pair<std::string, Data>> items;
    bool owned = false;
    {
        std::lock_guard lock(mutex_);
        owned = owned_;
        if (owned) items = items_;
    }
    if (owned && request.selection == clipboard_) {
        if (request.target == targets_) {
            std::vector<xcb_atom_t> atoms{targets_};
            for (const auto& [type, data] : items) {
                // Plain text is offered under its usual X names as well as its own type name.
                if (type == plainText) atoms.insert(atoms.end(), {utf8_, XCB_ATOM_STRING, text_});
                atoms.push_back(connection_->atom(type));
            }
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(atoms.size()), atoms.data());
            served = true;
        } else {
            const bool text = request.target == utf8_ || request.target == XCB_ATOM_STRING || request.target == text_;
            for (const auto& [type, data] : items) {
                // Contents over the limit are passed over, so a request that nothing else matches
                // ends as a refusal.
                if (data.size() > maxTransfer) continue;
                if ((text && type == plainText) || connection_->atom(type) == request.target) {
                    // Whichever text target was asked for, the property is marked as UTF-8; other
                    // data keeps the target as its type.
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, text ? utf8_ : request.target,
                                        8, static_cast<std::uint32_t>(data.size()), data.data());
                    served = true;
                    break;
                }
            }
        }
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    // No property in the notification is the protocol's way of refusing.
    notify.property = served ? property : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(c);
}

// True means the event was dealt with here, false that it concerns someone else.
bool X11Pasteboard::handleEvent(const xcb_generic_event_t& event) {
    // The top bit marks events sent by a client. Selection answers come from the owner that way,
    // so without the mask they would match no case.
    const std::uint8_t type = event.response_type & 0x7F;
    switch (type) {
    case XCB_SELECTION_REQUEST: answer(reinterpret_cast<const xcb_selection_request_event_t&>(event)); return true;
    case XCB_SELECTION_CLEAR: {
        std::lock_guard lock(mutex_);
        owned_ = false;
        items_.clear();
        // With XFixes the new owner's own event raises the count below; raising it here too would
        // count one change twice.
        if (!xfixesFirstEvent_) ++changeCount_;
        return true;
    }
    case XCB_SELECTION_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
        if (notify.requestor != connection_->ownWindow()) return false;
        {
            std::lock_guard lock(mutex_);
            // An answer that comes after the wait timed out is swallowed.
            if (!waiting_) return true;
            answered_ = true;
            // A refusal leaves the property unset but still counts as an answer, so the waiting
            // thread returns at once and not after the full second.
            if (notify.property != XCB_ATOM_NONE) answerProperty_ = notify.property;
        }
        converted_.notify_all();
        return true;
    }
    default: break;
    }
    // Extension events are numbered from a base the server assigns, so they cannot be cases of the
    // switch. Zero means that XFixes is absent.
    if (xfixesFirstEvent_ && type == xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        // Our own claim was counted when it was made.
        if (notify.selection == clipboard_ && notify.owner != connection_->ownWindow()) {
            std::lock_guard lock(mutex_);
            ++changeCount_;
        }
        return true;
    }
    return false;
}

} // namespace morvane::platform::x11
