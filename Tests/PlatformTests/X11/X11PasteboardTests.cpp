/*
 * Runs the X11 pasteboard against a real X server, with a second client on the session's user
 * connection to paste from it and copy over it. The test first puts text on the clipboard through
 * the pasteboard and has the other client convert the selection. Then the other client takes the
 * selection and answers requests from a thread of its own, while the pasteboard notices the change
 * and reads. The client's calls have an order: pasting comes before serving, since both take
 * events off the same connection, and the serving thread ends once it has delivered the text.
 */
#include "Platform/Pasteboard.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace morvane::platform {
namespace {

using testing::X11TestSession;

// Blocks for a round trip. The 0 lets the server create a name it has not met yet, so a private
// name such as PASTED gets a usable atom too.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Another client: a window of the user's connection that reads or owns the CLIPBOARD.
struct OtherClient {
    // Borrowed from the session: the destructor joins the thread but leaves the connection open.
    xcb_connection_t* c;
    xcb_window_t window;
    explicit OtherClient(xcb_connection_t* connection) : c(connection), window(xcb_generate_id(connection)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // An input-only window must have depth 0 and border 0. It is never mapped, as it serves
        // only as requestor and owner of selections.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(c);
    }
    // Asks the selection's owner for `target` and blocks until it answers; nullopt means the owner
    // refused the conversion.
    std::optional<std::string> paste(const char* target) {
        const xcb_atom_t property = intern(c, "PASTED");
        xcb_convert_selection(c, window, intern(c, "CLIPBOARD"), intern(c, target), property, XCB_CURRENT_TIME);
        xcb_flush(c);
        while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
            // The top bit marks an event that came through SendEvent, as a selection owner's
            // answer does, so it is masked off before comparing.
            const bool notify = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
            // Read before the event is freed: an answer that names no property is the refusal.
            const bool refused = notify && reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == XCB_ATOM_NONE;
            std::free(event);
            if (refused) return std::nullopt;
            if (notify) break;
        }
        // The 1 deletes the property once read, so the next paste starts without it. The length
        // counts 32-bit units: 1 << 16 of them is 256 KiB.
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 1, window, property, XCB_ATOM_ANY, 0, 1 << 16), nullptr);
        // The length is in bytes and the value need not end in NUL: "héllo" comes as six bytes.
        std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return text;
    }
    // Owns the selection and answers its TARGETS, and one request for UTF8_STRING with `text`.
    void copyAndServeOnce(const std::string& text) {
        const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
        const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
        const xcb_atom_t targets = intern(c, "TARGETS");
        const xcb_atom_t png = intern(c, "image/png");
        // Ownership is claimed before the thread starts; a request that arrives in between waits
        // in the connection's queue.
        xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
        xcb_flush(c);
        // Serves for a few seconds at most, so a request that never comes fails the test instead of
        // hanging it.
        server = std::thread([this, text, utf8, targets, png] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < deadline && !xcb_connection_has_error(c)) {
                // Polled, not waited for, so that the deadline is looked at about every 5 ms even
                // when no event comes.
                xcb_generic_event_t* event = xcb_poll_for_event(c);
                if (!event) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
                    auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                    xcb_selection_notify_event_t notify{};
                    notify.response_type = XCB_SELECTION_NOTIFY;
                    notify.requestor = request->requestor;
                    notify.selection = request->selection;
                    notify.target = request->target;
                    notify.time = request->time;
                    // Stays so for a target not handled below, image/png included although it is
                    // offered, and tells the requestor that the conversion was refused.
                    notify.property = XCB_ATOM_NONE;
                    if (request->target == utf8) {
                        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, utf8, 8,
                                            static_cast<std::uint32_t>(text.size()), text.data());
                        notify.property = request->property;
                    } else if (request->target == targets) {
                        // What it offers: atoms, 32 bits each.
                        const xcb_atom_t offered[] = {targets, utf8, png};
                        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, XCB_ATOM_ATOM, 32, 3, offered);
                        notify.property = request->property;
                    }
                    xcb_send_event(c, 0, request->requestor, 0, reinterpret_cast<const char*>(&notify));
                    xcb_flush(c);
                    // Noted before the event is freed. TARGETS can be asked repeatedly, but the
                    // first request for the text ends the thread.
                    const bool done = request->target == utf8;
                    std::free(event);
                    if (done) return;
                    continue;
                }
                std::free(event);
            }
        });
    }
    std::thread server;
    // A joinable thread must be joined before it is destroyed. When the text was never asked for,
    // this waits for the rest of the five seconds.
    ~OtherClient() {
        if (server.joinable()) server.join();
    }
};

TEST(X11Pasteboard, OurCopyIsTheClipboardAndAnotherClientsCopyIsReadAndCounted) {
    auto session = X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(session);
    auto services = x11::openX11Desktop(session->display());
    ASSERT_TRUE(services) << services.error();
    auto& pasteboard = *services->pasteboard;
    // Later counts are compared with this one, so the test does not depend on where counting
    // starts.
    const auto start = pasteboard.changeCount();
    EXPECT_EQ(pasteboard.clearContents(), start + 1);
    ASSERT_TRUE(pasteboard.setString("héllo"));
    OtherClient other(session->user());
    EXPECT_EQ(other.paste("UTF8_STRING"), "héllo");
    EXPECT_EQ(other.paste("image/png"), std::nullopt);
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{std::string(Pasteboard::plainText)}));

    // The other client copies: we lose the selection, the count moves, and we read its text.
    other.copyAndServeOnce("from the other side");
    // The count went up by one for our clear and by one for the other client's copy; setString
    // added nothing of its own.
    ASSERT_TRUE(testing::eventually([&] { return pasteboard.changeCount() == start + 2; }));
    // Its list of 32-bit atoms, read for as many bytes as it holds (not four times as many).
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{std::string(Pasteboard::plainText), "image/png"}));
    // Asked for last, because this request ends the other client's serving thread; types() after
    // it would find nobody answering.
    EXPECT_EQ(pasteboard.string(), "from the other side");
}

} // namespace
} // namespace morvane::platform
