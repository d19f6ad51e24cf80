/*
 * Builds the voice settings page, keeps its controls in step with the stored settings and unsaved
 * drafts, and turns each user change into a one-key submission to the "voice" edit session. The
 * constructor prepares the session marks and permission checks, builds the widgets, and only then
 * installs the observers whose handlers touch them. Notifications are passed through the main loop
 * to refresh methods, which read the store again and finish in layOut. Turning voice on is a chain
 * of microphone check, speech check and setVoiceEnabled, held together by one request token, so an
 * answer with an old token is dropped. Turning it off pauses voice first and submits the change
 * afterwards.
 */
#include "MorvaneApp/UI/Settings/Voice/VoiceSettingsPage.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/Services/ActivitySpinner.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Voice/VoiceControlManager.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QApplication>
#include <QPointer>
#include <QStandardItemModel>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
// Rounds to whole pixels, with halves going away from zero, before the layout casts to int and
// would cut the fraction off. A 17-high label centred in a 28-high row sits 5.5 down and lands on
// 6, not 5.
double nearest(double v) { return std::round(v); }

KitColor toneColor(VoicePageState::Tone tone) {
    switch (tone) {
        case VoicePageState::Tone::label: return ModernTheme::label();
        case VoicePageState::Tone::secondary: return ModernTheme::secondaryLabel();
        case VoicePageState::Tone::orange: return ModernTheme::accentOrangeText();
        case VoicePageState::Tone::red: return ModernTheme::accentRedText();
    }
    // Reached only by a value outside the four cases; it gives the function a result on that path
    // too.
    return ModernTheme::secondaryLabel();
}

// The tooltip repeats the text, so a line that the layout has to cut can still be read in full.
KitLabel* statusLine(const QString& text, QWidget* parent) {
    auto* label = ModernUI::makeWrappingLabel(text, 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, parent);
    label->setToolTip(text);
    return label;
}

KitLabel* rowLabel(const QString& text, QWidget* parent) {
    auto* label = createCleanLabel(text, 13, FontWeight::medium, ModernTheme::label(), Qt::AlignLeft, parent);
    label->setToolTip(text);
    return label;
}

ModernGlassButton* glassButton(const QString& title, QWidget* parent) {
    auto* button = new ModernGlassButton(title, ModernGlassButtonKind::secondary, parent);
    return button;
}

ModernCardBox* card(QRectF frame, QWidget* parent) { return new ModernCardBox(frame, 12, parent); }

// Changes text, tooltip and colour together, so the tooltip cannot keep an older message than the
// label shows.
void setLine(KitLabel* label, const QString& text, KitColor color) {
    label->setText(text);
    label->setToolTip(text);
    label->setColor(color);
}

// Height for one line of text: the larger of the label's own hint and the CJK-aware height for its
// font. Both are rounded up, so a fraction of a pixel never cuts a glyph.
double fittingHeight(const KitLabel* label) {
    return std::max(std::ceil(double(label->sizeHint().height())), std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), label->font())));
}

} // namespace

// The order matters: setupUI reads drafts from the session and asks whether languages are ready,
// so the session and the permission hooks come first. The observers come last because their
// handlers use the widgets.
VoiceSettingsPage::VoiceSettingsPage(std::weak_ptr<AppState> state, VoicePermissionClient permissions, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), permissions_(std::move(permissions)) {
    setObjectName(QStringLiteral("voice.page"));
    auto s = state_.lock();
    // With no living AppState the page still builds from a default AppConfig, but it has no
    // session, no save feedback and no observers, and submit returns false.
    if (s) {
        edits_ = s->settingsSession("voice");
        configurationCenter_ = s->configuration().notifications;
    }
    // Speech is usable only in a language whose model is installed: every check of the page (the
    // switch's refusal, a grant's answer) asks for the language it shows.
    speechEngineGranted_ = permissions_.speechGranted;
    // From here permissions_.speechGranted means "engine granted and shown language installed".
    // The unwrapped check stays in speechEngineGranted_, because the permission line passes the
    // two answers on separately.
    if (permissions_.languageInstalled && permissions_.speechGranted) {
        // Copies of this check travel with a submitted change and may run after the page is gone.
        // The QPointer is null by then, and only the engine's answer counts.
        QPointer<VoiceSettingsPage> self(this);
        // The old function is copied into the capture before the assignment replaces it. Reading
        // permissions_.speechGranted inside the body instead would make the check call itself.
        permissions_.speechGranted = [granted = permissions_.speechGranted, installed = permissions_.languageInstalled, self] {
            return granted() && (!self || installed(self->shownLanguage()));
        };
    }
    if (edits_) {
        // These are the starting marks for syncCommittedControls, which compares them later to
        // notice a discard or a newly confirmed wake-word save.
        discardID_ = edits_->discardID();
        wakeConfirmation_ = edits_->confirmedToken("wakeWord");
    }
    // The baseline of a pending wake-word draft is the word that submission started from.
    const AppConfig stored = readStored();
    wakeBaseline_ = stored.voice.wakeWord;
    if (edits_) {
        // A draft left from earlier carries the value it expected to replace. Without a draft, or
        // with one that holds no expected text, the stored word stays the baseline.
        if (auto found = edits_->drafts().find("wakeWord"); found != edits_->drafts().end() && found->second.expected) {
            if (const auto* text = std::get_if<std::string>(&*found->second.expected)) wakeBaseline_ = *text;
        }
    }
    resize(670, 580);
    setupUI();
    installObservers();
}

// Removing the tokens stops new notifications. Work already posted to the main loop is held back
// by its weak copy of alive_, which expires when the page's members are destroyed.
VoiceSettingsPage::~VoiceSettingsPage() {
    *alive_ = false;
    auto& centre = platform::NotificationCenter::defaultCenter();
    for (const auto& token : statusObservers_) centre.removeObserver(token);
    if (configurationCenter_ && configurationObserver_) configurationCenter_->removeObserver(configurationObserver_);
}

// Returns a default configuration when the AppState is gone, so callers can read fields without a
// null check.
AppConfig VoiceSettingsPage::readStored() const {
    auto s = state_.lock();
    return s ? s->readCurrentConfiguration() : AppConfig{};
}

