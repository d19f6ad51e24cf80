/*
 * Builds the window switcher's settings page and keeps it in step with the stored configuration.
 * An edit goes from a control through submitBool or submitChoice into the "switcher" edit session;
 * the session's onChange and the configuration notification both lead back to syncControls. That
 * method pushes one displayed configuration into the controls and the mockup, then has
 * refreshDynamicStatuses renew the banner and the permission line. There is no layout manager:
 * layOut places the widgets by arithmetic, so a change of text or visibility has to be followed by
 * another call to it. Callbacks that Qt does not disconnect hold a weak copy of alive_ and test it
 * before touching the page.
 */
#include "MorvaneApp/UI/Settings/Switcher/WindowSwitcherSettingsPage.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Switcher/SwitcherHotkeyConflict.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
// Halves round away from zero, as std::round does: 12.5 becomes 13. Used for centring, so that an
// odd leftover gives a whole coordinate.
double nearest(double v) { return std::round(v); }

// The tooltip repeats the text because layOut gives the caption whatever width the popup beside it
// leaves.
KitLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = createCleanLabel(text, 13, FontWeight::medium, ModernTheme::label(), Qt::AlignLeft, parent);
    label->setToolTip(text);
    return label;
}

// Rounded up because place() rounds to the nearest integer: a measured 30.2 would become 30 there
// and cut the last line, while 31 holds it.
double wrapH(const KitLabel* label, double width) {
    return std::ceil(ModernUI::measuredWrappedHeight(TextMeasurer::qt(), label->text(), label->font(), width));
}
double lineH(const KitLabel* label) { return std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), label->font())); }
// Never below 1, so a label whose size hint is empty or invalid still gets a usable height for the
// centring sums.
double labelH(const KitLabel* label) { return std::max(std::ceil(double(label->sizeHint().height())), 1.0); }
// Width of the content column: 24 points of margin on each side, held between 520 and 960. A width
// of 670 gives 622, 500 gives 520 (wider than the space itself, which layOut answers with sideways
// scrolling) and 1200 gives 960.
double col(double w) { return std::min(std::max(w - 48, 520.0), 960.0); }

// Every widget geometry on this page passes through here. Position and size are rounded
// separately, and a negative size becomes 0, so the callers may subtract margins without checking
// the result.
void place(QWidget* w, double x, double y, double width, double height) {
    w->setGeometry(QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(std::max(width, 0.0))), int(std::lround(std::max(height, 0.0)))));
}

// Matches on the enum value that fillPopup stored as item data, not on the title, so it doesn't
// depend on the language. Without a match the selection stays as it was. Selecting in code does
// not emit QComboBox::activated, so calling this writes no setting; a caller that wants it stored
// must submit it as well.
template <typename T>
void selectItem(GlassPopupButton* popup, T value) {
    for (int i = 0; i < popup->count(); ++i) {
        const QVariant data = popup->itemData(i);
        if (data.isValid() && data.toInt() == int(value)) {
            popup->setCurrentIndex(i);
            return;
        }
    }
}

// The integer stored with each title is what selectItem compares and what submitChoice casts back
// to T, so a popup must be filled and submitted with the same enum type.
template <typename T, std::size_t N>
void fillPopup(GlassPopupButton* popup, const std::array<T, N>& cases) {
    for (const T value : cases) popup->addItem(QString::fromStdString(displayName(value)), int(value));
}

} // namespace

// ---- Private views --------------------------------------------------------------------------

ConflictBannerView::ConflictBannerView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("switcher.conflictBox")); }

// The rectangle is pulled in by half the pen width because Qt centres a stroke on the path: with a
// 0.75 border the inset is 0.375, and the whole line stays inside the widget instead of losing its
// outer half.
void ConflictBannerView::paintEvent(QPaintEvent*) {
    const Appearance ap = KitAppearance::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = ap.increasedContrast ? 1.0 : 0.75;
    p.setPen(QPen(ModernTheme::accentOrange().withAlpha(ap.dark ? 0.36 : 0.28).resolve(ap), border));
    p.setBrush(ModernTheme::accentOrange().withAlpha(ap.dark ? 0.13 : 0.09).resolve(ap));
    p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 10, 10);
}

// The drawing below is laid out for this size; layOut places the view at the same 204 by 118, so
// the two have to change together.
MiniSwitcherMockupView::MiniSwitcherMockupView(QWidget* parent) : QWidget(parent) { resize(204, 118); }

// Joins the modifier's desktop name and the arrow-to-bar sign for the Tab key. The name is passed
// with its explicit length, so it need not end in a null character.
QString MiniSwitcherMockupView::pillText(WindowSwitcherPrimaryModifier modifier) {
    // The key as this desktop's keyboards name it.
    return QString::fromUtf8(desktopName(modifier).data(), qsizetype(desktopName(modifier).size())) + QStringLiteral(" \u21E5");
}

// Centres three cards 56 wide set 64 apart: they span 2 * 64 + 56 = 184, so a width of 204 puts
// the first at 10 and the last ends at 194.
double MiniSwitcherMockupView::firstCardX(double width) { return nearest((width - 184) / 2); }

