// The General page's excluded-applications card: the list, its names from the desktop's entries and
// each application's policy.
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/FrontmostApplicationTracker.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ThemedCheckBox.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPageSupport.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/ApplicationIdentityTable.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/DesktopEntryIndex.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QCheckBox>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace morvane::app {

using namespace general_page;

// ---- Excluded list ------------------------------------------------------------------------------

ExcludedAppsListView::ExcludedAppsListView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("general.ignored_apps.list"));
    setMouseTracking(true);
}

// The selection is kept by row number, not by application, so after new rows it may point at
// another entry; updateIgnoredAppsEmptyState therefore follows this call with selectRow. With row
// 2 selected and two new rows, 2 >= 2 clears the selection to -1. onSelectionChanged is not
// called.
void ExcludedAppsListView::setRows(std::vector<Row> rows) {
    rows_ = std::move(rows);
    // The size is cast to int because a selection of -1 compared with an unsigned size would turn
    // into a huge number and always pass the test.
    if (selected_ >= int(rows_.size())) selected_ = -1;
    update();
}

// Selects from code and stays silent: only a mouse press calls onSelectionChanged, so the caller
// refreshes whatever depends on the selection. A row outside the list, -1 included, means no
// selection.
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
        // Row i covers i * rowHeight up to the next multiple. The press and tooltip handlers
        // divide by rowHeight to get the row back, so a change to this geometry has to be made in
        // all three places.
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
        // The summary is measured first and takes at most 210, and the name gets what is left. In
        // a list 400 wide, a summary measuring 100 takes 102 and starts at 286, which leaves the
        // name 286 - 10 - 38 = 238. Both are elided to their widths, and a very narrow list gives
        // the name a width of 0 instead of a negative one.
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

// A press past the last row clears the selection, and a press on the row already selected does
// nothing.
void ExcludedAppsListView::mousePressEvent(QMouseEvent* event) {
    const int row = int(event->position().y()) / rowHeight;
    const int next = row >= 0 && row < int(rows_.size()) ? row : -1;
    if (next != selected_) {
        // Stored before the callback runs, since the callback reads the selection back through
        // selectedIgnoredIdentifier.
        selected_ = next;
        update();
        if (onSelectionChanged) onSelectionChanged();
    }
}

// Tooltips belong to rows, not to the widget, so the text is looked up from the pointer's height.
// It carries the full name and identifier, which the painted row may cut short.
bool ExcludedAppsListView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = help->pos().y() / rowHeight;
        if (row >= 0 && row < int(rows_.size())) QToolTip::showText(help->globalPos(), rows_[row].toolTip, this);
        else QToolTip::hideText();
        // Reported as handled even with no row under the pointer, so QWidget's own tooltip
        // handling does not run as well.
        return true;
    }
    return QWidget::event(event);
}

