/*
 * Turns what the AI settings page holds into decisions: which preset an address belongs to, what
 * the status line says, which buttons appear and which setting blocks a connection. Most functions
 * here are pure: they take plain values and return plain values, and `AIStatusLineInputs::of` is
 * the step that gathers session state for `statusLine` and `recoveryButtons`. Probes are the
 * asynchronous part: `localModelProbe` and `liveConnectionProbe` make closures, and
 * `LatestRequest` runs one at a time and drops outdated answers. Its token decides whether an
 * answer still counts, so it is cleared before any callback is run.
 */
#include "MorvaneApp/AppState/AISettings/AISettingsPageLogic.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include "MorvaneCore/Storage/AIProxyCredentials.hpp"

#include "MorvaneApp/SettingsSessions/AISettingsEditSession.hpp"
#include "MorvaneCore/AI/AIHttpTransport.hpp"
#include "MorvaneCore/AI/AIPrivacyRequest.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

namespace morvane::app {

namespace {

std::string trimmed(std::string_view s) { return UnicodeText::trimmed(s); }

std::string lowered(std::string s) {
    std::ranges::transform(s, s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

constexpr std::string_view deepSeekHost = "api.deepseek.com";
constexpr std::string_view openAIHost = "api.openai.com";
constexpr std::string_view dashScopeHost = "dashscope.aliyuncs.com";

struct PresetRow {
    std::string_view titleKey;
    std::string_view endpoint;
    std::string_view model;
};
// The position in this table is the row index of the pop-up, and `presetIndex` returns the same
// numbers 1 to 4 as literals. Moving a row means changing that function and
// `aiLocalModelPresetIndex` as well.
constexpr std::array<PresetRow, aiProviderPresetCount> presetRows{{
    {"ai.provider.custom", "", ""},
    {"ai.provider.deepseek", "https://api.deepseek.com/chat/completions", "deepseek-chat"},
    {"ai.provider.openai", "https://api.openai.com/v1/chat/completions", "gpt-4o"},
    {"ai.provider.ollama", "http://127.0.0.1:11434/v1/chat/completions", "llama3.2"},
    {"ai.provider.qwen", "https://dashscope.aliyuncs.com/compatible-mode/v1/chat/completions", "qwen-plus"},
}};

struct ParsedAddress {
    std::string scheme;
    std::string host;
    std::optional<int> port;
};

// Scheme, host and explicit port of an address; none when it has no scheme or no host.
std::optional<ParsedAddress> parseAddress(std::string_view text) {
    const auto sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    ParsedAddress out;
    out.scheme = lowered(std::string(text.substr(0, sep)));
    // `front()` needs a non-empty scheme, which the `sep == 0` test above guarantees. Digits,
    // plus, minus and dot are accepted, but not as the first character.
    if (!std::ranges::all_of(out.scheme, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }) ||
        !std::isalpha(static_cast<unsigned char>(out.scheme.front())))
        return std::nullopt;
    std::string_view rest = text.substr(sep + 3);
    // The path, query and fragment go first, so an "@" or ":" inside them cannot be taken for part
    // of the host.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The last "@" ends the user part, so a password that itself contains "@" does not leak into
    // the host.
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string_view portText;
    if (!rest.empty() && rest.front() == '[') {
        // An IPv6 host is full of colons, so it is read up to its bracket: "[::1]:11434" gives the
        // host "::1" and the port text "11434". Anything but a colon after the bracket rejects the
        // address.
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        out.host = std::string(rest.substr(1, close - 1));
        const auto after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
        }
    } else {
        // Without brackets the first colon starts the port. A bare "::1" therefore has an empty
        // host and is rejected below.
        const auto colon = rest.find(':');
        out.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) portText = rest.substr(colon + 1);
    }
    if (out.host.empty() || std::ranges::any_of(out.host, [](unsigned char c) { return std::isspace(c); })) return std::nullopt;
    // A colon with nothing after it counts as no port given, not as an error.
    if (!portText.empty()) {
        // Five digits at most keep `std::stoi` within the range of `int`, so it cannot throw here.
        if (portText.size() > 5 || !std::ranges::all_of(portText, [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
        out.port = std::stoi(std::string(portText));
    }
    out.host = lowered(out.host);
    return out;
}

} // namespace

// Any index outside 0 to 4 gives an empty view. The views point at string literals, so callers may
// keep them.
std::string_view aiProviderTitleKey(int index) {
    if (index < 0 || index >= aiProviderPresetCount) return {};
    return presetRows[std::size_t(index)].titleKey;
}

std::optional<AIProviderPreset> providerPreset(int index) {
    if (index < 1 || index >= aiProviderPresetCount) return std::nullopt;
    const auto& row = presetRows[std::size_t(index)];
    return AIProviderPreset{std::string(row.endpoint), std::string(row.model)};
}

std::optional<int> presetIndex(std::string_view endpoint) {
    const auto parsed = parseAddress(endpoint);
    if (!parsed) return std::nullopt;
    if (parsed->scheme == "https" && parsed->host == deepSeekHost) return 1;
    if (parsed->scheme == "https" && parsed->host == openAIHost) return 2;
    static constexpr std::array<std::string_view, 3> loopback{"localhost", "127.0.0.1", "::1"};
    if ((parsed->scheme == "http" || parsed->scheme == "https") && std::ranges::find(loopback, parsed->host) != loopback.end() &&
        parsed->port == aiLocalModelPort)
        return 3;
    if (parsed->scheme != "https") return std::nullopt;
    if (parsed->host == dashScopeHost) return 4;
    return std::nullopt;
}

PresetChoice choosePreset(int index, std::string_view endpointText, std::string_view modelText, AIWireProtocol shownProtocol) {
    const auto preset = providerPreset(index);
    // `providerPreset` has no value for an index past the table, so an unknown row is treated like
    // the custom one and changes nothing.
    if (index <= 0 || !preset) return PresetChoice::custom;
    const std::string endpoint = trimmed(endpointText);
    // All three values must match. The right address and model in the other mode fall through to
    // `apply`, which sets the mode too.
    if (endpoint == preset->endpoint && trimmed(modelText) == preset->modelName && shownProtocol == AIWireProtocol::chatCompletions)
        return PresetChoice::alreadyApplied;
    // An empty field or an address of some preset can be replaced without asking, because choosing
    // that row again brings it back. Only an address that `presetIndex` does not know needs the
    // question.
    if (!endpoint.empty() && !presetIndex(endpoint)) return PresetChoice::confirmFirst;
    return PresetChoice::apply;
}

// With "gpt-4o" last rendered, a field still showing "gpt-4o" takes a new draft "gpt-4", but one
// where the user has typed "gpt-4o-m" is left alone. Once something was rendered, a missing
// `lastRendered` also means no rewrite.
bool shouldRewriteField(std::string_view shown, std::string_view draft, const std::optional<std::string>& lastRendered, bool renderedBefore) {
    if (shown == draft) return false;
    if (!renderedBefore) return true;
    return lastRendered && shown == *lastRendered;
}

// Copies the session's state at this moment, so the result does not follow later changes and must
// be built again for each rendering. The two flags that are parameters come from the page.
AIStatusLineInputs AIStatusLineInputs::of(const AISettingsEditSession& session, bool probePending, bool awaitingSave) {
    AIStatusLineInputs in;
    in.reloadInFlight = session.flight() && std::holds_alternative<AISettingsEditSession::ReloadFlight>(*session.flight());
    in.busy = session.isBusy();
    in.awaitingSave = awaitingSave;
    in.fieldError = session.fieldError();
    in.failedReload = session.failedReload();
    in.failedFlagWrite = !session.flagErrors().empty();
    in.consentNeedsReview = session.consentNeedsReview();
    in.runtimePaused = session.isPausedByRuntimePrivacy();
    in.credentialUnavailable = session.storedConfiguration().credentialIsUnavailable();
    in.fieldDraft = session.hasUnsavedFieldEdits();
    in.probePending = probePending;
    return in;
}

AIStatusLine statusLine(const AIStatusLineInputs& in) {
    using T = AIStatusTone;
    // The order of the tests is the priority of the messages. A reload comes before general work,
    // so that it gets its own text even when the session also counts as busy.
    if (in.reloadInFlight) return {"ai.status.reloading", T::secondary};
    if (in.busy || in.awaitingSave) return {"settings.save.working", T::secondary};
    if (!in.fieldError) {
        // A failed switch comes before the standing conditions. The same pause is therefore red
        // when it stopped a change the user just made, and orange when it is merely in force.
        if (in.failedFlagWrite) {
            if (in.consentNeedsReview) return {"ai.status.consent_changed", T::red};
            if (in.runtimePaused) return {"ai.status.runtime_paused", T::red};
            return {"ai.status.toggle_save_failed", T::red};
        }
        if (in.runtimePaused) return {"ai.status.runtime_paused", T::orange};
        if (in.credentialUnavailable) {
            return {in.credentialMissing ? "ai.status.credential_missing" : "ai.status.credential_unavailable", T::orange};
        }
        // This stands before the draft test, so an edited field does not replace the text of a
        // running probe.
        if (in.probePending) return {std::nullopt, T::secondary};
        if (in.fieldDraft) return {"ai.status.draft_pending", T::secondary};
        return {"ai.status.test_ready", T::secondary};
    }
    // Reached only with a field error present. It comes before the switch so that the reload
    // failure is what gets named, whichever save result is stored.
    if (in.failedReload) return {"ai.status.reload_failed", T::red, false, true};
    switch (*in.fieldError) {
        case AIConfigurationSaveResult::conflict: return {"ai.status.conflict", T::red, true};
        case AIConfigurationSaveResult::credentialUnavailable: return {"ai.status.credential_save_failed", T::red, true};
        default: return {"ai.status.config_save_failed", T::red, true};
    }
}

// The first value is the reload button, the second the retry button. A draft alone shows both, an
// unavailable credential alone shows only reload, and a busy session alone shows only retry.
RecoveryButtons recoveryButtons(const AIStatusLineInputs& in) {
    const bool failed = in.fieldError.has_value() || in.failedFlagWrite;
    return {failed || in.fieldDraft || in.credentialUnavailable || in.reloadInFlight, failed || in.fieldDraft || in.busy};
}

// ---- LatestRequest --------------------------------------------------------------------------

LatestRequest::~LatestRequest() { cancel(); }

void LatestRequest::cancel() {
    // The token goes first, so an answer that arrives while `abandon` runs no longer matches and
    // is dropped.
    token_.reset();
    if (auto abandon = std::move(abandon_)) {
        // A moved-from `std::function` has an unspecified content, so it is emptied explicitly
        // before the call, which might come back into this object.
        abandon_ = nullptr;
        abandon();
    }
}

void LatestRequest::start(const ProbeStart& probe, std::function<bool()> isFresh, std::function<void()> onStale,
                          std::function<void(ProbeResult)> onResult) {
    cancel();
    const UUID token = UUID::random();
    // The token is set before the probe starts because a probe may answer inside the call itself,
    // and that answer must be recognised.
    token_ = token;
    std::weak_ptr<bool> alive = alive_;
    auto abandon = probe([this, alive, token, isFresh = std::move(isFresh), onStale = std::move(onStale),
                          onResult = std::move(onResult)](ProbeResult result) {
        // A newer probe, a cancellation or the holder's end: the answer is dropped.
        if (alive.expired() || token_ != token) return;
        // The slot is freed before the callbacks run, so `onResult` or `onStale` can start the
        // next probe without having it wiped afterwards.
        token_.reset();
        abandon_ = nullptr;
        if (isFresh()) onResult(std::move(result));
        else onStale();
    });
    // If the probe has already answered, or its callback started another one, the token differs
    // and this closure is out of date. Storing it would make `isActive` and `abandon_` disagree.
    if (token_ == token) abandon_ = std::move(abandon);
}

// ---- Probes --------------------------------------------------------------------------------

std::optional<std::string> firstLocalModelName(long status, std::string_view body) {
    // For {"models":[{"size":1},{"name":" "},{"name":"llama3.2"}]} the first two entries are
    // passed over and "llama3.2" is returned. An entry that is not an object ends the search
    // without a name.
    if (status != 200) return std::nullopt;
    // The `false` turns off exceptions, so malformed text comes back as a discarded value and is
    // tested for on the next line.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto models = json.find("models");
    if (models == json.end() || !models->is_array()) return std::nullopt;
    for (const auto& model : *models) {
        if (!model.is_object()) return std::nullopt;
        const auto name = model.find("name");
        if (name == model.end() || !name->is_string()) continue;
        const auto& text = name->get_ref<const std::string&>();
        // Trimming only decides whether the name is blank. The name is returned exactly as the
        // server wrote it, since it must match when sent back.
        if (!trimmed(text).empty()) return text;
    }
    return std::nullopt;
}

ProbeStart localModelProbe(int port) {
    return [port](std::function<void(ProbeResult)> done) -> std::function<void()> {
        // The delegate's three callbacks share this block through a `shared_ptr`, so it lives as
        // long as any of them. The lock lets them run on a thread other than the main one.
        struct Collected {
            std::mutex lock;
            long status = 0;
            std::string body;
        };
        auto collected = std::make_shared<Collected>();
        auto task = std::make_shared<AIStreamTask>();
        auto delegate = std::make_shared<AIHttpTransportDelegate>();
        delegate->onResponse = [collected](long status) {
            std::lock_guard guard(collected->lock);
            collected->status = status;
        };
        delegate->onData = [collected](std::string_view bytes) {
            std::lock_guard guard(collected->lock);
            // A tags list is small; a server sending more is not a model server.
            if (collected->body.size() < 1 << 20) collected->body.append(bytes);
        };
        delegate->onComplete = [collected, done](const std::optional<AIHttpTransportError>& error) {
            // Starts as a failure, so a status other than 200 or a list without a usable name
            // needs no branch of its own. A transport error replaces the text with its own
            // message.
            ProbeResult result = std::unexpected(std::string("bad server response"));
            if (error) {
                result = std::unexpected(error->message);
            } else {
                std::lock_guard guard(collected->lock);
                if (auto name = firstLocalModelName(collected->status, collected->body)) result = std::move(*name);
            }
            // Posting brings the answer to the main thread, as `LatestRequest` needs. An answer
            // already posted still arrives after a cancel, and the token test there drops it.
            platform::MainLoop::shared().post([done, result] { done(result); });
        };
        AIHttpRequest request;
        // The loopback address only: the probe never leaves this computer.
        request.url = "http://127.0.0.1:" + std::to_string(port) + "/api/tags";
        request.isGet = true;
        request.idleTimeoutSeconds = 2.5;
        request.resourceTimeoutSeconds = 2.5;
        AIHttpTransport::start(std::move(request), task, delegate);
        return [task] { task->cancel(); };
    };
}

// A null `service` is resolved to the shared one each time a probe starts. A given one is kept as
// a plain pointer and must outlive every closure made here. The configuration is copied, so later
// edits do not affect a running test.
std::function<ProbeStart(const AIConfig&)> liveConnectionProbe(AIService* service) {
    return [service](const AIConfig& config) -> ProbeStart {
        return [service, config](std::function<void(ProbeResult)> done) -> std::function<void()> {
            auto task = (service ? *service : AIService::shared()).testConnection(config, [done](AIService::TestResult result) {
                if (const auto* reply = std::get_if<std::string>(&result)) done(*reply);
                else done(std::unexpected(std::get<AIService::TestFailure>(result).description()));
            });
            return [task] {
                if (task) task->cancel();
            };
        };
    };
}

// With a limit of 3, "abcd" becomes "abc…" and "abc" stays whole, because the cut happens only
// when a fourth character starts. Cutting at that start never splits a multi-byte character.
std::string quotedForStatus(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Counting code points: a byte that does not continue a character starts one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) return std::string(text.substr(0, i)) + "…";
    }
    return std::string(text);
}

// The order matters: the main switches are named first, then consent, and only then what the
// service itself objects to, so the user is led through the settings one at a time.
BlockingSetting firstBlockingSetting(const AIConfig& config) {
    if (!config.isEnabled || !config.enableAIAssistants) return {"ai.assistants"};
    if (!config.hasAcknowledgedDataTransfer) return {"ai.dataTransfer"};
    const auto error = AIService::preflightError(config);
    // Nothing is blocking as far as can be told here, so the card points to the address as the
    // place to look.
    if (!error) return {"ai.endpoint"};
    switch (*error) {
        case AIServiceError::dataTransferConsentRequired: return {"ai.dataTransfer"};
        case AIServiceError::missingAPIKey: return {"ai.apiKey"};
        case AIServiceError::missingModel: return {"ai.model"};
        case AIServiceError::invalidProxy: return {"ai.proxyToggle"};
        default: return {"ai.endpoint"};
    }
}

// The language is compared exactly. A code such as "ja-JP" matches no branch and gets the English
// title.
std::string protocolTitle(AIWireProtocol protocol, std::string_view language) {
    const bool chat = protocol == AIWireProtocol::chatCompletions;
    if (language == "zh-Hans") return chat ? "标准兼容对话（默认）" : "Responses 模式（按服务商要求）";
    if (language == "zh-Hant") return chat ? "標準相容對話（預設）" : "Responses 模式（依服務商要求）";
    if (language == "ja") return chat ? "標準チャット（既定）" : "Responses モード";
    return chat ? "Standard Chat (Default)" : "Responses Mode";
}

std::string clearKeyWarning(std::string_view language) {
    if (language == "zh-Hans") return "将清除本机已保存的访问密钥，清空后需重新填写才能继续使用 AI 功能。此操作无法自动撤销。";
    if (language == "zh-Hant") return "將清除本機已儲存的存取金鑰，清空後需重新填寫才能繼續使用 AI 功能。此操作無法自動復原。";
    if (language == "ja") return "このコンピューターに保存されているアクセスキーを消去します。再度 AI 機能を使うにはキーの再入力が必要です。この操作は取り消せません。";
    return "This removes the saved access key from this computer. You will need to enter a key again before using AI features. This action cannot "
           "be undone.";
}

// ---- The proxy field ---------------------------------------------------------------------------

std::string proxyFieldText(std::string_view proxyURL) { return ProxyAddress::parse(proxyURL).address; }

// Text that carries credentials wins over the draft, even when the address part is the same, so a
// new password can be typed over the old one.
std::string proxyURLFromField(std::string_view fieldText, std::string_view draftURL) {
    if (AIProxyCredentials::carriesCredentials(fieldText)) return std::string(fieldText);
    const ProxyAddress draft = ProxyAddress::parse(draftURL);
    // The field never shows the stored user part, so an untouched field must give back the whole
    // draft or saving would lose the credentials. When the address was edited they are left out,
    // and so do not go to a different proxy.
    if (draft.userInfo && draft.address == fieldText) return std::string(draftURL);
    return std::string(fieldText);
}

} // namespace morvane::app