// The frames given here are provisional; layOut replaces them once the capability card exists.
// Controls get their first values before their signals are connected.
void VoiceSettingsPage::setupUI() {
    std::weak_ptr<bool> alive = alive_;
    const AppConfig stored = readStored();
    const auto& voice = stored.voice;

    if (edits_) {
        feedback_ = new SettingsSaveFeedback(SaveFeedbackSource::of(edits_), QStringLiteral("voice"), this);
        // The session is held by a shared pointer and can outlive the page, so the callback checks
        // alive before it touches a member.
        edits_->onChange = [this, alive] {
            if (!alive.expired()) syncCommittedControls();
        };
    }
    scrollView_ = ModernUI::makeOverlayScrollView(this);
    documentView_ = ModernUI::makeScrolledDocument(scrollView_, QStringLiteral("voice.document"), QSize(670, 790));
    // The scroll view was created later and so lies above its earlier sibling; without this call
    // it would cover the feedback bar.
    if (feedback_) feedback_->raise();

    titleLabel_ = createCleanLabel(loc("voice.title"), 20, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, documentView_);
    titleLabel_->setGeometry(24, 20, 340, 26);
    subtitleLabel_ = ModernUI::makeWrappingLabel(loc("voice.subtitle"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft,
                                                 documentView_);
    subtitleLabel_->setObjectName(QStringLiteral("voice.listening_status"));
    subtitleLabel_->setGeometry(24, 48, 560, 18);

    // Master card.
    masterCard_ = card(QRectF(24, 80, 622, 60), documentView_);
    masterToggleRow_ = new ModernToggleRow(QRectF(10, 7, 602, 46), QStringLiteral("waveform.badge.mic"), loc("voice.enable"),
                                           loc("voice.enable_subtitle"), voice.isEnabled, true, masterCard_);
    masterToggleRow_->setObjectName(QStringLiteral("voice.enable"));
    masterToggleRow_->onToggle = [this, alive](bool on) {
        if (!alive.expired()) masterToggleChanged(on);
    };
    saveOffButton_ = glassButton(loc("voice.save_off"), masterCard_);
    saveOffButton_->setObjectName(QStringLiteral("voice.saveOff"));
    saveOffButton_->hide();
    // Passing this as the context object lets Qt drop the connection together with the page. Plain
    // std::function callbacks such as onToggle have no such tie and test alive instead.
    connect(saveOffButton_, &QAbstractButton::clicked, this, [this] { saveVoiceOff(); });

    // Settings card.
    settingsCard_ = card(QRectF(24, 156, 622, 195), documentView_);
    settingsLabels_.push_back(rowLabel(loc("voice.trigger_mode"), settingsCard_));
    modePopUp_ = new GlassPopupButton(settingsCard_);
    modePopUp_->setObjectName(QStringLiteral("voice.mode"));
    // The item data is the enum's integer: syncModePopUp finds the entry by it and modeChanged
    // casts it back.
    for (const auto mode : {VoiceTriggerMode::alwaysListening, VoiceTriggerMode::wakeWord})
        modePopUp_->addItem(QString::fromStdString(displayName(mode)), int(mode));
    div1_ = new ModernHairlineDivider(settingsCard_);
    settingsLabels_.push_back(rowLabel(loc("voice.wake_word"), settingsCard_));
    wakeWordField_ = new GlassTextField(settingsCard_);
    wakeWordField_->setObjectName(QStringLiteral("voice.wake_word"));
    wakeWordField_->setText(QString::fromStdString(VoicePageState::effectiveString(edits_.get(), "wakeWord", voice.wakeWord)));
    if (edits_) {
        if (auto draft = edits_->draftValue<std::string>("wakeWord")) wakeWordField_->setText(QString::fromStdString(*draft));
    }
    // Qt sends editingFinished on Return and when the field loses focus. hideEvent relies on the
    // second case to submit a word still being edited.
    connect(wakeWordField_, &QLineEdit::editingFinished, this, [this] { wakeWordEditingEnded(); });
    div2_ = new ModernHairlineDivider(settingsCard_);
    settingsLabels_.push_back(rowLabel(loc("voice.recognition_language"), settingsCard_));
    languagePopUp_ = new GlassPopupButton(settingsCard_);
    languagePopUp_->setObjectName(QStringLiteral("voice.language"));
    // The order must match VoicePageState::languageCodes, because label and code are paired by
    // index. A swapped entry would store a different language from the one displayed.
    constexpr std::string_view languageKeys[] = {"voice.language.zh_cn", "voice.language.en_us", "voice.language.zh_tw", "voice.language.ja_jp"};
    for (std::size_t i = 0; i < std::size(languageKeys); ++i) {
        const std::string_view code = VoicePageState::languageCodes[i];
        languagePopUp_->addItem(loc(languageKeys[i]), QString::fromLatin1(code.data(), qsizetype(code.size())));
        // Only a language whose speech model is installed can be chosen.
        if (languageReady(code)) continue;
        // A combo box can disable a single entry only through its model, whose default type is
        // QStandardItemModel. A disabled entry can still be selected from code, so a stored
        // language without an installed model remains visible as the current one.
        if (auto* items = qobject_cast<QStandardItemModel*>(languagePopUp_->model())) {
            if (auto* item = items->item(int(i))) {
                item->setEnabled(false);
                item->setText(loc(languageKeys[i]) + QStringLiteral(" — ") + loc("voice.language.not_installed"));
            }
        }
    }
    div3_ = new ModernHairlineDivider(settingsCard_);
    settingsLabels_.push_back(rowLabel(loc("voice.hud_toggle"), settingsCard_));
    hudToggle_ = new ModernAccentSwitch(settingsCard_);
    hudToggle_->setObjectName(QStringLiteral("voice.hud"));
    hudToggle_->setOn(voice.showVoiceHUD);
    syncModePopUp();
    syncWakeWordFieldState();
    selectLanguage(voice.language);
    // The activated signal comes only from a user's choice. The setCurrentIndex calls made while
    // syncing therefore do not submit the value they have just read.
    connect(modePopUp_, qOverload<int>(&QComboBox::activated), this, [this](int) { modeChanged(); });
    connect(languagePopUp_, qOverload<int>(&QComboBox::activated), this, [this](int) { languageChanged(); });
    connect(hudToggle_, &QAbstractButton::clicked, this, [this] { hudToggleChanged(); });

    // Voice AI card.
    aiIntentCard_ = card(QRectF(24, 374, 622, 96), documentView_);
    aiToggleRow_ = new ModernToggleRow(QRectF(10, 6, 602, 46), QStringLiteral("brain.head.profile"), loc("voice.ai_service"),
                                       loc("voice.ai_service_subtitle"), voice.preferLLMIntent, true, aiIntentCard_);
    aiToggleRow_->setObjectName(QStringLiteral("voice.ai"));
    aiToggleRow_->onToggle = [this, alive](bool on) {
        if (!alive.expired()) aiToggleChanged(on);
    };
    divAI_ = new ModernHairlineDivider(aiIntentCard_);
    aiStatusLabel_ = statusLine(loc("voice.ai_status_checking"), aiIntentCard_);
    aiStatusLabel_->setObjectName(QStringLiteral("voice.ai_status"));
    openAISettingsBtn_ = glassButton(loc("voice.ai_config_btn"), aiIntentCard_);
    openAISettingsBtn_->setLeadingSymbol(QStringLiteral("sparkles"), 12);
    aiBtnWidth_ = fitWidthToTitle(openAISettingsBtn_, 120, 20);
    connect(openAISettingsBtn_, &QAbstractButton::clicked, this, [this] {
        if (auto s = state_.lock()) s->openAISettings();
    });

    // Guide card.
    guideCard_ = card(QRectF(24, 482, 622, guideCardHeight_), documentView_);
    guideTitleIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("text.bubble"), 13.5, ModernTheme::secondaryLabel(), 20, guideCard_);
    guideTitleLabel_ = createCleanLabel(loc("voice.guide_title"), 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, guideCard_);
    guideTitleLabel_->setToolTip(guideTitleLabel_->text());
    for (const auto key : {"voice.guide_tip_app", "voice.guide_tip_system", "voice.guide_tip_browser", "voice.guide_tip_window"})
        tipLabels_.push_back(statusLine(loc(key), guideCard_));
    // layoutGuideCard places the tips and returns the height they need, so the card takes its size
    // from its contents.
    guideCard_->resize(622, int(layoutGuideCard(622)));

    // Capability card.
    permCard_ = card(QRectF(24, guideCard_->geometry().bottom() + 16, 622, permCardHeight_), documentView_);
    permCard_->setObjectName(QStringLiteral("voice.permissions"));
    permTitleIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("lock.shield"), 13.5, ModernTheme::secondaryLabel(), 20, permCard_);
    permTitleLabel_ = createCleanLabel(loc("voice.permission_title"), 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, permCard_);
    permTitleLabel_->setToolTip(permTitleLabel_->text());
    permissionSpinner_ = new ActivitySpinner(permCard_);
    permissionSpinner_->hide();
    micPermissionLabel_ = statusLine(loc("voice.microphone_permission"), permCard_);
    micBtn_ = glassButton(loc("voice.mic_settings_btn"), permCard_);
    micBtn_->setObjectName(QStringLiteral("voice.microphone"));
    micBtnWidth_ = fitWidthToTitle(micBtn_, 132, 20);
    connect(micBtn_, &QAbstractButton::clicked, this, [] { PermissionManager::shared().openMicrophoneSettings(); });
    permDiv1_ = new ModernHairlineDivider(permCard_);
    speechPermissionLabel_ = statusLine(loc("voice.speech_permission"), permCard_);
    speechBtn_ = glassButton(loc("voice.speech_settings_btn"), permCard_);
    speechBtn_->setObjectName(QStringLiteral("voice.speech"));
    speechBtnWidth_ = fitWidthToTitle(speechBtn_, 132, 20);
    connect(speechBtn_, &QAbstractButton::clicked, this, [] { PermissionManager::shared().openSpeechRecognitionSettings(); });
    permErrorDiv_ = new ModernHairlineDivider(permCard_);
    // The divider, guidance text and button of the error row start hidden and appear once a denied
    // permission is found.
    permErrorDiv_->hide();
    errorGuidanceLabel_ = ModernUI::makeWrappingLabel(QString(), 12, FontWeight::regular, ModernTheme::accentRedText(), Qt::AlignLeft, permCard_);
    errorGuidanceLabel_->setObjectName(QStringLiteral("voice.error_guidance"));
    errorGuidanceLabel_->hide();
    errorOpenSettingsBtn_ = glassButton(loc("voice.error.open_settings"), permCard_);
    errorOpenSettingsBtn_->setObjectName(QStringLiteral("voice.error_open_settings"));
    fitWidthToTitle(errorOpenSettingsBtn_, 132, 20);
    errorOpenSettingsBtn_->hide();
    // One button serves both denials, so the target is worked out at the click. If the permission
    // has been granted meanwhile and no denial is left, nothing opens.
    connect(errorOpenSettingsBtn_, &QAbstractButton::clicked, this, [this] {
        const auto denied = effectiveDeniedPermission();
        if (denied == VoiceControlErrorKind::microphonePermissionDenied) PermissionManager::shared().openMicrophoneSettings();
        else if (denied == VoiceControlErrorKind::speechRecognitionPermissionDenied) PermissionManager::shared().openSpeechRecognitionSettings();
    });

    // The observers are not installed yet, so the first texts and states have to be filled in by
    // hand.
    refreshListeningSubtitle();
    refreshAIIntentStatus();
    refreshPermissionLabels();
    refreshErrorGuidance();
    syncCommittedControls();
}

