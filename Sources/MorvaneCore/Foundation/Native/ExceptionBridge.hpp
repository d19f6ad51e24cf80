#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace morvane {

// Runs code that may throw and hands back what it threw, so that callers at a module boundary can
// report the failure instead of letting it unwind further or end the process.
class ExceptionBridge {
public:
    ExceptionBridge() = delete;

    // Runs `body` at once; returns the exception it threw, or a null pointer when it returned
    // normally (also for an empty body, which is not run).
    static std::exception_ptr catching(const std::function<void()>& body);

    // "<type>" and "<what>" of a caught exception, for reports: the dynamic type's name and the
    // message of a std::exception; "unknown" and no message for anything else.
    struct Description {
        std::string name;
        std::optional<std::string> reason;
        bool operator==(const Description&) const = default;
    };
    static Description describe(const std::exception_ptr& exception);
};

} // namespace morvane
