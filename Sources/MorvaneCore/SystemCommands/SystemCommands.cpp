#include "MorvaneCore/SystemCommands/SystemCommands.hpp"

#include "Platform/Host/ProcessRunner.hpp"

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <unistd.h>

namespace morvane::SystemCommands {

ActionExecutionResult execute(SystemActionType action, std::optional<platform::ProcessID>, const ActionPermitPtr&) {
    return ActionExecutionResult::failed(fmt::format("系统命令不可用 action={}", toString(action)));
}

ShellRunResult runShellWithStatus(std::string_view command, double timeoutSeconds) {
    if (!std::isfinite(timeoutSeconds) || timeoutSeconds < 0) timeoutSeconds = 15;

    platform::ProcessRequest request;
    request.executable = platform::ProcessRunner::loginShell();
    request.arguments = {"-c", std::string(command)};
    // The user's environment, with a search path that does not depend on how we were started.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view pair(*entry);
        if (const auto eq = pair.find('='); eq != std::string_view::npos && eq > 0) {
            environment.emplace(std::string(pair.substr(0, eq)), std::string(pair.substr(eq + 1)));
        }
    }
    environment["PATH"] = std::string(shellSearchPath);
    request.environment = std::move(environment);
    request.timeoutSeconds = timeoutSeconds;

    auto run = platform::ProcessRunner::run(request);
    if (!run) return {"", -1, run.error().description()};
    ShellRunResult out;
    out.output = run->standardOutput + run->standardError;
    if (run->timedOut) {
        out.status = -1;
        out.launchError = fmt::format("脚本执行超时（超过 {} 秒）", timeoutSeconds);
        return out;
    }
    if (run->exitStatus) {
        out.status = *run->exitStatus;
    } else {
        // Ended by a signal: the shell convention for such a status.
        out.status = 128 + run->terminationSignal.value_or(0);
    }
    return out;
}

AppleScriptRunResult runAppleScriptWithError(std::string_view) {
    return {std::nullopt, "AppleScript is not supported on this platform"};
}

} // namespace morvane::SystemCommands