// Needs the living AppState, because its address is the sender filter for the listening
// notifications. Without it the page only refreshes on its own events.
void VoiceSettingsPage::installObservers() {
    auto s = state_.lock();
    if (!s) return;
    std::weak_ptr<bool> alive = alive_;
    // Wraps a handler so that it runs from the main loop, where widgets may be touched, and not
    // inside the poster's call. The alive test sits in the posted part, since the page can be
    // destroyed between posting and running.
    auto onMain = [alive](std::function<void()> work) {
        return [alive, work](const platform::Notification&) {
            platform::MainLoop::shared().post([alive, work] {
                if (!alive.expired()) work();
            });
        };
    };
    if (configurationCenter_) {
        configurationObserver_ = configurationCenter_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt, onMain([this] {
            // The page's own write reports through the session once it has finished.
            if (edits_ && edits_->inFlight()) return;
            // A configuration change that is not the page's own write in progress also ends a
            // pending permission request. Its late answer no longer matches the token and so
            // cannot enable voice on top of the new settings.
            setPermissionID(std::nullopt);
            syncCommittedControls();
        }));
    }
    auto& centre = platform::NotificationCenter::defaultCenter();
    // With this filter only notifications posted for this AppState arrive; setVoiceEnabled posts
    // with the same pointer. The voice manager's state change below is taken from any sender.
    const auto object = platform::NotificationObject(static_cast<const void*>(s.get()));
    auto permissionsChanged = [this] {
        refreshPermissionLabels();
        refreshErrorGuidance();
    };
    statusObservers_.push_back(centre.addObserver(std::string(VoiceControlManager::stateDidChangeNotification), std::nullopt, onMain(permissionsChanged)));
    statusObservers_.push_back(centre.addObserver(std::string(ListeningSupervisor::appActivationSettledNotification), object, onMain(permissionsChanged)));
    statusObservers_.push_back(centre.addObserver(std::string(ListeningSupervisor::listeningStateDidChangeNotification), object,
                                                  onMain([this] { refreshListeningSubtitle(); })));
}

// ---- Refreshes ------------------------------------------------------------------------------

