#pragma once

#include "Platform/WindowServer.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The configuration file openbox read, and its text: the one it names, else the person's own,
// else the first system one (empty text when there is none: openbox then runs on its built-in
// values).
struct OpenboxConfiguration {
    std::string file;
    // The file is the system-wide one: the person's own copy goes to `userFile`.
    bool systemFile = false;
    std::string userFile;
    std::string text;

    static OpenboxConfiguration read(const platform::WindowServer::WindowManagerFacts& facts);
    // The text without its <!-- comments -->.
    static std::string withoutComments(std::string_view text);
    // The trimmed text of the first <name>...</name> outside comments; none without one.
    static std::optional<std::string> element(std::string_view text, std::string_view name);
};

} // namespace morvane
