#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace morvane {

// A hook the running program sets on purpose to do nothing (or to answer the neutral value: false,
// zero, none). Made with inertHook, it carries why, so that a look over the composition tells a
// deliberate one from a hook someone forgot. Calling it costs what calling a lambda costs.
template <class Signature>
struct InertHook;

template <class R, class... Args>
struct InertHook<R(Args...)> {
    const char* reason;
    R operator()(Args...) const {
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

template <class Signature>
std::function<Signature> inertHook(const char* reason) {
    return InertHook<Signature>{reason};
}

// A hook set on purpose to answer one fixed value (a pointer that always counts as visible),
// told from a forgotten one as an inert hook is.
template <class Signature>
struct InertAnswer;

template <class R, class... Args>
struct InertAnswer<R(Args...)> {
    const char* reason;
    R answer;
    R operator()(Args...) const { return answer; }
};

template <class Signature, class R>
std::function<Signature> inertAnswer(R answer, const char* reason) {
    return InertAnswer<Signature>{reason, std::move(answer)};
}

// Sets a hook inert, its signature taken from the hook itself.
template <class Signature>
void makeInert(std::function<Signature>& hook, const char* reason) {
    hook = inertHook<Signature>(reason);
}

// A hook a look over an environment found: a required one left empty, or one set inert (then with
// its reason). The name is "<environment>.<hook>".
struct HookFinding {
    std::string name;
    // Empty when the hook is unset.
    std::string inertReason;
    bool unset() const { return inertReason.empty(); }
    bool operator==(const HookFinding&) const = default;
};

// Walks the hooks of the environments a composition built, each environment naming its own in
// auditHooks. It runs once, where the composition is made, never per call of a hook.
class HookAudit {
public:
    // The environment the next hooks belong to.
    void enter(std::string environment) {
        environment_ = std::move(environment);
        visited_ = 0;
    }

    // A hook the environment's user calls without looking: empty is a fault.
    template <class Signature>
    void required(std::string_view name, const std::function<Signature>& hook) {
        ++visited_;
        if (!hook) {
            findings_.push_back({qualified(name), {}});
        } else if (const char* reason = inertReason(hook)) {
            findings_.push_back({qualified(name), reason});
        }
    }

    // A hook whose absence the environment's user handles itself (it falls back to another); set
    // inert it is still reported.
    template <class Signature>
    void optional(std::string_view name, const std::function<Signature>& hook) {
        ++visited_;
        if (!hook) return;
        if (const char* reason = inertReason(hook)) findings_.push_back({qualified(name), reason});
    }

    // A window or service the environment holds, which a stand-in of its base form must not be in
    // the running program (the base forms only record what they were asked): null or the base form
    // itself is reported as unset.
    template <class Base>
    void implemented(std::string_view name, const std::shared_ptr<Base>& held) {
        ++visited_;
        if (!held || typeid(*held) == typeid(Base)) findings_.push_back({qualified(name), {}});
    }

    // A member that is no hook (a flag, a number, a pointer): counted, so that a member added to an
    // environment and not named in its auditHooks shows in the count.
    void value(std::string_view) { ++visited_; }

    const std::vector<HookFinding>& findings() const { return findings_; }
    // Members named since the last enter.
    std::size_t visited() const { return visited_; }

private:
    template <class Signature>
    static const char* inertReason(const std::function<Signature>& hook) {
        if (const auto* inert = hook.template target<InertHook<Signature>>()) return inert->reason;
        // An answer kept to be handed out again is one that can be copied.
        if constexpr (std::is_copy_constructible_v<typename std::function<Signature>::result_type>) {
            if (const auto* inert = hook.template target<InertAnswer<Signature>>()) return inert->reason;
        }
        return nullptr;
    }

    std::string qualified(std::string_view name) const { return environment_ + "." + std::string(name); }

    std::string environment_;
    std::vector<HookFinding> findings_;
    std::size_t visited_ = 0;
};

} // namespace morvane
