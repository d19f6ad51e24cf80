#pragma once

#include "MorvaneApp/AppState/AISettings/AISettingsPageLogic.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneCore/Storage/AICredentialVault.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace morvane::app {

class ActivitySpinner;
class AISettingsEditSession;
class AIShortcutSuggestionsCardView;
class AppState;
class GlassPopupButton;
class GlassSecureTextField;
class GlassTextField;
class KitLabel;
class ModernAccentSwitch;
class ModernCardBox;
class ModernGlassButton;
class ModernHairlineDivider;
class ModernToggleRow;
class SymbolImageView;

// The AI page of the settings window: the assistants switch, the connection (provider preset,
// mode, address, model, key), the proxy, consent and the connection test. It owns no settings:
// it edits through the application state's shared AI edit session, acts only while it is that
// session's presenter, and renders the session's state without overwriting what is being typed.
// Main thread only.
class AISettingsViewController : public QWidget {
    Q_OBJECT
public:
    struct Probes {
        // None: the AI client's connection test.
        std::function<ProbeStart(const AIConfig&)> connection;
        // None: the model server on the loopback address.
        ProbeStart localModel;
        // None: the suggestions card over the application state and the shared learning stores.
        std::function<AIShortcutSuggestionsCardView*(std::weak_ptr<AppState>)> suggestionsCard;
        // Whether a keyring answers, to keep the key in (none: the desktop's secret store is
        // not the refusing one that stands in when no Secret Service was found at start). The
        // answer is handed on the main thread, later or at once; the page never waits for it.
        std::function<void(std::function<void(bool available)> answer)> keyringAvailable;
        // Why the saved key under the reference cannot be read, or none when it can (the stored
        // settings are still to receive it). Handed on the main thread, like the keyring's answer.
        std::function<void(const std::string& reference, std::function<void(std::optional<SavedKeyFailure>)> answer)> savedKey;

        // The running program's: the AI client, the loopback model server, the secret store.
        static Probes live();
        // Names each hook for a look over the running program's composition (HookAudit).
        void auditHooks(HookAudit& audit) const;
    };

    explicit AISettingsViewController(std::weak_ptr<AppState> state, Probes probes = {}, QWidget* parent = nullptr);
    ~AISettingsViewController() override;

    // Asked before a preset overwrites an address the user typed, and before a key is cleared.
    std::function<bool()> confirmPresetOverride;
    std::function<bool()> confirmClearKey;
    // The embedded suggestions card's slot (none until the card exists).
    QWidget* suggestionsCard() const { return suggestionsCard_; }
    void setSuggestionsCard(QWidget* card);

    // ---- Actions (also the tests' entry points) ------------------------------------------------
    void providerPresetChanged();
    void detectOllamaClicked();
    void fieldEdited();
    void commitFields();
    void clearKeyClicked();
    void proxyToggled();
    void dataTransferToggled();
    void assistantsToggled(bool on);
    void reloadSaved();
    void retryEdits();
    void testConnectionClicked();
    void revealFirstBlockingSetting();

    AIConfig currentConnectionConfig() const;
    bool isPresenter() const;
    bool hasPendingFieldSave() const { return fieldSaveTimer_.isActive(); }
    const LatestRequest& request() const { return *request_; }

