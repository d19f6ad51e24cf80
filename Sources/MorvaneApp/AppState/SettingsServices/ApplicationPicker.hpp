#pragma once

#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/AppState/SettingsServices/HostWindow.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace morvane::app {

struct ApplicationPickerOutcome {
    struct Selected {
        ApplicationSelection selection;
        bool operator==(const Selected&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    // A confirmed choice that is not a usable application.
    struct Invalid {
        bool operator==(const Invalid&) const = default;
    };
    std::variant<Selected, Cancelled, Invalid> value = Cancelled{};

    static ApplicationPickerOutcome selected(ApplicationSelection s) { return {Selected{std::move(s)}}; }
    static ApplicationPickerOutcome cancelled() { return {Cancelled{}}; }
    static ApplicationPickerOutcome invalid() { return {Invalid{}}; }
    const ApplicationSelection* selection() const {
        const auto* s = std::get_if<Selected>(&value);
        return s ? &s->selection : nullptr;
    }
    bool operator==(const ApplicationPickerOutcome&) const = default;
};

// Abandons the chooser that returned it.
struct ApplicationPickerOperation {
    std::function<void()> cancel;
};

// Shows a chooser of applications; replaceable, so a screen can be driven without one.
struct ApplicationPickerClient {
    std::function<ApplicationPickerOperation(HostWindowID parent, const std::string& title,
                                             std::function<void(ApplicationPickerOutcome)> completion)>
        present;
};

// One per screen: only the latest choice is ever delivered, at most once, and never after a
// later start() or cancel(). Main thread only. Destroying it while a chooser is open closes that
// chooser (from a task posted to the main loop).
class ApplicationPickerRequest {
public:
    ApplicationPickerRequest();
    ~ApplicationPickerRequest();
    ApplicationPickerRequest(const ApplicationPickerRequest&) = delete;
    ApplicationPickerRequest& operator=(const ApplicationPickerRequest&) = delete;

    void start(const ApplicationPickerClient& client, HostWindowID parent, const std::string& title,
               std::function<void(ApplicationPickerOutcome)> completion);
    bool isActive() const { return state_->token.has_value(); }
    void cancel();

    const std::optional<UUID>& token() const { return state_->token; }
    bool hasOperation() const { return state_->operation.has_value(); }

private:
    struct State {
        std::optional<UUID> token;
        std::optional<ApplicationPickerOperation> operation;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace morvane::app
