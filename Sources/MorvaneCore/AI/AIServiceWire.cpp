/*
 * Builds and reads the two wire protocols without touching the network: service and proxy
 * addresses, JSON request bodies, and the final text of a completed Responses object. Both kinds
 * of address are trimmed, parsed, and held to http or https with a written host before their parts
 * are used. The request bodies share one conversion of the chat history and differ in where the
 * system prompt and the user's content go. Nothing is kept between calls, and input that an
 * address or response reader cannot accept comes back as nullopt.
 */
#include "MorvaneCore/AI/AIService.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Foundation/Text/PercentEncoding.hpp"
#include "Platform/Host/LoopbackHost.hpp"
#include "Platform/Host/URLParser.hpp"

#include <algorithm>
#include <cctype>

namespace morvane {
namespace {

// Whether the address, as written, names a host: "//" right after the scheme, then an authority
// whose host part is not empty. libcurl reads "http:///v1" and "http:/h/v1" as if they had one,
// taking the first path segment for it; a service address must say where it is.
bool writesHost(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || address.substr(colon + 1, 2) != "//") return false;
    auto authority = address.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The last '@' ends the user part, so an unescaped '@' inside a password is not taken for the
    // start of the host.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 host contains colons itself, so it is measured to its ']' and not cut at
    // the first colon. "[]" puts the bracket at index 1 and is refused as empty.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        return close != std::string_view::npos && close > 1;
    }
    return !authority.substr(0, authority.find(':')).empty();
}

// Both checks are needed: the parser's host alone may have been borrowed from the path, and the
// written form alone does not show that the parser found a host.
bool hasHost(std::string_view address, const platform::URLComponents& parts) {
    return parts.host && !parts.host->empty() && writesHost(address);
}

// The endpoint's path given the protocol's suffix, with the other protocol's suffix taken off.
std::optional<std::string> endpointURL(std::string_view endpoint, std::string_view suffix, std::string_view otherSuffix) {
    const auto text = PatternText::trimmingWhitespaceAndNewlines(endpoint);
    const auto parts = platform::URLParser::parse(text);
    if (!parts) return std::nullopt;
    if (parts->scheme != "http" && parts->scheme != "https") return std::nullopt;
    if (!hasHost(text, *parts)) return std::nullopt;
    std::string path = parts->path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path.ends_with(otherSuffix)) path.erase(path.size() - otherSuffix.size());
    if (!path.ends_with(suffix)) path += suffix;
    std::string url = parts->scheme + "://";
    if (parts->user) {
        url += *parts->user;
        if (parts->password) url += ":" + *parts->password;
        url += "@";
    }
    url += *parts->host;
    if (parts->port) url += ":" + *parts->port;
    url += path;
    // The query is carried over behind the new path; a fragment is not copied.
    if (parts->query) url += "?" + *parts->query;
    return url;
}

// Keeps the order of the history, oldest entry first if the caller passes it so; an empty history
// gives an empty array, not null.
nlohmann::json historyMessages(const std::vector<AIChatMessage>& history) {
    auto list = nlohmann::json::array();
    for (const auto& message : history) {
        list.push_back({{"role", std::string(AIChatMessage::toString(message.role))}, {"content", message.content}});
    }
    return list;
}

} // namespace

// The match is exact and case-sensitive. Anything else, "system" included, gives nullopt, so the
// caller has to decide what to do with an unknown role.
std::optional<AIChatMessage::Role> AIChatMessage::roleFromString(std::string_view raw) {
    if (raw == "user") return Role::user;
    if (raw == "assistant") return Role::assistant;
    return std::nullopt;
}

std::string_view AIChatMessage::toString(Role role) { return role == Role::user ? "user" : "assistant"; }

bool AIService::isLoopbackHost(std::string_view host) { return platform::isLoopbackHost(host); }

std::optional<std::string> AIService::chatCompletionsURL(std::string_view endpoint) {
    return endpointURL(endpoint, "/chat/completions", "/responses");
}

std::optional<std::string> AIService::responsesURL(std::string_view endpoint) {
    return endpointURL(endpoint, "/responses", "/chat/completions");
}

// Every protocol value other than chatCompletions takes the Responses address.
std::optional<std::string> AIService::requestURL(const AIConfig& config) {
    return config.wireProtocol == AIWireProtocol::chatCompletions ? chatCompletionsURL(config.endpoint)
                                                                  : responsesURL(config.endpoint);
}