void VoiceSettingsPage::syncCommittedControls() {
    // The session's onChange is set before the widgets are created, so an early call has nothing
    // to update.
    if (!masterToggleRow_) return;
    auto s = state_.lock();
    const AppConfig stored = readStored();
    const auto& voice = stored.voice;
    const auto* session = edits_.get();
    const bool paused = s && s->isVoiceSettingsPaused;
    // A pending write shows the drafted value. Otherwise the switch is on only if voice is stored
    // on and not paused: stored on but paused shows off, while a pending enable shows on although
    // the pause has not ended yet.
    const bool master = session && session->hasPendingWrite("isEnabled") ? VoicePageState::effectiveBool(session, "isEnabled", voice.isEnabled)
                                                                          : voice.isEnabled && !paused;
    // A privacy denial shows the AI switch as off whatever is stored or drafted; the stored choice
    // itself is left alone.
    const bool denied = s && s->privacy().isDenied(RuntimePrivacy::Field::voiceAI);
    masterToggleRow_->setOn(master);
    aiToggleRow_->setOn(!denied && VoicePageState::effectiveBool(session, "preferLLMIntent", voice.preferLLMIntent));
    // Voice is paused for this run while the store still says on, so the button offers to save the
    // off state. It is disabled while the session has work in flight, queued or in its jobs.
    saveOffButton_->setVisible(paused && voice.isEnabled);
    const bool idle = !session || (!session->inFlight() && session->queued().empty() && session->jobs().empty());
    saveOffButton_->setEnabled(idle);
    syncModePopUp();
    hudToggle_->setOn(VoicePageState::effectiveBool(session, "showVoiceHUD", voice.showVoiceHUD));
    selectLanguage(VoicePageState::effectiveString(session, "language", voice.language));

    // Wake word: text being typed survives a refresh, except after a discard.
    std::optional<std::string> draft = session ? session->draftValue<std::string>("wakeWord") : std::nullopt;
    const auto confirmed = session ? session->confirmedToken("wakeWord") : std::nullopt;
    // A new token means that a wake-word save was confirmed since the last pass. The stored word
    // becomes the baseline and the last submission is forgotten, so later typing is compared with
    // the stored word.
    if (confirmed != wakeConfirmation_) {
        wakeConfirmation_ = confirmed;
        wakeBaseline_ = voice.wakeWord;
        lastSubmittedWake_.reset();
    }
    // This runs after the confirmation step on purpose: a draft still pending brings its own
    // expected word, and that has to win over the stored one.
    if (session) {
        if (auto found = session->drafts().find("wakeWord"); found != session->drafts().end() && found->second.expected) {
            if (const auto* text = std::get_if<std::string>(&*found->second.expected)) wakeBaseline_ = *text;
        }
    }
    // The session's discard mark is compared before it is updated. On the first pass after a
    // discard the field counts as not being typed in, so the rejected text is replaced even if the
    // field has focus.
    const bool discardUnchanged = !session || discardID_ == session->discardID();
    if (session) discardID_ = session->discardID();
    const std::string shown = wakeWordField_->text().toStdString();
    // Typing means focus plus text that differs from the last submitted word, or from the baseline
    // if there is none. With baseline "hello", a focused "hello th" is kept, while "hello" itself
    // may be replaced.
    const bool typing = discardUnchanged && wakeWordField_->hasFocus() && shown != lastSubmittedWake_.value_or(wakeBaseline_);
    if (draft) {
        if (!typing) wakeWordField_->setText(QString::fromStdString(*draft));
    } else if (!typing) {
        wakeWordField_->setText(QString::fromStdString(voice.wakeWord));
        // The baseline moves together with the field. While the user types neither changes, so the
        // later submission still names the word the edit began from.
        wakeBaseline_ = voice.wakeWord;
    }
    syncWakeWordFieldState();
    refreshListeningSubtitle();
    refreshAIIntentStatus();
    if (feedback_) feedback_->refresh();
    // Comes after the feedback refresh, because layOut reserves room for the feedback bar.
    layOut();
}

// Goes through shownMode to get a mode the popup can display. findData returns -1 for a mode
// without an entry, and the selection is then left as it is.
void VoiceSettingsPage::syncModePopUp() {
    const AppConfig stored = readStored();
    const auto mode = VoicePageState::shownMode(VoicePageState::effectiveMode(edits_.get(), stored.voice.triggerMode));
    const int index = modePopUp_->findData(int(mode));
    if (index >= 0) modePopUp_->setCurrentIndex(index);
}

// The field is locked while the effective mode is alwaysListening. A pending mode counts, so the
// field reacts as soon as modeChanged has submitted and does not wait for the save.
void VoiceSettingsPage::syncWakeWordFieldState() {
    const AppConfig stored = readStored();
    const bool always = VoicePageState::effectiveMode(edits_.get(), stored.voice.triggerMode) == VoiceTriggerMode::alwaysListening;
    wakeWordField_->setEnabled(!always);
    QPalette palette = wakeWordField_->palette();
    // Only the disabled text colour is replaced, resolved for the field's current appearance; the
    // rest of the palette is kept.
    palette.setColor(QPalette::Disabled, QPalette::Text, ModernTheme::secondaryLabel().resolve(KitAppearance::of(wakeWordField_)));
    wakeWordField_->setPalette(palette);
}

// A pending choice comes before the stored one, so permission checks judge the language the user
// sees selected.
std::string VoiceSettingsPage::shownLanguage() const {
    return VoicePageState::effectiveString(edits_.get(), "language", readStored().voice.language);
}

// Without an installed-language hook every language counts as ready.
bool VoiceSettingsPage::languageReady(std::string_view code) const {
    return !permissions_.languageInstalled || permissions_.languageInstalled(code);
}

void VoiceSettingsPage::selectLanguage(const std::string& code) { languagePopUp_->setCurrentIndex(int(VoicePageState::languageIndex(code))); }

// A missing permission hook reads as not granted. The speech line gets the raw engine grant and
// the language's readiness as separate arguments, which the combined speechGranted check could not
// supply.
void VoiceSettingsPage::refreshPermissionLabels() {
    const auto mic = VoicePageState::microphoneLine(permissions_.microphoneGranted && permissions_.microphoneGranted());
    const std::string language = shownLanguage();
    const auto speech =
        VoicePageState::speechLine(speechEngineGranted_ && speechEngineGranted_(), language, languageReady(language));
    auto text = [](const VoicePageState::PermissionLine& line) {
        QString t = loc(line.key);
        // The hint goes on a second line, so these labels vary in height and need the measuring
        // pass in layOut.
        if (line.hintKey) t += QStringLiteral("\n") + loc(*line.hintKey);
        return t;
    };
    setLine(micPermissionLabel_, text(mic), mic.granted ? ModernTheme::label() : ModernTheme::accentRedText());
    setLine(speechPermissionLabel_, text(speech), speech.granted ? ModernTheme::label() : ModernTheme::accentRedText());
    layOut();
}

