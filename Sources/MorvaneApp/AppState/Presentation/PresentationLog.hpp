#pragma once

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

class PresentationLog {
public:
    void record(std::string window, std::string operation, std::string detail = {});
    std::vector<PresentationCall> calls() const;
    // The calls of one window, or of one window's operation.
    std::vector<PresentationCall> calls(const std::string& window, const std::string& operation = {}) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<PresentationCall> calls_;
};

} // namespace morvane::app
