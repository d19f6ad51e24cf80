#pragma once

#include "MorvaneApp/SettingsSessions/AIConnectionFields.hpp"
#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Storage/AIConfigurationCommit.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {
class AIService;
}

namespace morvane::app {

class AISettingsEditSession;

// ---- Provider presets ------------------------------------------------------------------------

struct AIProviderPreset {
    std::string endpoint;
    std::string modelName;
};

// The provider pop-up's rows in order: custom (no values), then four services.
inline constexpr int aiProviderPresetCount = 5;
inline constexpr int aiLocalModelPresetIndex = 3;
inline constexpr int aiLocalModelPort = 11434;
std::string_view aiProviderTitleKey(int index);
// Rows 1 to 4; none for the custom row and any other index.
std::optional<AIProviderPreset> providerPreset(int index);
// Which preset (1 to 4) an address belongs to, by scheme and host (and port for the local server).
std::optional<int> presetIndex(std::string_view endpoint);

// What choosing row `index` of the provider pop-up does to the fields shown.
enum class PresetChoice {
    // The custom row (or no row): nothing changes; remember row 0.
    custom,
    // The fields already hold the row's values in the standard mode: remember the row only.
    alreadyApplied,
    // The address is the user's own: ask before overwriting it.
    confirmFirst,
    // Overwrite the address, model and mode, then save after the usual pause.
    apply,
};
PresetChoice choosePreset(int index, std::string_view endpointText, std::string_view modelText, AIWireProtocol shownProtocol);

// ---- Rendering without overwriting typing -------------------------------------------------------

// Whether a field showing `shown` is rewritten with `draft`: only while it still shows what was
// last rendered into it (or nothing was rendered yet).
bool shouldRewriteField(std::string_view shown, std::string_view draft, const std::optional<std::string>& lastRendered,
                        bool renderedBefore);

// ---- The proxy field ---------------------------------------------------------------------------

// What the proxy field shows of an address: never its user name and password (those live in the
// secret store).
std::string proxyFieldText(std::string_view proxyURL);
// The address the proxy field stands for: a user name and password typed into it are taken as
// typed; otherwise, while it shows the draft's address, the draft's own credentials are kept.
std::string proxyURLFromField(std::string_view fieldText, std::string_view draftURL);

// ---- The status line ------------------------------------------------------------------------

enum class AIStatusTone { secondary, red, orange, green };

struct AIStatusLineInputs {
    bool reloadInFlight = false;
    bool busy = false;
    bool awaitingSave = false;
    std::optional<AIConfigurationSaveResult> fieldError;
    bool failedReload = false;
    bool failedFlagWrite = false;
    bool consentNeedsReview = false;
    bool runtimePaused = false;
    bool credentialUnavailable = false;
    // The keyring answers, but without the key: it is entered again.
    bool credentialMissing = false;
    bool fieldDraft = false;
    bool probePending = false;

    static AIStatusLineInputs of(const AISettingsEditSession& session, bool probePending, bool awaitingSave);
};

struct AIStatusLine {
    // None: the running probe keeps its own text.
    std::optional<std::string> key;
    AIStatusTone tone = AIStatusTone::secondary;
    // A field save failed: probes are cancelled and both recovery buttons shown.
    bool isFieldError = false;
    // A failed reload: probes are cancelled first.
    bool cancelsProbes = false;
    bool operator==(const AIStatusLine&) const = default;
};
AIStatusLine statusLine(const AIStatusLineInputs& in);

// Which of the page's recovery buttons are shown.
struct RecoveryButtons {
    bool reloadVisible = false;
    bool retryVisible = false;
};
RecoveryButtons recoveryButtons(const AIStatusLineInputs& in);

// ---- Probes --------------------------------------------------------------------------------

// The answer of a probe: a text (a model name, a reply) or the description of its failure.
using ProbeResult = std::expected<std::string, std::string>;
// Starts a probe that answers once on the main thread; the returned closure abandons it.
using ProbeStart = std::function<std::function<void()>(std::function<void(ProbeResult)>)>;

// One slot for the page's running probe: starting one abandons the one before, so only the newest
// may answer; a cancelled probe's answer is dropped. Main thread only.
class LatestRequest {
public:
    LatestRequest() = default;
    ~LatestRequest();
    LatestRequest(const LatestRequest&) = delete;
    LatestRequest& operator=(const LatestRequest&) = delete;

    bool isActive() const { return token_.has_value(); }
    const std::optional<UUID>& token() const { return token_; }
    void cancel();
    // The answer of a probe still current goes to `onResult` when `isFresh` holds, else `onStale` runs.
    void start(const ProbeStart& probe, std::function<bool()> isFresh, std::function<void()> onStale,
               std::function<void(ProbeResult)> onResult);

private:
    std::optional<UUID> token_;
    std::function<void()> abandon_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The first model a local model server lists in its tags answer; none for any other answer.
std::optional<std::string> firstLocalModelName(long status, std::string_view body);
// Asks the model server on the loopback address (127.0.0.1 only; the port is fixed in the
// program and open to tests) for its first model, with a 2.5-second limit.
ProbeStart localModelProbe(int port = aiLocalModelPort);
// The connection test of an AI client (by default the shared one) for a configuration.
std::function<ProbeStart(const AIConfig&)> liveConnectionProbe(AIService* service = nullptr);
// A failure quoted on the status line: at most `limit` characters (whole ones), then an ellipsis.
inline constexpr std::size_t statusQuoteLimit = 240;
std::string quotedForStatus(std::string_view text, std::size_t limit = statusQuoteLimit);

// ---- Where the card sends the user for a working connection ------------------------------------

struct BlockingSetting {
    std::string anchor;
    bool operator==(const BlockingSetting&) const = default;
};
BlockingSetting firstBlockingSetting(const AIConfig& config);

// The connection mode titles, fixed per language rather than looked up.
std::string protocolTitle(AIWireProtocol protocol, std::string_view language);
// The clear-key warning, fixed per language.
std::string clearKeyWarning(std::string_view language);

} // namespace morvane::app
