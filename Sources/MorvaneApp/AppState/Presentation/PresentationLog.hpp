#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace morvane::app {

// What the windows of the application were asked to do, in order. The least forms of the windows
// (the ones that show nothing yet) record every call here, which is also how tests watch them.
struct PresentationCall {
    std::string window;
    std::string operation;
    std::string detail;
    bool operator==(const PresentationCall&) const = default;
};

// Only the newest calls are kept: the program records every stroke, toast and switcher command
// for as long as it runs, and a log that only grew would grow with them.
class PresentationLog {
public:
    // More than any test watches at once.
    static constexpr std::size_t defaultCapacity = 4096;

    explicit PresentationLog(std::size_t capacity = defaultCapacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    void record(std::string window, std::string operation, std::string detail = {});
    std::vector<PresentationCall> calls() const;
    // The calls of one window, or of one window's operation.
    std::vector<PresentationCall> calls(const std::string& window, const std::string& operation = {}) const;
    void clear();
    // Keeps at most `capacity` calls from now on (the oldest go first).
    void setCapacity(std::size_t capacity);
    std::size_t capacity() const;

private:
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::deque<PresentationCall> calls_;
};

} // namespace morvane::app