    // ---- Reading -----------------------------------------------------------------------------
    GlassPopupButton* providerPopUp() const { return providerPopUp_; }
    GlassPopupButton* protocolPopup() const { return protocolPopup_; }
    GlassTextField* endpointField() const { return endpointField_; }
    GlassTextField* modelField() const { return modelField_; }
    GlassSecureTextField* apiKeyField() const { return apiKeyField_; }
    GlassTextField* proxyField() const { return proxyField_; }
    ModernAccentSwitch* proxyToggle() const { return proxyToggle_; }
    ModernAccentSwitch* dataTransferToggle() const { return dataTransferToggle_; }
    ModernToggleRow* assistantsRow() const { return assistantsRow_; }
    ModernGlassButton* testButton() const { return testBtn_; }
    ModernGlassButton* detectButton() const { return detectOllamaBtn_; }
    ModernGlassButton* clearKeyButton() const { return clearKeyButton_; }
    ModernGlassButton* reloadButton() const { return reloadButton_; }
    ModernGlassButton* retryButton() const { return retryButton_; }
    KitLabel* statusLabel() const { return testStatusLabel_; }
    // The answer of the local model detection, under the button that asked.
    KitLabel* detectStatusLabel() const { return detectStatusLabel_; }
    KitLabel* keyringLabel() const { return keyringLabel_; }
    ActivitySpinner* spinner() const { return testSpinner_; }
    QWidget* documentView() const { return documentView_; }
    int lastPresetIndex() const { return lastPresetIndex_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPage();
    QWidget* makeSuggestionsCard();
    void render();
    void renderFlags();
    void setStatus(const QString& text, KitColor color);
    void setStatusKey(const AIStatusLine& line);
    void setTesting(bool running);
    // Shows the detection's progress or answer under its button; an empty text hides the line.
    void setDetectStatus(const QString& text, KitColor color);
    void layoutPage();
    void pushFieldsToSession();
    void hideProxyCredentials();
    void cancelProbes();
    void syncProviderSelection();
    void handleConfigurationChange();
    void applyLocalModelResult(const ProbeResult& result);
    void runConnectionTest(const AIConfig& config);
    void setProbeButtonsEnabled(bool test, bool detect);
    void setFlagFromSwitch(AISettingsFlag flag, bool on);
    bool pasteIntoKeyField();
    bool storedConfigurationEquals(const AIConfig& config) const;

    std::weak_ptr<AppState> state_;
    std::shared_ptr<AISettingsEditSession> edits_;
    UUID presenterID_;
    std::function<ProbeStart(const AIConfig&)> connectionProbe_;
    ProbeStart localModelProbe_;
    std::function<AIShortcutSuggestionsCardView*(std::weak_ptr<AppState>)> suggestionsCardFactory_;
    std::unique_ptr<LatestRequest> request_ = std::make_unique<LatestRequest>();
    std::optional<AIConnectionFields> lastRenderedFields_;
    UUID requestID_ = UUID::random();
    std::optional<UUID> awaitingSave_;
    int lastPresetIndex_ = 0;
    AIConfig observedAI_;
    platform::NotificationCenter* configurationCenter_ = nullptr;
    platform::NotificationCenter::Token configurationObserver_;
    QTimer fieldSaveTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool built_ = false;
    bool rendering_ = false;

    QScrollArea* scrollView_ = nullptr;
    QWidget* documentView_ = nullptr;
    KitLabel* titleLabel_ = nullptr;
    KitLabel* subtitleLabel_ = nullptr;
    ModernCardBox* masterCard_ = nullptr;
    ModernCardBox* apiCard_ = nullptr;
    ModernCardBox* networkCard_ = nullptr;
    ModernToggleRow* assistantsRow_ = nullptr;
    SymbolImageView* apiTitleIcon_ = nullptr;
    KitLabel* apiTitleLabel_ = nullptr;
    GlassPopupButton* providerPopUp_ = nullptr;
    ModernGlassButton* detectOllamaBtn_ = nullptr;
    KitLabel* protocolLabel_ = nullptr;
    GlassPopupButton* protocolPopup_ = nullptr;
    KitLabel* urlTitleLabel_ = nullptr;
    GlassTextField* endpointField_ = nullptr;
    KitLabel* modelTitleLabel_ = nullptr;
    GlassTextField* modelField_ = nullptr;
    KitLabel* apiKeyTitle_ = nullptr;
    GlassSecureTextField* apiKeyField_ = nullptr;
    ModernGlassButton* clearKeyButton_ = nullptr;
    KitLabel* apiTipLabel_ = nullptr;
    // Below the key field when no keyring answers: why the key cannot be kept and what provides one.
    KitLabel* keyringLabel_ = nullptr;
    SymbolImageView* networkTitleIcon_ = nullptr;
    KitLabel* networkTitle_ = nullptr;
    KitLabel* proxyTitle_ = nullptr;
    ModernAccentSwitch* proxyToggle_ = nullptr;
    GlassTextField* proxyField_ = nullptr;
    ModernHairlineDivider* networkDivider_ = nullptr;
    ModernGlassButton* testBtn_ = nullptr;
    std::function<void(std::function<void(bool available)> answer)> keyringAvailable_;
    decltype(Probes::savedKey) savedKey_;
    // The keyring's answer about the saved key of the stored settings, and the reference last asked
    // about; both forgotten by a reload, which asks again.
    struct SavedKeyAnswer {
        std::string reference;
        std::optional<SavedKeyFailure> failure;
    };
    std::optional<SavedKeyAnswer> savedKeyAnswer_;
    std::optional<std::string> savedKeyAsked_;
    // Says why the stored settings hold no key, once the keyring has told; nothing until then.
    void explainUnavailableKey(AIStatusLineInputs& in);
    // The probe button that had the focus when it was disabled.
    QPointer<ModernGlassButton> parkedFocus_;
    ActivitySpinner* testSpinner_ = nullptr;
    KitLabel* testStatusLabel_ = nullptr;
    KitLabel* detectStatusLabel_ = nullptr;
    ModernAccentSwitch* dataTransferToggle_ = nullptr;
    KitLabel* dataTransferLabel_ = nullptr;
    ModernGlassButton* reloadButton_ = nullptr;
    ModernGlassButton* retryButton_ = nullptr;
    QPointer<QWidget> suggestionsCard_;
};

} // namespace morvane::app
