/*
 * Shows and edits the AI connection settings: the widgets feed a draft in a shared
 * AISettingsEditSession, which saves it and reports back through onChange, and render then brings
 * the widgets in line with the session. Typing goes through fieldEdited and is saved after a
 * pause, while switches go to the session at once. Several pages may share one session, but just
 * the page whose number the session holds as presenter may act on it. Connection test and local
 * model detection run through one request object, and cancelProbes ends whatever is under way.
 * Callbacks hold a weak alive_ token, since they can arrive after the page is gone. Positions are
 * all worked out in layoutPage.
 */
#include "MorvaneApp/UI/Settings/AI/AISettingsViewController.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/SettingsSessions/AISettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/AlertBoxes.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/KitOpacityEffect.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/AI/AIShortcutSuggestionsCardView.hpp"
#include "MorvaneApp/UI/Settings/Services/ActivitySpinner.hpp"
#include "MorvaneApp/UI/Settings/SettingsSearchResultsView.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Storage/AIProxyCredentials.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SecretStoreBackend.hpp"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <thread>

namespace morvane::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
// White space goes from both ends and stays inside the text, so " a b " becomes "a b".
std::string trimmedText(const QString& text) { return text.trimmed().toStdString(); }

// The secondary tone leaves the switch and shares the last return, which also gives a colour to a
// value that matches no case.
KitColor toneColor(AIStatusTone tone) {
    switch (tone) {
        case AIStatusTone::red: return ModernTheme::accentRedText();
        case AIStatusTone::orange: return ModernTheme::accentOrangeText();
        case AIStatusTone::green: return ModernTheme::accentGreenText();
        case AIStatusTone::secondary: break;
    }
    return ModernTheme::secondaryLabel();
}

KitLabel* fieldTitle(const QString& text, QWidget* parent) {
    auto* label = createCleanLabel(text, 12, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, parent);
    label->setToolTip(text);
    return label;
}

// The width is raised to at least 1 and then cut to a whole number, so 590.7 is measured as 590:
// the text is never measured wider than the room it gets.
double labelHeight(const KitLabel* label, double width) { return std::ceil(double(label->heightForWidth(int(std::max(width, 1.0))))); }
double lineHeight(const KitLabel* label) { return std::ceil(double(label->sizeHint().height())); }

// The ten texts the status line keeps room for, so switching between them keeps the card's height.
constexpr std::array<std::string_view, 10> reservedStatusKeys{
    "ai.status.reloading",      "settings.save.working",  "ai.status.consent_changed",      "ai.status.credential_unavailable",
    "ai.status.draft_pending",  "ai.status.reload_failed", "ai.status.conflict", "ai.status.credential_save_failed",
    "ai.status.config_save_failed", "ai.status.credential_missing"};

// Asked anew at each call, so a dialog opened later uses the language active at that moment.
std::string activeLanguage() { return LocalizationManager::shared().activeLprojName(); }

} // namespace

// The suggestionsCard factory stays unset here; makeSuggestionsCard then builds the real card
// itself. The constructor takes a probe from this set just where its caller gave none.
AISettingsViewController::Probes AISettingsViewController::Probes::live() {
    Probes probes;
    probes.connection = liveConnectionProbe();
    probes.localModel = localModelProbe();
    probes.keyringAvailable = [](std::function<void(bool)> answer) {
        const auto services = platform::services();
        // Both early cases answer before the call returns: true when there are no platform
        // services at all, so no note appears, and false when there are services but no secret
        // store among them.
        if (!services || !services->secretStore) return answer(!services);
        // Asked again, within the store's time-outs, when the last answer was that none is there:
        // on a thread of its own, since a keyring that does not answer must not hold the page.
        std::thread([store = services->secretStore, answer = std::move(answer)]() mutable {
            const bool reachable = store->isReachable();
            // The answer goes back through the main loop because the callback touches widgets. The
            // page may be gone by then, so the callback has to check for that itself.
            platform::MainLoop::shared().post([answer = std::move(answer), reachable] { answer(reachable); });
        }).detach();
    };
    probes.savedKey = [](const std::string& reference, std::function<void(std::optional<SavedKeyFailure>)> answer) {
        // Read off the main thread: a keyring that does not answer must not hold the page.
        std::thread([reference, answer = std::move(answer)]() mutable {
            auto key = AICredentialVault::shared().readKey(reference);
            // An empty failure means the key could be read. Just this result travels to the main
            // thread; the key's text stays in this thread's function.
            const std::optional<SavedKeyFailure> failure = key ? std::nullopt : std::optional(key.error());
            if (key) std::fill(key->begin(), key->end(), '\0');
            platform::MainLoop::shared().post([answer = std::move(answer), failure] { answer(failure); });
        }).detach();
    };
    return probes;
}

// The order matters: the session is claimed and the probes are chosen before the widgets are
// built, because building already renders from the session and asks about the saved key. A probe
// given by the caller replaces the live one singly, so a caller can set one and keep the rest.
AISettingsViewController::AISettingsViewController(std::weak_ptr<AppState> state, Probes probes, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    setObjectName(QStringLiteral("ai.page"));
    resize(670, 580);
    auto owner = state_.lock();
    if (owner) {
        configurationCenter_ = owner->configuration().notifications;
        observedAI_ = owner->readCurrentConfiguration().ai;
        // The first page creates the session and leaves it with the app state, so a page opened
        // later finds the same draft. Without an app state the page gets a session of its own, and
        // the many checks on state_ keep its actions from doing anything.
        if (!owner->aiSettingsSession) owner->aiSettingsSession = AISettingsEditSession::create(owner);
        edits_ = owner->aiSettingsSession;
    } else {
        edits_ = AISettingsEditSession::create({});
    }
    // The number taken here is compared in isPresenter. Once another page has claimed the session,
    // the numbers differ and this page's handlers return early.
    presenterID_ = edits_->claimPresenter();
    auto live = Probes::live();
    connectionProbe_ = probes.connection ? std::move(probes.connection) : std::move(live.connection);
    localModelProbe_ = probes.localModel ? std::move(probes.localModel) : std::move(live.localModel);
    suggestionsCardFactory_ = probes.suggestionsCard ? std::move(probes.suggestionsCard) : std::move(live.suggestionsCard);
    keyringAvailable_ = probes.keyringAvailable ? std::move(probes.keyringAvailable) : std::move(live.keyringAvailable);
    savedKey_ = probes.savedKey ? std::move(probes.savedKey) : std::move(live.savedKey);
    confirmPresetOverride = [this] {
        QMessageBox box(QMessageBox::Warning, loc("ai.provider.override_confirm.title"), loc("ai.provider.override_confirm.title"),
                        QMessageBox::NoButton, this);
        box.setInformativeText(loc("ai.provider.override_confirm.message"));
        auto* apply = box.addButton(AlertBoxes::buttonTitle(loc("ai.provider.override_confirm.apply")), QMessageBox::AcceptRole);
        // It replaces what the person set: Return answers Cancel.
        AlertBoxes::makeCancelTheDefault(box, box.addButton(AlertBoxes::buttonTitle(loc("action.cancel")), QMessageBox::RejectRole), apply);
        AlertBoxes::fitToTexts(box);
        box.exec();
        // Closing the box in another way than with the apply button counts as a refusal, since the
        // comparison is with that one button.
        return box.clickedButton() == apply;
    };
    confirmClearKey = [this] {
        // A test process gets a yes at once; box.exec() would otherwise wait for a click.
        if (RuntimeStorage::isTestProcess()) return true;
        QMessageBox box(QMessageBox::Warning, loc("ai.btn.clear_key"), loc("ai.btn.clear_key"), QMessageBox::NoButton, this);
        box.setInformativeText(qs(clearKeyWarning(activeLanguage())));
        auto* clear = box.addButton(AlertBoxes::buttonTitle(loc("ai.btn.clear_key")), QMessageBox::DestructiveRole);
        AlertBoxes::makeCancelTheDefault(box, box.addButton(AlertBoxes::buttonTitle(loc("action.cancel")), QMessageBox::RejectRole), clear);
        AlertBoxes::fitToTexts(box);
        box.exec();
        return box.clickedButton() == clear;
    };

    fieldSaveTimer_.setSingleShot(true);
    // Each edit starts the 800 ms again. Edits at 0, 500 and 900 ms therefore lead to one save at
    // 1700 ms, unless something commits the fields earlier.
    fieldSaveTimer_.setInterval(800);
    connect(&fieldSaveTimer_, &QTimer::timeout, this, [this] { commitFields(); });

    // This runs before the page's own onChange is set and before there are widgets; the render at
    // the end of buildPage shows the result.
    edits_->refreshFromStore();
    std::weak_ptr<bool> alive = alive_;
    edits_->onChange = [this, alive] {
        // The token is tested first because the lambda holds a bare this: if the page is gone, the
        // members named after it must not be read.
        if (alive.expired() || !state_.lock() || !isPresenter() || !built_) return;
        render();
    };
    edits_->onReplaced = [this, alive] {
        // The test for the presenter means this handler has an effect only while the session still
        // holds this page's number, so it has to be called before the number changes.
        if (alive.expired() || !isPresenter() || !state_.lock()) return;
        // What was typed here reaches the shared draft before the new page takes over.
        fieldSaveTimer_.stop();
        // Pushing comes before cancelling here and wherever both are needed: the typed text is in
        // the draft before probe state and status lines are reset.
        pushFieldsToSession();
        cancelProbes();
    };
    if (configurationCenter_) {
        configurationObserver_ = configurationCenter_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt,
                                                                   [this, alive](const platform::Notification&) {
                                                                       // The work is put off to a later turn of the main
                                                                       // loop instead of running inside the notification.
                                                                       // The token is tested on arrival, as the page can be
                                                                       // destroyed in between.
                                                                       platform::MainLoop::shared().post([this, alive] {
                                                                           if (!alive.expired()) handleConfigurationChange();
                                                                       });
                                                                   });
    }
    // The page is built before the keyring is asked, because the answer may come before that call
    // returns and it uses keyringLabel_.
    buildPage();
    // The note on a missing keyring shows when the answer comes.
    keyringAvailable_([this, alive](bool available) {
        // Hidden and available being equal means the label is already right. Hidden with available
        // false differs, so the note is shown; hidden with available true matches, and the layout
        // is left alone.
        if (alive.expired() || keyringLabel_->isHidden() == available) return;
        keyringLabel_->setVisible(!available);
        layoutPage();
    });
}