// Draws from config and contentAlpha alone, which the page sets from outside; each place that sets
// them calls update() afterwards, since assigning them repaints nothing.
void MiniSwitcherMockupView::paintEvent(QPaintEvent*) {
    const Appearance ap = KitAppearance::of(this);
    const bool dark = ap.dark;
    const double h = ap.increasedContrast ? 1.0 : 0.5;
    const QColor ink = dark ? Qt::white : Qt::black;
    auto inkAt = [&](double a) {
        QColor c = ink;
        c.setAlphaF(a);
        return c;
    };
    auto accentAt = [&](double a) { return ModernTheme::accentBlue().withAlpha(a).resolve(ap); };
    const QColor rowFill = inkAt(dark ? 0.065 : 0.045), iconFill = inkAt(dark ? 0.18 : 0.14), imageFill = inkAt(dark ? 0.10 : 0.07);
    const QColor barFill = inkAt(dark ? 0.28 : 0.22), selFill = accentAt(dark ? 0.22 : 0.12), selBorder = accentAt(dark ? 0.72 : 0.60);
    const QColor selIcon = accentAt(dark ? 0.78 : 0.72), selBar = ModernTheme::label().withAlpha(0.65).resolve(ap);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted after it, so the whole miniature fades as one when the page
    // dims it.
    p.setOpacity(contentAlpha);
    // Sets both brush and pen on every call. Leaving the pen out for an unstroked box would let
    // the previous box's border carry over to it.
    auto box = [&](QRectF r, double radius, QColor fill, std::optional<std::pair<QColor, double>> stroke = std::nullopt) {
        p.setBrush(fill);
        if (stroke) p.setPen(QPen(stroke->first, stroke->second));
        else p.setPen(Qt::NoPen);
        p.drawRoundedRect(r, radius, radius);
    };
    const double W = width();
    QColor panel = QColor::fromRgbF(dark ? 0.13 : 0.95, dark ? 0.13 : 0.95, dark ? 0.13 : 0.95, dark ? 0.92 : 0.96);
    box(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, panel, std::pair{inkAt(dark ? 0.10 : 0.08), h});
    QColor pill = Qt::white;
    pill.setAlphaF(dark ? 0.11 : 0.96);
    box(QRectF(10, 8, 52, 20), 5, pill, std::pair{inkAt(dark ? 0.12 : 0.10), h});
    const QFont font = SafeAttributedText::qtFont(SafeAttributedText::monospacedFontSpec(11, FontWeight::semibold));
    const QString text = pillText(config.primaryModifier);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(ModernTheme::label().resolve(ap));
    const double tw = metrics.horizontalAdvance(text), th = metrics.height();
    // drawText takes the baseline at this point, not the top edge, hence the ascent added to the
    // centred top. Flooring keeps the text on whole coordinates inside the 52 by 20 pill.
    p.drawText(QPointF(10 + std::floor((52 - tw) / 2), 8 + std::floor((20 - th) / 2) + metrics.ascent()), text);

    // One list entry: background, icon square and title bar. The insets count from the row's own
    // corner, and barTrim is what the bar's width lacks against the row: a compact row of 184 with
    // a trim of 36 has a bar of 148 that starts at 24 and stops 12 short of the right edge. The
    // 20.5 threshold separates the two row heights in use, 21 and 20, to pick the corner radius.
    auto listRow = [&](QRectF row, bool selected, double iconInset, double iconTop, double barInset, double barTop, double barTrim) {
        box(row, row.height() > 20.5 ? 5 : 4.5, selected ? selFill : rowFill, selected ? std::optional(std::pair{selBorder, h}) : std::nullopt);
        box(QRectF(row.x() + iconInset, row.y() + iconTop, 12, 12), 3, selected ? selIcon : iconFill);
        box(QRectF(row.x() + barInset, row.y() + barTop, row.width() - barTrim, 5), 2.5, selected ? selBar : barFill);
    };
    // In each style the middle entry (i == 1) is drawn as the selected one.
    switch (config.layoutStyle) {
        case WindowSwitcherLayoutStyle::compactList:
            for (int i = 0; i < 3; ++i) listRow(QRectF(10, 34 + 25 * i, W - 20, 21), i == 1, 6, 4.5, 24, 8, 36);
            break;
        case WindowSwitcherLayoutStyle::autoSmart: {
            // Rows start at 34, 58 and 82, so the last ends at 102, level with the bottom of the
            // preview pane (34 + 68). At a width of 204 the pane runs from 112 to 194 and keeps
            // the 10-point margin of the list on the left.
            for (int i = 0; i < 3; ++i) listRow(QRectF(10, 34 + 24 * i, 96, 20), i == 1, 5, 4, 21, 7.5, 27);
            const QRectF pane(112, 34, W - 122, 68);
            box(pane, 6, rowFill, std::pair{inkAt(dark ? 0.10 : 0.08), h});
            box(QRectF(pane.x() + 6, pane.y() + 6, pane.width() - 12, 40), 4, imageFill);
            box(QRectF(pane.x() + 6, pane.y() + 53, pane.width() - 18, 5), 2.5, ModernTheme::secondaryLabel().withAlpha(0.45).resolve(ap));
            break;
        }
        case WindowSwitcherLayoutStyle::cards: {
            const double x0 = firstCardX(W);
            for (int i = 0; i < 3; ++i) {
                const double x = x0 + 64 * i;
                const bool selected = i == 1;
                box(QRectF(x, 36, 56, 68), 7, selected ? selFill : rowFill, selected ? std::optional(std::pair{selBorder, 1.0}) : std::nullopt);
                // With thumbnails on, a card shows an image above a small icon and title; with
                // them off, a larger centred icon takes the image's place. The thumbnail switch
                // therefore changes the mockup in this style alone.
                if (config.showThumbnails) {
                    box(QRectF(x + 6, 43, 44, 28), 4, imageFill);
                    box(QRectF(x + 6, 78, 14, 14), 3, selected ? selIcon : iconFill);
                    box(QRectF(x + 24, 82.5, 26, 5), 2.5, barFill);
                } else {
                    box(QRectF(x + 28 - 12, 49, 24, 24), 6, selected ? selIcon : iconFill);
                    box(QRectF(x + 8, 82, 40, 5), 2.5, selected ? selBar : barFill);
                }
            }
            break;
        }
    }
}

// ---- The page -------------------------------------------------------------------------------

WindowSwitcherSettingsPage::WindowSwitcherSettingsPage(std::weak_ptr<AppState> state, QWidget* parent)
    : WindowSwitcherSettingsPage(std::move(state), Services::live(), parent) {}