namespace {


// The names of the desktop's entries by entry id, as last read. Main thread only.
struct DesktopEntryNames {
    // Holds the first name of each entry. Entries without one are left out, so a lookup that
    // succeeds always gives text to show.
    std::map<std::string, std::string> byId;
    // The index's reading the names come from (0: none yet).
    std::uint64_t generation = 0;
    // Set from the moment a reading is queued until its result is back on the main thread. It
    // keeps readings from overlapping, which also means the worker's index is used by one task at
    // a time.
    bool reading = false;
};

DesktopEntryNames& desktopEntryNames() {
    // Allocated once and never freed, so no destructor takes the map away at exit while a reading
    // is still on its way back.
    static auto* names = new DesktopEntryNames();
    return *names;
}

// Reads the desktop entries' names off the main thread (the folders may hold thousands of
// entries, on a slow disk); the index reads the folders again when one has changed since (an
// application just installed) or when its reading is a few seconds old, and hands them over only
// when they differ from those known. `changed` runs on the main thread when the names read
// differ from those known.
void refreshDesktopEntryNames(std::function<void()> changed) {
    auto& names = desktopEntryNames();
    // A call made during a reading is dropped together with its callback; only the callback of the
    // reading under way can run.
    if (names.reading) return;
    names.reading = true;
    // The generation is copied here on the main thread, goes through entriesNewerThan on the
    // worker and returns with the result. The worker thus never touches the shared names.
    platform::GlobalPool::userInitiated().async([changed = std::move(changed), generation = names.generation]() mutable {
        // Kept between readings, since the index has to remember its earlier reading to tell
        // whether there is anything newer.
        static auto* index = new platform::DesktopEntryIndex();
        // Stays empty when the index has nothing newer, which differs from a reading that found no
        // entries: that one is an empty map and replaces the known names.
        std::optional<std::map<std::string, std::string>> read;
        if (auto entries = index->entriesNewerThan(generation)) {
            read.emplace();
            for (const auto& entry : *entries) {
                if (!entry.names.empty() && !entry.names.front().empty()) read->emplace(entry.id, entry.names.front());
            }
        }
        platform::MainLoop::shared().post([read = std::move(read), changed = std::move(changed), generation]() mutable {
            auto& names = desktopEntryNames();
            // Cleared before any return, or one reading without news would block all later ones.
            // It also has to come before changed(), because the page's callback calls
            // updateIgnoredAppsEmptyState, which asks for another reading. That chain ends as soon
            // as a reading brings no different names.
            names.reading = false;
            if (!read) return;
            // Recorded even when the names turn out equal, so the next request asks only for
            // something newer than this reading.
            names.generation = generation;
            if (*read == names.byId) return;
            names.byId = std::move(*read);
            changed();
        });
    });
}

// The application's name from its desktop entry, when the identifier is a valid one stored exactly
// as validated and the desktop knows it; else the identifier itself. An identifier the identity
// table gives to well-known programs (a terminal, a browser) is named by the first of its desktop
// entries this desktop has, else by the table's own name: never by the identifier, which names
// the program as another desktop knows it.
std::string ignoredDisplayName(const std::string& identifier) {
    const auto valid = ApplicationSelection::validated(identifier, std::nullopt);
    if (!valid || valid->bundleIdentifier != identifier) return identifier;
    const auto& names = desktopEntryNames().byId;
    // The map is empty until the first reading arrives. Until then a name comes from the identity
    // table or is the identifier itself, and the list is rebuilt once the names are in.
    if (const auto it = names.find(identifier); it != names.end()) return it->second;
    if (const auto* row = platform::ApplicationIdentityTable::shared().row(identifier)) {
        for (const auto& entry : row->desktopEntries) {
            if (const auto it = names.find(entry); it != names.end()) return it->second;
        }
        if (!row->name.empty()) return row->name;
    }
    return identifier;
}

} // namespace

namespace general_page {

// Remembers the last other frontmost application from launch on.
FrontmostApplicationTracker& sharedFrontmostTracker() {
    static auto* const tracker = new FrontmostApplicationTracker(FrontmostApplicationEnvironment::live());
    return *tracker;
}

} // namespace general_page


// ---- Excluded-applications card -----------------------------------------------------------------

void GeneralSettingsPage::setupExcludedAppsCard() {
    // The card is the parent of the controls made below, directly or through the list's frame, so
    // Qt deletes them along with it.
    auto* card = cards_.at(GeneralCard::excludedApps);
    card->setObjectName(QStringLiteral("general.ignored_apps.card"));
    // With no readable stored configuration the toggles start from the defaults.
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
    // Runs on a mouse press only, by which time removeAppBtn_, created further down, exists.
    ignoredList_->onSelectionChanged = [this] {
        removeAppBtn_->setEnabled(selectedIgnoredIdentifier().has_value());
        refreshSelectedIgnoredAppPolicyPanel();
    };
    emptyIgnored_ = ModernUI::makeWrappingLabel(loc("general.ignored_apps.empty"), 12, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                Qt::AlignHCenter, ignoredFrame_);
    // Captures by reference, so it may only be used while this method runs. A null symbol gives a
    // button with text alone, as for the two presets.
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
        // Connected to clicked, not toggled: clicked does not fire for setChecked, so
        // refreshSelectedIgnoredAppPolicyPanel can tick the boxes to match a policy without
        // submitting an edit for each one.
        connect(check, &QCheckBox::clicked, this, [this, feature](bool on) { ignoredPolicyFeatureToggled(feature, on); });
        check->hide();
        policyChecks_[feature] = check;
    }
    policyHint_ = ModernUI::makeWrappingLabel(loc("general.ignored_apps.policy.empty_hint"), 11, FontWeight::regular, ModernTheme::accentOrangeText(),
                                              Qt::AlignLeft, card);
    policyHint_->setObjectName(QStringLiteral("general.ignored_apps.policy_hint"));
    for (QWidget* v : std::initializer_list<QWidget*>{policyDivider_, policyTitle_, gamePresetBtn_, blockAllBtn_, policyHint_}) v->hide();
    pickerRequest_ = std::make_unique<ApplicationPickerRequest>();
    // Has to come after all the controls are made. This call fills the list, sets the remove
    // button and refreshes the policy panel, and it checks only ignoredList_ for null before using
    // the others.
    updateIgnoredAppsEmptyState();
    updateRecentApplication();
}

