#pragma once

#include <string>
#include <string_view>

namespace morvane {

// The one logger of the system: a level, a category word and a message per line.
class FenroLog {
public:
    enum class Level : int { debug = 0, info = 1, warning = 2, error = 3, fault = 4 };

    static void log(Level level, std::string_view category, std::string_view message);
    static void debug(std::string_view category, std::string_view message) { log(Level::debug, category, message); }
    static void info(std::string_view category, std::string_view message) { log(Level::info, category, message); }
    static void warning(std::string_view category, std::string_view message) { log(Level::warning, category, message); }
    static void error(std::string_view category, std::string_view message) { log(Level::error, category, message); }
    static void fault(std::string_view category, std::string_view message) { log(Level::fault, category, message); }

    // Binds a category once.
    struct ScopedLogger {
        std::string category;
        void debug(std::string_view message) const { FenroLog::debug(category, message); }
        void info(std::string_view message) const { FenroLog::info(category, message); }
        void warning(std::string_view message) const { FenroLog::warning(category, message); }
        void error(std::string_view message) const { FenroLog::error(category, message); }
        void fault(std::string_view message) const { FenroLog::fault(category, message); }
    };
    static ScopedLogger scoped(std::string category) { return ScopedLogger{std::move(category)}; }
};

} // namespace morvane