// The image permission is asked for at each call rather than captured once, so a grant made while
// the page is open is seen at the next refresh. contestedKeyGrabs stays empty on purpose:
// refreshDynamicStatuses then takes the conflict from SwitcherHotkeyConflict::live.
WindowSwitcherSettingsPage::Services WindowSwitcherSettingsPage::Services::live() {
    return Services{.windowImagesAvailable = [] { return PermissionManager::shared().isScreenRecordingGranted(); }, .contestedKeyGrabs = {}};
}

// The session has to be fetched before buildPage runs, because building attaches the feedback view
// and onChange to it and reads the displayed values through it. If AppState is already gone the
// page is still built, without session, feedback or configuration observer, and its edits are
// dropped.
WindowSwitcherSettingsPage::WindowSwitcherSettingsPage(std::weak_ptr<AppState> state, Services services, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), services_(std::move(services)) {
    setObjectName(QStringLiteral("switcher.page"));
    if (auto s = state_.lock()) {
        edits_ = s->settingsSession("switcher");
        configurationCenter_ = s->configuration().notifications;
    }
    std::weak_ptr<bool> alive = alive_;
    if (configurationCenter_) {
        configObserver_ = configurationCenter_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt,
                                                            [alive, this](const platform::Notification&) {
                                                                // The work is posted instead of done inside the
                                                                // notification, so the page can be destroyed between
                                                                // the two. That is why the check sits in the inner
                                                                // lambda, right before the member is used.
                                                                platform::MainLoop::shared().post([alive, this] {
                                                                    if (!alive.expired()) handleConfigurationChanged();
                                                                });
                                                            });
    }
    // Sets the interval without starting the timer; it runs from showEvent to hideEvent.
    statusTimer_.setInterval(2000);
    connect(&statusTimer_, &QTimer::timeout, this, [this] { refreshDynamicStatuses(); });
    resize(670, 600);
    buildPage();
}

// Each observer has to be removed from the centre it was added to: the configuration's own for
// one, the default centre for the other. Work already posted to the main loop can't be taken back
// and is stopped by the alive check instead.
WindowSwitcherSettingsPage::~WindowSwitcherSettingsPage() {
    *alive_ = false;
    statusTimer_.stop();
    if (configurationCenter_ && configObserver_) configurationCenter_->removeObserver(configObserver_);
    if (activationObserver_) platform::NotificationCenter::defaultCenter().removeObserver(activationObserver_);
}

// Empty once AppState is gone. Callers have to cope with that, since the page holds the state
// weakly and doesn't keep it alive.
std::optional<AppConfig> WindowSwitcherSettingsPage::readStored() const {
    auto s = state_.lock();
    if (!s) return std::nullopt;
    return s->readCurrentConfiguration();
}

// The single source for what the page shows: the stored values with the session's edits laid over
// them, then the chord in force. The controls, the mockup and the preview panel all read it, so
// they agree while a write is still pending.
WindowSwitcherConfig WindowSwitcherSettingsPage::displayedSwitcherConfig() const {
    const auto stored = readStored();
    // The key the switcher opens with, a factory chord left to the window manager's included.
    return SwitcherChordInForce::shared().inForce(
        SwitcherPageState::displayedConfig(stored ? std::optional(stored->windowSwitcher) : std::nullopt, edits_.get()));
}

// The key does three jobs: it names the setting submitBool writes, finds the row again in
// toggleRow, and selects special cases such as the thumbnail switch. The frame is a placeholder,
// as layOut sets the real one from the row's fitting height.
ModernToggleRow* WindowSwitcherSettingsPage::makeRow(QWidget* card, const char* key, const char* icon, const char* titleKey,
                                                     const char* subtitleKey, const char* identifier, bool on) {
    auto* row = new ModernToggleRow(QRectF(0, 0, 600, 46), QString::fromLatin1(icon), loc(titleKey), loc(subtitleKey), on, true, card);
    row->setObjectName(QString::fromLatin1(identifier));
    std::weak_ptr<bool> alive = alive_;
    // The closure needs its own std::string, because the key arrives as a bare pointer and the
    // toggle happens long after this method has returned.
    const std::string settingsKey = key;
    row->onToggle = [this, alive, settingsKey](bool isOn) {
        if (alive.expired()) return;
        submitBool(settingsKey, isOn);
        // The permission line depends on whether thumbnails are wanted, so it is renewed at once
        // instead of at the next timer tick.
        if (settingsKey == "windowSwitcherThumbnails") refreshDynamicStatuses();
    };
    rows_.push_back({key, row});
    return row;
}

// Returns null for a key that makeRow never registered. syncControls and layOut use the result
// without a check, so each key they name needs its makeRow call in buildPage.
ModernToggleRow* WindowSwitcherSettingsPage::toggleRow(std::string_view key) const {
    for (const auto& r : rows_) {
        if (r.key == key) return r.row;
    }
    return nullptr;
}

