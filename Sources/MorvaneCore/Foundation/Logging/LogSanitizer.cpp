#include "MorvaneCore/Foundation/Logging/LogSanitizer.hpp"

namespace morvane {
namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

LogSanitizer::LogSanitizer(std::string homePath, std::string loginName) : homePath_(std::move(homePath)) {
    // A home of "/" would turn every slash into "~"; there is nothing private to hide in it.
    while (homePath_.size() > 1 && homePath_.back() == '/') homePath_.pop_back();
    if (homePath_ == "/") homePath_.clear();
    if (loginName.size() >= 2) loginHome_ = "/home/" + loginName;
}

std::string LogSanitizer::sanitize(std::string_view text) const {
    std::string result(text);
    replaceAll(result, homePath_, "~");
    replaceAll(result, loginHome_, "~");
    return result;
}

} // namespace morvane
