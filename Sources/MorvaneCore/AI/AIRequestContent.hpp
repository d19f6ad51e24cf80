#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace morvane {

// One earlier turn of a conversation.
struct AIChatMessage {
    enum class Role { user, assistant };
    Role role = Role::user;
    std::string content;

    static std::optional<Role> roleFromString(std::string_view raw);
    static std::string_view toString(Role role);
    bool operator==(const AIChatMessage&) const = default;
};

// The new user turn of a request: plain text, or a prompt with one JPEG image already in base64.
struct AIModelContent {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Vision {
        std::string prompt;
        std::string jpegBase64;
        bool operator==(const Vision&) const = default;
    };
    std::variant<Text, Vision> value;

    static AIModelContent text(std::string text) { return {Text{std::move(text)}}; }
    static AIModelContent vision(std::string prompt, std::string jpegBase64) {
        return {Vision{std::move(prompt), std::move(jpegBase64)}};
    }
    bool operator==(const AIModelContent&) const = default;
};

} // namespace morvane