// Runs once, from the constructor. It creates the widgets without final positions; the
// syncControls call at the end fills in values, texts and geometry.
void WindowSwitcherSettingsPage::buildPage() {
    if (edits_) {
        feedback_ = new SettingsSaveFeedback(SaveFeedbackSource::of(edits_), QStringLiteral("switcher"), this);
        std::weak_ptr<bool> alive = alive_;
        // The destructor leaves this callback in the session, so a session that outlives the page
        // may still call it; the alive check turns such a call into nothing.
        edits_->onChange = [this, alive] {
            if (!alive.expired() && !state_.expired()) syncControls();
        };
    }
    scrollView_ = ModernUI::makeOverlayScrollView(this);
    documentView_ = ModernUI::makeScrolledDocument(scrollView_, QStringLiteral("switcher.document"), QSize(670, 860));
    // The feedback view was created before the scroll view, and Qt stacks later siblings on top,
    // so without this the scroll view would cover it.
    if (feedback_) feedback_->raise();

    titleLabel_ = createCleanLabel(loc("switcher.title"), 20, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, documentView_);
    titleLabel_->setToolTip(titleLabel_->text());
    headerInfoBtn_ = HelpInfoButton::topic(QStringLiteral("info_popover.window_switcher"), titleLabel_->text(), HelpInfoButton::Edge::maxY, documentView_);
    subtitleLabel_ = ModernUI::makeWrappingLabel(loc("switcher.subtitle"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft,
                                                 documentView_);
    conflictBannerBox_ = new ConflictBannerView(documentView_);
    conflictBannerIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("exclamationmark.triangle.fill"), 14.5, ModernTheme::accentOrangeText(), 20,
                                                        conflictBannerBox_);
    conflictBannerLabel_ = ModernUI::makeWrappingLabel(QString::fromStdString(SwitcherPageState::externalSwitcherBanner(std::nullopt)), 12, FontWeight::medium, ModernTheme::label(),
                                                       Qt::AlignLeft, conflictBannerBox_);
    conflictBannerLabel_->setObjectName(QStringLiteral("switcher.conflictBanner"));
    conflictRefreshBtn_ = new ModernGlassButton(loc("switcher.perm.refresh"), ModernGlassButtonKind::secondary, conflictBannerBox_);
    conflictRefreshBtn_->setControlSize(KitControlSize::small);
    conflictRefreshBtn_->setObjectName(QStringLiteral("switcher.conflictButton"));
    // One button with two roles, decided by the last refresh. While offeredModifier_ is set it
    // picks that modifier and stores it, which takes the explicit modifierChanged() call because
    // selecting in code emits no activated signal. In either case the statuses are read again
    // afterwards.
    connect(conflictRefreshBtn_, &QAbstractButton::clicked, this, [this] {
        if (offeredModifier_) {
            selectItem(modifierPopUp_, *offeredModifier_);
            modifierChanged();
        }
        refreshDynamicStatuses();
    });
    conflictBannerBox_->hide();

    // Taken once to give the switches their starting state; from then on syncControls sets them.
    const WindowSwitcherConfig c = displayedSwitcherConfig();
    // Card 1: switching and shortcuts.
    triggerCard_ = new ModernCardBox(QRectF(), 12, documentView_);
    triggerCard_->setObjectName(QStringLiteral("switcher.triggerCard"));
    makeRow(triggerCard_, "windowSwitcherEnabled", "rectangle.stack.fill", "switcher.toggle.enabled.title", "switcher.toggle.enabled.subtitle",
            "switcher.enabled", c.enabled);
    modifierTitleLabel_ = captionLabel(loc("switcher.modifier.title"), triggerCard_);
    modifierPopUp_ = new GlassPopupButton(triggerCard_);
    modifierPopUp_->setObjectName(QStringLiteral("switcher.modifier"));
    fillPopup(modifierPopUp_, allWindowSwitcherPrimaryModifiers);
    // activated fires for a choice made by the person, not for setCurrentIndex. With
    // currentIndexChanged, each syncControls would submit the values it had just displayed.
    connect(modifierPopUp_, qOverload<int>(&QComboBox::activated), this, [this](int) { modifierChanged(); });
    makeRow(triggerCard_, "windowSwitcherTab", "keyboard", "switcher.toggle.tab.title", "switcher.toggle.tab.subtitle", "switcher.tab",
            c.enableTabShortcut);
    makeRow(triggerCard_, "windowSwitcherBackquote", "macwindow.badge.plus", "switcher.toggle.backquote.title", "switcher.toggle.backquote.subtitle",
            "switcher.backquote", c.enableSameAppBackquoteShortcut);
    mockupView_ = new MiniSwitcherMockupView(triggerCard_);
    previewBtn_ = new ModernGlassButton(loc("switcher.preview_btn"), ModernGlassButtonKind::secondary, triggerCard_);
    previewBtn_->setLeadingSymbol(QStringLiteral("eye"), 13);
    previewBtn_->setObjectName(QStringLiteral("switcher.preview"));
    connect(previewBtn_, &QAbstractButton::clicked, this, [this] { previewClicked(); });

    // Card 2: the panel's look.
    visualCard_ = new ModernCardBox(QRectF(), 12, documentView_);
    layoutTitleLabel_ = captionLabel(loc("switcher.layout.title"), visualCard_);
    layoutPopUp_ = new GlassPopupButton(visualCard_);
    layoutPopUp_->setObjectName(QStringLiteral("switcher.layout"));
    fillPopup(layoutPopUp_, allWindowSwitcherLayoutStyles);
    connect(layoutPopUp_, qOverload<int>(&QComboBox::activated), this, [this](int) { layoutChanged(); });
    makeRow(visualCard_, "windowSwitcherAutoSmartSplit", "sidebar.right", "switcher.toggle.smart_split.title", "switcher.toggle.smart_split.subtitle",
            "switcher.smartSplit", c.autoSmartSplitForManyWindows);
    visualDivider_ = new ModernHairlineDivider(visualCard_);
    auto* thumbnails = makeRow(visualCard_, "windowSwitcherThumbnails", "photo.on.rectangle.angled", "switcher.toggle.thumbnails.title",
                               "switcher.toggle.thumbnails.subtitle", "switcher.thumbnails", c.showThumbnails);
    thumbnails->setInfoPopover(loc("info_popover.switcher_privacy.title"), loc("info_popover.switcher_privacy.body"), std::nullopt,
                               QStringLiteral("helpInfo.info_popover.switcher_privacy"));
    permStatusLabel_ = ModernUI::makeWrappingLabel(QString(), 12, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, visualCard_);
    permStatusLabel_->setObjectName(QStringLiteral("switcher.permStatus"));
    openScreenPermBtn_ = new ModernGlassButton(loc("switcher.perm.open_settings"), ModernGlassButtonKind::primary, visualCard_);
    openScreenPermBtn_->setControlSize(KitControlSize::small);
    openScreenPermBtn_->setObjectName(QStringLiteral("switcher.openScreenPerm"));
    // Needs nothing from the page. What the person changes in the system settings is noticed by
    // the later refreshes: on activation, on the timer or through the refresh button.
    connect(openScreenPermBtn_, &QAbstractButton::clicked, this, [] { PermissionManager::shared().recheckScreenRecordingAndOpenSettings(); });
    refreshPermBtn_ = new ModernGlassButton(loc("switcher.perm.refresh"), ModernGlassButtonKind::secondary, visualCard_);
    refreshPermBtn_->setControlSize(KitControlSize::small);
    refreshPermBtn_->setObjectName(QStringLiteral("switcher.refreshPerm"));
    connect(refreshPermBtn_, &QAbstractButton::clicked, this, [this] { refreshDynamicStatuses(); });

    // Card 3: what the switcher lists.
    scopeCard_ = new ModernCardBox(QRectF(), 12, documentView_);
    screenTitleLabel_ = captionLabel(loc("switcher.screens.title"), scopeCard_);
    screenPopUp_ = new GlassPopupButton(scopeCard_);
    screenPopUp_->setObjectName(QStringLiteral("switcher.screens"));
    fillPopup(screenPopUp_, allWindowSwitcherScreenFilters);
    connect(screenPopUp_, qOverload<int>(&QComboBox::activated), this, [this](int) { screenFilterChanged(); });
    makeRow(scopeCard_, "windowSwitcherCursorAnchor", "cursorarrow.motionlines", "switcher.toggle.cursor_anchor.title",
            "switcher.toggle.cursor_anchor.subtitle", "switcher.cursorAnchor", c.anchorNearCursorOnGesture);
    makeRow(scopeCard_, "windowSwitcherMinimized", "dock.rectangle", "switcher.toggle.minimized.title", "switcher.toggle.minimized.subtitle",
            "switcher.minimized", c.includeMinimizedWindows);
    makeRow(scopeCard_, "windowSwitcherHidden", "eye.slash", "switcher.toggle.hidden.title", "switcher.toggle.hidden.subtitle", "switcher.hidden",
            c.includeHiddenAppWindows);
    makeRow(scopeCard_, "windowSwitcherWindowless", "app.dashed", "switcher.toggle.windowless.title", "switcher.toggle.windowless.subtitle",
            "switcher.windowless", c.showWindowlessApps);
    scopeDivider_ = new ModernHairlineDivider(scopeCard_);
    synergyHintLabel_ = ModernUI::makeWrappingLabel(synergyHintText(), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft,
                                                    scopeCard_);
    synergyHintLabel_->setObjectName(QStringLiteral("switcher.synergyHint"));
    // Must stay last, since it dereferences the rows, popups and labels created above.
    syncControls();
}