// The steps depend on their order. The observer goes first, the pending text is committed while
// the widgets and the token are still there, and then the token is dropped so that late callbacks
// return at once. The child widgets live until QWidget's destructor, which runs after this body.
AISettingsViewController::~AISettingsViewController() {
    if (configurationCenter_ && configurationObserver_) configurationCenter_->removeObserver(configurationObserver_);
    // Text still waiting for its pause is saved rather than lost.
    if (fieldSaveTimer_.isActive()) commitFields();
    fieldSaveTimer_.stop();
    alive_.reset();
    // A page that has been replaced must leave these handlers alone: they may already be those of
    // the page that took over.
    if (isPresenter()) {
        edits_->onChange = nullptr;
        edits_->onReplaced = nullptr;
    }
}

bool AISettingsViewController::isPresenter() const { return edits_ && edits_->presenterID() == presenterID_; }

// Null is allowed and takes the card away; the layout then closes the gap. The old card is deleted
// by the event loop later, so code of that card still on the call stack can finish.
void AISettingsViewController::setSuggestionsCard(QWidget* card) {
    if (suggestionsCard_) suggestionsCard_->deleteLater();
    suggestionsCard_ = card;
    if (card) {
        // The document becomes the parent, so the card scrolls with the page and is deleted with
        // it. Changing the parent hides a widget in Qt, hence the show() after it.
        card->setParent(documentView_);
        card->show();
    }
    layoutPage();
}

// ---- Building -------------------------------------------------------------------------------