// Gives null for a feature without a check box, as before the card is set up. The map's own
// pointer is returned, and the card keeps ownership.
QCheckBox* GeneralSettingsPage::policyCheck(AppExclusionFeature feature) const {
    const auto found = policyChecks_.find(feature);
    return found == policyChecks_.end() ? nullptr : found->second;
}

// Places the controls from top to bottom, with y as the running position, and returns the height
// the card needs. Widths have lower limits, so a narrow card gets content wider than itself
// instead of negative sizes: W = 600 gives I = 568, while W = 200 gives I = 200, not 168.
double GeneralSettingsPage::layoutExcludedAppsCard(double W) {
    const double I = std::max(W - 32, 200.0);
    const double a = labelHeight(excludedTitle_);
    place(excludedTitle_, 16, 16, I, a);
    const double b = wrappedHeight(excludedSub_, I);
    place(excludedSub_, 16, 20 + a, I, b);
    // The subtitle starts 4 below the title and 8 follow it. With a title 17 high and a subtitle
    // 28 high, the subtitle sits at 37 and the toggles start at 73.
    double y = 20 + a + b + 8;
    const double V = std::max(W, 200.0);
    for (const char* key : {"enableBuiltInGameAndCADProtection", "enableWebCanvasSmartBypass"}) {
        auto* row = toggles_.at(key);
        const double h = std::max(row->fittingHeight(V), 48.0);
        place(row, 0, y, V, h);
        // The key is wrapped in a string_view because == between two char pointers would compare
        // addresses, not text. The gap is 2 between the toggles and 8 after the second.
        y += h + (std::string_view(key) == "enableBuiltInGameAndCADProtection" ? 2 : 8);
    }
    double C = 0;
    const int n = int(ignoredBundles_.size());
    if (n > 0) {
        // The extra 8 is the list's margin of 4 above and below. The list is a child of the frame,
        // so its position is relative to the frame, not to the card.
        C = n * ExcludedAppsListView::rowHeight + 8;
        place(ignoredList_, 4, 4, std::max(I - 8, 80.0), n * ExcludedAppsListView::rowHeight);
        hideView(emptyIgnored_);
    } else {
        const double E = std::max(I - 32, 120.0);
        const double e = wrappedHeight(emptyIgnored_, E);
        // The empty text gets 14 above and below, with the frame at least 56 high, and is centred
        // in it. A text 20 high gives C = 56 and a top of 18; one 40 high gives C = 68 and a top
        // of 14.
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
        // Wraps a button that would pass the right margin, except the first on its line, where
        // wrapping would only leave an empty line above it. With W = 400 and widths 150, 150 and
        // 90, the buttons start at 16 and 174; the third would end at 332 + 90 = 422, past 384,
        // and moves to the next line.
        if (x > 16 && x + w > W - 16) {
            x = 16;
            line += 36;
        }
        place(b, x, line, w, 28);
        x += w + 8;
    }
    y = line + 40;
    // isVisible is false while the page itself is not on screen, so the selection is asked as
    // well; otherwise a layout done before the page shows would leave no room for the panel.
    if (policyTitle_->isVisible() || selectedIgnoredIdentifier()) {
        place(policyDivider_, 16, y, I, 1);
        const double t = labelHeight(policyTitle_);
        place(policyTitle_, 16, y + 13, I, t);
        y = y + 13 + t + 8;
        const double G = std::min(fitWidthToTitle(gamePresetBtn_, 132, 22), I);
        const double B = std::min(fitWidthToTitle(blockAllBtn_, 84, 22), I);
        place(gamePresetBtn_, 16, y, G, 26);
        // The presets share a line when both fit with a gap of 8. Widths of 132 and 84 need 224,
        // so an inner width of 200 puts the second one 32 lower.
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
            // Two columns with 24 per row, where index 6 gets a full line to itself. With I = 568,
            // K is 278, so index 3 lands in row 1 at x = 16 + 278 + 12 = 306, and index 6 in row 3
            // at y + 72.
            if (i == 6) place(policyChecks_.at(all[i]), 16, y + row, I, 20);
            else place(policyChecks_.at(all[i]), i % 2 == 0 ? 16 : 16 + K + 12, y + row, K, 20);
        }
        // Four rows of 24, which covers indices 0 to 7. This height is fixed and does not follow
        // the number of features.
        y += 96;
        // isHidden tells whether the hint itself was hidden, whatever the state of the page around
        // it, so it can be relied on before the page is shown.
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

// Turns the selected row into an identifier. This relies on ignoredBundles_ having the same order
// as the list's rows, which updateIgnoredAppsEmptyState keeps by building the rows from it.
std::optional<std::string> GeneralSettingsPage::selectedIgnoredIdentifier() const {
    if (!ignoredList_) return std::nullopt;
    const int row = ignoredList_->selectedRow();
    if (row < 0 || row >= int(ignoredBundles_.size())) return std::nullopt;
    return ignoredBundles_[std::size_t(row)];
}

// Rebuilds the list from the stored configuration and the pending edits, then restores the
// selection by identifier. With A, B and C listed and C selected, removing A leaves C selected at
// row 1. Removing C finds no match, so the index stays -1 and the policy panel hides.
void GeneralSettingsPage::updateIgnoredAppsEmptyState(std::optional<std::string> select) {
    if (!ignoredList_) return;
    // Has to be read before ignoredBundles_ is replaced below, since the old row number would pick
    // another application from the new list.
    if (!select) select = selectedIgnoredIdentifier();
    const GeneralSettings shown = GeneralPageLogic::displayedIgnored(readStored().value_or(AppConfig::defaultConfig()), edits_.get());
    ignoredBundles_ = shown.ignoredBundleIdentifiers;
    if (!ignoredBundles_.empty()) {
        // The names may arrive after the page is gone, and the QPointer is null by then. The
        // rebuild passes no selection, so it keeps the one the user has at that time.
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
    // Called even when the selected row is the same as before, because the policy behind it may
    // have changed.
    refreshSelectedIgnoredAppPolicyPanel();
}

// Shows the selected application's policy, or hides the whole panel without a selection. Either
// way the page is laid out again, since the card's height depends on the panel and the hint.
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
    // A preset already in force is disabled and its text says that it applies; any other policy
    // leaves both presets available.
    const bool game = policy.isGameKeepScrollInversion();
    gamePresetBtn_->setText(game ? qs(L10n::tr("general.ignored_apps.policy.preset_game_applied", name)) : loc("general.ignored_apps.policy.preset_game"));
    gamePresetBtn_->setEnabled(!game);
    const bool all = policy.isBlockAll();
    blockAllBtn_->setText(all ? qs(L10n::tr("general.ignored_apps.policy.preset_all_applied", name)) : loc("general.ignored_apps.policy.preset_all"));
    blockAllBtn_->setEnabled(!all);
    for (auto& [feature, check] : policyChecks_) check->setChecked(policy.disables(feature));
    // The hint shows for an application that is listed while its policy disables nothing.
    policyHint_->setVisible(policy.isEmpty());
    relayoutCurrentView();
}

// An empty message hides the line. The layout runs each time because the text may wrap to another
// height.
void GeneralSettingsPage::showIgnoredStatus(const QString& message, bool isError) {
    if (!ignoredStatus_) return;
    ignoredStatus_->setText(message);
    ignoredStatus_->setColor(isError ? ModernTheme::accentRedText() : ModernTheme::secondaryLabel());
    ignoredStatus_->setVisible(!message.isEmpty());
    relayoutCurrentView();
}

void GeneralSettingsPage::addIgnoredApplication(const ApplicationSelection& selection) {
    if (state_.expired()) return;
    // Read before the edit is submitted: afterwards the draft would already contain the
    // application, and each one would be reported as already added. The edit is submitted in both
    // cases, and only the message differs.
    const auto before = GeneralPageLogic::displayedIgnored(readStored().value_or(AppConfig::defaultConfig()), edits_.get());
    const bool already = ConfigurationRuleEdits::ignoredEntry(before, selection.bundleIdentifier).has_value();
    const QString success = qs(L10n::tr(already ? "general.ignored_apps.already_added" : "general.ignored_apps.added", selection.name));
    submitIgnoredEdit(GeneralPageLogic::ignoredAppChange(selection.bundleIdentifier, true, selection.name), success, selection.bundleIdentifier);
}

// The path shared by adding, removing and policy changes. An absent `select` keeps the current
// selection, if it is still listed after the edit.
void GeneralSettingsPage::submitIgnoredEdit(SettingsChange change, QString success, std::optional<std::string> select) {
    if (!edits_) return;
    // Copied out because `change` is moved into the submission, while the reply still needs the id
    // to look up its failure.
    const std::string key = change.id;
    std::weak_ptr<bool> alive = alive_;
    // Tells whether the reply came before submit returned. It is shared because the reply may also
    // come after this method has ended, when a local variable would be gone.
    auto replied = std::make_shared<bool>(false);
    edits_->submit({{key, std::move(change)}}, false, [this, alive, key, success, select, replied](bool saved) {
        *replied = true;
        // The page may have been destroyed while the write was pending, so none of its members may
        // be touched before this check.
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
        // Brings the label and the button in line with what was just found, as they may date from
        // an earlier state.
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
    // Disabled before the start because the outcome may arrive while start is still running;
    // disabling it afterwards would undo the enabling done by the handler.
    chooseAppBtn_->setEnabled(false);
    pickerRequest_->start(client, HostWindows::id(window()), L10n::tr("general.ignored_apps.btn_add_picker"),
                          [this, alive, weak](ApplicationPickerOutcome outcome) {
                              if (alive.expired() || weak.expired()) return;
                              chooseAppBtn_->setEnabled(true);
                              // An outcome that is neither invalid nor a selection only enables
                              // the button again and leaves the status line as it was.
                              if (std::holds_alternative<ApplicationPickerOutcome::Invalid>(outcome.value)) {
                                  showIgnoredStatus(qs(localizedMessage(ConfigurationEditError::invalidApplication)), true);
                              } else if (const auto* selection = outcome.selection()) {
                                  addIgnoredApplication(*selection);
                              }
                          });
    // Covers a start that leaves no request active, so the button does not stay disabled waiting
    // for an outcome.
    if (!pickerRequest_->isActive()) chooseAppBtn_->setEnabled(true);
}

void GeneralSettingsPage::removeAppClicked() {
    const auto identifier = selectedIgnoredIdentifier();
    if (state_.expired() || !identifier) return;
    // No selection is passed. The rebuilt list looks for the application just removed, does not
    // find it and ends up with none selected.
    submitIgnoredEdit(GeneralPageLogic::ignoredAppChange(*identifier, false, ignoredDisplayName(*identifier)), loc("general.ignored_apps.removed"),
                      std::nullopt);
}

// A ticked box means the feature is disabled for the application. The change starts from the
// displayed policy, pending edits included, so ticking a second box before the first is saved
// keeps both.
void GeneralSettingsPage::ignoredPolicyFeatureToggled(AppExclusionFeature feature, bool on) {
    const auto identifier = selectedIgnoredIdentifier();
    if (!identifier) return;
    auto policy = GeneralPageLogic::displayedIgnored(readStored().value_or(AppConfig::defaultConfig()), edits_.get()).policyForIgnoredIdentifier(*identifier);
    policy.setDisabled(on, feature);
    commitSelectedIgnoredAppPolicy(policy);
}

// The presets and the check boxes both end here. A preset replaces the whole policy, while a check
// box passes a copy with one feature changed. The identifier is handed on so the row stays
// selected after the rebuild.
void GeneralSettingsPage::commitSelectedIgnoredAppPolicy(const AppExclusionPolicy& policy) {
    const auto identifier = selectedIgnoredIdentifier();
    if (state_.expired() || !identifier) return;
    const std::string name = ignoredDisplayName(*identifier);
    submitIgnoredEdit(GeneralPageLogic::ignoredPolicyChange(*identifier, policy, name), qs(L10n::tr("general.ignored_apps.policy.updated", name)),
                      *identifier);
}

void GeneralSettingsPage::updateRecentApplication() {
    if (!recentApp_) return;
    // A source given in the options takes precedence over the shared tracker, the same choice
    // addFrontmostAppClicked makes, so the label names the application the button would add.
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

} // namespace morvane::app
