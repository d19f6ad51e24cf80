#pragma once

#include "Platform/Pasteboard.hpp"

#include <xcb/xcb.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace morvane::platform::x11 {

class X11Connection;

// The general pasteboard as the CLIPBOARD selection. What this process copies it owns and hands
// out on request (plain text also as UTF8_STRING and STRING, other types under their MIME name);
// what another client owns is read by converting the selection. The change count follows every
// new owner of the selection (XFixes), so copies in other programs count too. Thread-safe; a read
// of another client's selection waits for that client (up to a second), so it is refused on the
// event thread.
class X11Pasteboard final : public Pasteboard {
public:
    explicit X11Pasteboard(std::shared_ptr<X11Connection> connection);

    std::int64_t changeCount() const override;
    std::int64_t clearContents() override;
    bool setData(const Data& data, std::string_view type) override;
    bool setString(std::string_view text, std::string_view type = plainText) override;
    std::optional<Data> data(std::string_view type) const override;
    std::optional<std::string> string(std::string_view type = plainText) const override;
    std::vector<std::string> types() const override;

    // The event thread's selection events; false for an event that is not about the selection.
    bool handleEvent(const xcb_generic_event_t& event);

private:
    // Takes the CLIPBOARD; in force at the server when it returns.
    void claim();
    void answer(const xcb_selection_request_event_t& request);
    // Converts the selection to `target` and reads the result; nothing when no one answers.
    std::optional<std::pair<xcb_atom_t, Data>> convert(xcb_atom_t target) const;
    xcb_atom_t targetOf(std::string_view type) const;
    std::string typeOf(xcb_atom_t target) const;

    std::shared_ptr<X11Connection> connection_;
    xcb_atom_t clipboard_ = 0, targets_ = 0, utf8_ = 0, text_ = 0, property_ = 0, incr_ = 0;
    std::uint8_t xfixesFirstEvent_ = 0;

    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Data>> items_;
    bool owned_ = false;
    std::int64_t changeCount_ = 0;

    // One conversion at a time; the event thread hands its answer over.
    mutable std::mutex convertMutex_;
    mutable std::condition_variable converted_;
    mutable bool waiting_ = false;
    mutable std::optional<xcb_atom_t> answerProperty_;
    mutable bool answered_ = false;
};

} // namespace morvane::platform::x11