// More than a getter: it drops the remembered refusal once that permission is granted. For speech
// this also happens when the shown language changes to an installed one. The voice manager's own
// last error comes before the remembered refusal.
std::optional<VoiceControlErrorKind> VoiceSettingsPage::effectiveDeniedPermission() {
    if ((inlineDenied_ == VoiceControlErrorKind::microphonePermissionDenied && permissions_.microphoneGranted && permissions_.microphoneGranted()) ||
        (inlineDenied_ == VoiceControlErrorKind::speechRecognitionPermissionDenied && permissions_.speechGranted && permissions_.speechGranted()))
        inlineDenied_.reset();
    if (auto kind = VoiceControlManager::shared().lastErrorKind()) return kind;
    return inlineDenied_;
}

void VoiceSettingsPage::refreshErrorGuidance() {
    const auto denied = effectiveDeniedPermission();
    std::optional<QString> text;
    if (denied == VoiceControlErrorKind::microphonePermissionDenied) text = loc("voice.error.mic_guidance");
    else if (denied == VoiceControlErrorKind::speechRecognitionPermissionDenied) text = loc("voice.error.speech_guidance");
    if (text) {
        errorGuidanceLabel_->setText(*text);
        errorGuidanceLabel_->setToolTip(*text);
    } else {
        errorGuidanceLabel_->setToolTip(QString());
    }
    // Visibility must be set before layOut, which reads it to decide whether the capability card
    // gets an error row.
    errorGuidanceLabel_->setVisible(text.has_value());
    errorOpenSettingsBtn_->setVisible(text.has_value());
    layOut();
}

// A missing AppState counts as enabled and not paused, so only the stored setting then decides the
// subtitle.
void VoiceSettingsPage::refreshListeningSubtitle() {
    auto s = state_.lock();
    const AppConfig stored = readStored();
    const auto key = VoicePageState::subtitleKey(s && s->isVoiceSettingsPaused, !s || s->isEnabled, stored.voice.isEnabled);
    subtitleLabel_->setText(loc(key));
    layOut();
}

void VoiceSettingsPage::refreshAIIntentStatus() {
    auto s = state_.lock();
    const AppConfig stored = readStored();
    aiToggleRow_->setEnabled(true);
    openAISettingsBtn_->show();
    openAISettingsBtn_->setEnabled(true);
    const bool denied = s && s->privacy().isDenied(RuntimePrivacy::Field::voiceAI);
    const bool effective = VoicePageState::effectiveBool(edits_.get(), "preferLLMIntent", stored.voice.preferLLMIntent);
    // Ready means that the AI settings pass the preflight, the state is alive and privacy allows
    // this use for voice. The test of s has to stand before the privacy call, which dereferences
    // it.
    const bool ready = !AIService::preflightError(stored.ai) && s && s->privacy().authorizeAI(stored.ai, RuntimePrivacy::Purpose::voice);
    // The stored and the effective choice are both passed, so the status can differ between a
    // saved switch and one whose change is still pending.
    const auto status = VoicePageState::aiStatus(denied, stored.voice.preferLLMIntent, effective, ready);
    const QString text = status.formatsModelName ? QString::fromStdString(L10n::tr(status.key, stored.ai.modelName)) : loc(status.key);
    setLine(aiStatusLabel_, text, toneColor(status.tone));
    openAISettingsBtn_->setEmphasizedSelection(status.emphasizeButton);
    layOut();
}

// ---- Handlers -------------------------------------------------------------------------------

bool VoiceSettingsPage::submit(const std::string& key, std::optional<SettingsChange> change) {
    // With no session or no change nothing is submitted, and callers see false, the same result as
    // for a submission the session turns down.
    if (!edits_ || !change) return false;
    std::map<std::string, SettingsChange> changes;
    changes.emplace(key, std::move(*change));
    return edits_->submit(std::move(changes), false, nullptr);
}

// The token is both the request's identity and the spinner's state. Setting it shows the spinner;
// clearing it hides the spinner and makes every outstanding answer stale, because the answer
// handlers compare tokens.
void VoiceSettingsPage::setPermissionID(std::optional<UUID> id) {
    permissionID_ = id;
    permissionSpinner_->setVisible(id.has_value());
}

// Any press ends the previous request first. Turning on submits nothing yet: the setting changes
// only once the permission chain has an answer.
void VoiceSettingsPage::masterToggleChanged(bool on) {
    setPermissionID(std::nullopt);
    if (on) {
        // Each press gets a fresh token. After on, off, on, the answer to the first press carries
        // the first token and is ignored, while the second press goes on waiting for its own.
        const UUID token = UUID::random();
        setPermissionID(token);
        if (permissions_.microphoneGranted && permissions_.microphoneGranted()) {
            continueEnableWithSpeech(token);
        } else if (permissions_.microphone) {
            std::weak_ptr<bool> alive = alive_;
            permissions_.microphone([this, alive, token](bool granted) {
                if (!alive.expired()) microphoneAnswered(token, granted);
            });
        } else {
            // With no way to ask, the missing permission is handled as a refusal, so the user
            // still gets the guidance.
            microphoneAnswered(token, false);
        }
        return;
    }
    inlineDenied_.reset();
    refreshErrorGuidance();
    setVoiceEnabled(false);
}

// A refusal follows a fixed order: remember the denial, turn voice off, refresh the guidance, then
// scroll to it. Scrolling any earlier would find the guidance label still hidden.
void VoiceSettingsPage::microphoneAnswered(const UUID& requestID, bool granted) {
    if (permissionID_ != requestID) return;
    if (granted) {
        inlineDenied_.reset();
        continueEnableWithSpeech(requestID);
        return;
    }
    setPermissionID(std::nullopt);
    inlineDenied_ = VoiceControlErrorKind::microphonePermissionDenied;
    setVoiceEnabled(false);
    refreshErrorGuidance();
    revealErrorGuidance();
}