// ---- Synchronisation ------------------------------------------------------------------------

void WindowSwitcherSettingsPage::syncControls() {
    // One snapshot serves all controls, so they can't show a mix of two states when the
    // configuration changes in between.
    const WindowSwitcherConfig c = displayedSwitcherConfig();
    const std::pair<const char*, bool> states[] = {
        {"windowSwitcherEnabled", c.enabled},
        {"windowSwitcherTab", c.enableTabShortcut},
        {"windowSwitcherBackquote", c.enableSameAppBackquoteShortcut},
        {"windowSwitcherAutoSmartSplit", c.autoSmartSplitForManyWindows},
        {"windowSwitcherThumbnails", c.showThumbnails},
        {"windowSwitcherCursorAnchor", c.anchorNearCursorOnGesture},
        {"windowSwitcherMinimized", c.includeMinimizedWindows},
        {"windowSwitcherHidden", c.includeHiddenAppWindows},
        {"windowSwitcherWindowless", c.showWindowlessApps}};
    // Each key in this table must belong to a row made in buildPage; a new switch needs an entry
    // in both places, or it will not follow outside changes.
    for (const auto& [key, on] : states) toggleRow(key)->setOn(on);
    selectItem(modifierPopUp_, c.primaryModifier);
    selectItem(layoutPopUp_, c.layoutStyle);
    selectItem(screenPopUp_, c.screenFilter);
    applyControlEnablement(c);
    mockupView_->config = c;
    mockupView_->update();
    synergyHintLabel_->setText(synergyHintText());
    refreshDynamicStatuses();
    if (feedback_) feedback_->refresh();
    // Not redundant with the layout inside refreshDynamicStatuses: that one ran before the
    // feedback view was refreshed, and the feedback's height decides how much is left for the
    // scroll view.
    layOut();
}

// Turns the dependent controls on or off and dims the captions and the mockup. Safe to repeat: it
// derives everything from the given configuration and keeps no state of its own.
void WindowSwitcherSettingsPage::applyControlEnablement(const WindowSwitcherConfig& config) {
    const auto e = SwitcherPageState::enablement(config);
    for (auto* popup : {modifierPopUp_, layoutPopUp_, screenPopUp_}) popup->setEnabled(e.dependents);
    for (auto* label : {modifierTitleLabel_, layoutTitleLabel_, screenTitleLabel_, permStatusLabel_}) label->setContentAlpha(e.dependentAlpha);
    for (const auto& r : rows_) {
        // The master switch stays out of this, otherwise turning the switcher off would disable
        // the control that turns it back on.
        if (r.key == "windowSwitcherEnabled") continue;
        const bool smart = r.key == "windowSwitcherAutoSmartSplit";
        // Smart split has a flag of its own, so it can be unavailable while the other dependent
        // rows are enabled.
        r.row->setEnabled(smart ? e.smartSplit : e.dependents);
    }
    for (auto* button : {previewBtn_, openScreenPermBtn_, refreshPermBtn_}) button->setEnabled(e.dependents);
    mockupView_->contentAlpha = e.mockupAlpha;
    mockupView_->update();
}

