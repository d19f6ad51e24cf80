#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"

#include "MorvaneApp/UI/Common/ThemedCheckBox.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/Rows.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/General/MouseInteractiveWidgets.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Learning/ShortcutLearningManagerWindowController.hpp"
#include "Platform/Host/Clock.hpp"
#include "MorvaneApp/AppState/Learning/LearnedShortcutEntries.hpp"
#include "MorvaneApp/UI/Learning/ShortcutConfirmationCardController.hpp"
#include "MorvaneApp/AppState/SideButtonDiscovery.hpp"
#include "MorvaneCore/EventTap/DesktopHotCorners.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneApp/UI/Settings/Services/BackupCardView.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneApp/AppState/FrontmostApplicationTracker.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"
#include "MorvaneCore/EventTap/EdgeScrollManager.hpp"
#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Input/MousePointerManager.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/DesktopEntryIndex.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"

#include "Platform/Host/SystemInfo.hpp"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QPointer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardItemModel>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QMouseEvent>
#include <QToolTip>
#include <QHelpEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>

namespace morvane::app {
namespace {

QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
// A check box reads "&" as the mark of its shortcut letter; the texts mean the character itself.
QString checkBoxText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }
QString qs(const std::string& text) { return QString::fromStdString(text); }

// The height the page gives a one-line label: its fitting height, its text's height and its
// font's line height, each rounded up.
double labelHeight(const KitLabel* label) {
    if (!label) return 0;
    const auto& m = TextMeasurer::qt();
    const double text = std::ceil(m.lineSize(label->text().isEmpty() ? QStringLiteral("Ag") : label->text(), label->font()).height());
    const double line = std::ceil(ModernUI::cjkSafeSingleLineHeight(m, label->font()));
    return std::max({std::ceil(double(label->sizeHint().height())), text, line});
}

double wrappedHeight(const KitLabel* label, double width) {
    if (!label) return 0;
    return std::ceil(ModernUI::measuredWrappedHeight(TextMeasurer::qt(), label->text(), label->font(), width));
}

void hideView(QWidget* view) {
    if (!view) return;
    view->hide();
    view->setGeometry(0, 0, 0, 0);
}

void place(QWidget* view, double x, double y, double w, double h) {
    if (!view) return;
    view->show();
    view->setGeometry(QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(std::max(w, 0.0))), int(std::lround(std::max(h, 0.0)))));
}

double toggleHeight(ModernToggleRow* row, double width) { return std::max(row->fittingHeight(width), 46.0); }

} // namespace

// ---- Swatch ------------------------------------------------------------------------------------

TrailColorSwatchButton::TrailColorSwatchButton(QColor color, bool selected, QWidget* parent)
    : QAbstractButton(parent), color_(color), selected_(selected) {
    resize(28, 28);
    setCursor(Qt::PointingHandCursor);
}

void TrailColorSwatchButton::setSwatchSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void TrailColorSwatchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = KitAppearance::of(this);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(r);
    if (selected_) {
        p.setPen(QPen(ModernTheme::label().resolve(appearance), 2.5));
    } else {
        p.setPen(QPen(ModernTheme::subtleDivider().resolve(appearance), appearance.increasedContrast ? 1.0 : 0.5));
    }
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
}

// ---- Excluded list ------------------------------------------------------------------------------

ExcludedAppsListView::ExcludedAppsListView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("general.ignored_apps.list"));
    setMouseTracking(true);
}

void ExcludedAppsListView::setRows(std::vector<Row> rows) {
    rows_ = std::move(rows);
    if (selected_ >= int(rows_.size())) selected_ = -1;
    update();
}

void ExcludedAppsListView::selectRow(int row) {
    const int next = row >= 0 && row < int(rows_.size()) ? row : -1;
    if (next == selected_) return;
    selected_ = next;
    update();
}

void ExcludedAppsListView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = KitAppearance::of(this);
    const auto& m = TextMeasurer::qt();
    for (int i = 0; i < int(rows_.size()); ++i) {
        const QRectF r(0, i * rowHeight, width(), rowHeight);
        if (i == selected_) {
            p.setPen(Qt::NoPen);
            QColor fill = ModernTheme::accentBlue().resolve(appearance);
            fill.setAlphaF(appearance.dark ? 0.28f : 0.16f);
            p.setBrush(fill);
            p.drawRoundedRect(r.adjusted(2, 1, -2, -1), 6, 6);
        }
        SymbolRegistry::drawCentred(p, QStringLiteral("app.dashed"), 14.5, QRectF(10, r.top() + 6, 20, 20), ModernTheme::secondaryLabel().resolve(appearance),
                                    devicePixelRatioF());
        const FontSpec summaryFont{11.5, FontWeight::medium};
        const FontSpec nameFont{12.5, FontWeight::medium};
        const double summaryWidth = std::min(m.lineSize(rows_[i].summary, summaryFont).width() + 2, 210.0);
        p.setFont(SafeAttributedText::qtFont(summaryFont));
        p.setPen(rows_[i].summaryColor.resolve(appearance));
        const QRectF summaryRect(width() - 12 - summaryWidth, r.top(), summaryWidth, rowHeight);
        p.drawText(summaryRect, Qt::AlignRight | Qt::AlignVCenter, p.fontMetrics().elidedText(rows_[i].summary, Qt::ElideRight, int(summaryWidth)));
        p.setFont(SafeAttributedText::qtFont(nameFont));
        p.setPen(ModernTheme::label().resolve(appearance));
        const QRectF nameRect(38, r.top(), std::max(summaryRect.left() - 10 - 38, 0.0), rowHeight);
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(rows_[i].name, Qt::ElideRight, int(nameRect.width())));
    }
}

void ExcludedAppsListView::mousePressEvent(QMouseEvent* event) {
    const int row = int(event->position().y()) / rowHeight;
    const int next = row >= 0 && row < int(rows_.size()) ? row : -1;
    if (next != selected_) {
        selected_ = next;
        update();
        if (onSelectionChanged) onSelectionChanged();
    }
}

bool ExcludedAppsListView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = help->pos().y() / rowHeight;
        if (row >= 0 && row < int(rows_.size())) QToolTip::showText(help->globalPos(), rows_[row].toolTip, this);
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

namespace {

// The names of the desktop's entries by entry id, as last read. Main thread only.
struct DesktopEntryNames {
    std::map<std::string, std::string> byId;
    std::optional<std::chrono::steady_clock::time_point> readAt;
    bool reading = false;
};

DesktopEntryNames& desktopEntryNames() {
    static auto* names = new DesktopEntryNames();
    return *names;
}

// Reads the desktop entries' names off the main thread (the folders may hold thousands of
// entries, on a slow disk) when the last reading is a few seconds old; `changed` runs on the main
// thread when the names read differ from those known.
void refreshDesktopEntryNames(std::function<void()> changed) {
    auto& names = desktopEntryNames();
    const auto now = std::chrono::steady_clock::now();
    if (names.reading || (names.readAt && now - *names.readAt < std::chrono::seconds(5))) return;
    names.reading = true;
    platform::GlobalPool::userInitiated().async([changed = std::move(changed)]() mutable {
        static auto* index = new platform::DesktopEntryIndex();
        std::map<std::string, std::string> read;
        for (const auto& entry : index->entries()) {
            if (!entry.names.empty() && !entry.names.front().empty()) read.emplace(entry.id, entry.names.front());
        }
        platform::MainLoop::shared().post([read = std::move(read), changed = std::move(changed)]() mutable {
            auto& names = desktopEntryNames();
            names.reading = false;
            names.readAt = std::chrono::steady_clock::now();
            if (read == names.byId) return;
            names.byId = std::move(read);
            changed();
        });
    });
}

// The application's name from its desktop entry, when the identifier is a valid one stored exactly
// as validated and the desktop knows it; else the identifier itself.
std::string ignoredDisplayName(const std::string& identifier) {
    const auto valid = ApplicationSelection::validated(identifier, std::nullopt);
    if (!valid || valid->bundleIdentifier != identifier) return identifier;
    const auto& names = desktopEntryNames().byId;
    if (const auto it = names.find(identifier); it != names.end()) return it->second;
    return identifier;
}

// Remembers the last other frontmost application from launch on.
FrontmostApplicationTracker& sharedFrontmostTracker() {
    static auto* const tracker = new FrontmostApplicationTracker(FrontmostApplicationEnvironment::live());
    return *tracker;
}

} // namespace

// ---- Page --------------------------------------------------------------------------------------

GeneralSettingsPage::GeneralSettingsPage(std::weak_ptr<AppState> state, GeneralPageScope scope, Options options, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), scope_(scope), options_(std::move(options)) {
    setObjectName(QStringLiteral("general.page"));
    resize(670, 580);
    auto s = state_.lock();
    if (s) {
        edits_ = s->settingsSession("general");
        configurationCenter_ = s->configuration().notifications;
    }
    effects_ = options_.effects ? *options_.effects : GeneralSettingsEffects::live(s ? s->sharedPrivacy() : nullptr);
    hotCornerDetector_ = options_.hotCornerDetector ? *options_.hotCornerDetector : DesktopHotCorners::detector();
    if (!options_.effects) {
        QPointer<GeneralSettingsPage> self(this);
        effects_.confirmJournalClear = [self] {
            QMessageBox box(self ? self->window() : nullptr);
            box.setIcon(QMessageBox::Warning);
            box.setText(loc("general.behavior.clear_confirm.title"));
            box.setInformativeText(loc("general.behavior.clear_confirm.message"));
            auto* confirm = box.addButton(loc("general.behavior.clear_confirm.confirm"), QMessageBox::DestructiveRole);
            auto* cancel = box.addButton(loc("gestures.modal.cancel"), QMessageBox::RejectRole);
            // Return cancels: erasing is reached only by a click.
            box.setDefaultButton(qobject_cast<QPushButton*>(cancel));
            box.setEscapeButton(cancel);
            if (auto* push = qobject_cast<QPushButton*>(confirm)) push->setAutoDefault(false);
            box.exec();
            return box.clickedButton() == confirm;
        };
    }
    setupUI();
    installObservers();
}

GeneralSettingsPage::~GeneralSettingsPage() {
    *alive_ = false;
    auto& centre = platform::NotificationCenter::defaultCenter();
    for (const auto& token : tokens_) centre.removeObserver(token);
    if (configurationCenter_ && configToken_) configurationCenter_->removeObserver(configToken_);
    if (edits_ && feedback_) {
        // The session is shared by the four pages: only the page that holds it lets it go.
        edits_->onChange = nullptr;
    }
}

std::optional<AppConfig> GeneralSettingsPage::readStored() const {
    auto s = state_.lock();
    if (!s) return std::nullopt;
    return s->readCurrentConfiguration();
}

void GeneralSettingsPage::installObservers() {
    auto s = state_.lock();
    if (!s) return;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<AppState> weak = state_;
    if (configurationCenter_) {
        configToken_ = configurationCenter_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt,
                                                         [this, alive, weak](const platform::Notification&) {
                                                             platform::MainLoop::shared().post([this, alive, weak] {
                                                                 if (alive.expired() || weak.expired()) return;
                                                                 if (ignoredList_) updateIgnoredAppsEmptyState();
                                                                 if (edits_ && edits_->inFlight()) return;
                                                                 syncCommittedControls();
                                                             });
                                                         });
    }
}

void GeneralSettingsPage::setupUI() {
    std::weak_ptr<bool> alive = alive_;
    if (edits_) {
        feedback_ = new SettingsSaveFeedback(SaveFeedbackSource::of(edits_), QStringLiteral("general"), this);
        edits_->onChange = [this, alive] {
            if (alive.expired()) return;
            // The excluded list follows its drafts and their outcome like every other control.
            if (ignoredList_) updateIgnoredAppsEmptyState();
            syncCommittedControls();
        };
    }
    scroll_ = ModernUI::makeOverlayScrollView(this);
    document_ = new QWidget;
    document_->setObjectName(QStringLiteral("general.document"));
    document_->resize(std::max(width(), 1), 1600);
    scroll_->setWidget(document_);
    scroll_->setWidgetResizable(false);
    document_->setAutoFillBackground(false);
    if (feedback_) feedback_->raise();

    title_ = createCleanLabel(loc(GeneralPageLogic::titleKey(scope_)), 20, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, document_);
    title_->setObjectName(QStringLiteral("general.header.title"));
    subtitle_ = ModernUI::makeWrappingLabel(loc(GeneralPageLogic::subtitleKey(scope_)), 12, FontWeight::regular, ModernTheme::secondaryLabel(),
                                            Qt::AlignLeft, document_);

    const auto shown = GeneralPageLogic::cards(scope_);
    const auto inScope = [&](GeneralCard c) { return std::ranges::find(shown, c) != shown.end(); };
    // Each card is built once; a card outside the scope is never made, so relayout never creates views.
    for (GeneralCard c : {GeneralCard::top, GeneralCard::stroke, GeneralCard::sideButtons, GeneralCard::toggles, GeneralCard::excludedApps}) {
        if (!inScope(c)) continue;
        auto* card = new ModernCardBox(QRectF(), 12, document_);
        cards_[c] = card;
    }
    if (inScope(GeneralCard::top)) setupTopCard();
    if (inScope(GeneralCard::stroke)) setupStrokeCard();
    if (inScope(GeneralCard::sideButtons)) setupSideButtonsCard();
    if (inScope(GeneralCard::toggles)) setupTogglesCard();
    if (inScope(GeneralCard::backup)) setupBackupCard();
    if (inScope(GeneralCard::excludedApps)) setupExcludedAppsCard();

    if (languagePopUp_) languagePopUp_->setAccessibleName(QStringLiteral("general.language"));
    if (triggerPopUp_) triggerPopUp_->setAccessibleName(QStringLiteral("general.trigger"));
    refreshDependentControls();
    syncCommittedControls();
    relayoutCurrentView();
}

ModernToggleRow* GeneralSettingsPage::makeToggle(const char* key, const char* icon, const char* titleKey, const char* subtitleKey, bool on,
                                                 QWidget* parent) {
    auto* row = new ModernToggleRow(QRectF(), QString::fromLatin1(icon), loc(titleKey),
                                    subtitleKey ? std::optional<QString>(loc(subtitleKey)) : std::nullopt, on, false, parent);
    row->setObjectName(QStringLiteral("general.") + QString::fromLatin1(key));
    row->toggleSwitch()->setAccessibleName(loc(titleKey));
    toggles_[key] = row;
    return row;
}