void AISettingsViewController::buildPage() {
    // Creates the widgets once, with empty or provisional rectangles, since layoutPage places them
    // afterwards. Until built_ is set at the end, render, layoutPage and pushFieldsToSession
    // return without touching the members being filled in here.
    scrollView_ = ModernUI::makeOverlayScrollView(this);
    documentView_ = ModernUI::makeScrolledDocument(scrollView_, QStringLiteral("ai.document"), QSize(670, 680));
    QWidget* doc = documentView_;

    titleLabel_ = createCleanLabel(loc("ai.title"), 20, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, doc);
    subtitleLabel_ = ModernUI::makeWrappingLabel(loc("ai.subtitle"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, doc);

    masterCard_ = new ModernCardBox(QRectF(), 12, doc);
    assistantsRow_ = new ModernToggleRow(QRectF(0, 0, 600, 60), QStringLiteral("sparkles"), loc("ai.toggle.assistants.title"),
                                         loc("ai.toggle.assistants.subtitle"), edits_->displayedFlagValue(AISettingsFlag::assistants), true,
                                         masterCard_);
    assistantsRow_->setObjectName(QStringLiteral("ai.assistants"));
    std::weak_ptr<bool> alive = alive_;
    assistantsRow_->onToggle = [this, alive](bool on) {
        if (!alive.expired()) assistantsToggled(on);
    };

    apiCard_ = new ModernCardBox(QRectF(), 12, doc);
    apiTitleIcon_ = new SymbolImageView(apiCard_);
    apiTitleIcon_->setSymbol(QStringLiteral("key.fill"), 13.5);
    apiTitleIcon_->setTint(ModernTheme::secondaryLabel());
    apiTitleLabel_ = createCleanLabel(loc("ai.card.api_config"), 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, apiCard_);
    apiTitleLabel_->setToolTip(apiTitleLabel_->text());
    providerPopUp_ = new GlassPopupButton(apiCard_);
    // The row number doubles as the preset index in choosePreset, providerPreset and presetIndex,
    // so the rows must be added in index order with nothing in between.
    for (int i = 0; i < aiProviderPresetCount; ++i) providerPopUp_->addItem(loc(aiProviderTitleKey(i)));
    // QComboBox emits activated for a choice made by the user, not for setCurrentIndex. Code can
    // therefore move the row without setting off a preset change.
    connect(providerPopUp_, &QComboBox::activated, this, [this](int) { providerPresetChanged(); });
    detectOllamaBtn_ = new ModernGlassButton(loc("ai.provider.detect_ollama"), ModernGlassButtonKind::secondary, apiCard_);
    detectOllamaBtn_->setLeadingSymbol(QStringLiteral("server.rack"), 12);
    connect(detectOllamaBtn_, &QAbstractButton::clicked, this, [this] { detectOllamaClicked(); });
    detectStatusLabel_ = ModernUI::makeWrappingLabel(QString(), 12, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                     Qt::AlignRight | Qt::AlignVCenter, apiCard_);
    detectStatusLabel_->setObjectName(QStringLiteral("ai.detectStatus"));
    detectStatusLabel_->hide();
    protocolLabel_ = fieldTitle(loc("ai.field.protocol"), apiCard_);
    protocolLabel_->setToolTip(loc("ai.field.protocol.help"));
    protocolPopup_ = new GlassPopupButton(apiCard_);
    // The order is relied on elsewhere: row 1 is read as responses and every other row as chat
    // completions. Swapping the two would save the wrong protocol.
    for (auto protocol : {AIWireProtocol::chatCompletions, AIWireProtocol::responses})
        protocolPopup_->addItem(qs(protocolTitle(protocol, activeLanguage())));
    protocolPopup_->setToolTip(loc("ai.field.protocol.help"));
    protocolPopup_->setAccessibleName(loc("ai.field.protocol"));
    protocolPopup_->setObjectName(QStringLiteral("ai.protocol"));
    connect(protocolPopup_, &QComboBox::activated, this, [this](int) { fieldEdited(); });
    urlTitleLabel_ = fieldTitle(loc("ai.field.base_url"), apiCard_);
    endpointField_ = new GlassTextField(apiCard_);
    endpointField_->setPlaceholderText(loc("ai.field.base_url.placeholder"));
    modelTitleLabel_ = fieldTitle(loc("ai.field.model"), apiCard_);
    modelField_ = new GlassTextField(apiCard_);
    modelField_->setPlaceholderText(QStringLiteral("deepseek-chat / gpt-4o / qwen-plus"));
    apiKeyTitle_ = fieldTitle(loc("ai.field.api_key"), apiCard_);
    apiKeyField_ = new GlassSecureTextField(apiCard_);
    apiKeyField_->setPlaceholderText(QStringLiteral("sk-..."));
    // The filter lets pasteIntoKeyField see Ctrl+V before the field handles it.
    apiKeyField_->installEventFilter(this);
    clearKeyButton_ = new ModernGlassButton(loc("ai.btn.clear_key"), ModernGlassButtonKind::secondary, apiCard_);
    clearKeyButton_->setToolTip(loc("ai.btn.clear_key"));
    clearKeyButton_->setObjectName(QStringLiteral("ai.clearKey"));
    connect(clearKeyButton_, &QAbstractButton::clicked, this, [this] { clearKeyClicked(); });
    apiTipLabel_ = ModernUI::makeWrappingLabel(loc("ai.tip.default_model"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                               Qt::AlignLeft, apiCard_);
    apiTipLabel_->setToolTip(apiTipLabel_->text());
    apiTipLabel_->setObjectName(QStringLiteral("ai.apiTip"));
    keyringLabel_ = ModernUI::makeWrappingLabel(loc("ai.keyring.unavailable"), 11.5, FontWeight::medium, ModernTheme::accentOrangeText(),
                                                Qt::AlignLeft, apiCard_);
    keyringLabel_->setObjectName(QStringLiteral("ai.keyring"));
    keyringLabel_->setVisible(false);

    networkCard_ = new ModernCardBox(QRectF(), 12, doc);
    networkTitleIcon_ = new SymbolImageView(networkCard_);
    networkTitleIcon_->setSymbol(QStringLiteral("network"), 13.5);
    networkTitleIcon_->setTint(ModernTheme::secondaryLabel());
    networkTitle_ = createCleanLabel(loc("ai.card.proxy_test"), 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, networkCard_);
    networkTitle_->setToolTip(networkTitle_->text());
    proxyTitle_ = ModernUI::makeWrappingLabel(loc("ai.toggle.proxy"), 12, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft,
                                              networkCard_);
    proxyTitle_->setToolTip(proxyTitle_->text());
    proxyTitle_->setObjectName(QStringLiteral("ai.proxyLabel"));
    proxyToggle_ = new ModernAccentSwitch(networkCard_);
    // The clicked signal stands for a press, not for a checked state set from code, which lets
    // renderFlags set the switches without starting a save.
    connect(proxyToggle_, &QAbstractButton::clicked, this, [this] { proxyToggled(); });
    proxyField_ = new GlassTextField(networkCard_);
    proxyField_->setPlaceholderText(QStringLiteral("http://127.0.0.1:7890"));
    // The label beside it is the switch's: the field is read as what it holds.
    proxyField_->setAccessibleName(loc("ai.field.proxy_address"));
    networkDivider_ = new ModernHairlineDivider(networkCard_);
    testBtn_ = new ModernGlassButton(loc("ai.btn.test_connection"), ModernGlassButtonKind::primary, networkCard_);
    testBtn_->setLeadingSymbol(QStringLiteral("network"), 13);
    connect(testBtn_, &QAbstractButton::clicked, this, [this] { testConnectionClicked(); });
    testSpinner_ = new ActivitySpinner(networkCard_);
    testSpinner_->hide();
    testStatusLabel_ = ModernUI::makeWrappingLabel(loc("ai.status.test_ready"), 12, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                   Qt::AlignLeft | Qt::AlignVCenter, networkCard_);
    dataTransferToggle_ = new ModernAccentSwitch(networkCard_);
    dataTransferToggle_->setAccessibleName(loc("ai.toggle.data_transfer"));
    connect(dataTransferToggle_, &QAbstractButton::clicked, this, [this] { dataTransferToggled(); });
    dataTransferLabel_ = ModernUI::makeWrappingLabel(loc("ai.toggle.data_transfer"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                     Qt::AlignLeft, networkCard_);
    dataTransferLabel_->setToolTip(dataTransferLabel_->text());
    dataTransferLabel_->setObjectName(QStringLiteral("ai.dataTransferLabel"));
    reloadButton_ = new ModernGlassButton(loc("ai.btn.reload_saved"), ModernGlassButtonKind::secondary, networkCard_);
    reloadButton_->setObjectName(QStringLiteral("ai.reloadSaved"));
    reloadButton_->hide();
    connect(reloadButton_, &QAbstractButton::clicked, this, [this] { reloadSaved(); });
    retryButton_ = new ModernGlassButton(loc("ai.btn.save_edits"), ModernGlassButtonKind::secondary, networkCard_);
    retryButton_->setObjectName(QStringLiteral("ai.saveEdits"));
    retryButton_->hide();
    connect(retryButton_, &QAbstractButton::clicked, this, [this] { retryEdits(); });

    for (GlassTextField* field : {endpointField_, modelField_, static_cast<GlassTextField*>(apiKeyField_), proxyField_}) {
        // QLineEdit emits textEdited for the user's editing and not for setText, so text written
        // by render does not restart the save timer. Code that fills fields itself has to call
        // fieldEdited.
        connect(field, &QLineEdit::textEdited, this, [this] { fieldEdited(); });
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            // Rendering can disable the field that has the focus, and losing the focus ends its
            // editing. Without this test, that would save from the middle of a render.
            if (rendering_) return;
            commitFields();
            // The credentials leave the field after commitFields, because the draft must have
            // taken them from the field first.
            if (field == proxyField_ && isPresenter()) hideProxyCredentials();
        });
    }

    endpointField_->setObjectName(QStringLiteral("ai.endpoint"));
    modelField_->setObjectName(QStringLiteral("ai.model"));
    apiKeyField_->setObjectName(QStringLiteral("ai.apiKey"));
    proxyField_->setObjectName(QStringLiteral("ai.proxy"));
    proxyToggle_->setObjectName(QStringLiteral("ai.proxyToggle"));
    dataTransferToggle_->setObjectName(QStringLiteral("ai.dataTransfer"));
    providerPopUp_->setObjectName(QStringLiteral("ai.provider"));
    testBtn_->setObjectName(QStringLiteral("ai.test"));
    testStatusLabel_->setObjectName(QStringLiteral("ai.status"));
    detectOllamaBtn_->setObjectName(QStringLiteral("ai.detectOllama"));
    // This must be set before render(), which otherwise returns at its first line and leaves the
    // fields empty.
    built_ = true;
    render();
    // The card is created for a page with an app state; without one the place below the network
    // card stays unused.
    if (state_.lock()) setSuggestionsCard(makeSuggestionsCard());
}

// The suggestions card below the connection: it lays out at its own height, sends the user up to
// the setting that keeps the AI from working, and to the keyboard learning switch of the General page.
QWidget* AISettingsViewController::makeSuggestionsCard() {
    // A factory given by the caller wins. The returned card has no parent yet: setSuggestionsCard
    // gives it one, and with it an owner.
    auto* card = suggestionsCardFactory_ ? suggestionsCardFactory_(state_) : new AIShortcutSuggestionsCardView(state_);
    std::weak_ptr<bool> alive = alive_;
    card->onHeightChanged = [this, alive] {
        if (!alive.expired()) layoutPage();
    };
    card->onNavigateToAIConfig = [this, alive] {
        if (!alive.expired()) revealFirstBlockingSetting();
    };
    card->onOpenKeyboardLearning = [this, alive] {
        if (alive.expired()) return;
        // Looks up the chain of parents for a settings window, which can open the very entry. If
        // the page sits in no such window, the app state is asked to open the page without the
        // jump to the switch.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* settings = dynamic_cast<SettingsWindow*>(w)) {
                SettingsSearchEntry entry;
                entry.page = SettingsSearchPage::general;
                entry.anchorID = "general.keyboardShortcutLearning";
                entry.titleKey = "shortcut_learning.toggle.title";
                settings->openSearchResult(entry);
                return;
            }
        }
        if (auto owner = state_.lock()) owner->openSettingsPage(int(NavSpace::more), 0);
    };
    return card;
}

