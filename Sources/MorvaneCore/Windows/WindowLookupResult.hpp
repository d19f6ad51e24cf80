#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"

#include <variant>

namespace morvane {

// The outcome of a window lookup: the value found, a failure that ends the action, or nothing there.
template <typename T>
struct WindowLookupResult {
    struct Found {
        T value;
    };
    struct Failed {
        ActionExecutionResult result;
    };
    struct Absent {};
    std::variant<Found, Failed, Absent> storage = Absent{};

    static WindowLookupResult found(T value) { return {Found{std::move(value)}}; }
    static WindowLookupResult failed(ActionExecutionResult result) { return {Failed{std::move(result)}}; }
    static WindowLookupResult absent() { return {Absent{}}; }

    const T* get() const {
        const auto* f = std::get_if<Found>(&storage);
        return f ? &f->value : nullptr;
    }
    const ActionExecutionResult* failure() const {
        const auto* f = std::get_if<Failed>(&storage);
        return f ? &f->result : nullptr;
    }
    bool isAbsent() const { return std::holds_alternative<Absent>(storage); }
};

} // namespace morvane