void VoiceSettingsPage::continueEnableWithSpeech(const UUID& requestID) {
    if (permissionID_ != requestID) return;
    // The wrapped check includes the shown language, so an engine grant alone does not pass here
    // while that language's model is missing. The chain then goes on to the speech request.
    if (permissions_.speechGranted && permissions_.speechGranted()) {
        setPermissionID(std::nullopt);
        inlineDenied_.reset();
        setVoiceEnabled(true);
        refreshErrorGuidance();
        return;
    }
    // As with the microphone, a missing request hook counts as a refusal.
    if (!permissions_.speech) {
        speechAnswered(requestID, false);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    permissions_.speech([this, alive, requestID](bool granted) {
        if (!alive.expired()) speechAnswered(requestID, granted);
    });
}

void VoiceSettingsPage::speechAnswered(const UUID& requestID, bool granted) {
    if (permissionID_ != requestID) return;
    setPermissionID(std::nullopt);
    // The engine's yes does not hear a language whose model is missing.
    granted = granted && languageReady(shownLanguage());
    // The denial is recorded before setVoiceEnabled and the refreshes, because they read it to
    // choose the guidance.
    if (granted) inlineDenied_.reset();
    else inlineDenied_ = VoiceControlErrorKind::speechRecognitionPermissionDenied;
    setVoiceEnabled(granted);
    refreshErrorGuidance();
    if (!granted) revealErrorGuidance();
}

void VoiceSettingsPage::revealErrorGuidance() {
    // The reason lies in the capability card at the foot of the page, far below the switch that
    // was pressed: the page scrolls to it, or the switch would seem to do nothing.
    if (!errorGuidanceLabel_->isHidden()) scrollView_->ensureWidgetVisible(errorGuidanceLabel_, 16, 48);
}

// Off takes effect before it is saved; on takes effect only through the change's effect callback.
// Either way the controls are read again at the end, so the switch falls back if the submission
// was not accepted.
void VoiceSettingsPage::setVoiceEnabled(bool enabled) {
    auto s = state_.lock();
    if (!enabled && s && !s->isVoiceSettingsPaused) {
        // Voice stops at once, before the Off is saved.
        s->isVoiceSettingsPaused = true;
        if (s->listening() && s->listening()->suspendVoice) s->listening()->suspendVoice(true);
        // Tells the listeners of this AppState about the pause; this page's own subtitle refresh
        // is one of them.
        platform::NotificationCenter::defaultCenter().post(std::string(ListeningSupervisor::listeningStateDidChangeNotification),
                                                           platform::NotificationObject(static_cast<const void*>(s.get())));
    }
    // Both stay empty when turning off, since that needs no permission check and no follow-up.
    SettingsChange::Validate validate;
    SettingsChange::Effect effect;
    if (enabled) {
        // The validator owns a copy of the hooks, so it does not depend on the page still
        // existing. It asks for both permissions again, because one may have been withdrawn since
        // the chain ran.
        auto permissions = permissions_;
        validate = [permissions]() -> std::optional<std::string> {
            const auto key = VoicePageState::enableRefusalKey(permissions.microphoneGranted && permissions.microphoneGranted(),
                                                              permissions.speechGranted && permissions.speechGranted());
            if (key) return L10n::tr(*key);
            return std::nullopt;
        };
        // A weak reference keeps a waiting change from prolonging the AppState's life; if the
        // state is gone, the effect does nothing.
        std::weak_ptr<AppState> weak = state_;
        effect = [weak]() -> std::optional<std::string> {
            if (auto state = weak.lock()) {
                // A successful enable ends the run-only pause.
                state->isVoiceSettingsPaused = false;
                if (const auto& env = state->listening()) {
                    // Ending the pause does not override the application's own switch: with
                    // isEnabled false, voice stays suspended.
                    if (env->suspendVoice) env->suspendVoice(!state->isEnabled);
                    if (env->refreshVoicePermissions) env->refreshVoicePermissions();
                }
                platform::NotificationCenter::defaultCenter().post(std::string(ListeningSupervisor::listeningStateDidChangeNotification),
                                                                   platform::NotificationObject(static_cast<const void*>(state.get())));
            }
            return std::nullopt;
        };
    }
    // The key and the type must name a known field, because the result is dereferenced at once.
    // The other handlers follow the same rule.
    const auto field = *SettingFields::forKey<bool>("isEnabled");
    submit("isEnabled", SettingsChange::make<bool>(nullptr, field, enabled, "isEnabled", std::nullopt, validate, effect));
    syncCommittedControls();
    refreshPermissionLabels();
    refreshListeningSubtitle();
}

void VoiceSettingsPage::aiToggleChanged(bool on) {
    const auto field = *SettingFields::forKey<bool>("preferLLMIntent");
    if (submit("preferLLMIntent", SettingsChange::make<bool>(nullptr, field, on, "preferLLMIntent"))) {
        refreshAIIntentStatus();
    } else {
        // The error replaces the status text until the next refreshAIIntentStatus writes a new
        // one.
        setLine(aiStatusLabel_, loc("voice.error.save_failed"), ModernTheme::accentRedText());
    }
    layOut();
}

void VoiceSettingsPage::modeChanged() {
    const QVariant data = modePopUp_->currentData();
    // An empty selection has no data, and casting it would turn it into mode 0.
    if (!data.isValid()) return;
    const auto mode = VoiceTriggerMode(data.toInt());
    const auto field = *SettingFields::forKey<VoiceTriggerMode>("triggerMode");
    submit("triggerMode", SettingsChange::make<VoiceTriggerMode>(nullptr, field, mode, "triggerMode"));
    syncWakeWordFieldState();
}

void VoiceSettingsPage::languageChanged() {
    const QVariant data = languagePopUp_->currentData();
    // Accepts only string data, so a popup without a current entry submits nothing.
    if (data.typeId() != QMetaType::QString) return;
    const auto field = *SettingFields::forKey<std::string>("language");
    submit("language", SettingsChange::make<std::string>(nullptr, field, data.toString().toStdString(), "language"));
}

void VoiceSettingsPage::hudToggleChanged() {
    const auto field = *SettingFields::forKey<bool>("showVoiceHUD");
    submit("showVoiceHUD", SettingsChange::make<bool>(nullptr, field, hudToggle_->isOn(), "showVoiceHUD"));
}

void VoiceSettingsPage::wakeWordEditingEnded() {
    const std::string text = VoicePageState::submittedWakeWord(wakeWordField_->text().toStdString(), L10n::tr("voice.default_wake_word"));
    // Set before submitting, because a sync during the submission would otherwise take this very
    // text for unfinished typing.
    lastSubmittedWake_ = text;
    wakeWordField_->setText(QString::fromStdString(text));
    const auto field = *SettingFields::forKey<std::string>("wakeWord");
    // Sends the baseline along as the expected old value, so the change records which word the
    // edit started from.
    const bool accepted = submit("wakeWord", SettingsChange::make<std::string>(nullptr, field, text, "wakeWord", wakeBaseline_));
    // A refused word stays in the field, and a pending one is settled later by
    // syncCommittedControls. Only an accepted change with nothing left to write is read back from
    // the store here.
    if (!accepted || (edits_ && edits_->hasPendingWrite("wakeWord"))) return;
    wakeBaseline_ = readStored().voice.wakeWord;
    wakeWordField_->setText(QString::fromStdString(wakeBaseline_));
}

// ---- Life cycle -----------------------------------------------------------------------------

void VoiceSettingsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Permissions may have changed in the system settings while the page was hidden, so everything
    // is read again on each show.
    refreshPermissionLabels();
    refreshAIIntentStatus();
    refreshErrorGuidance();
    refreshListeningSubtitle();
    syncCommittedControls();
}

