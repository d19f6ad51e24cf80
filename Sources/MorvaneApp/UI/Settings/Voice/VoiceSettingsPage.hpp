/*
 * Keeps the controls, permission requests and unsaved edits of the voice settings page together in
 * one QWidget. Handlers take a changed control, private helpers pass changes on through the shared
 * edit session, and the refresh methods update single parts of the display. A permission request
 * is known by a UUID, and the methods that take its answer receive that id along with the result.
 * The page holds the application state weakly, so code that uses it has to lock the pointer and
 * cope with it being gone.
 */
#pragma once

#include "MorvaneApp/AppState/Settings/VoicePageState.hpp"
#include "MorvaneApp/SettingsSessions/SettingsChange.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// Forward declarations are enough here because the header uses these types through pointers,
// weak_ptr and shared_ptr. Code that calls into a control returned by the accessors below has to
// include that control's own header.
class AppState;
class GlassPopupButton;
class GlassTextField;
class KitLabel;
class ModernAccentSwitch;
class ModernCardBox;
class ModernGlassButton;
class ModernHairlineDivider;
class ModernOverlayScrollView;
class ModernToggleRow;
class SettingsEditSession;
class SettingsSaveFeedback;
class SymbolImageView;
class ActivitySpinner;

// The voice control page: the master switch (on only once both capabilities are usable), the
// trigger mode, wake word, recognition language and pop-up switch, voice AI, the common commands
// and the capability status. Every change goes through the "voice" edit session; what it shows is
// the stored configuration with that session's pending drafts. Main thread only.
class VoiceSettingsPage : public QWidget {
public:
    // A compile-time constant of the class, so layout code and tests can read the limit without
    // creating a page.
    static constexpr double maximumContentWidth = 960;

    // The permission client is passed in, with the live one as default, so a test or gallery can
    // give a substitute whose answers it controls. The parent comes last, so naming one means
    // naming the client too.
    explicit VoiceSettingsPage(std::weak_ptr<AppState> state, VoicePermissionClient permissions = VoicePermissionClient::live(),
                               QWidget* parent = nullptr);
    ~VoiceSettingsPage() override;

    // ---- Refreshes --------------------------------------------------------------------------
    void syncCommittedControls();
    void refreshPermissionLabels();
    void refreshErrorGuidance();
    void refreshListeningSubtitle();
    void refreshAIIntentStatus();

    // ---- Handlers ---------------------------------------------------------------------------
    void masterToggleChanged(bool on);
    void aiToggleChanged(bool on);
    void modeChanged();
    void languageChanged();
    void hudToggleChanged();
    void wakeWordEditingEnded();
    void setVoiceEnabled(bool enabled);
    // Goes through setVoiceEnabled like every other call to it, so switching off has no separate
    // write path to keep in step.
    void saveVoiceOff() { setVoiceEnabled(false); }
    std::optional<VoiceControlErrorKind> effectiveDeniedPermission();

    // ---- Reading (tests, gallery) -----------------------------------------------------------
    ModernToggleRow* masterToggleRow() const { return masterToggleRow_; }
    ModernToggleRow* aiToggleRow() const { return aiToggleRow_; }
    GlassPopupButton* modePopUp() const { return modePopUp_; }
    GlassPopupButton* languagePopUp() const { return languagePopUp_; }
    GlassTextField* wakeWordField() const { return wakeWordField_; }
    ModernAccentSwitch* hudToggle() const { return hudToggle_; }
    ModernGlassButton* saveOffButton() const { return saveOffButton_; }
    KitLabel* subtitleLabel() const { return subtitleLabel_; }
    KitLabel* aiStatusLabel() const { return aiStatusLabel_; }
    KitLabel* micPermissionLabel() const { return micPermissionLabel_; }
    KitLabel* speechPermissionLabel() const { return speechPermissionLabel_; }
    KitLabel* errorGuidanceLabel() const { return errorGuidanceLabel_; }
    ModernGlassButton* errorOpenSettingsButton() const { return errorOpenSettingsBtn_; }
    ModernCardBox* permissionCard() const { return permCard_; }
    QWidget* documentView() const { return documentView_; }
    // Returns a reference to the member, not a copy: it changes when a request starts or ends and
    // must not be kept beyond the page's life. Copy it to compare the id before and after a step.
    const std::optional<UUID>& permissionRequest() const { return permissionID_; }
    std::optional<VoiceControlErrorKind> inlineDeniedPermission() const { return inlineDenied_; }
    // Also a live reference into the page, so a caller that wants to compare old and new baselines
    // has to copy the string first.
    const std::string& wakeBaseline() const { return wakeBaseline_; }
    // Replaces the stored client and does nothing else. No label is redrawn from here, so a caller
    // that expects the new answers on screen has to ask for a refresh.
    void setPermissions(VoicePermissionClient permissions) { permissions_ = std::move(permissions); }
    void layOut();

protected:
    // Qt holds back the resize event of a hidden widget until it is shown, so geometry read before
    // the first show may not be the final one.
    void resizeEvent(QResizeEvent* event) override;
    // Qt can send show and hide events many times in one page's life, for instance when the window
    // is minimised and restored. Work tied to this pair has to bear repeats.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setupUI();
    void installObservers();
    void syncModePopUp();
    void syncWakeWordFieldState();
    void selectLanguage(const std::string& code);
    // The recognition language the page shows (the draft while its write is pending).
    std::string shownLanguage() const;
    // Takes a string_view, so the text behind the code must stay alive for the call and must not
    // be stored from here.
    bool languageReady(std::string_view code) const;
    double layoutGuideCard(double width);
    void setPermissionID(std::optional<UUID> id);
    void continueEnableWithSpeech(const UUID& requestID);
    // Scrolls the refusal's reason into view.
    void revealErrorGuidance();
    // Both answer methods carry the id of the request they belong to. That makes a late answer
    // distinguishable from the answer to the request now held in permissionID_.
    void microphoneAnswered(const UUID& requestID, bool granted);
    void speechAnswered(const UUID& requestID, bool granted);
    // The change is optional, so a caller can hand over the result of a builder that may produce
    // nothing without unpacking it first. The bool result tells the caller how the submission
    // went.
    bool submit(const std::string& key, std::optional<SettingsChange> change);
    // Returns a whole configuration by value, so the caller gets a snapshot that later edits do
    // not alter.
    AppConfig readStored() const;

