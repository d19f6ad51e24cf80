/*
 * Turns an error message into a category, and the category into a localized title, tips and card.
 * categorize has only the message text to go by, so it compares it with the app's own texts first
 * and falls back to searching for status codes and key words. explain builds the localization keys
 * from the category's name and keeps the message as technical detail with the configured secrets
 * masked. shortText and renderCard both draw from the FriendlyError it returns. A cancelled
 * request yields no category, and so no error to show.
 */
#include "MorvaneApp/AppState/AIAnswer/AIErrorPresenter.hpp"

#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/AI/AIServiceError.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationTables.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>

namespace morvane::app::AIErrorPresenter {
namespace {

// In the C locale only A to Z change, so the bytes of Chinese markers pass through and can still
// be found in the result.
std::string lowercasedASCII(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool containsAny(const std::string& text, std::initializer_list<std::string_view> markers) {
    return std::any_of(markers.begin(), markers.end(), [&](std::string_view marker) { return text.find(marker) != std::string::npos; });
}

// The text of one key in each of the four languages.
std::vector<std::string_view> textsInEveryLanguage(std::string_view key) {
    std::vector<std::string_view> texts;
    for (const auto pairs : {LocalizationTables::enPairs(), LocalizationTables::zhHansPairs(), LocalizationTables::zhHantPairs(),
                             LocalizationTables::jaPairs()}) {
        for (const auto& pair : pairs) {
            if (pair.key() == key) {
                texts.push_back(pair.text());
                break;
            }
        }
    }
    return texts;
}

bool isTextOfKey(std::string_view message, std::string_view key) {
    const auto texts = textsInEveryLanguage(key);
    // The text may stand anywhere in the message, so words put before or after it do not hinder
    // the match.
    return std::any_of(texts.begin(), texts.end(), [&](std::string_view text) { return message.find(text) != std::string_view::npos; });
}

bool isTextOf(std::string_view message, AIServiceError error) { return isTextOfKey(message, localizationKey(error)); }

// Whether the message begins as the text of a format does (up to its first argument) in any language.
bool startsAsFormatOf(std::string_view message, std::string_view key) {
    const auto texts = textsInEveryLanguage(key);
    return std::any_of(texts.begin(), texts.end(), [&](std::string_view text) {
        // For a format such as "A: %@ b" the lead is "A: ". Without an argument, find returns npos
        // and the whole text is the lead.
        const auto lead = text.substr(0, text.find("%@"));
        // A format that begins with its argument has an empty lead, and every message starts with
        // an empty text, so it must not count as a match.
        return !lead.empty() && message.starts_with(lead);
    });
}

StyledRun run(std::string text, double size, TextWeight weight, TextColorRole color, ParagraphStyle paragraph) {
    return StyledRun{std::move(text), TextFont{size, weight, false, false}, TextColor{color, std::nullopt}, std::nullopt, paragraph, false,
                     std::nullopt, false};
}

// The second code point is a variation selector that asks for the emoji form of the sign.
constexpr std::string_view warningSign = "\u26A0\uFE0F";

// A service may echo what it was sent; the card never shows the key or the proxy password.
std::string withoutSecrets(std::string text, const std::optional<AIConfig>& config) {
    if (!config) return text;
    std::vector<std::string> secrets{config->apiKey};
    if (const auto proxy = AIService::parseProxy(config->proxyURL); proxy && proxy->password) secrets.push_back(*proxy->password);
    for (const auto& secret : secrets) {
        // Also passes over an unset key: an empty text is found at every position, and the loop
        // below would keep inserting bullets.
        if (secret.size() < 4) continue;
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) text.replace(at, secret.size(), "•••");
    }
    return text;
}

} // namespace

std::string_view name(Category category) {
    // Indexed by the number of the category, so the order has to follow the declaration of
    // Category. The names are part of the localization keys in explain, so renaming one also means
    // renaming its title and tips keys.
    static constexpr std::array<std::string_view, 16> names{"consent", "no_api_key", "keyring", "keyring_slow", "key_missing",
                                                            "payment", "auth", "not_found", "rate_limit", "server", "offline",
                                                            "timeout", "tls", "proxy", "dns", "generic"};
    return names[static_cast<std::size_t>(category)];
}

// The first match wins, so the order of the checks is part of the result: cancellation, then the
// app's own texts, then loose markers from the more specific to the more general. The own texts
// are compared with the original message, the markers with the lowercased one.
std::optional<Category> categorize(std::string_view message, const std::optional<AIConfig>& config) {
    const std::string m = lowercasedASCII(message);
    if (containsAny(m, {"cancelled", "canceled"})) return std::nullopt;
    if (isTextOf(message, AIServiceError::dataTransferConsentRequired)) return Category::consent;
    if (isTextOf(message, AIServiceError::missingAPIKey)) return Category::no_api_key;
    // A saved key the keyring did not give: nothing was sent, and the network is not the cause.
    if (isTextOf(message, AIServiceError::savedKeyUnreadable)) return Category::keyring;
    // The keyring is there but late: its answer is kept for the next request.
    if (isTextOf(message, AIServiceError::savedKeyUnanswered)) return Category::keyring_slow;
    // The keyring answered without the key: it is entered again, nothing else is wrong.
    if (isTextOf(message, AIServiceError::savedKeyMissing)) return Category::key_missing;
    // The client's words for a proxy that answered garbage or refused the tunnel (whatever status
    // the proxy gave: a 403 from it says nothing about the key).
    if (startsAsFormatOf(message, "ai.error.proxy_bad_answer") || startsAsFormatOf(message, "ai.error.proxy_refused") ||
        startsAsFormatOf(message, "ai.error.proxy_unreachable")) {
        return Category::proxy;
    }
    // The client's words for a network failure on the way to the service.
    if (isTextOfKey(message, "ai.error.host_not_found")) return Category::dns;
    if (isTextOfKey(message, "ai.error.cannot_connect")) return Category::offline;
    if (isTextOfKey(message, "ai.error.timed_out")) return Category::timeout;
    if (containsAny(m, {"数据传输", "data transfer"})) return Category::consent;
    if (m.find("api key") != std::string::npos && containsAny(m, {"设置", "settings", "missing_api_key"})) return Category::no_api_key;
    // Stands before the rate limit check, so a 429 that names "insufficient_quota" is reported as
    // a payment matter and not as too many requests.
    if (containsAny(m, {"insufficient_quota", "quota", "402"})) return Category::payment;
    if (containsAny(m, {"401", "403", "unauthorized", "invalid api key", "invalid_api_key"})) return Category::auth;
    if (containsAny(m, {"404", "not found", "not_found"})) return Category::not_found;
    if (containsAny(m, {"429", "rate limit", "rate_limit"})) return Category::rate_limit;
    // Comes before the timeout check: "504 Gateway Timeout" is a server error here, although it
    // also contains "timeout".
    if (containsAny(m, {"500", "502", "503", "504", "internal server", "bad gateway", "service unavailable"})) return Category::server;
    if (containsAny(m, {"offline", "断开", "无法找到网络", "network connection was lost", "internet connection appears to be offline"}))
        return Category::offline;
    if (containsAny(m, {"timed out", "timeout", "超时"})) return Category::timeout;
    if (containsAny(m, {"tls", "ssl", "-1200"})) return Category::tls;
    if (containsAny(m, {"安全连接", "certificate"})) return Category::tls;
    if (containsAny(m, {"refused", "cannot connect to host", "connection reset", "拒绝"}))
        return config && config->isProxyEnabled ? Category::proxy : Category::offline;
    if (containsAny(m, {"dns", "cannot find host", "域名"})) return Category::dns;
    return Category::generic;
}

std::optional<FriendlyError> explain(std::string_view message, const std::optional<AIConfig>& config) {
    const auto category = categorize(message, config);
    if (!category) return std::nullopt;
    const std::string key = "ai.error.friendly." + std::string(name(*category));
    // Masking is applied only to this copy; the category was found from the message as it came.
    FriendlyError friendly{L10n::tr(key + ".title"), {}, withoutSecrets(std::string(message), config)};
    const std::string tips = L10n::tr(key + ".tips");
    std::size_t start = 0;
    // The tips are one localized text with a tip on each line. "A\n\nB" gives "A", an empty piece
    // and "B", and the empty one is dropped, so "\r\n" does no harm either. When no line end is
    // left, start becomes size + 1 and the loop ends.
    while (start <= tips.size()) {
        auto end = tips.find_first_of("\n\r", start);
        if (end == std::string::npos) end = tips.size();
        auto piece = PatternText::trimmingSpacesAndTabs(std::string_view(tips).substr(start, end - start));
        if (!piece.empty()) friendly.tips.push_back(std::move(piece));
        start = end + 1;
    }
    return friendly;
}

std::string shortText(const FriendlyError& friendly) {
    std::string out = std::string(warningSign) + " " + friendly.title;
    // Takes just the first tip, so the most useful one belongs at the top of the localized text.
    if (!friendly.tips.empty()) out += "\n" + friendly.tips.front();
    return out;
}

StyledText renderCard(const FriendlyError& friendly) {
    StyledText card;
    card.append(run(std::string(warningSign) + " " + friendly.title + "\n", 14, TextWeight::semibold, TextColorRole::accentOrange,
                    ParagraphStyle{std::nullopt, 10, 8, std::nullopt, std::nullopt}));
    for (const auto& tip : friendly.tips) {
        card.append(run("•  " + tip + "\n", 13, TextWeight::regular, TextColorRole::label, ParagraphStyle{3, std::nullopt, 6, 12, 12}));
    }
    card.append(run(L10n::tr("ai.error.friendly.retry") + "\n", 12.5, TextWeight::medium, TextColorRole::accentCyan,
                    ParagraphStyle{std::nullopt, 10, 8, std::nullopt, std::nullopt}));
    // Without technical detail the card ends with the retry line, so no label is left standing
    // without its text.
    if (!friendly.technical.empty()) {
        card.append(run(L10n::tr("ai.error.friendly.technical", friendly.technical), 10.5, TextWeight::regular, TextColorRole::tertiaryLabel,
                        ParagraphStyle{2, 12, std::nullopt, std::nullopt, std::nullopt}));
    }
    return card;
}

} // namespace morvane::app::AIErrorPresenter