void VoiceSettingsPage::hideEvent(QHideEvent* event) {
    // Leaving ends an edit of the wake word (its end-of-editing handling runs) and cancels a
    // permission request; a switch state never committed goes back to the stored one.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
    setPermissionID(std::nullopt);
    if (masterToggleRow_) masterToggleRow_->setOn(readStored().voice.isEnabled);
    QWidget::hideEvent(event);
}

void VoiceSettingsPage::resizeEvent(QResizeEvent*) { layOut(); }

// ---- Layout ---------------------------------------------------------------------------------

double VoiceSettingsPage::layoutGuideCard(double width) {
    const double gT = fittingHeight(guideTitleLabel_);
    // The title row is at least 22 high to hold the 20-high icon. At 22 the icon's top is (22 -
    // 20) / 2 + 16 = 17.
    const double rowH = std::max(gT, 22.0);
    guideTitleIcon_->setGeometry(16, int(nearest((rowH - 20) / 2 + 16)), 20, 20);
    const double T = std::max(width - 32, 120.0);
    const double lh = std::max(std::ceil(gT), 1.0);
    // The title starts at 44, after the icon, and ends at the right margin: at width 622, T is
    // 590, the label is 562 wide and ends at 606.
    guideTitleLabel_->setGeometry(44, int(nearest((rowH - lh) / 2 + 16)), int(std::max(T - 28, 120.0)), int(lh));
    double y = rowH + 16 + 12;
    for (std::size_t i = 0; i < tipLabels_.size(); ++i) {
        const double h = measuredLabelHeight(tipLabels_[i], T);
        tipLabels_[i]->setGeometry(16, int(y), int(T), int(std::ceil(h)));
        // The gap of 10 goes between tips and not after the last. With a 22-high title row and
        // four 16-high tips, y runs from 50 to 144 and the card becomes 160 high.
        y += h + (i + 1 < tipLabels_.size() ? 10 : 0);
    }
    guideCardHeight_ = std::ceil(y + 16);
    return guideCardHeight_;
}