// ---- Rendering ------------------------------------------------------------------------------

void AISettingsViewController::render() {
    if (!built_) return;
    // While this is set, the end of editing in a field saves nothing, and an answer about the
    // saved key does not start a second render inside this one.
    rendering_ = true;
    // Remembering the stored configuration here lets handleConfigurationChange pass over a
    // notification whose content the page already shows.
    observedAI_ = edits_->storedConfiguration();
    const AIConnectionFields& draft = edits_->fields();
    const bool renderedBefore = lastRenderedFields_.has_value();
    const auto rewrite = [&](QLineEdit* field, const std::string& value, std::string AIConnectionFields::*member) {
        const std::string shown = field->text().toStdString();
        const std::optional<std::string> last = renderedBefore ? std::optional((*lastRenderedFields_).*member) : std::nullopt;
        // The decision gets the text on screen, the new value and the value of the last render,
        // which is absent the first time. The field is written just when needed, since setText
        // moves the cursor to the end and clears the undo history.
        if (shouldRewriteField(shown, value, last, renderedBefore)) field->setText(qs(value));
    };
    rewrite(endpointField_, draft.endpoint, &AIConnectionFields::endpoint);
    rewrite(modelField_, draft.modelName, &AIConnectionFields::modelName);
    rewrite(apiKeyField_, draft.apiKey, &AIConnectionFields::apiKey);
    // The proxy field compares and shows addresses without their user name and password.
    {
        // All three values are compared in their shortened form. Comparing the field with the full
        // address would find a difference in every address with credentials, though nobody had
        // typed anything.
        const std::string shownProxy = proxyField_->text().toStdString();
        const auto lastProxy = renderedBefore ? std::optional(proxyFieldText(lastRenderedFields_->proxyURL)) : std::nullopt;
        if (shouldRewriteField(shownProxy, proxyFieldText(draft.proxyURL), lastProxy, renderedBefore))
            proxyField_->setText(qs(proxyFieldText(draft.proxyURL)));
    }
    const AIWireProtocol shown = protocolPopup_->currentIndex() == 1 ? AIWireProtocol::responses : AIWireProtocol::chatCompletions;
    // The popup follows the draft only if it still shows what the last render put there. If the
    // last render showed chat completions and the popup now says responses, the user's choice
    // stays.
    if (!renderedBefore || shown == lastRenderedFields_->wireProtocol)
        protocolPopup_->setCurrentIndex(draft.wireProtocol == AIWireProtocol::responses ? 1 : 0);

    AIStatusLineInputs in = AIStatusLineInputs::of(*edits_, request_->isActive(), awaitingSave_.has_value());
    // This may clear credentialUnavailable in the inputs, so it has to come before recoveryButtons
    // and statusLine, which read them.
    explainUnavailableKey(in);
    providerPopUp_->setEnabled(!in.reloadInFlight);
    protocolPopup_->setEnabled(!in.reloadInFlight);
    // Replaced only after the comparisons above, which need the values of the previous render.
    lastRenderedFields_ = draft;
    renderFlags();
    // The provider row is derived from the text in the endpoint field, so it is set once that
    // field has been rewritten.
    syncProviderSelection();

    const RecoveryButtons recovery = recoveryButtons(in);
    reloadButton_->setVisible(recovery.reloadVisible);
    reloadButton_->setEnabled(!in.busy);
    retryButton_->setVisible(recovery.retryVisible);
    retryButton_->setEnabled(edits_->canRetry());
    clearKeyButton_->setEnabled(!in.reloadInFlight && !in.busy);
    // A test and a detection share one request object, so neither can start while the session is
    // busy, a probe runs or a test waits for its save.
    const bool probesAllowed = !in.busy && !in.probePending && !in.awaitingSave;
    setProbeButtonsEnabled(probesAllowed, probesAllowed);

    const AIStatusLine line = statusLine(in);
    // cancelProbes puts the ready text in the status line and sets the probe buttons from the busy
    // state. The line's own text is therefore written after it, or the error would be covered at
    // once.
    if (line.cancelsProbes || line.isFieldError) {
        cancelProbes();
        reloadButton_->show();
        retryButton_->setVisible(line.isFieldError || retryButton_->isVisible());
    }
    if (line.key) setStatusKey(line);
    rendering_ = false;
    // Runs after the visibility changes, because hidden buttons and labels take no room in the
    // layout.
    layoutPage();
}

// Refines the report of an unavailable key by asking the keyring why, at most once for a reference
// until a reload. While the answer is out, the flag is turned off in the inputs; afterwards it
// stands if reading failed, with credentialMissing telling an absent key from other failures.
void AISettingsViewController::explainUnavailableKey(AIStatusLineInputs& in) {
    if (in.reloadInFlight) {
        // A reload forgets both the question and the answer, so the key is asked for afresh if it
        // is still unavailable afterwards.
        savedKeyAnswer_.reset();
        savedKeyAsked_.reset();
    }
    if (!in.credentialUnavailable) return;
    const std::string reference = observedAI_.credentialReference.value_or("");
    if (savedKeyAsked_ != reference) {
        // Noted before the question is put: an answer can lead to another render, which would find
        // the reference unasked and put the same question again.
        savedKeyAsked_ = reference;
        std::weak_ptr<bool> alive = alive_;
        savedKey_(reference, [this, alive, reference](std::optional<SavedKeyFailure> failure) {
            if (alive.expired()) return;
            savedKeyAnswer_ = SavedKeyAnswer{reference, failure};
            // If the answer comes while render is still running, the lines below already use it
            // and no second pass is needed.
            if (!rendering_) render();
        });
    }
    // Until the keyring has answered nothing is said: the key may be there and on its way.
    const bool answered = savedKeyAnswer_ && savedKeyAnswer_->reference == reference;
    // The answer counts for its own reference alone. If it was asked for one key and the
    // configuration has since moved to another, answered is false and the old failure is not shown
    // for the new key.
    in.credentialUnavailable = answered && savedKeyAnswer_->failure.has_value();
    in.credentialMissing = in.credentialUnavailable && savedKeyAnswer_->failure == SavedKeyFailure::missing;
}

void AISettingsViewController::renderFlags() {
    const bool reloading = edits_->flight() && std::holds_alternative<AISettingsEditSession::ReloadFlight>(*edits_->flight());
    // The switches show the session's displayed values, which can differ from the position the
    // press has just given them. Setting them here brings them back in line.
    assistantsRow_->setOn(edits_->displayedFlagValue(AISettingsFlag::assistants));
    dataTransferToggle_->setOn(edits_->displayedFlagValue(AISettingsFlag::consent));
    const bool proxyOn = edits_->displayedFlagValue(AISettingsFlag::proxy);
    proxyToggle_->setOn(proxyOn);
    proxyField_->setEnabled(proxyOn && !reloading);
    // With the proxy off the address is drawn faded, not only greyed; a reload alone does not fade it.
    if (proxyOn) {
        // Setting a null effect makes Qt delete the old one. The test in the other branch keeps
        // repeated renders with the proxy off from creating an effect each time.
        if (proxyField_->graphicsEffect()) proxyField_->setGraphicsEffect(nullptr);
    } else if (!proxyField_->graphicsEffect()) {
        new KitOpacityEffect(proxyField_, 0.48);
    }
}