ModernToggleRow* GeneralSettingsPage::toggleRow(std::string_view key) const {
    const auto found = toggles_.find(key);
    return found == toggles_.end() ? nullptr : found->second;
}

ModernSliderRow* GeneralSettingsPage::sliderRow(std::string_view key) const {
    if (key == "minStrokeDistance") return thresholdRow_;
    if (key == "trailWidth") return widthRow_;
    if (key == "externalMousePointerSpeed") return pointerSpeedRow_;
    if (key == "smoothScrollSpeed") return scrollSpeedRow_;
    return nullptr;
}

ModernCardBox* GeneralSettingsPage::card(GeneralCard c) const {
    const auto found = cards_.find(c);
    return found == cards_.end() ? nullptr : found->second;
}

// ---- Top card -----------------------------------------------------------------------------------

void GeneralSettingsPage::setupTopCard() {
    auto* card = cards_.at(GeneralCard::top);
    card->setObjectName(QStringLiteral("general.top.card"));
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    langIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("globe"), 15, ModernTheme::secondaryLabel(), 20, card);
    langTitle_ = createCleanLabel(loc("general.language.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    langTitle_->setToolTip(langTitle_->text());
    langSub_ = ModernUI::makeWrappingLabel(loc("general.language.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    languagePopUp_ = new GlassPopupButton(card);
    languagePopUp_->setObjectName(QStringLiteral("general.language"));
    for (AppLanguage language : app_language::allCases) languagePopUp_->addItem(qs(app_language::displayName(language)));
    if (auto it = std::ranges::find(app_language::allCases, stored.general.appLanguage); it != app_language::allCases.end())
        languagePopUp_->setCurrentIndex(int(it - app_language::allCases.begin()));
    connect(languagePopUp_, qOverload<int>(&QComboBox::activated), this, [this](int index) { languageChanged(index); });
    topDivider_ = new ModernHairlineDivider(card);
    trigIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("computermouse"), 15, ModernTheme::secondaryLabel(), 20, card);
    trigTitle_ = createCleanLabel(loc("general.trigger.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    trigTitle_->setToolTip(trigTitle_->text());
    trigSub_ = ModernUI::makeWrappingLabel(loc("general.trigger.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    triggerPopUp_ = new GlassPopupButton(card);
    triggerPopUp_->setObjectName(QStringLiteral("general.trigger"));
    for (TriggerButtonType trigger : allTriggerButtonTypes) triggerPopUp_->addItem(qs(displayName(trigger)));
    if (auto it = std::ranges::find(allTriggerButtonTypes, stored.general.triggerButton); it != allTriggerButtonTypes.end())
        triggerPopUp_->setCurrentIndex(int(it - allTriggerButtonTypes.begin()));
    connect(triggerPopUp_, qOverload<int>(&QComboBox::activated), this, [this](int index) { triggerChanged(index); });
}

double GeneralSettingsPage::layoutTopCard(double W) {
    const bool full = scope_ == GeneralPageScope::all;
    const auto row = [&](double r, SymbolImageView* icon, KitLabel* title, KitLabel* sub, QComboBox* popup, double popupX, double P, double T,
                         double textX) {
        const double a = labelHeight(title);
        // Where the text column would run under the pop-up, the pop-up goes below the text.
        if (popupX < textX + 120 + 8) {
            const double T2 = W - textX - 16;
            const double b = wrappedHeight(sub, T2);
            if (icon) place(icon, 16, r, 20, 20);
            place(title, textX, r, std::min(title->naturalWidth(), T2), a);
            place(sub, textX, r + a + 2, T2, b);
            place(popup, textX, r + a + 2 + b + 8, W - textX - 16, 28);
            return a + 2 + b + 8 + 28;
        }
        const double titleWidth = std::min(title->naturalWidth(), T);
        const double b = wrappedHeight(sub, T);
        const double block = a + 2 + b;
        const double R = std::max(block, 44.0);
        const double top = r + std::round((R - block) / 2);
        if (icon) place(icon, 16, std::round(r + (R - 20) / 2), 20, 20);
        place(title, textX, top, titleWidth, a);
        place(sub, textX, top + a + 2, T, b);
        place(popup, popupX, std::round(r + (R - 28) / 2), P, 28);
        return R;
    };
    if (full) {
        const double P = std::clamp(W - 336, 260.0, 310.0);
        const double px = W - P - 16;
        const double T = std::max(px - 56, 120.0);
        const double R1 = row(16, langIcon_, langTitle_, langSub_, languagePopUp_, px, P, T, 44);
        place(topDivider_, 16, 16 + R1 + 12, W - 32, 1);
        const double r2 = R1 + 41;
        const double R2 = row(r2, trigIcon_, trigTitle_, trigSub_, triggerPopUp_, px, P, T, 44);
        return r2 + R2 + 16;
    }
    const double P = std::clamp(W - 310, 250.0, 310.0);
    const double px = W - P - 16;
    const double T = std::max(px - 28, 120.0);
    for (QWidget* v : std::initializer_list<QWidget*>{langIcon_, trigIcon_, topDivider_}) hideView(v);
    const bool language = scope_ == GeneralPageScope::systemPreferences;
    const std::array<QWidget*, 3> other = language ? std::array<QWidget*, 3>{trigTitle_, trigSub_, triggerPopUp_}
                                                   : std::array<QWidget*, 3>{langTitle_, langSub_, languagePopUp_};
    for (QWidget* v : other) hideView(v);
    const double R = language ? row(16, nullptr, langTitle_, langSub_, languagePopUp_, px, P, T, 16)
                              : row(16, nullptr, trigTitle_, trigSub_, triggerPopUp_, px, P, T, 16);
    return R + 32;
}

void GeneralSettingsPage::languageChanged(int index) {
    if (index < 0 || index >= int(app_language::allCases.size())) return;
    submitValue("appLanguage", app_language::allCases[std::size_t(index)]);
}

void GeneralSettingsPage::triggerChanged(int index) {
    if (index < 0 || index >= int(allTriggerButtonTypes.size())) return;
    submitValue("triggerButton", allTriggerButtonTypes[std::size_t(index)]);
}

// ---- Stroke card --------------------------------------------------------------------------------

void GeneralSettingsPage::setupStrokeCard() {
    auto* card = cards_.at(GeneralCard::stroke);
    card->setObjectName(QStringLiteral("general.stroke.card"));
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    const auto& g = stored.general;
    trailVisibilityRow_ = makeToggle("showGestureTrail", "scribble", "general.trail_visible.title", "general.trail_visible.subtitle", g.showGestureTrail, card);
    trailVisibilityRow_->onToggle = [this](bool on) { submitBool("showGestureTrail", on); };
    colorTitle_ = createCleanLabel(loc("general.color.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    const auto selected = GeneralPageLogic::colorPresetIndex(g.trailColorHex);
    const auto& presets = GeneralPageLogic::colorPresets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const auto& preset = presets[i];
        auto* swatch = new TrailColorSwatchButton(QColor::fromRgbF(float(preset.red), float(preset.green), float(preset.blue)), selected == i, card);
        swatch->setObjectName(QStringLiteral("general.color.%1").arg(i));
        swatch->setToolTip(loc(preset.nameKey));
        swatch->setAccessibleName(loc(preset.nameKey));
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { colorPresetClicked(i); });
        colorButtons_.push_back(swatch);
    }
    strokeDivider1_ = new ModernHairlineDivider(card);
    feelTitle_ = createCleanLabel(loc("general.feel.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    feelSegment_ = new EditorSegmentedControl({loc("general.feel.seg_sensitive"), loc("general.feel.seg_balanced"), loc("general.feel.seg_steady")},
                                              false, card);
    feelSegment_->setObjectName(QStringLiteral("general.feel.segment"));
    feelSegment_->onSegmentPressed = [this](int index) { feelPresetChanged(index); };
    feelDesc_ = ModernUI::makeWrappingLabel(loc(GeneralPageLogic::feelPresetDescriptionKey(g.minStrokeDistance)), 11.5, FontWeight::regular,
                                            ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    feelDesc_->setObjectName(QStringLiteral("general.feel.desc"));

    ModernSliderRow::Options distance;
    distance.title = loc("general.feel.fine_tune_title");
    distance.minValue = 15;
    distance.maxValue = 60;
    distance.currentValue = g.minStrokeDistance;
    distance.leadingInset = 16;
    distance.trailingInset = 16;
    distance.valueWidth = 60;
    distance.sliderAccessibilityIdentifier = QStringLiteral("general.minStrokeDistance");
    distance.valueFormatter = [](double v) { return qs(GeneralPageLogic::formatDistance(v)); };
    distance.onValueChanged = [this](double v) { submitDouble("minStrokeDistance", v); };
    thresholdRow_ = new ModernSliderRow(distance, card);
    strokeDivider2_ = new ModernHairlineDivider(card);
    trailTitle_ = createCleanLabel(loc("general.trail_preset.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    trailSegment_ = new EditorSegmentedControl(
        {loc("general.trail_preset.seg_thin"), loc("general.trail_preset.seg_normal"), loc("general.trail_preset.seg_bold")}, false, card);
    trailSegment_->setObjectName(QStringLiteral("general.trail_preset.segment"));
    trailSegment_->onSegmentPressed = [this](int index) { trailPresetChanged(index); };
    ModernSliderRow::Options width = distance;
    width.title = loc("general.trail_preset.fine_tune_title");
    width.minValue = 2;
    width.maxValue = 10;
    width.currentValue = g.trailWidth;
    width.sliderAccessibilityIdentifier = QStringLiteral("general.trailWidth");
    width.valueFormatter = [](double v) { return qs(GeneralPageLogic::formatTrailWidth(v)); };
    width.onValueChanged = [this](double v) { submitDouble("trailWidth", v); };
    widthRow_ = new ModernSliderRow(width, card);
    strokeDisclosure_ = new ModernDisclosurePillButton(loc("general.disclosure.stroke_expand"), loc("general.disclosure.stroke_collapse"), card);
    strokeDisclosure_->setObjectName(QStringLiteral("general.disclosure.stroke"));
    strokeDisclosure_->resize(180, 26);
    connect(strokeDisclosure_, &QAbstractButton::clicked, this, [this] { toggleStrokeAdvancedDisclosure(); });
    strokeDisclosure_->setVisible(scope_ == GeneralPageScope::triggerAndFeedback);
}

double GeneralSettingsPage::layoutStrokeCard(double W) {
    const double F = std::max(W, 200.0);
    const double I = std::max(W - 32, 200.0);
    const double h = trailVisibilityRow_->fittingHeight(F);
    place(trailVisibilityRow_, 0, 12, F, h);
    const double y1 = 12 + h + 8;
    place(colorTitle_, 16, y1, std::min(colorTitle_->naturalWidth(), I), labelHeight(colorTitle_));
    const double y2 = y1 + labelHeight(colorTitle_) + 8;
    for (std::size_t i = 0; i < colorButtons_.size(); ++i) place(colorButtons_[i], 16 + 40 * double(i), y2, 28, 28);
    const double y3 = y2 + 42;
    place(strokeDivider1_, 16, y3, I, 1);
    const double y4 = y3 + 13;
    place(feelTitle_, 16, y4, I, labelHeight(feelTitle_));
    const double y5 = y4 + labelHeight(feelTitle_) + 8;
    place(feelSegment_, 16, y5, I, 26);
    const double d = wrappedHeight(feelDesc_, I);
    place(feelDesc_, 16, y5 + 34, I, d);
    const double column = std::max(thresholdRow_->requiredTitleColumnWidth(260), widthRow_->requiredTitleColumnWidth(260));
    thresholdRow_->setTitleColumnWidth(column);
    widthRow_->setTitleColumnWidth(column);
    const double h1 = thresholdRow_->recommendedHeight();
    const double h2 = widthRow_->recommendedHeight();
    const double y = y5 + 34 + d + 12;
    const double H = labelHeight(trailTitle_);
    if (scope_ == GeneralPageScope::triggerAndFeedback) {
        place(strokeDivider2_, 16, y, I, 1);
        place(trailTitle_, 16, y + 13, I, H);
        const double y6 = y + 13 + H + 8;
        place(trailSegment_, 16, y6, I, 26);
        place(strokeDisclosure_, 16, y6 + 38, std::min(fitWidthToTitle(strokeDisclosure_, 180, 24), I), 26);
        const double y7 = y6 + 76;
        if (!strokeExpanded_) {
            hideView(thresholdRow_);
            hideView(widthRow_);
            return y7 + 4;
        }
        place(thresholdRow_, 0, y7, F, h1);
        place(widthRow_, 0, y7 + h1 + 4, F, h2);
        return y7 + h1 + 4 + h2 + 14;
    }
    hideView(strokeDisclosure_);
    place(thresholdRow_, 0, y, F, h1);
    place(strokeDivider2_, 16, y + h1 + 10, I, 1);
    place(trailTitle_, 16, y + h1 + 23, I, H);
    const double segmentTop = y + h1 + 23 + H + 8;
    place(trailSegment_, 16, segmentTop, I, 26);
    place(widthRow_, 0, segmentTop + 36, F, h2);
    return segmentTop + 36 + h2 + 14;
}

void GeneralSettingsPage::colorPresetClicked(std::size_t index) {
    const auto& presets = GeneralPageLogic::colorPresets();
    if (index >= presets.size()) return;
    submitChange(GeneralPageLogic::textChange("trailColorHex", std::string(presets[index].hex)));
}

void GeneralSettingsPage::feelPresetChanged(int index) { submitDouble("minStrokeDistance", GeneralPageLogic::distanceForFeelPreset(index)); }
void GeneralSettingsPage::trailPresetChanged(int index) { submitDouble("trailWidth", GeneralPageLogic::widthForTrailPreset(index)); }

// ---- Toggles card -------------------------------------------------------------------------------

void GeneralSettingsPage::setupTogglesCard() {
    auto* card = cards_.at(GeneralCard::toggles);
    card->setObjectName(QStringLiteral("general.toggles.card"));
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    const auto& g = stored.general;

    ModernSliderRow::Options pointer;
    pointer.title = loc("general.pointer_speed.title");
    pointer.minValue = 0.25;
    pointer.maxValue = 3.0;
    pointer.currentValue = g.externalMousePointerSpeed;
    pointer.leadingInset = 16;
    pointer.trailingInset = 16;
    pointer.valueWidth = 60;
    pointer.sliderAccessibilityIdentifier = QStringLiteral("general.externalMousePointerSpeed");
    pointer.valueFormatter = [](double v) { return qs(GeneralPageLogic::formatPointerSpeed(v)); };
    pointer.onValueChanged = [this](double v) { submitDouble("externalMousePointerSpeed", GeneralPageLogic::storedPointerSpeed(v)); };
    pointerSpeedRow_ = new ModernSliderRow(pointer, card);
    pointerScopeNote_ = ModernUI::makeWrappingLabel(loc("general.pointer_speed.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                    Qt::AlignLeft, card);
    auto* edge = makeToggle("enableEdgeScrollControl", "viewfinder.rectangular", "general.edge_scroll.title", "general.edge_scroll.subtitle",
                            g.enableEdgeScrollControl, card);
    edge->setInfoPopover(loc("info_popover.ddc_brightness.title"), loc("info_popover.ddc_brightness.body"), std::nullopt,
                         QStringLiteral("helpInfo.info_popover.ddc_brightness"));
    edge->onToggle = [this](bool on) { edgeScrollToggled(on); };
    auto* invert = makeToggle("invertMouseScrollDirection", "arrow.up.and.down.circle", "general.mouse_scroll_invert.title",
                              "general.mouse_scroll_invert.subtitle", g.invertMouseScrollDirection, card);
    invert->onToggle = [this](bool on) { submitBool("invertMouseScrollDirection", on); };
    auto* smooth = makeToggle("enableSmoothMouseScrolling", "computermouse.fill", "general.mouse_scroll_smooth.title",
                              "general.mouse_scroll_smooth.subtitle", g.enableSmoothMouseScrolling, card);
    smooth->setInfoPopover(loc("info_popover.smooth_scroll.title"), loc("info_popover.smooth_scroll.body"), std::nullopt,
                           QStringLiteral("helpInfo.info_popover.smooth_scroll"));
    smooth->onToggle = [this](bool on) { smoothScrollToggled(on); };
    ModernSliderRow::Options speed = pointer;
    speed.title = loc("general.mouse_scroll_speed.title");
    speed.minValue = 0.5;
    speed.maxValue = 2.5;
    speed.currentValue = g.smoothScrollSpeed;
    speed.sliderAccessibilityIdentifier = QStringLiteral("general.smoothScrollSpeed");
    speed.valueFormatter = [](double v) { return qs(GeneralPageLogic::formatScrollSpeed(v)); };
    speed.onValueChanged = [this](double v) { submitDouble("smoothScrollSpeed", GeneralPageLogic::storedScrollSpeed(v)); };
    scrollSpeedRow_ = new ModernSliderRow(speed, card);
    if (scope_ == GeneralPageScope::all || scope_ == GeneralPageScope::mouseAndScroll) {
        setupCornerSection(card, displayedGeneralForCornerControls());
        scrollPreview_ = new ScrollFeelPreviewView(card);
        scrollPreview_->isSmoothMode = g.enableSmoothMouseScrolling;
        scrollPreview_->syncModeControls();
    }
    togglesDivider1_ = new ModernHairlineDivider(card);

    struct Plain {
        const char* key;
        const char* icon;
        const char* title;
        const char* subtitle;
        bool on;
    };
    const Plain feedbackRows[] = {
        {"enablePassiveClickCoach", "lightbulb", "general.click_coach.title", "general.click_coach.subtitle", g.enablePassiveClickCoach},
        {"showClickCoachHints", "lightbulb", "general.click_coach_hints.title", "general.click_coach_hints.subtitle", g.showClickCoachHints},
        {"showActionHUD", "bubble.left.and.text.bubble.right", "general.hud.title", "general.hud.subtitle", g.showActionHUD},
        {"hudInstantDismiss", "bolt.badge.clock", "general.hud_instant.title", "general.hud_instant.subtitle", g.hudInstantDismiss},
        {"holdRightClickForImmediateMenu", "computermouse", "general.hold_right_click_menu.title", "general.hold_right_click_menu.desc",
         g.holdRightClickForImmediateMenu},
        {"soundFeedback", "speaker.wave.2", "general.sound.title", "general.sound.subtitle", g.soundFeedback},
        {"enableTrackpadGestures", "rectangle.and.hand.point.up.left.filled", "general.trackpad_gestures.title", "general.trackpad_gestures.subtitle",
         g.enableTrackpadGestures},
    };
    for (const auto& spec : feedbackRows) {
        auto* row = makeToggle(spec.key, spec.icon, spec.title, spec.subtitle, spec.on, card);
        const std::string key = spec.key;
        row->onToggle = [this, key](bool on) { submitBool(key, on); };
    }
    toggles_.at("enableTrackpadGestures")->setInfoPopover(loc("info_popover.trackpad_tiptap.title"), loc("info_popover.trackpad_tiptap.body"),
                                                          std::nullopt, QStringLiteral("helpInfo.info_popover.trackpad_tiptap"));
    togglesDivider2_ = new ModernHairlineDivider(card);
    const auto login = effects_.loginState ? effects_.loginState() : LoginItemState::unavailable;
    auto* loginRow = makeToggle("launchAtLogin", "power", "general.login.title", "general.login.subtitle",
                                login == LoginItemState::enabled || login == LoginItemState::approvalRequired, card);
    loginRow->onToggle = [this](bool on) { loginToggled(on); };
    auto* emergency = makeToggle("enableGlobalEmergencyShortcuts", "keyboard", "general.emergency_shortcuts.title", "general.emergency_shortcuts.desc",
                                 g.enableGlobalEmergencyShortcuts, card);
    emergency->onToggle = [this](bool on) { submitBool("enableGlobalEmergencyShortcuts", on); };
    auto* journal = makeToggle("enableBehaviorJournal", "hand.draw", "general.behavior.title", "general.behavior.subtitle", g.enableBehaviorJournal, card);
    journal->onToggle = [this](bool on) { journalToggled(on); };
    auto* learning = makeToggle("enableKeyboardShortcutLearning", "keyboard", "shortcut_learning.toggle.title", "shortcut_learning.toggle.subtitle",
                                g.enableKeyboardShortcutLearning, card);
    learning->setObjectName(QStringLiteral("general.keyboardShortcutLearning"));
    learning->onToggle = [this](bool on) { shortcutLearningToggled(on); };
    manageRecordsBtn_ = new ModernGlassButton(loc("shortcut_learning.btn.manage_records"), ModernGlassButtonKind::secondary, card);
    manageRecordsBtn_->setObjectName(QStringLiteral("general.manageShortcutRecords"));
    connect(manageRecordsBtn_, &QAbstractButton::clicked, this, [this] {
        if (options_.openShortcutLearningManager) options_.openShortcutLearningManager(this);
    });
    historyLabel_ = createCleanLabel(loc("general.click_coach.history"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    clearHistoryBtn_ = new ModernGlassButton(loc("general.click_coach.clear"), ModernGlassButtonKind::secondary, card);
    clearHistoryBtn_->setObjectName(QStringLiteral("general.clickCoach.clearHistory"));
    connect(clearHistoryBtn_, &QAbstractButton::clicked, this, [this] { clearClickCoachHistory(); });

    const auto pill = [&](const char* expand, const char* collapse, const char* id, GeneralPageScope visibleIn, void (GeneralSettingsPage::*toggle)()) {
        auto* b = new ModernDisclosurePillButton(loc(expand), loc(collapse), card);
        b->setObjectName(QString::fromLatin1(id));
        connect(b, &QAbstractButton::clicked, this, [this, toggle] { (this->*toggle)(); });
        b->setVisible(scope_ == visibleIn);
        return b;
    };
    mouseDisclosure_ = pill("general.disclosure.mouse_expand", "general.disclosure.mouse_collapse", "general.disclosure.mouse",
                            GeneralPageScope::mouseAndScroll, &GeneralSettingsPage::toggleMouseAdvancedDisclosure);
    feedbackDisclosure_ = pill("general.disclosure.feedback_expand", "general.disclosure.feedback_collapse", "general.disclosure.feedback",
                               GeneralPageScope::triggerAndFeedback, &GeneralSettingsPage::toggleFeedbackAdvancedDisclosure);
    learningDisclosure_ = pill("general.disclosure.learning_expand", "general.disclosure.learning_collapse", "general.disclosure.learning",
                               GeneralPageScope::systemPreferences, &GeneralSettingsPage::toggleLearningAdvancedDisclosure);
}

double GeneralSettingsPage::layoutHistoryRow(double y, double C) {
    const double manageWidth = std::min(fitWidthToTitle(manageRecordsBtn_, 132, 24), C - 32);
    const double clearWidth = std::min(fitWidthToTitle(clearHistoryBtn_, 132, 24), C - 32);
    // The manager opens only where it exists; without it its button stays out of the row.
    const bool manage = bool(options_.openShortcutLearningManager);
    const double buttons = (manage ? manageWidth + 8 : 0) + clearWidth;
    const double labelH = labelHeight(historyLabel_);
    if (!manage) hideView(manageRecordsBtn_);
    if (C >= historyLabel_->naturalWidth() + buttons + 56) {
        const double clearX = C - 16 - clearWidth;
        place(clearHistoryBtn_, clearX, y, clearWidth, 30);
        double left = clearX;
        if (manage) {
            left = clearX - 8 - manageWidth;
            place(manageRecordsBtn_, left, y, manageWidth, 30);
        }
        place(historyLabel_, 16, y + std::round((30 - labelH) / 2), std::max(left - 24, 80.0), labelH);
        return y + 46;
    }
    place(historyLabel_, 16, y, C - 32, labelH);
    y += labelH + 8;
    if (!manage) {
        place(clearHistoryBtn_, 16, y, clearWidth, 30);
        return y + 46;
    }
    if (C >= manageWidth + clearWidth + 40) {
        place(manageRecordsBtn_, 16, y, manageWidth, 30);
        place(clearHistoryBtn_, 16 + manageWidth + 8, y, clearWidth, 30);
        return y + 46;
    }
    place(manageRecordsBtn_, 16, y, manageWidth, 30);
    place(clearHistoryBtn_, 16, y + 38, clearWidth, 30);
    return y + 38 + 46;
}

double GeneralSettingsPage::layoutTogglesCard(double C) {
    const double W = std::max(C, 200.0);
    double y = 12;
    const auto toggle = [&](const char* key) {
        auto* row = toggles_.at(key);
        const double h = toggleHeight(row, W);
        place(row, 0, y, W, h);
        y += h + 4;
    };
    const auto slider = [&](ModernSliderRow* row) {
        const double h = row->recommendedHeight();
        place(row, 0, y, W, h);
        y += h + 4;
    };
    const auto pillAt = [&](ModernDisclosurePillButton* pill) {
        place(pill, 16, y + 4, std::min(fitWidthToTitle(pill, 180, 24), C - 32), 26);
        y = y + 4 + 38;
    };
    const auto divider = [&](ModernHairlineDivider* d) {
        place(d, 16, y + 4, std::max(C - 32, 100.0), 1);
        y = y + 4 + 9;
    };
    const auto loginBlock = [&] { toggle("launchAtLogin"); };
    const double T = std::max(scrollSpeedRow_->requiredTitleColumnWidth(260), pointerSpeedRow_->requiredTitleColumnWidth(260));
    scrollSpeedRow_->setTitleColumnWidth(T);
    pointerSpeedRow_->setTitleColumnWidth(T);

    std::vector<QWidget*> hidden;
    const auto hideAll = [&](std::initializer_list<QWidget*> views) {
        for (QWidget* v : views) hideView(v);
    };
    switch (scope_) {
        case GeneralPageScope::all:
        case GeneralPageScope::excludedApps: {
            if (scope_ == GeneralPageScope::excludedApps) return 0;
            hideAll({mouseDisclosure_, feedbackDisclosure_, learningDisclosure_});
            slider(pointerSpeedRow_);
            {
                const double w = std::max(C - 32, 120.0);
                const double h = wrappedHeight(pointerScopeNote_, w);
                place(pointerScopeNote_, 16, y - 4, w, h);
                y = y - 4 + h + 6;
            }
            toggle("enableEdgeScrollControl");
            y = layoutCornerSection(y, C);
            toggle("invertMouseScrollDirection");
            toggle("enableSmoothMouseScrolling");
            slider(scrollSpeedRow_);
            y = layoutScrollPreview(y, C);
            divider(togglesDivider1_);
            for (const char* key : {"enablePassiveClickCoach", "showClickCoachHints", "showActionHUD", "hudInstantDismiss", "holdRightClickForImmediateMenu",
                                    "soundFeedback", "enableTrackpadGestures"})
                toggle(key);
            divider(togglesDivider2_);
            loginBlock();
            toggle("enableGlobalEmergencyShortcuts");
            toggle("enableBehaviorJournal");
            toggle("enableKeyboardShortcutLearning");
            y += 4;
            return layoutHistoryRow(y, C);
        }
        case GeneralPageScope::mouseAndScroll: {
            hideAll({togglesDivider1_, togglesDivider2_, toggles_.at("enablePassiveClickCoach"), toggles_.at("showClickCoachHints"),
                     toggles_.at("showActionHUD"), toggles_.at("hudInstantDismiss"), toggles_.at("holdRightClickForImmediateMenu"),
                     toggles_.at("soundFeedback"), toggles_.at("enableTrackpadGestures"), toggles_.at("launchAtLogin"),
                     toggles_.at("enableGlobalEmergencyShortcuts"), toggles_.at("enableBehaviorJournal"), toggles_.at("enableKeyboardShortcutLearning"),
                     historyLabel_, manageRecordsBtn_, clearHistoryBtn_, feedbackDisclosure_, learningDisclosure_});
            toggle("enableSmoothMouseScrolling");
            if (mouseExpanded_) slider(scrollSpeedRow_);
            else hideView(scrollSpeedRow_);
            y = layoutScrollPreview(y, C);
            toggle("invertMouseScrollDirection");
            toggle("enableEdgeScrollControl");
            y = layoutCornerSection(y, C);
            pillAt(mouseDisclosure_);
            if (!mouseExpanded_) {
                hideAll({pointerSpeedRow_, pointerScopeNote_});
                return y + 4;
            }
            const double hs = pointerSpeedRow_->recommendedHeight();
            place(pointerSpeedRow_, 0, y, W, hs);
            const double w = std::max(C - 32, 120.0);
            const double h = wrappedHeight(pointerScopeNote_, w);
            place(pointerScopeNote_, 16, y + hs + 4, w, h);
            return y + hs + 4 + h + 16;
        }
        case GeneralPageScope::triggerAndFeedback: {
            hideAll({pointerSpeedRow_, scrollSpeedRow_, pointerScopeNote_, toggles_.at("enableEdgeScrollControl"), toggles_.at("invertMouseScrollDirection"),
                     toggles_.at("enableSmoothMouseScrolling"), togglesDivider1_, togglesDivider2_, toggles_.at("launchAtLogin"),
                     toggles_.at("enableGlobalEmergencyShortcuts"), toggles_.at("enableBehaviorJournal"), toggles_.at("enableKeyboardShortcutLearning"),
                     historyLabel_, manageRecordsBtn_, clearHistoryBtn_, mouseDisclosure_, learningDisclosure_});
            toggle("showClickCoachHints");
            toggle("showActionHUD");
            toggle("enableTrackpadGestures");
            pillAt(feedbackDisclosure_);
            if (!feedbackExpanded_) {
                hideAll({toggles_.at("hudInstantDismiss"), toggles_.at("holdRightClickForImmediateMenu"), toggles_.at("soundFeedback"),
                         toggles_.at("enablePassiveClickCoach")});
                return y + 4;
            }
            toggle("hudInstantDismiss");
            toggle("holdRightClickForImmediateMenu");
            toggle("soundFeedback");
            toggle("enablePassiveClickCoach");
            return y + 8;
        }
        case GeneralPageScope::systemPreferences: {
            hideAll({pointerSpeedRow_, scrollSpeedRow_, pointerScopeNote_, toggles_.at("enableEdgeScrollControl"), toggles_.at("invertMouseScrollDirection"),
                     toggles_.at("enableSmoothMouseScrolling"), togglesDivider1_, togglesDivider2_, toggles_.at("enablePassiveClickCoach"),
                     toggles_.at("showClickCoachHints"), toggles_.at("showActionHUD"), toggles_.at("hudInstantDismiss"),
                     toggles_.at("holdRightClickForImmediateMenu"), toggles_.at("soundFeedback"), toggles_.at("enableTrackpadGestures"),
                     mouseDisclosure_, feedbackDisclosure_});
            loginBlock();
            toggle("enableGlobalEmergencyShortcuts");
            pillAt(learningDisclosure_);
            if (!learningExpanded_) {
                hideAll({toggles_.at("enableKeyboardShortcutLearning"), toggles_.at("enableBehaviorJournal"), historyLabel_, manageRecordsBtn_,
                         clearHistoryBtn_});
                return y + 4;
            }
            toggle("enableKeyboardShortcutLearning");
            toggle("enableBehaviorJournal");
            return layoutHistoryRow(y, C);
        }
    }
    return y;
}

void GeneralSettingsPage::refreshDependentControls() {
    if (refreshingDependents_) return;
    refreshingDependents_ = true;
    if (pointerSpeedRow_) {
        const bool available = MousePointerManager::isDeviceIdentificationAvailable();
        pointerSpeedRow_->setEnabled(available);
        const QString note = loc(available ? "general.pointer_speed.subtitle" : "general.pointer_speed.unavailable");
        pointerScopeNote_->setText(note);
        pointerScopeNote_->setToolTip(note);
    }
    if (scrollSpeedRow_) {
        bool smooth = readStored().value_or(AppConfig::defaultConfig()).general.enableSmoothMouseScrolling;
        if (edits_ && edits_->hasPendingWrite("enableSmoothMouseScrolling")) {
            if (auto draft = edits_->draftValue<bool>("enableSmoothMouseScrolling")) smooth = *draft;
        }
        scrollSpeedRow_->setEnabled(smooth);
    }
    if (edgeScrollPresetBtn_) {
        const GeneralSettings g = displayedGeneralForCornerControls();
        updateCornerScrollControls(g.enableEdgeScrollControl, g.cornerScroll);
    }
    refreshingDependents_ = false;
    updateGeometry();
}

void GeneralSettingsPage::updateClickCoachHintControl(const GeneralSettings& settings) {
    auto* row = toggleRow("showClickCoachHints");
    if (!row) return;
    const bool learning = settings.enablePassiveClickCoach;
    row->setOn(settings.showClickCoachHints && learning);
    row->setEnabled(learning);
    const QString help = learning ? QString() : loc("general.click_coach_hints.requires_learning");
    row->setToolTip(help);
    row->toggleSwitch()->setAccessibleDescription(help);
}

void GeneralSettingsPage::updateLoginApprovalBanner(LoginItemState) {
    // The autostart entry needs no approval: the banner has nothing to show on this desktop.
}

// ---- Corner scrolling ---------------------------------------------------------------------------

GeneralSettings GeneralSettingsPage::displayedGeneralForCornerControls() const {
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    auto s = state_.lock();
    return GeneralPageLogic::displayedGeneral(stored, edits_.get(), s ? &s->privacy() : nullptr);
}

void GeneralSettingsPage::setupCornerSection(QWidget* card, const GeneralSettings& g) {
    edgeScrollPresetBtn_ = new ModernGlassButton(loc("general.edge_scroll.preset_classic"), ModernGlassButtonKind::secondary, card);
    edgeScrollPresetBtn_->setObjectName(QStringLiteral("general.cornerScroll.presetClassic"));
    connect(edgeScrollPresetBtn_, &QAbstractButton::clicked, this, [this] { applyClassicCornerPresetClicked(); });
    edgeScrollClearBtn_ = new ModernGlassButton(loc("general.edge_scroll.clear_all"), ModernGlassButtonKind::secondary, card);
    edgeScrollClearBtn_->setObjectName(QStringLiteral("general.cornerScroll.clearAll"));
    connect(edgeScrollClearBtn_, &QAbstractButton::clicked, this, [this] { clearAllCornersClicked(); });
    const char* labelKeys[] = {"general.edge_scroll.corner.top_left", "general.edge_scroll.corner.top_right", "general.edge_scroll.corner.bottom_left",
                               "general.edge_scroll.corner.bottom_right"};
    for (std::size_t i = 0; i < 4; ++i) {
        cornerScrollLabels_[i] = createCleanLabel(loc(labelKeys[i]), 11.5, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
        auto* popup = new GlassPopupButton(card);
        for (EdgeScrollAction a : allEdgeScrollActions) popup->addItem(qs(displayName(a)));
        const std::string identifier(CornerControls::popUpIdentifiers[i]);
        popup->setObjectName(QStringLiteral("general.cornerScroll.") + qs(identifier));
        popup->setAccessibleName(loc(labelKeys[i]));
        const auto found = std::ranges::find(allEdgeScrollActions, action(g.cornerScroll, allScreenCorners[i]));
        popup->setCurrentIndex(found == allEdgeScrollActions.end() ? 0 : int(found - allEdgeScrollActions.begin()));
        connect(popup, qOverload<int>(&QComboBox::activated), this, [this, identifier](int index) { cornerScrollActionChanged(identifier, index); });
        cornerPopUps_[i] = popup;
    }
    ModernSliderRow::Options zone;
    zone.title = loc("general.edge_scroll.zone_size.title");
    zone.minValue = 16;
    zone.maxValue = 64;
    zone.currentValue = g.cornerScroll.effectiveCornerZoneSize();
    zone.leadingInset = 24;
    zone.trailingInset = 16;
    zone.valueWidth = 60;
    zone.sliderAccessibilityIdentifier = QStringLiteral("general.cornerScroll.zoneSize");
    zone.valueFormatter = [](double v) { return qs(GeneralPageLogic::formatCornerZone(v)); };
    zone.onValueChanged = [this](double v) { submitDouble("cornerScrollZoneSize", GeneralPageLogic::storedCornerZoneSize(v)); };
    cornerZoneSizeRow_ = new ModernSliderRow(zone, card);
    cornerZoneSizeRow_->setObjectName(QStringLiteral("general.cornerScroll.zoneSizeRow"));
    cornerInvertCheck_ = new ThemedCheckBox(checkBoxText(loc("general.edge_scroll.invert_direction.title")), card);
    cornerInvertCheck_->setObjectName(QStringLiteral("general.cornerScroll.invertDirection"));
    cornerInvertCheck_->setFont(SafeAttributedText::systemFont(11.5));
    cornerInvertCheck_->setChecked(g.cornerScroll.invertDirection);
    connect(cornerInvertCheck_, &QCheckBox::clicked, this, [this](bool on) { cornerInvertDirectionChanged(on); });
    cornerScrollHintLabel_ = ModernUI::makeWrappingLabel(QString(), 11, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    cornerScrollHintLabel_->setObjectName(QStringLiteral("general.cornerScroll.hint"));
    cornerConflictBanner_ = new HotCornerConflictBannerView(card);
    cornerConflictBanner_->hide();
    connect(cornerConflictBanner_->autoAvoidButton(), &QAbstractButton::clicked, this, [this] { autoAvoidCornerConflictsClicked(); });
    connect(cornerConflictBanner_->openSettingsButton(), &QAbstractButton::clicked, this, [this] { openSystemHotCornersSettingsClicked(); });
    cornerConflictFeedbackLabel_ =
        ModernUI::makeWrappingLabel(QString(), 11.5, FontWeight::medium, ModernTheme::accentGreen(), Qt::AlignLeft, card);
    cornerConflictFeedbackLabel_->setObjectName(QStringLiteral("general.cornerScroll.conflict.feedback"));
    cornerConflictFeedbackLabel_->hide();
    cornerConflictFeedbackTimer_ = new QTimer(this);
    cornerConflictFeedbackTimer_->setSingleShot(true);
    cornerConflictFeedbackTimer_->setInterval(6000);
    connect(cornerConflictFeedbackTimer_, &QTimer::timeout, this, [this] { clearCornerConflictFeedback(true); });
    updateCornerScrollControls(g.enableEdgeScrollControl, g.cornerScroll);
}

void GeneralSettingsPage::updateCornerScrollControls(bool enabled, const CornerScrollPreferences& corners) {
    if (!edgeScrollPresetBtn_) return;
    const bool busy = CornerControls::isBusy(edits_.get());
    const auto state = CornerControls::section(enabled, scope_, mouseExpanded_, corners, busy);
    edgeScrollPresetBtn_->setText(loc(state.presetTitleKey));
    edgeScrollPresetBtn_->setEnabled(state.presetEnabled);
    edgeScrollClearBtn_->setEnabled(state.clearEnabled);
    switch (state.hint) {
        case CornerControls::Hint::brightness:
            cornerScrollHintLabel_->setText(loc("general.edge_scroll.brightness_hint"));
            cornerScrollHintLabel_->setColor(ModernTheme::secondaryLabel());
            break;
        case CornerControls::Hint::empty:
            cornerScrollHintLabel_->setText(loc("general.edge_scroll.empty_hint"));
            cornerScrollHintLabel_->setColor(ModernTheme::accentBlueText());
            break;
        case CornerControls::Hint::hidden: cornerScrollHintLabel_->setText(QString()); break;
    }
    if (!state.showCorners) {
        clearCornerConflictFeedback(false);
        refreshHotCornerConflicts(false, corners, busy);
        return;
    }
    refreshHotCornerConflicts(enabled, corners, busy);
}

void GeneralSettingsPage::refreshHotCornerConflicts(bool enabled, const CornerScrollPreferences& corners, bool busy) {
    if (!cornerConflictBanner_) return;
    const bool english = LocalizationManager::shared().activeLprojName() == "en";
    const bool wanted = enabled && corners.hasAnyConfiguredCorner();
    if (wanted && !hotCornersRead_) reloadHotCorners();
    const auto hot = wanted ? hotCorners_ : std::vector<HotCornerBinding>{};
    const auto content = CornerControls::banner(enabled, corners, hot, busy, english);
    auto* b = cornerConflictBanner_;
    b->autoAvoidButton()->setEnabled(content.autoAvoidEnabled);
    if (!content.shown) {
        cornerBannerShown_ = false;
        b->hide();
        return;
    }
    b->severity = content.severity;
    b->titleLabel()->setText(qs(content.title));
    b->titleLabel()->setToolTip(qs(content.title));
    b->bodyLabel()->setText(qs(content.body));
    b->bodyLabel()->setToolTip(qs(content.body));
    b->autoAvoidButton()->setToolTip(qs(content.autoAvoidToolTip));
    b->autoAvoidButton()->setText(loc("general.edge_scroll.hot_corner.btn_auto_avoid"));
    b->openSettingsButton()->setText(loc("general.edge_scroll.hot_corner.btn_open_settings"));
    b->openSettingsButton()->setEnabled(true);
    cornerBannerShown_ = true;
    b->applyLook();
}

void GeneralSettingsPage::reloadHotCorners() {
    hotCorners_ = hotCornerDetector_.readActiveHotCorners();
    hotCornersRead_ = true;
}

void GeneralSettingsPage::watchDesktopHotCorners() {
    // Only the running desktop's own file is watched; a detector handed in is read on showing.
    if (options_.hotCornerDetector || hotCornerWatcher_) return;
    const auto folder = platform::SystemInfo::configHome();
    hotCornerFile_ = QString::fromStdString((folder / "kwinrc").string());
    hotCornerWatcher_ = new QFileSystemWatcher(this);
    // The folder too: desktops replace the file rather than write into it, which ends a file watch.
    hotCornerWatcher_->addPath(QString::fromStdString(folder.string()));
    if (QFileInfo::exists(hotCornerFile_)) hotCornerWatcher_->addPath(hotCornerFile_);
    hotCornerStamp_ = QFileInfo(hotCornerFile_).lastModified();
    const auto changed = [this] {
        const QFileInfo info(hotCornerFile_);
        if (info.exists() && !hotCornerWatcher_->files().contains(hotCornerFile_)) hotCornerWatcher_->addPath(hotCornerFile_);
        if (info.lastModified() == hotCornerStamp_) return;
        hotCornerStamp_ = info.lastModified();
        hotCornersRead_ = false;
        if (isVisible()) syncCommittedControls();
    };
    connect(hotCornerWatcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(hotCornerWatcher_, &QFileSystemWatcher::directoryChanged, this, changed);
}

void GeneralSettingsPage::showCornerConflictFeedback(const QString& message, bool isError) {
    if (cornerConflictFeedbackTimer_) cornerConflictFeedbackTimer_->stop();
    if (!cornerConflictFeedbackLabel_) return;
    cornerConflictFeedbackLabel_->setText(message);
    cornerConflictFeedbackLabel_->setToolTip(message);
    cornerConflictFeedbackLabel_->setColor(isError ? ModernTheme::accentRed() : ModernTheme::accentGreen());
    cornerConflictFeedbackLabel_->setVisible(!message.isEmpty());
    // A success goes by itself; an error stays until the next corner action.
    if (!isError && !message.isEmpty()) cornerConflictFeedbackTimer_->start();
    relayoutCurrentView();
}

void GeneralSettingsPage::clearCornerConflictFeedback(bool relayout) {
    if (cornerConflictFeedbackTimer_) cornerConflictFeedbackTimer_->stop();
    if (!cornerConflictFeedbackLabel_) return;
    const bool wasShown = !cornerConflictFeedbackLabel_->text().isEmpty();
    cornerConflictFeedbackLabel_->setText(QString());
    cornerConflictFeedbackLabel_->setToolTip(QString());
    cornerConflictFeedbackLabel_->hide();
    if (relayout && wasShown) relayoutCurrentView();
}

void GeneralSettingsPage::cornerScrollActionChanged(std::string_view identifier, int index) {
    clearCornerConflictFeedback(true);
    if (index < 0 || index >= int(allEdgeScrollActions.size())) return;
    const auto key = CornerControls::keyForPopUp(identifier);
    if (!key) return;
    submitValue<EdgeScrollAction>(*key, allEdgeScrollActions[std::size_t(index)]);
}

void GeneralSettingsPage::cornerInvertDirectionChanged(bool on) { submitBool("cornerScrollInvertDirection", on); }

void GeneralSettingsPage::applyClassicCornerPresetClicked() {
    clearCornerConflictFeedback(true);
    if (edits_) edits_->submitPairs(CornerControls::cornerChanges(CornerScrollPreferences::classicPreset()), {});
}

void GeneralSettingsPage::clearAllCornersClicked() {
    clearCornerConflictFeedback(true);
    CornerScrollPreferences off;
    for (ScreenCorner c : allScreenCorners) setAction(off, EdgeScrollAction::none, c);
    if (edits_) edits_->submitPairs(CornerControls::cornerChanges(off), {});
}

void GeneralSettingsPage::autoAvoidCornerConflictsClicked() {
    if (!edits_ || CornerControls::isBusy(edits_.get())) return;
    const GeneralSettings displayed = displayedGeneralForCornerControls();
    reloadHotCorners();
    const auto hot = hotCorners_;
    const auto plan = CornerControls::avoidConflicts(displayed.enableEdgeScrollControl, displayed.cornerScroll, hot);
    if (!plan.corners) {
        // Nothing is written; the banner says why nothing can move.
        refreshHotCornerConflicts(displayed.enableEdgeScrollControl, displayed.cornerScroll, false);
        relayoutCurrentView();
        return;
    }
    clearCornerConflictFeedback(true);
    QPointer<GeneralSettingsPage> self(this);
    const QString message = loc(plan.messageKey);
    edits_->submitPairs(CornerControls::cornerChanges(*plan.corners), [self, message](bool saved) {
        if (saved && self) self->showCornerConflictFeedback(message, false);
    });
}

void GeneralSettingsPage::openSystemHotCornersSettingsClicked() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string current = options_.currentDesktop.value_or(desktop ? desktop : "");
    for (const auto& tool : CornerControls::hotCornerSettingsTools(current)) {
        const bool started = options_.launchSettingsTool ? options_.launchSettingsTool(tool) : [&tool] {
            QStringList arguments;
            for (const auto& a : tool.arguments) arguments << qs(a);
            return QProcess::startDetached(qs(tool.executable), arguments);
        }();
        if (started) {
            clearCornerConflictFeedback(true);
            return;
        }
    }
    // No settings tool of the desktop could start: the steps go on the clipboard instead.
    const QString instruction = loc("general.edge_scroll.hot_corner.instruction");
    if (options_.copyText) options_.copyText(instruction);
    else if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(instruction);
    showCornerConflictFeedback(loc("general.edge_scroll.hot_corner.open_settings_failed"), true);
}

double GeneralSettingsPage::layoutCornerSection(double y, double C) {
    if (!edgeScrollPresetBtn_) return y;
    const GeneralSettings g = displayedGeneralForCornerControls();
    const auto state = CornerControls::section(g.enableEdgeScrollControl, scope_, mouseExpanded_, g.cornerScroll, CornerControls::isBusy(edits_.get()));
    const double I = std::max(C - 32, 200.0);
    std::vector<QWidget*> corners{edgeScrollPresetBtn_, edgeScrollClearBtn_};
    for (auto* l : cornerScrollLabels_) corners.push_back(l);
    for (auto* p : cornerPopUps_) corners.push_back(p);
    if (!state.showCorners) {
        for (auto* v : corners) hideView(v);
        for (QWidget* v : std::initializer_list<QWidget*>{cornerZoneSizeRow_, cornerInvertCheck_, cornerScrollHintLabel_, cornerConflictBanner_,
                                                          cornerConflictFeedbackLabel_})
            hideView(v);
        return y;
    }
    const double presetW = std::min(fitWidthToTitle(edgeScrollPresetBtn_, 160, 24), I);
    const double clearW = std::min(fitWidthToTitle(edgeScrollClearBtn_, 96, 24), I);
    place(edgeScrollPresetBtn_, 16, y, presetW, 28);
    if (16 + presetW + 8 + clearW <= 16 + I) {
        place(edgeScrollClearBtn_, 16 + presetW + 8, y, clearW, 28);
    } else {
        y += 36;
        place(edgeScrollClearBtn_, 16, y, clearW, 28);
    }
    y += 38;
    const double column = std::floor((I - 16) / 2);
    for (std::size_t i = 0; i < 4; ++i) {
        const double x = 16 + double(i % 2) * (column + 16);
        const double top = y + double(i / 2) * 58;
        const double h = labelHeight(cornerScrollLabels_[i]);
        place(cornerScrollLabels_[i], x, top, column, h);
        place(cornerPopUps_[i], x, top + h + 4, column, 28);
    }
    y += 2 * 58 + 2;
    if (state.showAdvanced) {
        const double h = cornerZoneSizeRow_->recommendedHeight();
        place(cornerZoneSizeRow_, 0, y, std::max(C, 200.0), h);
        y += h + 2;
        place(cornerInvertCheck_, 24, y, I - 8, 22);
        y += 30;
    } else {
        hideView(cornerZoneSizeRow_);
        hideView(cornerInvertCheck_);
    }
    if (!cornerScrollHintLabel_->text().isEmpty()) {
        const double h = wrappedHeight(cornerScrollHintLabel_, I);
        place(cornerScrollHintLabel_, 16, y, I, h);
        y += h + 8;
    } else {
        hideView(cornerScrollHintLabel_);
    }
    if (cornerBannerShown_) {
        const double h = cornerConflictBanner_->layoutForWidth(I);
        place(cornerConflictBanner_, 16, y, I, h);
        y += h + 8;
    } else {
        hideView(cornerConflictBanner_);
    }
    if (!cornerConflictFeedbackLabel_->text().isEmpty()) {
        const double h = wrappedHeight(cornerConflictFeedbackLabel_, I);
        place(cornerConflictFeedbackLabel_, 16, y, I, h);
        y += h + 8;
    } else {
        hideView(cornerConflictFeedbackLabel_);
    }
    return y + 4;
}

double GeneralSettingsPage::layoutScrollPreview(double y, double C) {
    if (!scrollPreview_) return y;
    const double w = std::max(C - 32, 200.0);
    const double h = scrollPreview_->preferredHeight(w);
    place(scrollPreview_, 16, y + 2, w, h);
    return y + 2 + h + 10;
}

// ---- Side-buttons card --------------------------------------------------------------------------

void GeneralSettingsPage::setupSideButtonsCard() {
    auto* card = cards_.at(GeneralCard::sideButtons);
    card->setObjectName(QStringLiteral("general.sideButtons.card"));
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    const SideButtonMappingConfig mapping = GeneralPageLogic::displayedSideButtons(stored, edits_.get());
    sideButtonsTitle_ = createCleanLabel(loc("general.sidebuttons.title"), 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    sideButtonsTitle_->setObjectName(QStringLiteral("general.sideButtons.title"));
    sideButtonsSub_ =
        ModernUI::makeWrappingLabel(loc("general.sidebuttons.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    sideButtonsSub_->setObjectName(QStringLiteral("general.sideButtons.subtitle"));
    for (std::size_t i = 0; i < allExternalMouseQuickPresets.size(); ++i) {
        const auto preset = allExternalMouseQuickPresets[i];
        auto* b = new ModernGlassButton(loc(titleKey(preset)), ModernGlassButtonKind::secondary, card);
        b->setControlSize(KitControlSize::small);
        b->setObjectName(QStringLiteral("general.sideButtons.preset.") + qs(std::string(toString(preset))));
        const int tag = int(i);
        connect(b, &QAbstractButton::clicked, this, [this, tag] { applyExternalMouseQuickPresetClicked(tag); });
        sideButtonQuickPresetButtons_.push_back(b);
    }
    sideButtonDetectSlot_ = new SideButtonDetectSlotView(card);
    QPointer<GeneralSettingsPage> self(this);
    sideButtonDetectSlot_->onButtonDetected = [self](int number) {
        if (self) self->highlightDetectedSideButton(number);
    };
    for (std::size_t i = 0; i < SideButtonControls::rows.size(); ++i) {
        const auto row = SideButtonControls::rows[i];
        const QString name = qs(SideButtonSetting::title(row.number));
        sideButtonLabels_[i] = createCleanLabel(name, 12, FontWeight::medium, ModernTheme::label(), Qt::AlignLeft, card);
        auto* popup = new GlassPopupButton(card);
        for (SideButtonPreset preset : allSideButtonPresets) popup->addItem(qs(displayName(preset)));
        popup->setCurrentIndex(SideButtonControls::presetIndex(mapping, row.number));
        popup->setObjectName(QStringLiteral("general.sideButton%1Action").arg(row.number));
        popup->setAccessibleName(name);
        const std::string identifier(row.identifier);
        connect(popup, qOverload<int>(&QComboBox::activated), this, [this, identifier](int index) { sideButtonPresetChanged(identifier, index); });
        sideButtonPopUps_[i] = popup;
        auto* check = new ThemedCheckBox(checkBoxText(loc("general.sidebuttons.hold_gesture")), card);
        check->setFont(SafeAttributedText::systemFont(12));
        check->setObjectName(QStringLiteral("general.sideButton%1Gesture").arg(row.number));
        check->setAccessibleName(name + QStringLiteral(" · ") + loc("general.sidebuttons.hold_gesture"));
        check->setChecked(row.number == 2 ? mapping.useButton2ForGesture
                          : row.number == 3 ? mapping.useButton3ForGesture
                          : row.number == 4 ? mapping.useButton4ForGesture
                                            : mapping.useButton5ForGesture);
        connect(check, &QCheckBox::clicked, this, [this, identifier](bool on) { sideButtonGestureChanged(identifier, on); });
        sideButtonGestureChecks_[i] = check;
    }
    sideButtonsHint_ =
        ModernUI::makeWrappingLabel(loc("general.sidebuttons.hint"), 11, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    sideButtonsHint_->setObjectName(QStringLiteral("general.sideButtons.hint"));
    sideButtonsInfoBtn_ = HelpInfoButton::topic(QStringLiteral("info_popover.side_buttons"), sideButtonsTitle_->text(), HelpInfoButton::Edge::maxY, card);
}

QComboBox* GeneralSettingsPage::sideButtonPopUp(int number) const {
    return number >= 2 && number <= 5 ? sideButtonPopUps_[std::size_t(number - 2)] : nullptr;
}

QCheckBox* GeneralSettingsPage::sideButtonGestureCheck(int number) const {
    return number >= 2 && number <= 5 ? sideButtonGestureChecks_[std::size_t(number - 2)] : nullptr;
}

double GeneralSettingsPage::layoutSideButtonsCard(double W) {
    if (!sideButtonsTitle_) return 0;
    const double I = std::max(W - 32, 200.0);
    const double R = std::max(24.0, labelHeight(sideButtonsTitle_));
    const double titleW = std::min(sideButtonsTitle_->naturalWidth(), std::max(I - 30, 120.0));
    const double titleH = std::max(std::ceil(labelHeight(sideButtonsTitle_)), 1.0);
    place(sideButtonsTitle_, 16, GeneralPageLogic::roundHalfAway((R - titleH) / 2 + 16), titleW, titleH);
    const double titleY = GeneralPageLogic::roundHalfAway((R - titleH) / 2 + 16);
    place(sideButtonsInfoBtn_, 16 + titleW + 6, GeneralPageLogic::roundHalfAway(titleY + titleH / 2 - 12), 24, 24);
    const double B = std::max(R + 16, double(sideButtonsInfoBtn_->geometry().bottom() + 1));
    const double subH = wrappedHeight(sideButtonsSub_, I);
    place(sideButtonsSub_, 16, B + 4, I, subH);
    double x = 16, y = B + 4 + subH + 10;
    for (auto* b : sideButtonQuickPresetButtons_) {
        const double w = std::min(fitWidthToTitle(b, 96, 20), I);
        if (x > 16 && x + w > W - 16) {
            x = 16;
            y += 32;
        }
        place(b, x, y, w, 26);
        x += w + 8;
    }
    const double slotTop = y + 34;
    place(sideButtonDetectSlot_, 16, slotTop, I, 36);
    const double C = std::floor((I - 16) / 2);
    double last = B + 4 + subH;
    for (std::size_t i = 0; i < 4; ++i) {
        const double cx = 16 + double(i % 2) * (C + 16);
        const double cy = slotTop + 48 + double(i / 2) * 86;
        const double h = labelHeight(sideButtonLabels_[i]);
        place(sideButtonLabels_[i], cx, cy, C, h);
        place(sideButtonPopUps_[i], cx, cy + h + 5, C, 28);
        place(sideButtonGestureChecks_[i], cx, cy + h + 39, C, 20);
        last = cy + h + 39 + 20;
    }
    const double hintH = wrappedHeight(sideButtonsHint_, I);
    place(sideButtonsHint_, 16, last + 12, I, hintH);
    return last + 12 + hintH + 16;
}

void GeneralSettingsPage::applyExternalMouseQuickPresetClicked(int tag) {
    if (!SideButtonControls::quickPresetMapping(tag)) return;
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    const SideButtonMappingConfig shown = GeneralPageLogic::displayedSideButtons(stored, edits_.get());
    const auto changes = SideButtonControls::quickPresetChanges(tag, shown);
    if (shown == *SideButtonControls::quickPresetMapping(tag)) {
        if (auto s = state_.lock()) s->applyStoredConfiguration();
    } else if (edits_) {
        // One batch: the eight keys are written together, each action compared with what was shown.
        edits_->submitPairs(changes, {});
    }
    syncCommittedControls();
    for (std::size_t i = 0; i < sideButtonQuickPresetButtons_.size(); ++i) sideButtonQuickPresetButtons_[i]->setEmphasizedSelection(int(i) == tag);
}

void GeneralSettingsPage::sideButtonPresetChanged(std::string_view identifier, int index) {
    if (index < 0 || index >= int(allSideButtonPresets.size())) return;
    const auto entry = SideButtonSetting::lookup(identifier);
    if (!entry) return;
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    const SideButtonMappingConfig shown = GeneralPageLogic::displayedSideButtons(stored, edits_.get());
    AppConfig shownConfig = stored;
    shownConfig.sideButtons = shown;
    const std::optional<ActionModel> existing = entry->actionIn(shownConfig);
    if (allSideButtonPresets[std::size_t(index)] == SideButtonPreset::custom) {
        const std::string key = "sideButton" + std::to_string(entry->number) + "Action";
        if (!(edits_ && edits_->hasPendingWrite(key))) {
            const int number = entry->number;
            std::optional<ActionModel> chosen;
            if (options_.editSideButtonAction) {
                chosen = options_.editSideButtonAction(number, existing);
                if (chosen && edits_) {
                    if (auto change = SideButtonControls::customActionChange(number, existing, chosen)) edits_->submit({{key, std::move(*change)}}, false, {});
                }
            } else {
                if (auto rule = makeSideButtonEditor(number, existing)->runModal()) chosen = rule->action;
            }
            if (chosen && edits_) edits_->settleDraft(key);
        }
    } else if (auto change = SideButtonControls::presetChange(identifier, index, existing)) {
        const std::string key = change->id;
        if (edits_) edits_->submit({{key, std::move(*change)}}, false, {});
    }
    syncCommittedControls();
}

std::unique_ptr<GestureActionEditor> GeneralSettingsPage::makeSideButtonEditor(int number, const std::optional<ActionModel>& existing) {
    const std::string key = "sideButton" + std::to_string(number) + "Action";
    GestureActionEditor::Options editor;
    if (existing) editor.rule = GestureRule::make(UUID::random(), "", "R", GestureType::mouseStroke("R"), *existing, true, false);
    editor.existingRules = [] { return std::vector<GestureRule>{}; };
    editor.actionOnly = true;
    std::weak_ptr<AppState> weak = state_;
    editor.configuredProfiles = [weak] {
        auto s = weak.lock();
        return s ? s->readCurrentConfiguration().profiles : std::vector<AppProfile>{};
    };
    std::weak_ptr<SettingsEditSession> weakEdits = edits_;
    // The editor waits for the session's write (compare and save, retried on a
    // conflict) and stays open with the message when it fails.
    editor.commit = [weak, weakEdits, number, existing, key](const GestureRule& rule, RuleEditorCommit::Completion done) {
        auto s = weak.lock();
        auto edits = weakEdits.lock();
        if (!s || !edits) return done(ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved));
        if (auto error = ConfigurationEditError::forActionContent(rule.action)) return done(ConfigurationCommitResult::rejected(*error));
        auto change = SideButtonControls::customActionChange(number, existing, rule.action);
        if (!change) return done(ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved));
        edits->submit({{key, std::move(*change)}}, false, [weakEdits, key, done](bool saved) {
            if (saved) return done(ConfigurationCommitResult::saved());
            if (auto edits = weakEdits.lock()) {
                const auto& failures = edits->failures();
                if (const auto found = failures.find(key); found != failures.end()) {
                    return done(ConfigurationCommitResult::rejected(ConfigurationEditError::prerequisiteFailed(found->second)));
                }
            }
            done(ConfigurationCommitResult::rejected(ConfigurationEditError::conflict));
        });
    };
    auto dialog = std::make_unique<GestureActionEditor>(std::move(editor), window());
    // The page's own alert: which button, and what to choose for it.
    dialog->setAlertTexts(qs(SideButtonSetting::alertTitle(number)), loc("general.sidekey.alert.message"));
    return dialog;
}

void GeneralSettingsPage::sideButtonGestureChanged(std::string_view identifier, bool on) {
    submitChange(SideButtonControls::gestureChange(identifier, on));
}

void GeneralSettingsPage::highlightDetectedSideButton(int number) {
    if (auto* popup = sideButtonPopUp(number)) popup->setFocus(Qt::OtherFocusReason);
}

// ---- Backup card --------------------------------------------------------------------------------

void GeneralSettingsPage::setupBackupCard() {
    backup_ = options_.makeBackupCard ? options_.makeBackupCard(document_) : new BackupCardView(state_, document_);
    backup_->setParent(document_);
    backup_->setObjectName(QStringLiteral("general.backup"));
    std::weak_ptr<bool> alive = alive_;
    backup_->onConfigurationReplaced = [this, alive] {
        if (alive.expired()) return;
        syncCommittedControls();
    };
    // A status line, the progress row or the recovery buttons change the card's height.
    backup_->onHeightMayChange = [this, alive] {
        if (alive.expired() || relayingOutBackup_) return;
        relayingOutBackup_ = true;
        relayoutCurrentView();
        relayingOutBackup_ = false;
    };
}

double GeneralSettingsPage::layoutBackupCard(double width) {
    if (!backup_) return 0;
    return backup_->layoutForWidth(width);
}


// ---- Excluded-applications card -----------------------------------------------------------------

void GeneralSettingsPage::setupExcludedAppsCard() {
    auto* card = cards_.at(GeneralCard::excludedApps);
    card->setObjectName(QStringLiteral("general.ignored_apps.card"));
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    excludedTitle_ = createCleanLabel(loc("general.ignored_apps.title"), 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    excludedSub_ = ModernUI::makeWrappingLabel(loc("general.ignored_apps.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                               Qt::AlignLeft, card);
    auto* builtIn = makeToggle("enableBuiltInGameAndCADProtection", "gamecontroller.fill", "general.ignored_apps.builtin.title",
                               "general.ignored_apps.builtin.subtitle", stored.general.enableBuiltInGameAndCADProtection, card);
    builtIn->setObjectName(QStringLiteral("general.ignored_apps.builtin_protection"));
    builtIn->onToggle = [this](bool on) { submitBool("enableBuiltInGameAndCADProtection", on); };
    auto* web = makeToggle("enableWebCanvasSmartBypass", "globe", "general.web_canvas_bypass.title", "general.web_canvas_bypass.desc",
                           stored.general.enableWebCanvasSmartBypass, card);
    web->setObjectName(QStringLiteral("general.ignored_apps.web_canvas_bypass"));
    web->onToggle = [this](bool on) { submitBool("enableWebCanvasSmartBypass", on); };
    ignoredFrame_ = new ModernCardBox(QRectF(), 8, card);
    ignoredList_ = new ExcludedAppsListView(ignoredFrame_);
    ignoredList_->onSelectionChanged = [this] {
        removeAppBtn_->setEnabled(selectedIgnoredIdentifier().has_value());
        refreshSelectedIgnoredAppPolicyPanel();
    };
    emptyIgnored_ = ModernUI::makeWrappingLabel(loc("general.ignored_apps.empty"), 12, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                Qt::AlignHCenter, ignoredFrame_);
    const auto button = [&](const char* key, const char* symbol, KitControlSize size) {
        auto* b = new ModernGlassButton(loc(key), ModernGlassButtonKind::secondary, card);
        if (symbol) b->setLeadingSymbol(QString::fromLatin1(symbol), 14);
        b->setControlSize(size);
        return b;
    };
    addFrontAppBtn_ = button("general.ignored_apps.btn_add_front", "clock.arrow.circlepath", KitControlSize::regular);
    connect(addFrontAppBtn_, &QAbstractButton::clicked, this, [this] { addFrontmostAppClicked(); });
    chooseAppBtn_ = button("general.ignored_apps.btn_add_picker", "plus", KitControlSize::regular);
    chooseAppBtn_->setObjectName(QStringLiteral("general.ignored_apps.add"));
    connect(chooseAppBtn_, &QAbstractButton::clicked, this, [this] { chooseAppClicked(); });
    removeAppBtn_ = button("general.ignored_apps.btn_remove", "minus", KitControlSize::regular);
    connect(removeAppBtn_, &QAbstractButton::clicked, this, [this] { removeAppClicked(); });
    recentApp_ = createCleanLabel(QString(), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    recentApp_->setObjectName(QStringLiteral("general.ignored_apps.recent"));
    ignoredStatus_ = ModernUI::makeWrappingLabel(QString(), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    ignoredStatus_->setObjectName(QStringLiteral("general.ignored_apps.status"));
    ignoredStatus_->hide();
    policyDivider_ = new ModernHairlineDivider(card);
    policyTitle_ = createCleanLabel(QString(), 12, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    policyTitle_->setObjectName(QStringLiteral("general.ignored_apps.policy_title"));
    gamePresetBtn_ = button("general.ignored_apps.policy.preset_game", nullptr, KitControlSize::small);
    gamePresetBtn_->setObjectName(QStringLiteral("general.ignored_apps.preset_game"));
    connect(gamePresetBtn_, &QAbstractButton::clicked, this, [this] { commitSelectedIgnoredAppPolicy(AppExclusionPolicy::gameKeepScrollInversion()); });
    blockAllBtn_ = button("general.ignored_apps.policy.preset_all", nullptr, KitControlSize::small);
    blockAllBtn_->setObjectName(QStringLiteral("general.ignored_apps.preset_all"));
    connect(blockAllBtn_, &QAbstractButton::clicked, this, [this] { commitSelectedIgnoredAppPolicy(AppExclusionPolicy::blockAll()); });
    for (AppExclusionFeature feature : allAppExclusionFeatures) {
        auto* check = new ThemedCheckBox(checkBoxText(qs(displayName(feature))), card);
        check->setFont(SafeAttributedText::systemFont(11.5));
        check->setObjectName(QStringLiteral("general.ignored_apps.feature.") + QString::fromLatin1(toString(feature).data(), int(toString(feature).size())));
        connect(check, &QCheckBox::clicked, this, [this, feature](bool on) { ignoredPolicyFeatureToggled(feature, on); });
        check->hide();
        policyChecks_[feature] = check;
    }
    policyHint_ = ModernUI::makeWrappingLabel(loc("general.ignored_apps.policy.empty_hint"), 11, FontWeight::regular, ModernTheme::accentOrangeText(),
                                              Qt::AlignLeft, card);
    policyHint_->setObjectName(QStringLiteral("general.ignored_apps.policy_hint"));
    for (QWidget* v : std::initializer_list<QWidget*>{policyDivider_, policyTitle_, gamePresetBtn_, blockAllBtn_, policyHint_}) v->hide();
    pickerRequest_ = std::make_unique<ApplicationPickerRequest>();
    updateIgnoredAppsEmptyState();
    updateRecentApplication();
}

QCheckBox* GeneralSettingsPage::policyCheck(AppExclusionFeature feature) const {
    const auto found = policyChecks_.find(feature);
    return found == policyChecks_.end() ? nullptr : found->second;
}

double GeneralSettingsPage::layoutExcludedAppsCard(double W) {
    const double I = std::max(W - 32, 200.0);
    const double a = labelHeight(excludedTitle_);
    place(excludedTitle_, 16, 16, I, a);
    const double b = wrappedHeight(excludedSub_, I);
    place(excludedSub_, 16, 20 + a, I, b);
    double y = 20 + a + b + 8;
    const double V = std::max(W, 200.0);
    for (const char* key : {"enableBuiltInGameAndCADProtection", "enableWebCanvasSmartBypass"}) {
        auto* row = toggles_.at(key);
        const double h = std::max(row->fittingHeight(V), 48.0);
        place(row, 0, y, V, h);
        y += h + (std::string_view(key) == "enableBuiltInGameAndCADProtection" ? 2 : 8);
    }
    double C = 0;
    const int n = int(ignoredBundles_.size());
    if (n > 0) {
        C = n * ExcludedAppsListView::rowHeight + 8;
        place(ignoredList_, 4, 4, std::max(I - 8, 80.0), n * ExcludedAppsListView::rowHeight);
        hideView(emptyIgnored_);
    } else {
        const double E = std::max(I - 32, 120.0);
        const double e = wrappedHeight(emptyIgnored_, E);
        C = std::max(e + 28, 56.0);
        hideView(ignoredList_);
        const double h = std::max(std::ceil(e), 1.0);
        place(emptyIgnored_, 16, std::round((C - h) / 2), E, h);
    }
    place(ignoredFrame_, 16, y, I, C);
    y += C + 10;
    const double ra = labelHeight(recentApp_);
    place(recentApp_, 16, y, I, ra);
    y += ra + 10;
    double x = 16, line = y;
    for (auto* b : {addFrontAppBtn_, chooseAppBtn_, removeAppBtn_}) {
        const double w = std::min(fitWidthToTitle(b, 90, 24), I);
        if (x > 16 && x + w > W - 16) {
            x = 16;
            line += 36;
        }
        place(b, x, line, w, 28);
        x += w + 8;
    }
    y = line + 40;
    if (policyTitle_->isVisible() || selectedIgnoredIdentifier()) {
        place(policyDivider_, 16, y, I, 1);
        const double t = labelHeight(policyTitle_);
        place(policyTitle_, 16, y + 13, I, t);
        y = y + 13 + t + 8;
        const double G = std::min(fitWidthToTitle(gamePresetBtn_, 132, 22), I);
        const double B = std::min(fitWidthToTitle(blockAllBtn_, 84, 22), I);
        place(gamePresetBtn_, 16, y, G, 26);
        if (I >= G + 8 + B) {
            place(blockAllBtn_, 16 + G + 8, y, B, 26);
        } else {
            y += 32;
            place(blockAllBtn_, 16, y, B, 26);
        }
        y += 36;
        const double K = std::max((I - 12) / 2, 140.0);
        const auto& all = allAppExclusionFeatures;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const double row = double(i / 2) * 24;
            if (i == 6) place(policyChecks_.at(all[i]), 16, y + row, I, 20);
            else place(policyChecks_.at(all[i]), i % 2 == 0 ? 16 : 16 + K + 12, y + row, K, 20);
        }
        y += 96;
        if (!policyHint_->isHidden()) {
            const double d = wrappedHeight(policyHint_, I);
            place(policyHint_, 16, y, I, d);
            y += d + 8;
        }
    }
    if (ignoredStatus_->isHidden() || ignoredStatus_->text().isEmpty()) return y + 4;
    const double st = wrappedHeight(ignoredStatus_, I);
    place(ignoredStatus_, 16, y, I, st);
    return y + st + 12;
}

std::optional<std::string> GeneralSettingsPage::selectedIgnoredIdentifier() const {
    if (!ignoredList_) return std::nullopt;
    const int row = ignoredList_->selectedRow();
    if (row < 0 || row >= int(ignoredBundles_.size())) return std::nullopt;
    return ignoredBundles_[std::size_t(row)];
}

void GeneralSettingsPage::updateIgnoredAppsEmptyState(std::optional<std::string> select) {
    if (!ignoredList_) return;
    if (!select) select = selectedIgnoredIdentifier();
    const GeneralSettings shown = GeneralPageLogic::displayedIgnored(readStored().value_or(AppConfig::defaultConfig()), edits_.get());
    ignoredBundles_ = shown.ignoredBundleIdentifiers;
    if (!ignoredBundles_.empty()) {
        refreshDesktopEntryNames([page = QPointer<GeneralSettingsPage>(this)] {
            if (page && page->ignoredList_) page->updateIgnoredAppsEmptyState();
        });
    }
    std::vector<ExcludedAppsListView::Row> rows;
    for (const auto& identifier : ignoredBundles_) {
        const auto summary = GeneralPageLogic::policySummary(shown.policyForIgnoredIdentifier(identifier));
        const KitColor colour = summary.tone == GeneralPageLogic::PolicySummary::Tone::secondary ? ModernTheme::secondaryLabel()
                                : summary.tone == GeneralPageLogic::PolicySummary::Tone::accentBlue ? ModernTheme::accentBlueText()
                                                                                                    : ModernTheme::accentOrangeText();
        const std::string name = ignoredDisplayName(identifier);
        rows.push_back({qs(name), qs(name == identifier ? identifier : name + " (" + identifier + ")"), qs(summary.text), colour});
    }
    ignoredList_->setRows(std::move(rows));
    emptyIgnored_->setVisible(ignoredBundles_.empty());
    int index = -1;
    if (select) {
        if (auto it = std::ranges::find(ignoredBundles_, *select); it != ignoredBundles_.end()) index = int(it - ignoredBundles_.begin());
    }
    ignoredList_->selectRow(index);
    removeAppBtn_->setEnabled(selectedIgnoredIdentifier().has_value());
    refreshSelectedIgnoredAppPolicyPanel();
}

void GeneralSettingsPage::refreshSelectedIgnoredAppPolicyPanel() {
    const auto identifier = selectedIgnoredIdentifier();
    const bool shown = identifier.has_value();
    for (QWidget* v : std::initializer_list<QWidget*>{policyDivider_, policyTitle_, gamePresetBtn_, blockAllBtn_}) v->setVisible(shown);
    for (auto& [feature, check] : policyChecks_) check->setVisible(shown);
    if (!shown) {
        policyHint_->hide();
        relayoutCurrentView();
        return;
    }
    const auto policy = GeneralPageLogic::displayedIgnored(readStored().value_or(AppConfig::defaultConfig()), edits_.get())
                            .policyForIgnoredIdentifier(*identifier);
    const std::string name = ignoredDisplayName(*identifier);
    policyTitle_->setText(qs(L10n::tr("general.ignored_apps.policy.title", name)));
    policyTitle_->setToolTip(qs(name + " (" + *identifier + ")"));
    const bool game = policy.isGameKeepScrollInversion();
    gamePresetBtn_->setText(game ? qs(L10n::tr("general.ignored_apps.policy.preset_game_applied", name)) : loc("general.ignored_apps.policy.preset_game"));
    gamePresetBtn_->setEnabled(!game);
    const bool all = policy.isBlockAll();
    blockAllBtn_->setText(all ? qs(L10n::tr("general.ignored_apps.policy.preset_all_applied", name)) : loc("general.ignored_apps.policy.preset_all"));
    blockAllBtn_->setEnabled(!all);
    for (auto& [feature, check] : policyChecks_) check->setChecked(policy.disables(feature));
    policyHint_->setVisible(policy.isEmpty());
    relayoutCurrentView();
}

void GeneralSettingsPage::showIgnoredStatus(const QString& message, bool isError) {
    if (!ignoredStatus_) return;
    ignoredStatus_->setText(message);
    ignoredStatus_->setColor(isError ? ModernTheme::accentRedText() : ModernTheme::secondaryLabel());
    ignoredStatus_->setVisible(!message.isEmpty());
    relayoutCurrentView();
}

void GeneralSettingsPage::addIgnoredApplication(const ApplicationSelection& selection) {
    if (state_.expired()) return;
    const auto before = GeneralPageLogic::displayedIgnored(readStored().value_or(AppConfig::defaultConfig()), edits_.get()).ignoredBundleIdentifiers;
    const bool already = std::ranges::find(before, selection.bundleIdentifier) != before.end();
    const QString success = qs(L10n::tr(already ? "general.ignored_apps.already_added" : "general.ignored_apps.added", selection.name));
    submitIgnoredEdit(GeneralPageLogic::ignoredAppChange(selection.bundleIdentifier, true, selection.name), success, selection.bundleIdentifier);
}

void GeneralSettingsPage::submitIgnoredEdit(SettingsChange change, QString success, std::optional<std::string> select) {
    if (!edits_) return;
    const std::string key = change.id;
    std::weak_ptr<bool> alive = alive_;
    auto replied = std::make_shared<bool>(false);
    edits_->submit({{key, std::move(change)}}, false, [this, alive, key, success, select, replied](bool saved) {
        *replied = true;
        if (alive.expired()) return;
        if (saved) {
            showIgnoredStatus(success, false);
            updateIgnoredAppsEmptyState(select);
            return;
        }
        // Superseded by a later edit of the same application: that edit reports instead.
        const auto& failures = edits_->failures();
        if (const auto found = failures.find(key); found != failures.end()) showIgnoredStatus(qs(found->second), true);
        updateIgnoredAppsEmptyState(select);
    });
    // The list shows the draft while its write is pending.
    if (!*replied) updateIgnoredAppsEmptyState(select);
}

void GeneralSettingsPage::addFrontmostAppClicked() {
    const auto recent = options_.recentApplication ? options_.recentApplication() : sharedFrontmostTracker().lastExternalApplication();
    if (!recent || recent->bundleIdentifier.empty()) {
        updateRecentApplication();
        showIgnoredStatus(loc("general.ignored_apps.no_recent"), true);
        return;
    }
    const auto valid = ApplicationSelection::validated(recent->bundleIdentifier, recent->name);
    if (!valid) return;
    addIgnoredApplication(*valid);
}

void GeneralSettingsPage::chooseAppClicked() {
    if (!pickerRequest_) return;
    const ApplicationPickerClient client = options_.applicationPicker ? *options_.applicationPicker : liveApplicationPickerClient();
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<AppState> weak = state_;
    chooseAppBtn_->setEnabled(false);
    pickerRequest_->start(client, HostWindows::id(window()), L10n::tr("general.ignored_apps.btn_add_picker"),
                          [this, alive, weak](ApplicationPickerOutcome outcome) {
                              if (alive.expired() || weak.expired()) return;
                              chooseAppBtn_->setEnabled(true);
                              if (std::holds_alternative<ApplicationPickerOutcome::Invalid>(outcome.value)) {
                                  showIgnoredStatus(qs(localizedMessage(ConfigurationEditError::invalidApplication)), true);
                              } else if (const auto* selection = outcome.selection()) {
                                  addIgnoredApplication(*selection);
                              }
                          });
    if (!pickerRequest_->isActive()) chooseAppBtn_->setEnabled(true);
}

void GeneralSettingsPage::removeAppClicked() {
    const auto identifier = selectedIgnoredIdentifier();
    if (state_.expired() || !identifier) return;
    submitIgnoredEdit(GeneralPageLogic::ignoredAppChange(*identifier, false, ignoredDisplayName(*identifier)), loc("general.ignored_apps.removed"),
                      std::nullopt);
}

void GeneralSettingsPage::ignoredPolicyFeatureToggled(AppExclusionFeature feature, bool on) {
    const auto identifier = selectedIgnoredIdentifier();
    if (!identifier) return;
    auto policy = GeneralPageLogic::displayedIgnored(readStored().value_or(AppConfig::defaultConfig()), edits_.get()).policyForIgnoredIdentifier(*identifier);
    policy.setDisabled(on, feature);
    commitSelectedIgnoredAppPolicy(policy);
}

void GeneralSettingsPage::commitSelectedIgnoredAppPolicy(const AppExclusionPolicy& policy) {
    const auto identifier = selectedIgnoredIdentifier();
    if (state_.expired() || !identifier) return;
    const std::string name = ignoredDisplayName(*identifier);
    submitIgnoredEdit(GeneralPageLogic::ignoredPolicyChange(*identifier, policy, name), qs(L10n::tr("general.ignored_apps.policy.updated", name)),
                      *identifier);
}

void GeneralSettingsPage::updateRecentApplication() {
    if (!recentApp_) return;
    const auto recent = options_.recentApplication ? options_.recentApplication() : sharedFrontmostTracker().lastExternalApplication();
    addFrontAppBtn_->setEnabled(recent.has_value());
    if (recent) {
        recentApp_->setText(qs(L10n::tr("general.ignored_apps.recent_target", recent->name)));
        recentApp_->setToolTip(qs(recent->name + " (" + recent->bundleIdentifier + ")"));
    } else {
        recentApp_->setText(loc("general.ignored_apps.no_recent"));
        recentApp_->setToolTip(QString());
    }
}

// ---- Writes -------------------------------------------------------------------------------------

void GeneralSettingsPage::submitChange(std::optional<SettingsChange> change) {
    if (!edits_ || !change) return;
    const std::string key = change->id;
    edits_->submit({{key, std::move(*change)}}, false, {});
}

template <typename T>
void GeneralSettingsPage::submitValue(std::string_view key, T value) {
    submitChange(GeneralPageLogic::valueChange<T>(key, std::move(value)));
}

void GeneralSettingsPage::submitBool(std::string_view key, bool value) { submitChange(GeneralPageLogic::boolChange(key, value)); }
void GeneralSettingsPage::submitDouble(std::string_view key, double value) { submitChange(GeneralPageLogic::doubleChange(key, value)); }

void GeneralSettingsPage::smoothScrollToggled(bool on) {
    auto stop = effects_.stopScrollInterpolation;
    submitChange(GeneralPageLogic::boolChange("enableSmoothMouseScrolling", on, [stop, on]() -> std::optional<std::string> {
        if (!on && stop) stop();
        return std::nullopt;
    }));
    if (scrollPreview_) {
        scrollPreview_->isSmoothMode = on;
        scrollPreview_->syncModeControls();
    }
    refreshDependentControls();
}

void GeneralSettingsPage::edgeScrollToggled(bool on) {
    clearCornerConflictFeedback(true);
    submitChange(GeneralPageLogic::boolChange("enableEdgeScrollControl", on, [on]() -> std::optional<std::string> {
        if (!on) EdgeScrollManager::shared().reset();
        return std::nullopt;
    }));
}

void GeneralSettingsPage::shortcutLearningToggled(bool on) {
    submitChange(GeneralPageLogic::boolChange("enableKeyboardShortcutLearning", on, [on]() -> std::optional<std::string> {
        ShortcutLearningStore::shared().setKeyboardLearningEnabled(on);
        return std::nullopt;
    }));
}

void GeneralSettingsPage::journalToggled(bool on) {
    if (on) {
        submitBool("enableBehaviorJournal", true);
        return;
    }
    if (!effects_.confirmJournalClear || !effects_.confirmJournalClear()) {
        syncCommittedControls();
        return;
    }
    auto clear = effects_.clearJournal;
    SettingsChange::AsyncEffect erase = [clear](std::function<void(std::optional<std::string>)> done) {
        if (!clear) {
            done(std::nullopt);
            return;
        }
        clear([done](bool ok) { done(ok ? std::nullopt : std::optional<std::string>(L10n::tr("settings.journal.clear_failed"))); });
    };
    auto confirm = effects_.confirmJournalClear;
    // A retried change asks again before it erases anything.
    submitChange(GeneralPageLogic::boolChange("enableBehaviorJournal", false, {}, erase, [confirm, asked = std::make_shared<bool>(false)] {
        if (!*asked) return *asked = true;
        return confirm && confirm();
    }));
}

void GeneralSettingsPage::loginToggled(bool on) {
    if (!edits_) return;
    const GeneralSettingsEffects effects = effects_;
    edits_->submitEffect("launchAtLogin", SettingValue(on), [effects, on] { return GeneralPageLogic::loginEffect(effects, on); });
    if (effects_.loginState) updateLoginApprovalBanner(effects_.loginState());
}

void GeneralSettingsPage::clearClickCoachHistory() {
    QMessageBox box(window());
    box.setIcon(QMessageBox::Warning);
    box.setText(loc("general.click_coach.clear_confirm_title"));
    box.setInformativeText(loc("general.click_coach.clear_confirm_message"));
    auto* confirm = box.addButton(loc("general.click_coach.clear_confirm_confirm"), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(loc("gestures.modal.cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(qobject_cast<QPushButton*>(cancel));
    box.setEscapeButton(cancel);
    if (auto* push = qobject_cast<QPushButton*>(confirm)) push->setAutoDefault(false);
    box.exec();
    if (box.clickedButton() == confirm) (void)ClickCoachStore::shared().clearHistory();
}

// ---- Synchronisation ----------------------------------------------------------------------------

void GeneralSettingsPage::syncCommittedControls() {
    if (!feedback_ && edits_) return;
    auto s = state_.lock();
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    const GeneralSettings g = GeneralPageLogic::displayedGeneral(stored, edits_.get(), s ? &s->privacy() : nullptr);
    const std::pair<const char*, bool> switches[] = {
        {"enableEdgeScrollControl", g.enableEdgeScrollControl},
        {"invertMouseScrollDirection", g.invertMouseScrollDirection},
        {"enableSmoothMouseScrolling", g.enableSmoothMouseScrolling},
        {"enablePassiveClickCoach", g.enablePassiveClickCoach},
        {"showGestureTrail", g.showGestureTrail},
        {"showActionHUD", g.showActionHUD},
        {"hudInstantDismiss", g.hudInstantDismiss},
        {"holdRightClickForImmediateMenu", g.holdRightClickForImmediateMenu},
        {"soundFeedback", g.soundFeedback},
        {"enableTrackpadGestures", g.enableTrackpadGestures},
        {"enableGlobalEmergencyShortcuts", g.enableGlobalEmergencyShortcuts},
        {"enableBehaviorJournal", g.enableBehaviorJournal},
        {"enableKeyboardShortcutLearning", g.enableKeyboardShortcutLearning},
        {"enableBuiltInGameAndCADProtection", g.enableBuiltInGameAndCADProtection},
        {"enableWebCanvasSmartBypass", g.enableWebCanvasSmartBypass},
    };
    for (const auto& [key, on] : switches) {
        if (auto* row = toggleRow(key)) row->setOn(on);
    }
    updateClickCoachHintControl(g);

    // Launch at login comes from the autostart entry, never from the configuration.
    const auto login = effects_.loginState ? effects_.loginState() : LoginItemState::unavailable;
    if (auto* row = toggleRow("launchAtLogin")) {
        row->setOn(login == LoginItemState::enabled || login == LoginItemState::approvalRequired);
        row->setEnabled(login != LoginItemState::unavailable);
        row->setToolTip(login == LoginItemState::approvalRequired ? loc("settings.login.approval") : QString());
    }
    updateLoginApprovalBanner(login);
    if (edits_) {
        if (auto draft = edits_->draftValue<bool>("launchAtLogin");
            draft && ((*draft && login == LoginItemState::enabled) || (!*draft && login == LoginItemState::disabled))) {
            edits_->settleDraft("launchAtLogin");
        }
    }

    if (languagePopUp_) {
        const auto it = std::ranges::find(app_language::allCases, g.appLanguage);
        languagePopUp_->setCurrentIndex(it == app_language::allCases.end() ? 0 : int(it - app_language::allCases.begin()));
    }
    if (triggerPopUp_) {
        const auto it = std::ranges::find(allTriggerButtonTypes, g.triggerButton);
        triggerPopUp_->setCurrentIndex(it == allTriggerButtonTypes.end() ? 0 : int(it - allTriggerButtonTypes.begin()));
    }
    const auto setSlider = [](ModernSliderRow* row, double value) {
        if (!row) return;
        row->setValue(value);
        if (row->valueFormatter) row->setFormattedValueText(row->valueFormatter(value));
    };
    setSlider(widthRow_, g.trailWidth);
    setSlider(thresholdRow_, g.minStrokeDistance);
    setSlider(scrollSpeedRow_, g.smoothScrollSpeed);
    setSlider(pointerSpeedRow_, g.externalMousePointerSpeed);
    for (std::size_t i = 0; i < cornerPopUps_.size(); ++i) {
        if (!cornerPopUps_[i]) continue;
        const auto found = std::ranges::find(allEdgeScrollActions, action(g.cornerScroll, allScreenCorners[i]));
        cornerPopUps_[i]->setCurrentIndex(found == allEdgeScrollActions.end() ? 0 : int(found - allEdgeScrollActions.begin()));
    }
    if (cornerInvertCheck_) cornerInvertCheck_->setChecked(g.cornerScroll.invertDirection);
    setSlider(cornerZoneSizeRow_, g.cornerScroll.effectiveCornerZoneSize());
    if (scrollPreview_ && scrollPreview_->isSmoothMode != g.enableSmoothMouseScrolling) {
        scrollPreview_->isSmoothMode = g.enableSmoothMouseScrolling;
        scrollPreview_->syncModeControls();
    }
    if (sideButtonsTitle_) {
        const SideButtonMappingConfig mapping = GeneralPageLogic::displayedSideButtons(stored, edits_.get());
        const bool flags[] = {mapping.useButton2ForGesture, mapping.useButton3ForGesture, mapping.useButton4ForGesture, mapping.useButton5ForGesture};
        for (std::size_t i = 0; i < SideButtonControls::rows.size(); ++i) {
            const int number = SideButtonControls::rows[i].number;
            QComboBox* popup = sideButtonPopUps_[i];
            popup->setCurrentIndex(SideButtonControls::presetIndex(mapping, number));
            // Custom… opens no editor while the button's write is on its way.
            const int customIndex = int(std::ranges::find(allSideButtonPresets, SideButtonPreset::custom) - allSideButtonPresets.begin());
            const bool pending = edits_ && edits_->hasPendingWrite("sideButton" + std::to_string(number) + "Action");
            popup->setItemText(customIndex, qs(SideButtonControls::customItemTitle(mapping, number)));
            popup->setItemData(customIndex, pending ? loc("settings.save.working") : QVariant(), Qt::ToolTipRole);
            if (auto* model = qobject_cast<QStandardItemModel*>(popup->model())) {
                if (auto* item = model->item(customIndex)) item->setEnabled(!pending);
            }
            sideButtonGestureChecks_[i]->setChecked(flags[i]);
        }
    }
    if (feelSegment_) feelSegment_->setSelectedSegment(GeneralPageLogic::feelPresetIndex(g.minStrokeDistance));
    if (feelDesc_) feelDesc_->setText(loc(GeneralPageLogic::feelPresetDescriptionKey(g.minStrokeDistance)));
    if (trailSegment_) trailSegment_->setSelectedSegment(GeneralPageLogic::trailPresetIndex(g.trailWidth));
    const auto selected = GeneralPageLogic::colorPresetIndex(g.trailColorHex);
    for (std::size_t i = 0; i < colorButtons_.size(); ++i) {
        colorButtons_[i]->setSwatchSelected(selected == i);
        colorButtons_[i]->setAccessibleDescription(selected == i ? loc("general.color.selected") : QString());
    }
    refreshDependentControls();
    if (feedback_) feedback_->refresh();
    relayoutCurrentView();
}

// ---- Frame --------------------------------------------------------------------------------------

void GeneralSettingsPage::relayoutCurrentView() {
    if (!document_) return;
    const double W = std::max(width(), 1);
    const double H = height();
    const double h = feedback_ ? feedback_->layout(this, SettingsSaveFeedback::visibleWidth(W, std::clamp(W - 48, 320.0, 960.0))) : 0;
    scroll_->setGeometry(0, 0, int(W), int(std::max(H - h, 0.0)));
    double U = scroll_->viewport()->width() > 0 ? scroll_->viewport()->width() : W;
    U = std::max(U, 1.0);
    const double contentWidth = std::clamp(U - 48, 320.0, 960.0);
    const double contentX = std::floor((U - contentWidth) / 2);
    layoutAllCards(contentWidth, contentX, U, std::max(H - h, 0.0));
}

void GeneralSettingsPage::layoutAllCards(double contentWidth, double contentX, double documentWidth, double viewportHeight) {
    const double t = labelHeight(title_);
    place(title_, contentX, 20, contentWidth, t);
    const double s = wrappedHeight(subtitle_, contentWidth);
    place(subtitle_, contentX, 20 + t + 4, contentWidth, s);
    double y = 20 + t + 4 + s + 16;
    bool any = false;
    for (GeneralCard c : GeneralPageLogic::cards(scope_)) {
        double h = 0;
        QWidget* view = nullptr;
        switch (c) {
            case GeneralCard::top: h = layoutTopCard(contentWidth); break;
            case GeneralCard::stroke: h = layoutStrokeCard(contentWidth); break;
            case GeneralCard::toggles: h = layoutTogglesCard(contentWidth); break;
            case GeneralCard::backup: h = layoutBackupCard(contentWidth); view = backup_; break;
            case GeneralCard::excludedApps: h = layoutExcludedAppsCard(contentWidth); break;
            case GeneralCard::sideButtons: h = layoutSideButtonsCard(contentWidth); break;
        }
        if (!view) view = card(c);
        if (!view || h <= 0) continue;
        place(view, contentX, y, contentWidth, h);
        y += h + 16;
        any = true;
    }
    if (any) y += 8;
    document_->setGeometry(0, 0, int(documentWidth), int(std::ceil(std::max(y, viewportHeight))));
}

void GeneralSettingsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayoutCurrentView();
}

void GeneralSettingsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The four pages share one session: the page on screen is the one it reports to.
    if (edits_) {
        std::weak_ptr<bool> alive = alive_;
        edits_->onChange = [this, alive] {
            if (alive.expired()) return;
            // The excluded list follows its drafts and their outcome like every other control.
            if (ignoredList_) updateIgnoredAppsEmptyState();
            syncCommittedControls();
        };
    }
    if (ignoredList_) {
        updateIgnoredAppsEmptyState();
        updateRecentApplication();
    }
    // The desktop's hot corners are read when the page is shown and when its file changes, not
    // on every committed change (a slider's every step).
    hotCornersRead_ = false;
    if (cornerConflictBanner_) {
        watchDesktopHotCorners();
        // GNOME's answer comes from gsettings off the main thread: read once more when it is in.
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        if (!options_.hotCornerDetector && desktop && std::string_view(desktop).find("GNOME") != std::string_view::npos) {
            QPointer<GeneralSettingsPage> self(this);
            QTimer::singleShot(1500, this, [self] {
                if (!self || !self->isVisible()) return;
                self->hotCornersRead_ = false;
                self->syncCommittedControls();
            });
        }
    }
    syncCommittedControls();
}

void GeneralSettingsPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (pickerRequest_ && pickerRequest_->isActive()) pickerRequest_->cancel();
    if (chooseAppBtn_) chooseAppBtn_->setEnabled(true);
}

// ---- Disclosure and search ----------------------------------------------------------------------

void GeneralSettingsPage::toggleMouseAdvancedDisclosure() {
    mouseExpanded_ = !mouseExpanded_;
    if (mouseDisclosure_) mouseDisclosure_->setExpandedState(mouseExpanded_);
    refreshDependentControls();
    relayoutCurrentView();
}

void GeneralSettingsPage::toggleStrokeAdvancedDisclosure() {
    strokeExpanded_ = !strokeExpanded_;
    if (strokeDisclosure_) strokeDisclosure_->setExpandedState(strokeExpanded_);
    relayoutCurrentView();
}

void GeneralSettingsPage::toggleFeedbackAdvancedDisclosure() {
    feedbackExpanded_ = !feedbackExpanded_;
    if (feedbackDisclosure_) feedbackDisclosure_->setExpandedState(feedbackExpanded_);
    relayoutCurrentView();
}

void GeneralSettingsPage::toggleLearningAdvancedDisclosure() {
    learningExpanded_ = !learningExpanded_;
    if (learningDisclosure_) learningDisclosure_->setExpandedState(learningExpanded_);
    relayoutCurrentView();
}

void GeneralSettingsPage::prepareToRevealSearchTarget(QWidget* view) {
    if (!view) return;
    const auto within = [view](QWidget* holder) { return holder && (holder == view || holder->isAncestorOf(view)); };
    switch (scope_) {
        case GeneralPageScope::mouseAndScroll:
            if (!mouseExpanded_ && (within(pointerSpeedRow_) || within(scrollSpeedRow_) || within(cornerZoneSizeRow_) || within(cornerInvertCheck_)))
                toggleMouseAdvancedDisclosure();
            break;
        case GeneralPageScope::triggerAndFeedback:
            if (!strokeExpanded_ && (within(thresholdRow_) || within(widthRow_))) {
                toggleStrokeAdvancedDisclosure();
            } else if (!feedbackExpanded_ && (within(toggleRow("hudInstantDismiss")) || within(toggleRow("holdRightClickForImmediateMenu")) ||
                                              within(toggleRow("soundFeedback")) || within(toggleRow("enablePassiveClickCoach")))) {
                toggleFeedbackAdvancedDisclosure();
            }
            break;
        case GeneralPageScope::systemPreferences:
            if (!learningExpanded_ && (within(toggleRow("enableKeyboardShortcutLearning")) || within(toggleRow("enableBehaviorJournal")) ||
                                       within(manageRecordsBtn_) || within(clearHistoryBtn_)))
                toggleLearningAdvancedDisclosure();
            break;
        default: break;
    }
}

} // namespace morvane::app

#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"

namespace morvane::app {

void registerGeneralSettingsPages() {
    const auto page = [](GeneralPageScope scope) {
        return [scope](SettingsWindow& window) -> QWidget* {
            GeneralSettingsPage::Options options;
            std::weak_ptr<AppState> state = window.appState();
            options.openShortcutLearningManager = [state](QWidget* page) {
                QPointer<QWidget> window = page ? page->window() : nullptr;
                auto manager = ShortcutLearningWindows::presentShortcutLearningManager(state, window);
                if (!manager) return;
                // A shortcut chosen there becomes the page's own candidate: a free stroke and the
                // "added by you" rationale, in the confirmation card over the page's window.
                manager->onSelectForGestureCreation = [state, window](const std::string& bundleId, const std::string& appName,
                                                                      const std::string& title, const ShortcutAction& shortcut) {
                    const auto s = state.lock();
                    if (!s) return;
                    const auto candidate = LearnedShortcutEntries::manualGestureCandidate(s->readCurrentConfiguration(), bundleId, appName,
                                                                                          title, shortcut, platform::clock().wall());
                    ShortcutLearningWindows::presentShortcutGestureCard(state, candidate, window.data());
                };
            };
            return new GeneralSettingsPage(window.appState(), scope, std::move(options));
        };
    };
    SettingsWindow::registerPageFactory(SettingsSearchPage::mouseScroll, page(GeneralPageScope::mouseAndScroll));
    SettingsWindow::registerPageFactory(SettingsSearchPage::triggerFeedback, page(GeneralPageScope::triggerAndFeedback));
    SettingsWindow::registerPageFactory(SettingsSearchPage::general, page(GeneralPageScope::systemPreferences));
    SettingsWindow::registerPageFactory(SettingsSearchPage::excludedApps, page(GeneralPageScope::excludedApps));
    // The recent application is remembered from launch on, not from the page's first showing.
    sharedFrontmostTracker().refresh();
}

} // namespace morvane::app
