#include "Platform/X11/X11Backend.hpp"

#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/HostedWorkQueue.hpp"
#include "Platform/Host/SystemLog.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11DueWait.hpp"
#include "Platform/X11/X11InputEvents.hpp"
#include "Platform/X11/X11Keyboard.hpp"
#include "Platform/X11/X11Services.hpp"
#include "Platform/X11/X11SignalSafeRelease.hpp"
#include "Platform/X11/X11StrokePreview.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace morvane::platform::x11 {

std::expected<std::shared_ptr<X11Backend>, std::string> X11Backend::open(const std::string& display) {
    auto connection = X11Connection::open(display);
    if (!connection) return std::unexpected(connection.error());
    auto inputConnection = X11Connection::open(display);
    if (!inputConnection) return std::unexpected(inputConnection.error());
    // The last hold on the backend may go on one of its own threads: the work they host reads the
    // installed services, which keep the backend, and a reader's snapshot can outlive the
    // services' removal. That thread cannot join itself, so the stop and the joins then go to a
    // thread of their own, which waits for it to come back from that work and end.
    std::shared_ptr<X11Backend> backend(new X11Backend(), [](X11Backend* ended) {
        if (ended->runsOnThisThread()) {
            std::thread([ended] { delete ended; }).detach();
            return;
        }
        delete ended;
    });
    backend->connection_ = *connection;
    backend->inputConnection_ = *inputConnection;
    backend->keyboard_ = std::make_shared<X11Keyboard>(*backend->inputConnection_);
    if (!backend->keyboard_->reload()) return std::unexpected(std::string("the X server's keyboard map could not be read"));
    // Before the first post: what the posts hold down can be let go of by a dying process.
    if (!SignalSafeRelease::open(display)) SystemLog::write(SystemLog::Level::warning, "X11", "no connection of its own for the releases at a fatal signal: a crash may leave a key down");
    backend->input_ = std::make_shared<X11InputEvents>(backend->inputConnection_, backend->keyboard_);
    if (!backend->input_->start()) return std::unexpected(std::string("the X server refused the input events"));
    backend->services_ = makeServices(*backend);
    backend->running_ = true;
    backend->desktopRunning_ = true;
    // Swallowed clicks are handed back from the thread that reads the input: the press goes out
    // where the release was read, and the click's hold wakes that thread alone.
    backend->hostsClickHandBack_ = HostedWorkQueue::clickHandBack().expectHost();
    // The reads of the window under the pointer run where the window server's notices are read:
    // a read a notice asks for runs as soon as the notice is handled, and one a press asks for
    // wakes that thread, which is there anyway, rather than a thread started (by way of the main
    // loop, as the tap thread starts none) for each burst of clicks and ended after it.
    backend->hostsWindowReads_ = HostedWorkQueue::windowReads().expectHost();
    backend->thread_ = std::thread([raw = backend.get()] { raw->run(); });
    backend->desktopThread_ = std::thread([raw = backend.get()] { raw->runDesktop(); });
    // Known before the open returns: the windows are kept from its notices from the start.
    backend->inputConnection_->setEventThread(backend->thread_.get_id());
    backend->connection_->setEventThread(backend->desktopThread_.get_id());
    return backend;
}

X11Backend::~X11Backend() { stop(); }

bool X11Backend::runsOnThisThread() const {
    const auto here = std::this_thread::get_id();
    return here == thread_.get_id() || here == desktopThread_.get_id();
}

Services X11Backend::services() const {
    Services services = services_;
    services.inputEvents = input_;
    return services;
}

void X11Backend::addEventHandler(EventHandler handler) {
    std::lock_guard lock(handlersMutex_);
    handlers_.push_back(std::make_shared<EventHandler>(std::move(handler)));
}

namespace {

// Wakes a thread that waits inside xcb for the next event of this connection.
void wake(X11Connection& connection) {
    if (!connection.isAlive()) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = connection.ownWindow();
    message.type = XCB_ATOM_NONE;
    xcb_send_event(connection.get(), 0, connection.ownWindow(), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection.get());
}

} // namespace

void X11Backend::stop() {
    stopping_ = true;
    if (thread_.joinable()) {
        wake(*inputConnection_);
        thread_.join();
    }
    if (desktopThread_.joinable()) {
        wake(*connection_);
        desktopThread_.join();
    }
}

void X11Backend::setConnectionLostHandler(ConnectionLostHandler handler) {
    std::lock_guard lock(handlersMutex_);
    connectionLost_ = std::move(handler);
}

void X11Backend::lost(const std::string& reason) {
    // Either connection may see the server go first; the input ends and the owner is told once.
    if (lostOnce_.exchange(true)) return;
    input_->connectionLost(reason);
    ConnectionLostHandler handler;
    {
        std::lock_guard lock(handlersMutex_);
        handler = connectionLost_;
    }
    if (handler) handler(reason);
}

