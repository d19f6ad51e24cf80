#pragma once

// The exception base alone: nlohmann::json::exception is this class.
#include <nlohmann/detail/exceptions.hpp>

#include <string>

namespace morvane {

// Why a stored action (or one of its payload records) could not be read. `what()` is the
// description alone, so callers that catch nlohmann's exceptions while reading an enclosing
// document see the same text.
class ActionDecodingError : public nlohmann::detail::exception {
public:
    enum class Kind { typeMismatch, keyNotFound, valueNotFound, dataCorrupted };

    ActionDecodingError(Kind kind, std::string codingPath, const std::string& description)
        : nlohmann::detail::exception(0, description.c_str()), kind(kind), codingPath(std::move(codingPath)),
          description(description) {}

    Kind kind;
    std::string codingPath; // dotted path of the failing value ("" for the value itself)
    std::string description;
};

} // namespace morvane