void AISettingsViewController::setStatus(const QString& text, KitColor color) {
    if (!testStatusLabel_) return;
    testStatusLabel_->setText(text);
    testStatusLabel_->setColor(color);
    testStatusLabel_->setToolTip(text);
    // A longer text may wrap onto more lines and need a taller row, so the layout is redone with
    // each new text.
    layoutPage();
}

void AISettingsViewController::setDetectStatus(const QString& text, KitColor color) {
    if (!detectStatusLabel_) return;
    detectStatusLabel_->setText(text);
    detectStatusLabel_->setColor(color);
    detectStatusLabel_->setToolTip(text);
    // An empty text hides the line, and the layout that follows gives its row back; cancelProbes
    // clears the line in this way.
    detectStatusLabel_->setVisible(!text.isEmpty());
    layoutPage();
}

void AISettingsViewController::setStatusKey(const AIStatusLine& line) { setStatus(loc(*line.key), toneColor(line.tone)); }

void AISettingsViewController::setTesting(bool running) {
    if (!testSpinner_) return;
    testSpinner_->setVisible(running);
    // The spinner's visibility moves the start of the status text, and with it the width in which
    // that text wraps.
    layoutPage();
}

// ---- Shared operations ----------------------------------------------------------------------

AIConfig AISettingsViewController::currentConnectionConfig() const {
    // Starts from the stored configuration, so settings without a widget on this page keep their
    // stored values, and then lays the shown fields over it. The credential reference comes from
    // the session's baseline. Before the page is built, that starting point is the whole answer.
    AIConfig config = edits_->storedConfiguration();
    config.credentialReference = edits_->baseline().credentialReference;
    if (!built_) return config;
    config.wireProtocol = protocolPopup_->currentIndex() == 1 ? AIWireProtocol::responses : AIWireProtocol::chatCompletions;
    config.endpoint = trimmedText(endpointField_->text());
    config.modelName = trimmedText(modelField_->text());
    config.apiKey = trimmedText(apiKeyField_->text());
    // The field shows the proxy without credentials, so its text alone could not give the full
    // address. The draft's address is passed along for that reason.
    config.proxyURL = proxyURLFromField(trimmedText(proxyField_->text()), edits_->fields().proxyURL);
    config.isProxyEnabled = proxyToggle_->isOn();
    return config;
}

// Takes the text on screen into the shared draft without saving it; saveFields, called from
// commitFields or the connection test, does that.
void AISettingsViewController::pushFieldsToSession() {
    if (!built_) return;
    const AIConfig config = currentConnectionConfig();
    edits_->editFields(AIConnectionFields(config));
}

void AISettingsViewController::cancelProbes() {
    // A fresh number makes the save callback of an earlier connection test return without doing
    // anything, because it still carries the old one. Cancelling request_ alone would not reach a
    // test that is waiting for its save and has no request yet.
    requestID_ = UUID::random();
    awaitingSave_.reset();
    request_->cancel();
    if (auto* card = suggestionsCard_ ? qobject_cast<AIShortcutSuggestionsCardView*>(suggestionsCard_.data()) : nullptr)
        card->cancelActiveAIRequest();
    if (!built_) return;
    setTesting(false);
    setDetectStatus(QString(), ModernTheme::secondaryLabel());
    // The buttons come back unless a save or reload is running. The status texts are reset too, so
    // a caller that wants its own text must set it after this call.
    const bool busy = edits_->isBusy();
    setProbeButtonsEnabled(!busy, !busy);
    setStatus(loc("ai.status.test_ready"), ModernTheme::secondaryLabel());
}

void AISettingsViewController::syncProviderSelection() {
    const std::string endpoint = built_ ? endpointField_->text().toStdString() : edits_->fields().endpoint;
    // An endpoint that matches no preset gives row 0, the custom one. The row is also remembered
    // as the place to return to when a preset is refused.
    const int row = presetIndex(endpoint).value_or(0);
    if (providerPopUp_) providerPopUp_->setCurrentIndex(row);
    lastPresetIndex_ = row;
}

// Reads the configuration from the app state at the time of the call rather than the session's
// copy, so a change the session has not taken in yet is noticed. Without an app state the answer
// is false.
bool AISettingsViewController::storedConfigurationEquals(const AIConfig& config) const {
    auto owner = state_.lock();
    return owner && owner->readCurrentConfiguration().ai == config;
}

void AISettingsViewController::handleConfigurationChange() {
    auto owner = state_.lock();
    if (!owner || !isPresenter()) return;
    const AIConfig current = owner->readCurrentConfiguration().ai;
    // Notifications about other settings end here, since the AI part is unchanged. Going on would
    // cancel a running test for no reason.
    if (current == observedAI_) return;
    observedAI_ = current;
    // The typed text goes into the draft before refreshFromStore brings in the changed
    // configuration, so the session has it at hand.
    if (built_) pushFieldsToSession();
    // While the session is busy, the change may be this page's own save. Just the network request
    // is stopped then: cancelProbes would also change requestID_, and a connection test waiting
    // for that save would never start.
    if (edits_->isBusy()) request_->cancel();
    else cancelProbes();
    edits_->refreshFromStore();
}

// ---- Provider presets -----------------------------------------------------------------------

void AISettingsViewController::providerPresetChanged() {
    const int index = providerPopUp_->currentIndex();
    const AIWireProtocol shown = protocolPopup_->currentIndex() == 1 ? AIWireProtocol::responses : AIWireProtocol::chatCompletions;
    // The decision uses what is on screen, saved or not. Custom and an already applied preset
    // change no field, and confirmFirst asks before anything is overwritten.
    switch (choosePreset(index, endpointField_->text().toStdString(), modelField_->text().toStdString(), shown)) {
        case PresetChoice::custom: lastPresetIndex_ = 0; return;
        case PresetChoice::alreadyApplied: lastPresetIndex_ = index; return;
        case PresetChoice::confirmFirst:
            if (!confirmPresetOverride || !confirmPresetOverride()) {
                // The popup already shows the refused preset, so the last accepted row is put
                // back. With row 2 in force and row 4 refused, it returns to 2.
                providerPopUp_->setCurrentIndex(lastPresetIndex_);
                return;
            }
            break;
        case PresetChoice::apply: break;
    }
    const auto preset = providerPreset(index);
    // A preset fills in protocol, endpoint and model; the key and the proxy stay as they are. Row
    // 0 is chat completions.
    protocolPopup_->setCurrentIndex(0);
    endpointField_->setText(qs(preset->endpoint));
    modelField_->setText(qs(preset->modelName));
    lastPresetIndex_ = index;
    // Called by hand because changes made from code do not emit the signals that lead to it.
    // Without it the preset would be neither in the draft nor saved.
    fieldEdited();
}

// ---- Local model detection ------------------------------------------------------------------

void AISettingsViewController::detectOllamaClicked() {
    if (!isPresenter() || !state_.lock() || edits_->isBusy()) return;
    pushFieldsToSession();
    cancelProbes();
    // Both snapshots are taken after the push. The check given to the request compares them with
    // the page and the store as they are then, so an answer to a question asked under other
    // settings does not count as current.
    const AIConfig shownSnapshot = currentConnectionConfig();
    const AIConfig storedSnapshot = edits_->storedConfiguration();
    setProbeButtonsEnabled(false, false);
    // Progress and answer stand under the Detect button, where the person looks; the connection
    // test's line further down belongs to that test.
    setDetectStatus(loc("ai.provider.detect_ollama.connecting"), ModernTheme::secondaryLabel());
    std::weak_ptr<bool> alive = alive_;
    request_->start(
        localModelProbe_,
        [this, alive, shownSnapshot, storedSnapshot] {
            return !alive.expired() && state_.lock() && isPresenter() && currentConnectionConfig() == shownSnapshot &&
                   storedConfigurationEquals(storedSnapshot);
        },
        [this, alive] {
            if (!alive.expired()) cancelProbes();
        },
        [this, alive](ProbeResult result) {
            if (!alive.expired()) applyLocalModelResult(result);
        });
}