// Renews everything that can change without an edit on this page, and ends with layOut because
// both the texts and the visible widgets may differ. A key conflict is judged on the stored
// configuration, not on pending edits. Without AppState there is neither a conflict nor another
// switcher to report, and the banner hides.
void WindowSwitcherSettingsPage::refreshDynamicStatuses() {
    auto s = state_.lock();
    // The switcher's chord another client holds comes first: held, it is why the switcher never
    // opens; left to it, the banner names the chord that opens the switcher instead.
    const auto stored = readStored();
    std::optional<SwitcherHotkeyConflict> hotkey;
    if (stored) {
        // An injected hook takes precedence over the live query, so a caller can supply the list
        // of held keys itself.
        hotkey = services_.contestedKeyGrabs ? SwitcherHotkeyConflict::of(stored->windowSwitcher, services_.contestedKeyGrabs())
                                           : SwitcherHotkeyConflict::live(stored->windowSwitcher);
        SwitcherHotkeyConflict::logOnce(hotkey);
    }
    // Remembered for the banner button's click handler. It is cleared on each refresh that finds
    // nothing to offer, which returns the button to plain refreshing.
    offeredModifier_ = hotkey && hotkey->offersSwitch() ? hotkey->suggested : std::nullopt;
    const auto otherSwitcher = s ? s->externalSwitcherName() : std::nullopt;
    // A key conflict wins over the other switcher's name when both apply, because the banner has
    // room for one message.
    conflictBannerLabel_->setText(hotkey ? QString::fromStdString(hotkey->bannerText()) : QString::fromStdString(SwitcherPageState::externalSwitcherBanner(otherSwitcher)));
    conflictRefreshBtn_->setText(offeredModifier_ ? QString::fromStdString(L10n::tr("switcher.conflict.use_format", SwitcherHotkeyConflict::chord(*offeredModifier_)))
                                                  : loc("switcher.perm.refresh"));
    conflictBannerBox_->setVisible(hotkey || (s && s->isExternalSwitcherRunning()));
    const WindowSwitcherConfig c = displayedSwitcherConfig();
    applyControlEnablement(c);
    // An empty hook counts as not granted.
    const bool granted = services_.windowImagesAvailable && services_.windowImagesAvailable();
    const auto status = SwitcherPageState::captureStatus(c.showThumbnails, granted);
    const QString text = loc(status.key);
    permStatusLabel_->setText(text);
    permStatusLabel_->setToolTip(text);
    permStatusLabel_->setColor(status.tone == SwitcherPageState::Tone::green    ? ModernTheme::accentGreenText()
                               : status.tone == SwitcherPageState::Tone::orange ? ModernTheme::accentOrangeText()
                                                                                : ModernTheme::secondaryLabel());
    openScreenPermBtn_->setVisible(status.showsButtons);
    refreshPermBtn_->setVisible(status.showsButtons);
    layOut();
}

QString WindowSwitcherSettingsPage::synergyHintText() const { return QString::fromStdString(SwitcherPageState::synergyHintText(readStored())); }

// Answers a change made outside the page's session: AppState takes over the stored configuration
// first, then the controls are synchronised.
void WindowSwitcherSettingsPage::handleConfigurationChanged() {
    auto s = state_.lock();
    if (!s) return;
    // The page's own write reports through the session once it has finished.
    if (edits_ && edits_->inFlight()) return;
    s->applyStoredConfiguration();
    syncControls();
}

// What the statuses tell (a key grab held by another client, another switcher running, window
// images) has no change notice to wait on: they are read when the page is shown, when the program
// comes to the front again (the person back from elsewhere), on a configuration change, on the
// page's refresh buttons and every two seconds while the page is shown.
void WindowSwitcherSettingsPage::observeActivation() {
    // Called on each show but installs once. The flag is set only after the state could be locked,
    // so a failed attempt is tried again at the next show. The AppState's address is passed as the
    // notification's object, tying the observer to this state rather than to another one in the
    // process.
    if (!didInstallAppActiveObserver_) {
        if (auto s = state_.lock()) {
            std::weak_ptr<bool> alive = alive_;
            activationObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
                std::string(ListeningSupervisor::appActivationSettledNotification), platform::NotificationObject(static_cast<const void*>(s.get())),
                [alive, this](const platform::Notification&) {
                    platform::MainLoop::shared().post([alive, this] {
                        if (!alive.expired() && !state_.expired()) refreshDynamicStatuses();
                    });
                });
            didInstallAppActiveObserver_ = true;
        }
    }
}

// ---- Edits ----------------------------------------------------------------------------------

void WindowSwitcherSettingsPage::submitBool(const std::string& key, bool on) {
    if (!edits_) return;
    const auto field = SettingFields::forKey<bool>(key);
    if (!field) return;
    auto change = SettingsChange::make<bool>(nullptr, *field, on, key);
    std::map<std::string, SettingsChange> changes;
    changes.emplace(key, std::move(*change));
    edits_->submit(std::move(changes), false, nullptr);
}

// The popup counterpart of submitBool. It must be instantiated with the enum the popup was filled
// with, since the stored integer is cast to T without a range check. An empty selection or an item
// without data submits nothing.
template <typename T>
void WindowSwitcherSettingsPage::submitChoice(const char* key, GlassPopupButton* popup) {
    if (!edits_ || popup->currentIndex() < 0) return;
    const QVariant data = popup->currentData();
    if (!data.isValid()) return;
    const auto field = SettingFields::forKey<T>(key);
    if (!field) return;
    auto change = SettingsChange::make<T>(nullptr, *field, T(data.toInt()), key);
    std::map<std::string, SettingsChange> changes;
    changes.emplace(key, std::move(*change));
    edits_->submit(std::move(changes), false, nullptr);
}

// Updates no widget itself; the page follows when the session's onChange runs syncControls.
void WindowSwitcherSettingsPage::modifierChanged() { submitChoice<WindowSwitcherPrimaryModifier>("windowSwitcherModifier", modifierPopUp_); }

void WindowSwitcherSettingsPage::layoutChanged() {
    submitChoice<WindowSwitcherLayoutStyle>("windowSwitcherLayout", layoutPopUp_);
    // The mockup is redrawn straight away from the displayed configuration, and the refresh after
    // it applies the enablement for the new style.
    mockupView_->config = displayedSwitcherConfig();
    mockupView_->update();
    refreshDynamicStatuses();
}

void WindowSwitcherSettingsPage::screenFilterChanged() { submitChoice<WindowSwitcherScreenFilter>("windowSwitcherScreens", screenPopUp_); }

