#include "Platform/X11/X11Backend.hpp"

#include "Platform/Host/SystemLog.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11InputEvents.hpp"
#include "Platform/X11/X11Keyboard.hpp"
#include "Platform/X11/X11Services.hpp"

#include <pthread.h>

#include <cstdlib>
#include <cstring>

namespace morvane::platform::x11 {

std::expected<std::shared_ptr<X11Backend>, std::string> X11Backend::open(const std::string& display) {
    auto connection = X11Connection::open(display);
    if (!connection) return std::unexpected(connection.error());
    std::shared_ptr<X11Backend> backend(new X11Backend());
    backend->connection_ = *connection;
    backend->keyboard_ = std::make_shared<X11Keyboard>(*backend->connection_);
    if (!backend->keyboard_->reload()) return std::unexpected(std::string("the X server's keyboard map could not be read"));
    backend->input_ = std::make_shared<X11InputEvents>(backend->connection_, backend->keyboard_);
    if (!backend->input_->start()) return std::unexpected(std::string("the X server refused the input events"));
    backend->services_ = makeServices(*backend);
    backend->running_ = true;
    backend->thread_ = std::thread([raw = backend.get()] { raw->run(); });
    return backend;
}

X11Backend::~X11Backend() { stop(); }

Services X11Backend::services() const {
    Services services = services_;
    services.inputEvents = input_;
    return services;
}

void X11Backend::addEventHandler(EventHandler handler) {
    std::lock_guard lock(handlersMutex_);
    handlers_.push_back(std::make_shared<EventHandler>(std::move(handler)));
}

void X11Backend::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    if (connection_->isAlive()) {
        // Wakes the event thread, which waits inside xcb for the next event.
        xcb_client_message_event_t wake{};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.format = 32;
        wake.window = connection_->ownWindow();
        wake.type = XCB_ATOM_NONE;
        xcb_send_event(connection_->get(), 0, connection_->ownWindow(), XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&wake));
        xcb_flush(connection_->get());
    }
    thread_.join();
}

void X11Backend::setConnectionLostHandler(ConnectionLostHandler handler) {
    std::lock_guard lock(handlersMutex_);
    connectionLost_ = std::move(handler);
}

void X11Backend::run() {
    pthread_setname_np(pthread_self(), "fenro.x11.tap");
    connection_->setEventThread(std::this_thread::get_id());
    xcb_connection_t* c = connection_->get();
    xcb_generic_event_t* event = xcb_wait_for_event(c);
    while (event) {
        if (stopping_) {
            std::free(event);
            break;
        }
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == 0) {
            connection_->noteError(*reinterpret_cast<const xcb_generic_error_t*>(event));
        } else if (input_->isRawMotion(*event)) {
            // Motions queue up faster than a pointer query answers: only the last of a run counts.
            xcb_generic_event_t* next = xcb_poll_for_queued_event(c);
            if (next && input_->isRawMotion(*next)) {
                std::free(event);
                event = next;
                continue;
            }
            input_->handleEvent(*event);
            std::free(event);
            event = next ? next : xcb_wait_for_event(c);
            continue;
        } else if (!input_->handleEvent(*event)) {
            std::vector<std::shared_ptr<EventHandler>> handlers;
            {
                std::lock_guard lock(handlersMutex_);
                handlers = handlers_;
            }
            for (const auto& handler : handlers) (*handler)(*event);
        }
        std::free(event);
        event = xcb_wait_for_event(c);
    }
    if (!stopping_) {
        const std::string reason = connection_->failureReason();
        input_->connectionLost(reason);
        ConnectionLostHandler lost;
        {
            std::lock_guard lock(handlersMutex_);
            lost = connectionLost_;
        }
        if (lost) lost(reason);
    }
    running_ = false;
}

} // namespace morvane::platform::x11