void AISettingsViewController::applyLocalModelResult(const ProbeResult& result) {
    const bool busy = edits_->isBusy();
    // The test button also stays off while a test waits for its save; the detect button depends on
    // the busy state alone.
    setProbeButtonsEnabled(!busy && !awaitingSave_, !busy);
    if (!result) {
        // The transport's own words are not shown: one plain text for every failure.
        setDetectStatus(loc("ai.provider.ollama_not_found"), ModernTheme::accentOrangeText());
        return;
    }
    providerPopUp_->setCurrentIndex(aiLocalModelPresetIndex);
    lastPresetIndex_ = aiLocalModelPresetIndex;
    protocolPopup_->setCurrentIndex(0);
    endpointField_->setText(qs(providerPreset(aiLocalModelPresetIndex)->endpoint));
    // The probe's result is the model name; the endpoint comes from the local preset, not from the
    // answer.
    modelField_->setText(qs(*result));
    fieldEdited();
    // This has to come after fieldEdited, which cancels probes and so empties the detection line.
    setDetectStatus(loc("ai.provider.ollama_found"), ModernTheme::accentGreenText());
}

// ---- Fields, switches and consent ---------------------------------------------------------------

void AISettingsViewController::fieldEdited() {
    // The draft gets the text before render compares the two, so what was just typed is not taken
    // for outdated. A test in progress is cancelled because it no longer matches the fields.
    if (!isPresenter() || !state_.lock()) return;
    pushFieldsToSession();
    cancelProbes();
    fieldSaveTimer_.start();
    render();
}

// Saves at once instead of after the pause. The timer, the end of editing, hiding the page and the
// destructor all come here. Stopping the timer avoids a second save for the same edit.
void AISettingsViewController::commitFields() {
    if (!isPresenter() || !state_.lock()) return;
    fieldSaveTimer_.stop();
    if (!built_) return;
    pushFieldsToSession();
    edits_->saveFields({});
}

// Once typed and taken into the draft, a proxy's user name and password leave the field.
void AISettingsViewController::hideProxyCredentials() {
    if (!built_) return;
    const std::string typed = trimmedText(proxyField_->text());
    // An address without a user name or password is left exactly as typed.
    if (!AIProxyCredentials::carriesCredentials(typed)) return;
    const std::string draft = edits_->fields().proxyURL;
    proxyField_->setText(qs(proxyFieldText(draft)));
    // The last rendered value moves along with the field. Otherwise the next render would compare
    // the shortened text with an older address and could take it for new typing.
    if (lastRenderedFields_) lastRenderedFields_->proxyURL = draft;
}

bool AISettingsViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == apiKeyField_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The mask drops other modifiers, such as the keypad one, before the comparison.
        // Ctrl+Shift+V does not equal Ctrl alone and goes to the field as usual.
        const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_V && mods == Qt::ControlModifier) return pasteIntoKeyField();
    }
    return QWidget::eventFilter(watched, event);
}

// A key pasted with spaces or a line break around it is inserted without them.
bool AISettingsViewController::pasteIntoKeyField() {
    // False hands the key press back to the field for its normal handling; true means it has been
    // dealt with here.
    if (!isPresenter() || !state_.lock() || !apiKeyField_->hasFocus()) return false;
    const QString text = QApplication::clipboard()->text();
    if (text.isNull()) return false;
    const QString trimmed = text.trimmed();
    // Text made up of white space is swallowed: nothing is inserted, and true is still returned so
    // the field does not paste it either.
    if (!trimmed.isEmpty()) {
        apiKeyField_->insert(trimmed);
        fieldEdited();
    }
    return true;
}

void AISettingsViewController::clearKeyClicked() {
    if (!isPresenter() || !state_.lock()) return;
    const AIConfig stored = edits_->storedConfiguration();
    // A key counts as present if it stands in the field, in the stored configuration or behind a
    // stored reference. If none of these holds there is nothing to lose, so the question is
    // skipped, but the clearing still runs.
    const bool present = !trimmedText(apiKeyField_->text()).empty() || !stored.apiKey.empty() ||
                         (stored.credentialReference && !stored.credentialReference->empty());
    if (present && (!confirmClearKey || !confirmClearKey())) return;
    fieldSaveTimer_.stop();
    cancelProbes();
    // The empty field is pushed before clearAPIKey, so the draft no longer carries the key when
    // the session clears it.
    apiKeyField_->setText(QString());
    pushFieldsToSession();
    edits_->clearAPIKey();
}

void AISettingsViewController::setFlagFromSwitch(AISettingsFlag flag, bool on) {
    // The probes stop even if the page turns out not to be the presenter, since they ran under the
    // old switch positions. The typed text is pushed before the flag changes, so it is in the
    // draft when render follows.
    cancelProbes();
    if (!isPresenter() || !state_.lock()) return;
    pushFieldsToSession();
    edits_->setFlag(flag, on);
    render();
}

void AISettingsViewController::proxyToggled() { setFlagFromSwitch(AISettingsFlag::proxy, proxyToggle_->isOn()); }
void AISettingsViewController::dataTransferToggled() { setFlagFromSwitch(AISettingsFlag::consent, dataTransferToggle_->isOn()); }
void AISettingsViewController::assistantsToggled(bool on) { setFlagFromSwitch(AISettingsFlag::assistants, on); }

// The timer is stopped first, so no save of the old edits goes off during the reload. The probes
// are cancelled as well, because their result would belong to the connection shown before.
void AISettingsViewController::reloadSaved() {
    if (!isPresenter() || !state_.lock()) return;
    fieldSaveTimer_.stop();
    pushFieldsToSession();
    cancelProbes();
    edits_->reload();
    render();
}

void AISettingsViewController::retryEdits() {
    if (!isPresenter() || !state_.lock()) return;
    fieldSaveTimer_.stop();
    // The retry works with what is on screen now, including edits made after the save that failed.
    pushFieldsToSession();
    cancelProbes();
    edits_->retry();
    render();
}

// ---- Connection test ------------------------------------------------------------------------

void AISettingsViewController::setProbeButtonsEnabled(bool test, bool detect) {
    // A focused button that is disabled hands the focus to the next control, and the scroll view
    // scrolls that one into sight (the first field, at the top of the page): the focus waits on
    // the page instead, where nothing scrolls, and goes back once the button is usable again.
    for (auto [button, on] : {std::pair{testBtn_, test}, std::pair{detectOllamaBtn_, detect}}) {
        // The focus has to be looked at and moved before the button is disabled; afterwards Qt
        // would already have passed it on.
        if (!on && button->hasFocus()) {
            parkedFocus_ = button;
            setFocus(Qt::OtherFocusReason);
        }
        button->setEnabled(on);
    }
    // The focus goes back only if it still rests on the page. If the person has clicked into a
    // field meanwhile it stays there, and the next line forgets the button either way.
    if (parkedFocus_ && parkedFocus_->isEnabled() && hasFocus()) parkedFocus_->setFocus(Qt::OtherFocusReason);
    if (parkedFocus_ && parkedFocus_->isEnabled()) parkedFocus_ = nullptr;
}

// Works in two stages: the fields are saved first, and the test starts from the save's callback
// with the configuration read back from the app state. A click while the session is busy does
// nothing.
void AISettingsViewController::testConnectionClicked() {
    if (!isPresenter() || !state_.lock() || edits_->isBusy()) return;
    fieldSaveTimer_.stop();
    pushFieldsToSession();
    cancelProbes();
    const UUID r = UUID::random();
    // Set after cancelProbes, which replaces requestID_ and clears awaitingSave_ and would undo
    // both lines if it ran later.
    requestID_ = r;
    awaitingSave_ = r;
    std::weak_ptr<bool> alive = alive_;
    edits_->saveFields([this, alive, r](bool saved) {
        auto owner = state_.lock();
        // Any cancelProbes since the click has changed requestID_, so a test called off by an
        // edit, a switch or hiding the page ends here although its save went through.
        if (alive.expired() || !owner || !isPresenter() || requestID_ != r) return;
        awaitingSave_.reset();
        const AIConfig stored = owner->readCurrentConfiguration().ai;
        // The test runs only if the save left no error and the stored connection equals the one on
        // screen. Otherwise render shows the session's state, for example the error that prevented
        // the save.
        if (!saved || edits_->isBusy() || edits_->fieldError() || !edits_->flagErrors().empty() ||
            !stored.hasSameConnection(currentConnectionConfig())) {
            render();
            return;
        }
        // The test uses the configuration as saved, so the key comes from the secret store.
        runConnectionTest(stored);
    });
    // The callback may already have run inside saveFields. It has then cleared awaitingSave_, and
    // a render here would write over the texts it set; with the save still pending, render shows
    // the waiting state.
    if (awaitingSave_ == r) render();
}

