#include "MorvaneCore/Foundation/Logging/LogSanitizer.hpp"

#include "MorvaneCore/Foundation/Text/AddressText.hpp"

namespace morvane {
namespace {

// Every occurrence of `from`, left to right, replaced by `to`. Built into a fresh string rather
// than replaced in place, so the text never moves under its own copy.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string result;
    result.reserve(text.size());
    for (auto at = text.find(from); at != std::string_view::npos; at = text.find(from)) {
        result.append(text.substr(0, at)).append(to);
        text.remove_prefix(at + from.size());
    }
    return result.append(text);
}

} // namespace

LogSanitizer::LogSanitizer(std::string homePath, std::string loginName) : homePath_(std::move(homePath)) {
    // A home of "/" would turn every slash into "~"; there is nothing private to hide in it.
    while (homePath_.size() > 1 && homePath_.back() == '/') homePath_.pop_back();
    if (homePath_ == "/") homePath_.clear();
    if (loginName.size() >= 2) loginHome_ = "/home/" + loginName;
}

std::string LogSanitizer::sanitize(std::string_view text) const {
    // Lines written before addresses lost their user information in the log still carry it.
    return replacingAll(replacingAll(AddressText::withoutUserInfoInText(text), homePath_, "~"), loginHome_, "~");
}

} // namespace morvane