std::optional<AIService::ParsedProxyInfo> AIService::parseProxy(std::string_view text) {
    std::string address = PatternText::trimmingWhitespaceAndNewlines(text);
    if (address.find("://") == std::string::npos) address = "http://" + address;
    const auto parts = platform::URLParser::parse(address);
    if (!parts || !hasHost(address, *parts)) return std::nullopt;
    if (parts->scheme != "http" && parts->scheme != "https") return std::nullopt;
    if (parts->query || parts->fragment) return std::nullopt;
    // A proxy address is only a scheme, host, port and login. One trailing "/" is tolerated; a
    // longer path is refused, as it suggests that a service address was entered.
    if (!parts->path.empty() && parts->path != "/") return std::nullopt;
    // libcurl reads a bare "?" or "#" as no query or fragment; they still count as present.
    const auto afterAuthority = address.find_first_of("?#", address.find("://") + 3);
    if (afterAuthority != std::string::npos) return std::nullopt;
    ParsedProxyInfo info;
    info.host = *parts->host;
    // "[::1]" is stored as "::1", so whoever writes host and port into an address again has to put
    // the brackets back.
    if (info.host.size() > 2 && info.host.front() == '[' && info.host.back() == ']') info.host = info.host.substr(1, info.host.size() - 2);
    if (parts->port) {
        const auto& port = *parts->port;
        // Checked before std::stoi, which throws on text without digits or on a number too large
        // for int. Five digits still let "99999" through to the range check below, which refuses
        // it. With no port written, the default of ParsedProxyInfo stays.
        if (port.empty() || port.size() > 5 || !std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
        info.port = std::stoi(port);
        if (info.port < 1 || info.port > 65535) return std::nullopt;
    }
    // When the percent escapes cannot be decoded, the user name and password are kept as written
    // and the proxy is not refused.
    if (parts->user) info.user = percentDecoded(*parts->user).value_or(*parts->user);
    if (parts->password) info.password = percentDecoded(*parts->password).value_or(*parts->password);
    return info;
}

nlohmann::json AIService::chatCompletionsRequestBody(const AIModelContent& content, const std::string& systemPrompt,
                                                     const std::vector<AIChatMessage>& history, const AIConfig& config) {
    auto messages = nlohmann::json::array();
    // The message order matters to the model: system prompt first, earlier turns next, the new
    // user message last.
    messages.push_back({{"role", "system"}, {"content", systemPrompt}});
    for (auto& message : historyMessages(history)) messages.push_back(std::move(message));
    nlohmann::json user{{"role", "user"}};
    if (const auto* text = std::get_if<AIModelContent::Text>(&content.value)) {
        user["content"] = text->text;
    } else {
        const auto& vision = std::get<AIModelContent::Vision>(content.value);
        // An image turns the content from a plain string into an array of parts, the prompt before
        // the picture, which travels inline as a data URL. The caller must supply JPEG bytes
        // already encoded as base64, since the type is fixed here.
        user["content"] = nlohmann::json::array(
            {{{"type", "text"}, {"text", vision.prompt}},
             {{"type", "image_url"}, {"image_url", {{"url", "data:image/jpeg;base64," + vision.jpegBase64}}}}});
    }
    messages.push_back(std::move(user));
    return {{"model", config.modelName}, {"messages", std::move(messages)}, {"stream", true}, {"temperature", config.temperature}};
}

nlohmann::json AIService::responsesRequestBody(const AIModelContent& content, const std::string& systemPrompt,
                                               const std::vector<AIChatMessage>& history, const AIConfig& config) {
    auto input = historyMessages(history);
    auto parts = nlohmann::json::array();
    if (const auto* text = std::get_if<AIModelContent::Text>(&content.value)) {
        parts.push_back({{"type", "input_text"}, {"text", text->text}});
    } else {
        const auto& vision = std::get<AIModelContent::Vision>(content.value);
        parts.push_back({{"type", "input_text"}, {"text", vision.prompt}});
        parts.push_back({{"type", "input_image"}, {"image_url", "data:image/jpeg;base64," + vision.jpegBase64}});
    }
    input.push_back({{"role", "user"}, {"content", std::move(parts)}});
    // The system prompt travels as "instructions" and not as a message, so "input" holds only the
    // history and the new turn. "store" set to false asks the service not to keep the response. No
    // temperature is sent in this protocol.
    return {{"model", config.modelName}, {"instructions", systemPrompt}, {"input", std::move(input)}, {"stream", true}, {"store", false}};
}

// The two protocols answer the test differently: the Responses body is the ordinary one and so
// asks for a stream, while the chat body asks for a single JSON object. Whoever reads the answer
// must handle both forms.
nlohmann::json AIService::connectionTestBody(const AIConfig& config) {
    if (config.wireProtocol == AIWireProtocol::responses) {
        return responsesRequestBody(AIModelContent::text(connectionTestPrompt), "You are a helpful assistant.", {}, config);
    }
    return {{"model", config.modelName},
            {"messages", nlohmann::json::array({{{"role", "user"}, {"content", connectionTestPrompt}}})},
            {"max_tokens", 150},
            {"stream", false}};
}

std::optional<std::string> AIService::completedResponseText(const nlohmann::json& response) {
    if (!response.is_object()) return std::nullopt;
    const auto status = response.find("status");
    // The type is tested before the comparison, and any status but "completed" gives no text, so a
    // partial answer is not passed off as a whole one.
    if (status == response.end() || !status->is_string() || *status != "completed") return std::nullopt;
    const auto output = response.find("output");
    if (output == response.end() || !output->is_array()) return std::nullopt;
    // One item that is not an object refuses the whole output. Further down, a part that is not an
    // object only drops the message that holds it.
    if (!std::ranges::all_of(*output, [](const nlohmann::json& item) { return item.is_object(); })) return std::nullopt;
    std::string joined;
    for (const auto& item : *output) {
        const auto type = item.find("type");
        const auto role = item.find("role");
        // Output may also hold items that are not messages, such as reasoning or tool calls; they
        // are passed over without failing the response.
        if (type == item.end() || !type->is_string() || *type != "message") continue;
        if (role == item.end() || !role->is_string() || *role != "assistant") continue;
        const auto parts = item.find("content");
        if (parts == item.end() || !parts->is_array()) continue;
        if (!std::ranges::all_of(*parts, [](const nlohmann::json& part) { return part.is_object(); })) continue;
        for (const auto& part : *parts) {
            const auto partType = part.find("type");
            const auto text = part.find("text");
            if (partType == part.end() || !partType->is_string() || *partType != "output_text") continue;
            if (text == part.end() || !text->is_string()) continue;
            // Parts are joined with nothing between them, so "Hel" and "lo" give "Hello".
            // AIStreamDecoder compares this text with the deltas it collected, and a separator
            // would make the two differ.
            joined += text->get_ref<const std::string&>();
        }
    }
    // Trimming serves only to detect a blank answer. The text is returned untrimmed, which the
    // same comparison depends on.
    if (PatternText::trimmingWhitespaceAndNewlines(joined).empty()) return std::nullopt;
    return joined;
}

} // namespace morvane