void AISettingsViewController::runConnectionTest(const AIConfig& config) {
    setProbeButtonsEnabled(false, false);
    setTesting(true);
    // The proxy is named in its shortened form, so no user name or password appears in the status
    // line or its tooltip.
    if (config.isProxyEnabled) setStatus(qs(L10n::tr("ai.status.connecting_proxy", proxyFieldText(config.proxyURL))), ModernTheme::secondaryLabel());
    else setStatus(loc("ai.status.connecting_direct"), ModernTheme::secondaryLabel());
    std::weak_ptr<bool> alive = alive_;
    request_->start(
        connectionProbe_(config),
        [this, alive, config] {
            // The result counts as long as the page still shows this connection and the store
            // still holds this exact configuration.
            return !alive.expired() && state_.lock() && isPresenter() && config.hasSameConnection(currentConnectionConfig()) &&
                   storedConfigurationEquals(config);
        },
        [this, alive] {
            if (!alive.expired()) cancelProbes();
        },
        [this, alive](ProbeResult result) {
            if (alive.expired()) return;
            // The spinner goes first, so the status text set below is laid out in the wider space.
            setTesting(false);
            const bool busy = edits_->isBusy();
            setProbeButtonsEnabled(!busy, !busy);
            if (result) setStatus(qs(L10n::tr("ai.status.test_success", *result)), ModernTheme::accentGreenText());
            else setStatus(qs(L10n::tr("ai.status.test_failed", quotedForStatus(result.error()))), ModernTheme::accentRedText());
        });
}

// ---- Where the suggestions card sends the user -------------------------------------------------

void AISettingsViewController::revealFirstBlockingSetting() {
    // Without an app state the default configuration is used to find the setting.
    auto owner = state_.lock();
    const AIConfig config = owner ? owner->readCurrentConfiguration().ai : AIConfig{};
    const std::string anchor = firstBlockingSetting(config).anchor;
    revealSettingsSearchTarget(anchor, this);
    // The anchor is also the control's object name, so the names given in buildPage must match the
    // anchors that firstBlockingSetting returns.
    QWidget* control = documentView_->findChild<QWidget*>(qs(anchor));
    // Two anchors need another widget for the focus: the assistants row hands it to its switch,
    // and the proxy anchor puts it in the address field, where there is something to type.
    if (anchor == "ai.assistants") control = assistantsRow_->toggleSwitch();
    if (anchor == "ai.proxyToggle") control = proxyField_;
    if (control && window()) control->setFocus(Qt::OtherFocusReason);
}

// ---- Life cycle -----------------------------------------------------------------------------

void AISettingsViewController::showEvent(QShowEvent* event) { QWidget::showEvent(event); }

void AISettingsViewController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!isPresenter() || !state_.lock()) return;
    // Hiding the page ends a running test or detection; its answer would appear where nobody sees
    // it.
    cancelProbes();
    // Typing still waiting for its pause is saved now.
    commitFields();
    // Runs after the save, so the draft keeps the full address while the field no longer shows the
    // credentials when the page comes back.
    hideProxyCredentials();
}

void AISettingsViewController::resizeEvent(QResizeEvent*) { layoutPage(); }

void AISettingsViewController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The colour is resolved at each painting, so a changed appearance shows with the next
    // repaint.
    p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
}

// ---- Layout ---------------------------------------------------------------------------------

