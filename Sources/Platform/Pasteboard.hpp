#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

// The general pasteboard: one item at a time, held in several representations by type (MIME
// types). The change count goes up each time the contents are cleared for new data, by this
// process or another, so a reader can tell whether anything was copied since it last looked.
class Pasteboard {
public:
    using Data = std::vector<std::uint8_t>;
    static constexpr std::string_view plainText = "text/plain;charset=utf-8";
    static constexpr std::string_view png = "image/png";
    static constexpr std::string_view tiff = "image/tiff";

    virtual ~Pasteboard() = default;
    virtual std::int64_t changeCount() const = 0;
    // Empties the pasteboard for new data; answers the new change count.
    virtual std::int64_t clearContents() = 0;
    // Adds (or replaces) one representation of the current contents.
    virtual bool setData(const Data& data, std::string_view type) = 0;
    virtual bool setString(std::string_view text, std::string_view type = plainText) = 0;
    virtual std::optional<Data> data(std::string_view type) const = 0;
    virtual std::optional<std::string> string(std::string_view type = plainText) const = 0;
    // The types of the current contents, in the order they were written.
    virtual std::vector<std::string> types() const = 0;
};

} // namespace morvane::platform