namespace {

// The next event of the input connection. Before it waits, this thread writes what a stroke's
// preview (drawn from the moves it reads) holds back once that is due, unless an event comes
// first: a burst of moves goes to the server in one write, and when the pointer stops, the last
// of them goes out on time all the same. It also begins reading the moves of a button the user
// holds once that is due.
// The queue a reader runs beside its events from now on, where it was promised the hosting
// (`expectHost`); none otherwise.
HostedWorkQueue* beginHosting(bool promised, HostedWorkQueue& queue, X11DueWait& wait) {
    if (!promised) return nullptr;
    queue.beginHosting();
    wait.host(queue.hostDescriptors());
    return &queue;
}

// What the reader queued for itself while it handled an event.
void runHostedOwnWork(HostedWorkQueue* hosted) {
    if (hosted && hosted->hasOwnWork()) hosted->runOwnWork();
}

xcb_generic_event_t* nextEvent(xcb_connection_t* c, X11InputEvents& input, X11DueWait& wait, HostedWorkQueue* hosted) {
    // What this thread left unsent goes before it waits (nothing to write costs no system call).
    xcb_flush(c);
    bool previewSent = false;
    const auto held = [&] { return previewSent ? std::nullopt : X11StrokePreview::heldUntil(); };
    return wait.next(
        c,
        [&]() -> std::optional<X11DueWait::Clock::time_point> {
            const auto preview = held();
            const auto reading = input.motionReadingDue();
            if (preview && reading) return std::min(*preview, *reading);
            return preview ? preview : reading;
        },
        [&](X11DueWait::Clock::time_point now) {
            if (const auto reading = input.motionReadingDue(); reading && *reading <= now) input.beginDueMotionReading();
            if (const auto preview = held(); preview && *preview <= now) {
                X11StrokePreview::sendHeld();
                previewSent = true;
            }
        },
        [&] {
            if (hosted) hosted->runReady();
        });
}

} // namespace

void X11Backend::run() {
    pthread_setname_np(pthread_self(), "fenro.x11.tap");
    // The event tap's thread hands work on and never waits for a thread to start.
    GlobalPool::startNoWorkersOnThisThread();
    inputConnection_->setEventThread(std::this_thread::get_id());
    xcb_connection_t* c = inputConnection_->get();
    X11DueWait wait;
    HostedWorkQueue* hosted = beginHosting(hostsClickHandBack_, HostedWorkQueue::clickHandBack(), wait);
    // Work this thread queued for itself (a click handed back at its release) runs as soon as the
    // event that queued it is handled.
    const auto runOwnWork = [hosted] { runHostedOwnWork(hosted); };
    runOwnWork(); // what was handed over before this thread began
    xcb_generic_event_t* event = nextEvent(c, *input_, wait, hosted);
    while (event) {
        if (stopping_) {
            std::free(event);
            break;
        }
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == 0) {
            inputConnection_->noteError(*reinterpret_cast<const xcb_generic_error_t*>(event));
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
            runOwnWork();
            event = next ? next : nextEvent(c, *input_, wait, hosted);
            continue;
        } else {
            (void)input_->handleEvent(*event);
        }
        std::free(event);
        runOwnWork();
        event = nextEvent(c, *input_, wait, hosted);
    }
    // Before anyone is told: the hand-backs a stop still waits for need a thread of their own now.
    if (hosted) hosted->endHosting();
    if (!stopping_) lost(inputConnection_->failureReason());
    running_ = false;
}

void X11Backend::runDesktop() {
    pthread_setname_np(pthread_self(), "fenro.x11.desk");
    connection_->setEventThread(std::this_thread::get_id());
    xcb_connection_t* c = connection_->get();
    X11DueWait wait;
    HostedWorkQueue* hosted = beginHosting(hostsWindowReads_, HostedWorkQueue::windowReads(), wait);
    const auto runOwnWork = [hosted] { runHostedOwnWork(hosted); };
    const auto next = [&]() -> xcb_generic_event_t* {
        // Waiting in poll() writes nothing out, as a wait inside libxcb would: what this thread
        // asked goes first.
        xcb_flush(c);
        return wait.next(
            c, []() -> std::optional<X11DueWait::Clock::time_point> { return std::nullopt; }, [](X11DueWait::Clock::time_point) {},
            [&] {
                if (hosted) hosted->runReady();
            });
    };
    runOwnWork(); // what was handed over before this thread began
    while (xcb_generic_event_t* event = next()) {
        if (stopping_) {
            std::free(event);
            break;
        }
        if ((event->response_type & 0x7F) == 0) {
            connection_->noteError(*reinterpret_cast<const xcb_generic_error_t*>(event));
        } else {
            // Before any handler asks the server again: what it tells of is read afresh.
            const std::uint64_t changes = connection_->changeCount();
            connection_->noteEvent(*event);
            if (connection_->changeCount() != changes) connection_->tellChanged();
            std::vector<std::shared_ptr<EventHandler>> handlers;
            {
                std::lock_guard lock(handlersMutex_);
                handlers = handlers_;
            }
            for (const auto& handler : handlers) (*handler)(*event);
        }
        std::free(event);
        runOwnWork();
    }
    // Before anyone is told: what waits for a read has a thread of its own now.
    if (hosted) hosted->endHosting();
    if (!stopping_) lost(connection_->failureReason());
    desktopRunning_ = false;
}

} // namespace morvane::platform::x11