void AISettingsViewController::layoutPage() {
    if (!built_) return;
    scrollView_->setGeometry(rect());
    const double Wv = std::max(double(width()), 1.0);
    const double Hv = std::max(double(height()), 1.0);
    // The column leaves 24 points on each side and is between 622 and 960 wide. A page of 670
    // gives 622, one of 1200 gives 960 with 120 to its left, and one of 600 still gets 622, which
    // is wider than the page and calls for sideways scrolling.
    const double cw = std::min(std::max(Wv - 48, 622.0), 960.0);
    const bool sideways = ModernUI::scrollColumnSidewaysWhenNarrower(scrollView_, Wv, cw);
    const double x0 = sideways ? 24 : std::round((Wv - cw) / 2);
    const double iw = cw - 32;
    const auto& measurer = TextMeasurer::qt();
    const double S = labelHeight(subtitleLabel_, cw);
    const double R = std::ceil(assistantsRow_->fittingHeight(cw));

    // A card's rows are given from its bottom edge upward; Qt counts from the top.
    struct Frame {
        QWidget* view;
        QRectF rect;
    };
    // The rows are gathered first and placed at the end, because turning them over needs the
    // card's height and that is known after the last row.
    std::vector<Frame> api, net;
    const auto fitted = [](QAbstractButton* b, double minimum, double padding) { return fitWidthToTitle(b, minimum, padding); };

    const double tipH = labelHeight(apiTipLabel_, iw);
    api.push_back({apiTipLabel_, {16, 16, iw, tipH}});
    // The keyring note sits right below the key field, above the tip.
    double T = tipH;
    // isHidden tells whether the label itself was hidden. isVisible would also be false for a page
    // not yet on screen, and a layout made then would leave the note no room.
    if (!keyringLabel_->isHidden()) {
        const double K = labelHeight(keyringLabel_, iw);
        api.push_back({keyringLabel_, {16, 16 + tipH + 8, iw, K}});
        T += 8 + K;
    }
    // The 28 is the bottom margin of 16 plus a gap of 12. With a tip 15 high the key field starts
    // at 43; a note 15 high as well adds 23 and moves it to 66.
    const double yKey = T + 28;
    const double modelTitleH = lineHeight(modelTitleLabel_);
    const double yKeyTitle = yKey + 34;
    // The field is 28 high with 6 up to its title, then the title and 12 more. From 43 with a
    // title of 15 the title stands at 77 and the endpoint field at 104.
    const double yEndpoint = yKey + 34 + modelTitleH + 12;
    const double urlTitleH = lineHeight(urlTitleLabel_);
    const double yURLTitle = yEndpoint + 34;
    const double yProtocol = yEndpoint + 34 + urlTitleH + 12;
    const double PW = std::clamp(protocolLabel_->naturalWidth(8), 120.0, 200.0);
    const double PH = std::max(lineHeight(protocolLabel_), 1.0);
    api.push_back({protocolLabel_, {16, std::round(yProtocol + (28 - PH) / 2), PW, PH}});
    // The popup ends 16 short of the card's edge. With a card of 622 and a label of 120 it starts
    // at 144, is 462 wide and ends at 606.
    api.push_back({protocolPopup_, {PW + 24, yProtocol, std::max(cw - PW - 40, 180.0), 28}});
    // The detection's answer: a line of its own right under the provider row and its button.
    double yProvider = yProtocol + 40;
    if (!detectStatusLabel_->isHidden()) {
        const double DS = labelHeight(detectStatusLabel_, iw);
        api.push_back({detectStatusLabel_, {16, yProvider - 4, iw, DS}});
        // Moves the provider row up by the height of the answer, which leaves 4 points between the
        // two and 8 between the answer and the protocol popup.
        yProvider += DS;
    }
    const double V = cw - 44;
    // The button gets at least 168 but no more than 45 percent of the space shared with the popup.
    // At a card width of 622 that space is 578, so a short title gives 168 and leaves 410 for the
    // popup.
    const double DW = std::min(0.45 * V, std::max(fitted(detectOllamaBtn_, 160, 24), 168.0));
    const double PPW = std::max(V - DW, 200.0);
    api.push_back({providerPopUp_, {16, yProvider, PPW, 28}});
    api.push_back({detectOllamaBtn_, {PPW + 28, yProvider, DW, 28}});
    const double TH = std::max(lineHeight(apiTitleLabel_), ModernUI::cjkSafeSingleLineHeight(measurer, apiTitleLabel_->font()));
    const double TR = std::max(TH, 22.0);
    const double yTitle = yProvider + 40;
    const double TW = std::max(iw - 28, 120.0);
    api.push_back({apiTitleIcon_, {16, std::round(yTitle + (TR - 20) / 2), 20, 20}});
    api.push_back({apiTitleLabel_, {44, std::round(yTitle + (TR - std::max(std::ceil(TH), 1.0)) / 2), TW, std::max(std::ceil(TH), 1.0)}});
    api.push_back({urlTitleLabel_, {16, yURLTitle, iw, urlTitleH}});
    api.push_back({endpointField_, {16, yEndpoint, iw, 28}});
    const double HW = (cw - 48) / 2;
    api.push_back({modelTitleLabel_, {16, yKeyTitle, HW, modelTitleH}});
    api.push_back({modelField_, {16, yKey, HW, 28}});
    const double CW = std::min(fitted(clearKeyButton_, 78, 18), 124.0);
    api.push_back({apiKeyTitle_, {32 + HW, yKeyTitle, HW, lineHeight(apiKeyTitle_)}});
    api.push_back({clearKeyButton_, {cw - 16 - CW, yKey, CW, 28}});
    // The key field takes what the clear button leaves in the right half. With a card of 622 and a
    // button of 100 it starts at 319, is 179 wide and ends 8 before the button.
    api.push_back({apiKeyField_, {32 + HW, yKey, std::max(cw - 16 - CW - (32 + HW) - 8, 110.0), 28}});
    const double apiH = yTitle + TR + 16;

    const double RW = std::min(fitted(reloadButton_, 140, 20), 220.0);
    net.push_back({reloadButton_, {16, 16, RW, 28}});
    const double SW0 = std::min(fitted(retryButton_, 140, 20), 240.0);
    net.push_back({retryButton_, {16 + RW + 12, 16, std::min(std::max(cw - (16 + RW) - 28, 100.0), SW0), 28}});
    // The recovery buttons need 16 below them, their own 28 and a gap of 12, which makes 56. With
    // both hidden the consent row moves down to the margin.
    const double yConsent = (!reloadButton_->isHidden() || !retryButton_->isHidden()) ? 56 : 16;
    const double C = labelHeight(dataTransferLabel_, cw - 84);
    const double CR = std::max(C, 24.0);
    net.push_back({dataTransferToggle_, {16, std::round(yConsent + (CR - 22) / 2), 44, 22}});
    const double CL = std::max(std::ceil(C), 1.0);
    net.push_back({dataTransferLabel_, {68, std::round(yConsent + (CR - CL) / 2), std::max(cw - 84, 0.0), CL}});
    const double BW = std::min(fitted(testBtn_, 124, 28), 220.0);
    // The text starts 12 after the button, or 8 after the spinner while that is shown.
    const double SX = testSpinner_->isHidden() ? BW + 28 : BW + 50;
    const double SW = std::max(cw - SX - 16, 160.0);
    double reserved = 32;
    for (auto key : reservedStatusKeys)
        reserved = std::max(reserved, std::ceil(measurer.wrappedHeight(loc(key), testStatusLabel_->font(), SW)));
    // A text taller than all the reserved ones still gets its full height; the card grows in that
    // case.
    const double SR = std::max(labelHeight(testStatusLabel_, SW), reserved);
    const double yTest = yConsent + CR + 14;
    net.push_back({testBtn_, {16, std::round(yTest + (SR - 30) / 2), BW, 30}});
    net.push_back({testSpinner_, {BW + 26, std::round(yTest + (SR - 16) / 2), 16, 16}});
    // Wrapped text shorter than the row sits in its middle.
    const double statusTextH = std::min(labelHeight(testStatusLabel_, SW), SR);
    net.push_back({testStatusLabel_, {SX, yTest + std::floor((SR - statusTextH) / 2), SW, statusTextH}});
    const double yDivider = yTest + SR + 14;
    net.push_back({networkDivider_, {16, yDivider, iw, 1}});
    const double yProxy = yDivider + 14;
    net.push_back({proxyField_, {16, yProxy, iw, 28}});
    // The label stops 12 before the switch: it ends at cw - 69 and the switch begins at cw - 57.
    const double LW = std::max(cw - 85, 180.0);
    const double P = labelHeight(proxyTitle_, LW);
    const double PR = std::max(P, 24.0);
    const double yProxyRow = yProxy + 40;
    net.push_back({proxyToggle_, {cw - 57, std::round(yProxyRow + (PR - 22) / 2), 44, 22}});
    const double PL = std::max(std::ceil(P), 1.0);
    net.push_back({proxyTitle_, {16, std::round(yProxyRow + (PR - PL) / 2), LW, PL}});
    const double NH = std::max(lineHeight(networkTitle_), ModernUI::cjkSafeSingleLineHeight(measurer, networkTitle_->font()));
    const double NR = std::max(NH, 22.0);
    const double yNetTitle = yProxyRow + PR + 12;
    net.push_back({networkTitleIcon_, {16, std::round(yNetTitle + (NR - 20) / 2), 20, 20}});
    const double NL = std::max(std::ceil(NH), 1.0);
    net.push_back({networkTitle_, {44, std::round(yNetTitle + (NR - NL) / 2), TW, NL}});
    const double netH = yNetTitle + NR + 16;

    const double yMaster = 48 + S + 16;
    const double masterH = R + 12;
    const double yAPI = yMaster + masterH + 16;
    const double yNet = yAPI + apiH + 16;
    const double bottom = yNet + netH;
    double end = bottom;
    double yCard = bottom + 16;
    double cardH = 0;
    if (suggestionsCard_) {
        // A QWidget without a height for a given width answers -1, so the size hint decides for
        // such a card.
        cardH = std::max(double(suggestionsCard_->heightForWidth(int(std::max(cw, 300.0)))), double(suggestionsCard_->sizeHint().height()));
        end = yCard + cardH;
    }
    // The document is at least as high as the page, so a short page is filled to its lower edge.
    // Scrolled sideways, its width is the column plus 24 on each side.
    documentView_->setGeometry(0, 0, int(sideways ? cw + 48 : Wv), int(std::max(Hv, end + 24)));
    titleLabel_->setGeometry(QRectF(x0, 20, cw, 26).toRect());
    subtitleLabel_->setGeometry(QRectF(x0, 48, cw, S).toRect());
    masterCard_->setGeometry(QRectF(x0, yMaster, cw, masterH).toRect());
    apiCard_->setGeometry(QRectF(x0, yAPI, cw, apiH).toRect());
    networkCard_->setGeometry(QRectF(x0, yNet, cw, netH).toRect());
    if (suggestionsCard_) suggestionsCard_->setGeometry(QRectF(x0, yCard, cw, cardH).toRect());
    // The row sits 6 below the card's top, and the 12 added to masterH leave the same 6 under it.
    assistantsRow_->setGeometry(QRectF(0, 6, cw, R).toRect());
    const auto apply = [](const std::vector<Frame>& frames, double cardHeight) {
        // Turns a distance from the bottom into one from the top. In a card 300 high, a row at 16
        // that is 28 high gets the top position 256.
        for (const auto& f : frames)
            f.view->setGeometry(QRectF(f.rect.x(), cardHeight - f.rect.y() - f.rect.height(), f.rect.width(), f.rect.height()).toRect());
    };
    apply(api, apiH);
    apply(net, netH);
}

} // namespace morvane::app