// Works in two passes: widths come first, because the wrapped text heights depend on them, and
// then the cards are stacked from those heights. It returns early until the capability card and
// scroll view exist, which makes calls during the build harmless.
void VoiceSettingsPage::layOut() {
    if (!permCard_ || !scrollView_) return;
    const double W = width();
    const double H = height();
    const double reserved = feedback_ ? feedback_->layout(this, SettingsSaveFeedback::visibleWidth(W, std::clamp(W - 48, 622.0, maximumContentWidth))) : 0.0;
    // The feedback bar's height is taken off the scroll view, so the bar never covers the end of
    // the page.
    scrollView_->setGeometry(0, 0, int(W), int(std::max(0.0, H - reserved)));
    // Before the first real layout the viewport may have no size, so the page's own size stands
    // in.
    const double viewportW = scrollView_->viewport()->width() > 0 ? scrollView_->viewport()->width() : W;
    const double viewportH = scrollView_->viewport()->height() > 0 ? scrollView_->viewport()->height() : H - reserved;
    // The column keeps 24 on each side but never gets narrower than 622. A 700-wide viewport gives
    // 652; a 600-wide one keeps 622 and the page scrolls sideways.
    const double C = std::clamp(viewportW - 48, 622.0, maximumContentWidth);
    const double I = C - 32;
    const bool sideways = ModernUI::scrollColumnSidewaysWhenNarrower(scrollView_, W, C);
    const double X = sideways ? 24 : nearest((viewportW - C) / 2);

    const double subH = measuredLabelHeight(subtitleLabel_, C);
    const double masterRowH = masterToggleRow_->fittingHeight(C);
    // The extra 54 makes room for the save button: it starts 16 below the row's height, is 28 high
    // and leaves 10 beneath it. Without the button 16 is enough.
    const double M = masterRowH + (saveOffButton_->isHidden() ? 16 : 54);
    const double aiRowH = aiToggleRow_->fittingHeight(C);
    aiBtnWidth_ = fitWidthToTitle(openAISettingsBtn_, 120, 22);
    const double S = std::max(openAISettingsBtn_->isHidden() ? I : I - (aiBtnWidth_ + 12), 160.0);
    const double statusH = measuredLabelHeight(aiStatusLabel_, S);
    const double guideH = layoutGuideCard(C);
    micBtnWidth_ = fitWidthToTitle(micBtn_, 132, 22);
    speechBtnWidth_ = fitWidthToTitle(speechBtn_, 132, 22);
    const double E = fitWidthToTitle(errorOpenSettingsBtn_, 132, 22);
    const double pT = fittingHeight(permTitleLabel_);
    const double micW = std::max(I - micBtnWidth_ - 12, 160.0);
    const double speechW = std::max(I - speechBtnWidth_ - 12, 160.0);
    const double errW = std::max(I - E - 12, 160.0);
    const double micH = measuredLabelHeight(micPermissionLabel_, micW);
    const double speechH = measuredLabelHeight(speechPermissionLabel_, speechW);
    // Uses isHidden, not isVisible, because isVisible is also false while the page itself is not
    // shown and the error row would be left out.
    const bool errorShown = !errorGuidanceLabel_->isHidden();
    const double errH = errorShown ? measuredLabelHeight(errorGuidanceLabel_, errW) : 0;
    const double errR = errorShown ? std::max(errH, 28.0) : 0;

    // Capability card.
    const double rowH = std::max(pT, 22.0);
    permTitleIcon_->setGeometry(16, int(nearest((rowH - 20) / 2 + 16)), 20, 20);
    const double lh = std::max(std::ceil(pT), 1.0);
    permTitleLabel_->setGeometry(44, int(nearest((rowH - lh) / 2 + 16)), int(std::max(I - 52, 120.0)), int(lh));
    permissionSpinner_->setGeometry(int(C - 32), int(nearest((rowH - 16) / 2 + 16)), 16, 16);
    // Places one row of text and button, both centred in the taller of the text and 28, and
    // returns that row height. A 16-high text sits 6 below the row's top beside a 28-high button.
    auto placeRow = [&](KitLabel* label, ModernGlassButton* button, double buttonW, double labelW, double textH, double top) {
        const double R = std::max(textH, 28.0);
        button->setGeometry(int(C - buttonW - 16), int(nearest((R - 28) / 2 + top)), int(std::max(buttonW, 0.0)), 28);
        const double h = std::max(std::ceil(textH), 1.0);
        label->setGeometry(16, int(nearest((R - h) / 2 + top)), int(labelW), int(h));
        return R;
    };
    const double y0 = rowH + 28;
    const double Rm = placeRow(micPermissionLabel_, micBtn_, micBtnWidth_, micW, micH, y0);
    permDiv1_->setGeometry(16, int(y0 + Rm + 10), int(I), 1);
    // The step of 21 is 10 of space, the 1-pixel divider and 10 of space again.
    const double y1 = y0 + Rm + 21;
    double b = y1 + placeRow(speechPermissionLabel_, speechBtn_, speechBtnWidth_, speechW, speechH, y1);
    permErrorDiv_->setVisible(errorShown);
    if (errorShown) {
        permErrorDiv_->setGeometry(16, int(b + 10), int(I), 1);
        const double y2 = b + 21;
        placeRow(errorGuidanceLabel_, errorOpenSettingsBtn_, E, errW, errH, y2);
        b = y2 + errR;
    }
    // With a 22-high title row and 28-high rows, the rows start at 50 and 99 and the card is 143
    // high; an error row of 28 makes it 192.
    permCardHeight_ = b + 16;

    // Column.
    const double masterY = 48 + subH + 16;
    // The cards are stacked with gaps of 16. A subtitle 18 high puts the master card at 82; with
    // its height at 62, settings start at 160 and the AI card at 371.
    const double settingsY = masterY + M + 16;
    const double aiY = settingsY + 195 + 16;
    // 29 is the 16 down to the divider, the divider itself and 12 below it.
    const double statusTop = aiRowH + 29;
    const double statusR = std::max(statusH, 28.0);
    const double A = statusTop + statusR + 14;
    const double guideY = aiY + A + 16;
    const double permY = guideY + guideH + 16;
    // The document is at least as tall as the viewport. When the column is wider than the page, it
    // takes the column plus both 24 margins, 670 for a 622 column.
    documentView_->resize(int(sideways ? C + 48 : viewportW), int(std::max(viewportH, permY + permCardHeight_ + 24)));

    titleLabel_->setGeometry(int(X), 20, int(C), 26);
    subtitleLabel_->setGeometry(int(X), 48, int(C), int(std::ceil(subH)));
    masterCard_->setGeometry(int(X), int(masterY), int(C), int(M));
    masterToggleRow_->setGeometry(0, 8, int(C), int(masterRowH));
    saveOffButton_->setGeometry(16, int(masterRowH + 16), int(fitWidthToTitle(saveOffButton_, 140, 30)), 28);
    settingsCard_->setGeometry(int(X), int(settingsY), int(C), 195);

    double popupNatural = 0;
    // Both popups and the wake-word field share one width, so the widest entry of either popup
    // decides; 36 is added around its text.
    for (auto* popup : {modePopUp_, languagePopUp_}) {
        for (int i = 0; i < popup->count(); ++i)
            popupNatural = std::max(popupNatural, std::ceil(TextMeasurer::qt().lineSize(popup->itemText(i), SafeAttributedText::systemFontSpec(13)).width()) + 36);
    }
    if (popupNatural == 0) popupNatural = 206;
    double labelNatural = 0;
    // Only the first three labels stand beside those wide controls; the fourth shares its row with
    // the small switch.
    for (std::size_t k = 0; k < std::min<std::size_t>(3, settingsLabels_.size()); ++k) labelNatural = std::max(labelNatural, settingsLabels_[k]->naturalWidth());
    if (settingsLabels_.empty()) labelNatural = 160;
    // The width starts at 42 percent of the column less 160, held between 220 and 300. It grows to
    // fit the widest entry up to 320 and then yields to the labels, but not below the entry's
    // width. A 622 column gives 194, raised to 220; a 250-wide entry makes it 250.
    double w = std::clamp((C - 160) * 0.42, 220.0, 300.0);
    w = std::min(std::max(w, popupNatural), 320.0);
    w = std::min(w, std::max(I - labelNatural - 16, popupNatural));
    const double controlX = C - w - 16;
    modePopUp_->setGeometry(int(controlX), 16, int(std::max(w, 0.0)), 28);
    div1_->setGeometry(16, 52, int(I), 1);
    wakeWordField_->setGeometry(int(controlX), 61, int(std::max(w, 0.0)), 28);
    div2_->setGeometry(16, 97, int(I), 1);
    languagePopUp_->setGeometry(int(controlX), 106, int(std::max(w, 0.0)), 28);
    div3_->setGeometry(16, 142, int(I), 1);
    hudToggle_->setGeometry(int(C - 57), 154, 44, 22);
    // Rows are 44 high and 45 apart, the extra pixel being the divider at 52, 97 and 142. The last
    // row ends at 187, which with 8 below gives the card's fixed 195. The controls' tops are
    // derived from these values and must move with them.
    constexpr double rowTops[] = {8, 53, 98, 143};
    for (std::size_t k = 0; k < std::min<std::size_t>(4, settingsLabels_.size()); ++k) {
        const double h = std::max(fittingHeight(settingsLabels_[k]), 1.0);
        // Each label stops 8 before its control: it starts at 16, and its width is the control's
        // left edge less 24.
        const double width = k < 3 ? std::max(controlX - 24, 100.0) : std::max(C - 57 - 24, 120.0);
        settingsLabels_[k]->setGeometry(16, int(nearest((44 - h) / 2 + rowTops[k])), int(width), int(h));
    }

    aiIntentCard_->setGeometry(int(X), int(aiY), int(C), int(A));
    aiToggleRow_->setGeometry(0, 8, int(C), int(aiRowH));
    divAI_->setGeometry(16, int(aiRowH + 16), int(I), 1);
    openAISettingsBtn_->setGeometry(int(C - aiBtnWidth_ - 16), int(nearest((statusR - 28) / 2 + statusTop)), int(std::max(aiBtnWidth_, 0.0)), 28);
    const double sh = std::max(std::ceil(statusH), 1.0);
    aiStatusLabel_->setGeometry(16, int(nearest(statusTop + (statusR - sh) / 2)), int(S), int(sh));
    // Only the card's frame is set here; layoutGuideCard has already placed the contents for this
    // width.
    guideCard_->setGeometry(int(X), int(guideY), int(C), int(guideH));
    permCard_->setGeometry(int(X), int(permY), int(C), int(permCardHeight_));
}

} // namespace morvane::app