void WindowSwitcherSettingsPage::previewClicked() {
    // The locked pointer keeps AppState alive until the panel has been presented. Without a
    // switcher window the click does nothing.
    auto s = state_.lock();
    if (!s || !s->windows().switcher) return;
    // The panel opens with what the page shows, pending writes included; nothing is stored.
    s->windows().switcher->presentPreview(displayedSwitcherConfig());
}

// ---- Life cycle -----------------------------------------------------------------------------

void WindowSwitcherSettingsPage::startStatusRefresh() {
    // Comes before the test-process exit below, so the activation observer exists there too and
    // only the timer is left out.
    observeActivation();
    statusTimer_.stop();
    // Tests drive the refreshes themselves.
    if (RuntimeStorage::isTestProcess()) return;
    statusTimer_.start();
}

void WindowSwitcherSettingsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Catches up on whatever changed while the page was hidden, before the periodic refresh
    // starts.
    syncControls();
    startStatusRefresh();
}

void WindowSwitcherSettingsPage::hideEvent(QHideEvent* event) {
    // Ends the polling alone. The activation observer stays installed, so coming back to the
    // program refreshes the statuses of a hidden page too.
    statusTimer_.stop();
    QWidget::hideEvent(event);
}

void WindowSwitcherSettingsPage::resizeEvent(QResizeEvent*) { layOut(); }

// ---- Layout ---------------------------------------------------------------------------------

