#pragma once

#include "Platform/Identifiers.hpp"
#include "Platform/Pasteboard.hpp"

#include <mutex>
#include <utility>

namespace morvane::platform {

// The virtual desktop's pasteboard. Applications of the desktop copy with `copyString`.
class VirtualPasteboard final : public Pasteboard {
public:
    std::int64_t changeCount() const override;
    std::int64_t clearContents() override;
    bool setData(const Data& data, std::string_view type) override;
    bool setString(std::string_view text, std::string_view type = plainText) override;
    std::optional<Data> data(std::string_view type) const override;
    std::optional<std::string> string(std::string_view type = plainText) const override;
    std::vector<std::string> types() const override;

    // Another application copies text: the contents are replaced in one change.
    void copyString(std::string_view text, std::string_view type = plainText);

private:
    mutable std::mutex mutex_;
    std::int64_t changeCount_ = 0;
    std::vector<std::pair<std::string, Data>> items_;
};

} // namespace morvane::platform
