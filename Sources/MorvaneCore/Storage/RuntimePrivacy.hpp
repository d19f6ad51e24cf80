#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

struct AppConfig;

// The consent gate. Whatever records the user's behaviour, learns shortcuts or sends data to an
// AI service asks here first and gets a lease stamped with its area's generation token; before it
// acts again (or uses a late result) it asks whether the lease is still current. A lease lapses as
// soon as its area's token is replaced: when the switch goes off, the relevant settings change or
// recorded data are cleared.
//
// The gate mirrors six switches of the configuration and adds denials of its own: a switch the
// user turns off is denied at once (`begin`), before the configuration is written; one turned on
// counts only once the written configuration shows it (`acknowledge`).
//
// Every operation is safe from any thread. One lock guards the state; it is always the innermost
// lock and no foreign code runs under it. Observers are called later, on the main thread.
class RuntimePrivacy {
public:
    // The six switches.
    enum class Field { journal, circleSearch, assistants, transfer, voiceAI, shortcutLearning };
    // Why AI use is requested.
    enum class Purpose { anyFeature, assistant, circleSearch, voice };

    // One pending change of a switch.
    struct Intent {
        UUID id;
        Field field = Field::journal;
        bool value = false;
        // For a switch-on of `transfer`: the AI settings the user consented to.
        std::optional<AIConfig> connection;
        bool operator==(const Intent&) const = default;
    };

    struct AILease {
        UUID generation;
        // Present only for purpose `voice`.
        std::optional<UUID> voiceGeneration;
        Purpose purpose = Purpose::anyFeature;
        bool operator==(const AILease&) const = default;
    };
    struct ContextLease {
        UUID generation;
        std::optional<UUID> voiceGeneration;
        // Present when AI use was permitted for the purpose at capture.
        std::optional<AILease> networkAuthorization;
        bool operator==(const ContextLease&) const = default;
    };
    struct RecordingLease {
        UUID generation;
        bool operator==(const RecordingLease&) const = default;
    };
    struct ShortcutLearningLease {
        UUID generation;
        bool operator==(const ShortcutLearningLease&) const = default;
    };

    using Handler = std::function<void()>;
    // Runs a delivery on the main thread (by default: posted to the main loop).
    using MainThreadScheduler = std::function<void(std::function<void()>)>;

    explicit RuntimePrivacy(const AppConfig& config);
    RuntimePrivacy(const AppConfig& config, MainThreadScheduler scheduler);
    ~RuntimePrivacy();
    RuntimePrivacy(const RuntimePrivacy&) = delete;
    RuntimePrivacy& operator=(const RuntimePrivacy&) = delete;

    // Takes the configuration's switches and AI settings; replaces the generations of what changed
    // and, when anything did, notifies the observers. Never touches denials or intents.
    void update(const AppConfig& config);

    // A lease when `ai` equals the gate's AI settings in every field and AI use is permitted.
    std::optional<AILease> authorizeAI(const AIConfig& ai, Purpose purpose) const;
    bool isCurrent(const AILease& lease) const;
    // False at once when the lease was granted for another purpose.
    bool isCurrent(const AILease& lease, Purpose purpose) const;
    // A lease when `ai` equals the gate's AI settings (capturing context locally needs no
    // permission); it carries an AI lease when AI use is permitted for the purpose.
    std::optional<ContextLease> captureContext(const AIConfig& ai, Purpose purpose) const;
    bool isCurrent(const ContextLease& lease) const;
    std::optional<RecordingLease> authorizeRecording() const;
    bool isCurrent(const RecordingLease& lease) const;
    std::optional<ShortcutLearningLease> authorizeShortcutLearning() const;
    bool isCurrent(const ShortcutLearningLease& lease) const;

    // Recorded data were cleared: recording, shortcut-learning and AI leases lapse.
    void invalidateRecordings();

    // The switch is on in the configuration and not denied.
    bool isEnabled(Field field) const;
    bool isDenied(Field field) const;

    // The user changed a switch in a settings page. Switching off denies it at once.
    Intent begin(Field field, bool value);
    // The configuration carrying the change was written. Lifts the denial of a switch-on once the
    // configuration shows it (for `transfer` only for the connection the user reviewed, else the
    // one captured by `begin`); a superseded intent does nothing.
    void acknowledge(const Intent& intent, const std::optional<AIConfig>& reviewedConnection = std::nullopt);

    // The handler is called on the main thread after every change (and once soon after
    // registration when `notifyInitial`). It may call the gate.
    UUID observe(bool notifyInitial, Handler handler);
    void removeObserver(const UUID& token);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace morvane