void WindowSwitcherSettingsPage::layOut() {
    // The hint label is the last widget buildPage creates and the scroll view the first, so both
    // being set means that everything used below exists. A resize arriving during construction
    // stops here.
    if (!synergyHintLabel_ || !scrollView_) return;
    const double W = width(), H = height();
    // F is the height the save feedback takes; the scroll view gets the rest, never less than 0.
    const double F = feedback_ ? feedback_->layout(this, SettingsSaveFeedback::visibleWidth(W, col(W))) : 0.0;
    place(scrollView_, 0, 0, W, std::max(H - F, 0.0));
    const double D = scrollView_->viewport()->width();
    // Falls back to the page's own width while the viewport has none, and never drops below 1.
    const double X = std::max(D > 0 ? D : W, 1.0);
    const double C = col(X);
    const bool sideways = ModernUI::scrollColumnSidewaysWhenNarrower(scrollView_, W, C);
    // Centres the column, or pins it 24 from the left when it scrolls sideways. A width of 670
    // gives C = 622 and L = 24; 1200 gives C = 960 and L = 120.
    const double L = sideways ? 24 : std::floor((X - C) / 2);

    // Header.
    const double titleW = std::min(titleLabel_->naturalWidth(), std::max(C - 30, 60.0));
    // The title may take all but 30 points of the column, which are the 6-point gap and the
    // 24-point help button that follow it.
    place(titleLabel_, L, 24, std::ceil(titleW), lineH(titleLabel_));
    place(headerInfoBtn_, L + std::ceil(titleW) + 6, nearest(ModernUI::visualTextMidY(titleLabel_) - 12), 24, 24);
    // The + 1 is needed because QRect::bottom() is y + height - 1. The same correction recurs
    // wherever a bottom edge is read back here.
    double y = std::max(titleLabel_->geometry().bottom() + 1, headerInfoBtn_->geometry().bottom() + 1) + 4;
    place(subtitleLabel_, L, y, C, wrapH(subtitleLabel_, C));
    y = subtitleLabel_->geometry().bottom() + 1 + 16;

    // Banner.
    if (!conflictBannerBox_->isHidden()) {
        const double bw = fitWidthToTitle(conflictRefreshBtn_, 88, 20);
        // 60 is the label's left inset of 44, which clears the icon, plus 16 on the right. With C
        // = 622 and a button 88 wide, 562 - 88 - 12 leaves 462 for the text, so the button stays
        // beside it. A longer button title that leaves less than 200 sends the button below the
        // text.
        const double a = C - 60;
        const double lw = a - bw - 12;
        const double lh = lineH(conflictBannerLabel_);
        double B = 0;
        if (lw >= 200) {
            const double t = wrapH(conflictBannerLabel_, lw);
            // At least 52, which is the 28-point button with 12 above and below. Text 15 high
            // gives 52, text 45 high gives 69.
            B = std::max(24 + t, 52.0);
            place(conflictBannerLabel_, 44, nearest((B - t) / 2), lw, t);
            // Centred on the first line of text, not on the whole block, so the icon stays beside
            // the opening words when the message wraps.
            place(conflictBannerIcon_, 16, nearest((std::min(lh, t) - 20) / 2 + conflictBannerLabel_->y()), 20, 20);
            place(conflictRefreshBtn_, C - bw - 16, nearest((B - 28) / 2), bw, 28);
        } else {
            const double lw2 = std::max(a, 160.0);
            const double t = wrapH(conflictBannerLabel_, lw2);
            place(conflictBannerLabel_, 44, 12, lw2, t);
            place(conflictBannerIcon_, 16, nearest((std::min(lh, t) - 20) / 2 + 12), 20, 20);
            place(conflictRefreshBtn_, 44, 12 + t + 10, bw, 28);
            B = 12 + t + 10 + 28 + 12;
        }
        place(conflictBannerBox_, L, y, C, B);
        y += B + 16;
    }

    // Trigger card.
    const double rw = std::max(C - 230, 250.0);
    auto* enabled = toggleRow("windowSwitcherEnabled");
    const double h1 = enabled->fittingHeight(rw);
    place(enabled, 0, 12, rw, h1);
    // 45 percent of the row width, held between 150 and 210: 392 gives 176.4, while 290 would give
    // 130.5 and is raised to 150.
    const double pw = std::min(std::max(0.45 * rw, 150.0), 210.0);
    const double popY = 12 + h1 + 8;
    place(modifierPopUp_, rw - pw - 16, popY, pw, 28);
    const double mlh = labelH(modifierTitleLabel_);
    place(modifierTitleLabel_, 16, nearest(popY + (28 - mlh) / 2), std::max(rw - pw - 40, 100.0), mlh);
    auto* tab = toggleRow("windowSwitcherTab");
    auto* backquote = toggleRow("windowSwitcherBackquote");
    const double h2 = tab->fittingHeight(rw), h3 = backquote->fittingHeight(rw);
    place(tab, 0, popY + 36, rw, h2);
    place(backquote, 0, popY + 36 + h2 + 4, rw, h3);
    // 190 is the least height that holds the right column: mockup 118, gap 10, button 30 and 16
    // above and below. Taller rows make the card grow, and the line below then centres those 158
    // points in it.
    const double K = std::max(190.0, popY + 36 + h2 + 4 + h3 + 12);
    place(triggerCard_, L, y, C, K);
    const double mockY = std::max(nearest((K - 158) / 2), 16.0);
    place(mockupView_, C - 220, mockY, 204, 118);
    // Between 168 and the mockup's own width of 204, so the centred button never sticks out past
    // the drawing.
    const double pb = std::min(std::max(fitWidthToTitle(previewBtn_, 140, 26), 168.0), 204.0);
    place(previewBtn_, C - 220 + nearest((204 - pb) / 2), mockY + 118 + 10, pb, 30);

    // Panel-look card.
    const double y1 = y + K + 16;
    const double q = std::min(std::max(0.4 * (C - 32), 168.0), 250.0);
    place(layoutPopUp_, C - q - 16, 16, q, 28);
    const double llh = labelH(layoutTitleLabel_);
    place(layoutTitleLabel_, 16, nearest(16 + (28 - llh) / 2), std::max(C - q - 44, 160.0), llh);
    auto* smart = toggleRow("windowSwitcherAutoSmartSplit");
    auto* thumbs = toggleRow("windowSwitcherThumbnails");
    const double h4 = smart->fittingHeight(C);
    place(smart, 0, 54, C, h4);
    place(visualDivider_, 16, 54 + h4 + 8, C - 32, 1);
    const double h5 = thumbs->fittingHeight(C);
    place(thumbs, 0, 54 + h4 + 8 + 10, C, h5);
    const double p = 54 + h4 + 8 + 10 + h5 + 8;
    double visualEnd = 0;
    // isHidden() tells whether the button itself was hidden, whereas isVisible() is also false
    // while the page is not on screen; a layout done before the first show would then leave the
    // buttons out.
    const bool buttons = !openScreenPermBtn_->isHidden();
    double s = C - 32;
    double ow = 0, rw2 = 0;
    if (buttons) {
        ow = fitWidthToTitle(openScreenPermBtn_, 112, 20);
        rw2 = fitWidthToTitle(refreshPermBtn_, 84, 18);
        // What is left for the status text beside both buttons, with 8 between them and 12 before
        // them. With C = 622 and buttons of 112 and 84 that is 590 - 216 = 374. Under 220 the
        // buttons move below the text.
        s = C - 32 - (ow + 8 + rw2 + 12);
    }
    if (buttons && s < 220) {
        const double sw = std::max(C - 32, 180.0);
        const double t = wrapH(permStatusLabel_, sw);
        place(permStatusLabel_, 16, p, sw, t);
        place(openScreenPermBtn_, 16, p + t + 10, ow, 28);
        place(refreshPermBtn_, 16 + ow + 8, p + t + 10, rw2, 28);
        visualEnd = p + t + 10 + 28 + 16;
    } else {
        const double sw = std::max(s, 180.0);
        const double t = wrapH(permStatusLabel_, sw);
        // The row is as high as its tallest part, and text and buttons are each centred in it, so
        // a single line sits level with the 28-point buttons.
        const double r = std::max(buttons ? 28.0 : 20.0, t);
        place(permStatusLabel_, 16, p + nearest((r - t) / 2), sw, t);
        if (buttons) {
            place(refreshPermBtn_, C - rw2 - 16, p + nearest((r - 28) / 2), rw2, 28);
            place(openScreenPermBtn_, C - rw2 - 16 - ow - 8, p + nearest((r - 28) / 2), ow, 28);
        }
        visualEnd = p + r + 16;
    }
    place(visualCard_, L, y1, C, visualEnd);

    // Scope card.
    const double y2 = y1 + visualEnd + 16;
    const double q2 = std::min(std::max(0.4 * (C - 32), 170.0), 260.0);
    place(screenPopUp_, C - q2 - 16, 16, q2, 28);
    const double slh = labelH(screenTitleLabel_);
    place(screenTitleLabel_, 16, nearest(16 + (28 - slh) / 2), std::max(C - q2 - 44, 160.0), slh);
    double ry = 54;
    for (const char* key : {"windowSwitcherCursorAnchor", "windowSwitcherMinimized", "windowSwitcherHidden", "windowSwitcherWindowless"}) {
        auto* row = toggleRow(key);
        const double rh = row->fittingHeight(C);
        place(row, 0, ry, C, rh);
        ry += rh + 4;
    }
    // Takes back the 4-point gap the loop also added after its last row, so the divider's distance
    // counts from that row's real bottom.
    ry -= 4;
    place(scopeDivider_, 16, ry + 10, C - 32, 1);
    const double hintH = wrapH(synergyHintLabel_, C - 32);
    place(synergyHintLabel_, 16, ry + 20, C - 32, hintH);
    place(scopeCard_, L, y2, C, ry + 20 + hintH + 16);

    const double visibleH = scrollView_->viewport()->height() > 0 ? scrollView_->viewport()->height() : H - F;
    // Tall enough for the last card plus 24 below it, and at least as tall as the viewport, so the
    // document fills the view when the content is short. When scrolling sideways, the 48 added to
    // the column are its 24-point margins on both sides.
    place(documentView_, 0, 0, sideways ? C + 48 : X, std::max(visibleH, y2 + ry + 20 + hintH + 16 + 24));
}

} // namespace morvane::app