    // Weak, so an open page does not keep the application state alive.
    std::weak_ptr<AppState> state_;
    VoicePermissionClient permissions_;
    // The engine's own answer, without the chosen language.
    std::function<bool()> speechEngineGranted_;
    // Shared ownership: a holder of another copy can keep the session alive after the page is
    // destroyed.
    std::shared_ptr<SettingsEditSession> edits_;
    platform::NotificationCenter* configurationCenter_ = nullptr;
    platform::NotificationCenter::Token configurationObserver_;
    std::vector<platform::NotificationCenter::Token> statusObservers_;
    // Allocated separately from the page, so a callback can hold a weak or shared copy and test it
    // without touching the page itself. Members are destroyed in reverse order, so this pointer is
    // released before the observer tokens above it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::optional<UUID> wakeConfirmation_;
    std::optional<std::string> lastSubmittedWake_;
    std::string wakeBaseline_;
    UUID discardID_;
    // An empty optional stands for no request, so no special UUID value is needed for that state.
    std::optional<UUID> permissionID_;
    std::optional<VoiceControlErrorKind> inlineDenied_;

    // The control pointers start null, so a method that may run before the interface is built has
    // to test them or be called later.
    SettingsSaveFeedback* feedback_ = nullptr;
    ModernOverlayScrollView* scrollView_ = nullptr;
    QWidget* documentView_ = nullptr;
    KitLabel* titleLabel_ = nullptr;
    KitLabel* subtitleLabel_ = nullptr;
    ModernCardBox* masterCard_ = nullptr;
    ModernToggleRow* masterToggleRow_ = nullptr;
    ModernGlassButton* saveOffButton_ = nullptr;
    ModernCardBox* settingsCard_ = nullptr;
    GlassPopupButton* modePopUp_ = nullptr;
    GlassTextField* wakeWordField_ = nullptr;
    ModernAccentSwitch* hudToggle_ = nullptr;
    GlassPopupButton* languagePopUp_ = nullptr;
    std::vector<KitLabel*> settingsLabels_;
    ModernHairlineDivider* div1_ = nullptr;
    ModernHairlineDivider* div2_ = nullptr;
    ModernHairlineDivider* div3_ = nullptr;
    ModernCardBox* aiIntentCard_ = nullptr;
    ModernToggleRow* aiToggleRow_ = nullptr;
    ModernHairlineDivider* divAI_ = nullptr;
    KitLabel* aiStatusLabel_ = nullptr;
    ModernGlassButton* openAISettingsBtn_ = nullptr;
    ModernCardBox* guideCard_ = nullptr;
    SymbolImageView* guideTitleIcon_ = nullptr;
    KitLabel* guideTitleLabel_ = nullptr;
    std::vector<KitLabel*> tipLabels_;
    ModernCardBox* permCard_ = nullptr;
    SymbolImageView* permTitleIcon_ = nullptr;
    KitLabel* permTitleLabel_ = nullptr;
    ActivitySpinner* permissionSpinner_ = nullptr;
    KitLabel* micPermissionLabel_ = nullptr;
    ModernGlassButton* micBtn_ = nullptr;
    ModernHairlineDivider* permDiv1_ = nullptr;
    KitLabel* speechPermissionLabel_ = nullptr;
    ModernGlassButton* speechBtn_ = nullptr;
    ModernHairlineDivider* permErrorDiv_ = nullptr;
    KitLabel* errorGuidanceLabel_ = nullptr;
    ModernGlassButton* errorOpenSettingsBtn_ = nullptr;
    // Starting sizes, not constants: the layout can replace them with measured values, so read the
    // members instead of repeating the numbers.
    double aiBtnWidth_ = 120;
    double micBtnWidth_ = 146;
    double speechBtnWidth_ = 146;
    double guideCardHeight_ = 160;
    double permCardHeight_ = 128;
};

} // namespace morvane::app
