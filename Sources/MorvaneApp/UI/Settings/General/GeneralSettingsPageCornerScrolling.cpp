// The General page's corner scrolling: the corners' actions, the desktop's hot corners they may
// collide with, and the scroll preview.
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/Rows.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ThemedCheckBox.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPageSupport.hpp"
#include "MorvaneApp/UI/Settings/General/MouseInteractiveWidgets.hpp"
#include "MorvaneCore/EventTap/DesktopHotCorners.hpp"
#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>

namespace morvane::app {

using namespace general_page;

// ---- Corner scrolling ---------------------------------------------------------------------------

GeneralSettings GeneralSettingsPage::displayedGeneralForCornerControls() const {
    // An unreadable configuration falls back to the defaults, so callers get a usable value either
    // way. The application state is held weakly; once it is gone, a null privacy pointer is passed
    // on in its place.
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    auto s = state_.lock();
    return GeneralPageLogic::displayedGeneral(stored, edits_.get(), s ? &s->privacy() : nullptr);
}

// Creates the section's widgets as children of the card, without positions; layoutCornerSection
// places them later. The preset button doubles as the mark that the section exists: the update and
// layout methods return at once while it is null.
void GeneralSettingsPage::setupCornerSection(QWidget* card, const GeneralSettings& g) {
    edgeScrollPresetBtn_ = new ModernGlassButton(loc("general.edge_scroll.preset_classic"), ModernGlassButtonKind::secondary, card);
    edgeScrollPresetBtn_->setObjectName(QStringLiteral("general.cornerScroll.presetClassic"));
    connect(edgeScrollPresetBtn_, &QAbstractButton::clicked, this, [this] { applyClassicCornerPresetClicked(); });
    edgeScrollClearBtn_ = new ModernGlassButton(loc("general.edge_scroll.clear_all"), ModernGlassButtonKind::secondary, card);
    edgeScrollClearBtn_->setObjectName(QStringLiteral("general.cornerScroll.clearAll"));
    connect(edgeScrollClearBtn_, &QAbstractButton::clicked, this, [this] { clearAllCornersClicked(); });
    // These keys, the pop-up identifiers and allScreenCorners are read with one shared index, so
    // their orders have to agree. The layout relies on it too: index 2, bottom left, lands in row
    // 1, column 0.
    const char* labelKeys[] = {"general.edge_scroll.corner.top_left", "general.edge_scroll.corner.top_right", "general.edge_scroll.corner.bottom_left",
                               "general.edge_scroll.corner.bottom_right"};
    for (std::size_t i = 0; i < 4; ++i) {
        cornerScrollLabels_[i] = createCleanLabel(loc(labelKeys[i]), 11.5, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
        auto* popup = new GlassPopupButton(card);
        // Items follow the order of allEdgeScrollActions, because cornerScrollActionChanged turns
        // the chosen index straight back into an action.
        for (EdgeScrollAction a : allEdgeScrollActions) popup->addItem(qs(displayName(a)));
        const std::string identifier(CornerControls::popUpIdentifiers[i]);
        popup->setObjectName(QStringLiteral("general.cornerScroll.") + qs(identifier));
        popup->setAccessibleName(loc(labelKeys[i]));
        // An action missing from the list shows as the first item; this only sets the display and
        // writes nothing.
        const auto found = std::ranges::find(allEdgeScrollActions, action(g.cornerScroll, allScreenCorners[i]));
        popup->setCurrentIndex(found == allEdgeScrollActions.end() ? 0 : int(found - allEdgeScrollActions.begin()));
        // activated fires for a choice made by the user, not for setCurrentIndex, so filling the
        // pop-up from stored settings does not submit an edit. The identifier is captured as a
        // copy because the loop's string ends with each pass.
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
    // The zone is stored in steps of 4: an arrow of the slider's own would round back to the same size.
    zone.keyStep = 4;
    zone.sliderAccessibilityIdentifier = QStringLiteral("general.cornerScroll.zoneSize");
    zone.valueFormatter = [](double v) { return qs(GeneralPageLogic::formatCornerZone(v)); };
    // The slider value goes through storedCornerZoneSize first, so the session is handed a size
    // already on its stored steps rather than the raw position.
    zone.onValueChanged = [this](double v) { submitDouble("cornerScrollZoneSize", GeneralPageLogic::storedCornerZoneSize(v)); };
    cornerZoneSizeRow_ = new ModernSliderRow(zone, card);
    cornerZoneSizeRow_->setObjectName(QStringLiteral("general.cornerScroll.zoneSizeRow"));
    cornerInvertCheck_ = new ThemedCheckBox(checkBoxText(loc("general.edge_scroll.invert_direction.title")), card);
    cornerInvertCheck_->setObjectName(QStringLiteral("general.cornerScroll.invertDirection"));
    cornerInvertCheck_->setFont(SafeAttributedText::systemFont(11.5));
    cornerInvertCheck_->setChecked(g.cornerScroll.invertDirection);
    // clicked, unlike toggled, is not emitted by setChecked, so showing the stored value cannot
    // write it back.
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
    // One message gets six seconds. Showing or clearing a message stops the timer first, so an
    // earlier countdown cannot cut a newer message short.
    cornerConflictFeedbackTimer_->setSingleShot(true);
    cornerConflictFeedbackTimer_->setInterval(6000);
    connect(cornerConflictFeedbackTimer_, &QTimer::timeout, this, [this] { clearCornerConflictFeedback(true); });
    // Has to stay last: it goes on to use the buttons, the hint label, the banner and the feedback
    // label and timer created above.
    updateCornerScrollControls(g.enableEdgeScrollControl, g.cornerScroll);
}

// Sets texts, colours and enabled states but moves nothing in the normal case. The hint text and
// the banner flag changed here take effect on the card's height at the next layoutCornerSection.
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
        // The empty text is itself the signal: layoutCornerSection hides a hint without text and
        // gives it no height.
        case CornerControls::Hint::hidden: cornerScrollHintLabel_->setText(QString()); break;
    }
    if (!state.showCorners) {
        // No relayout is asked for here, as layoutCornerSection hides the feedback label along
        // with the rest of a collapsed section.
        clearCornerConflictFeedback(false);
        // Passing false for enabled keeps the desktop's configuration from being read and hands
        // the banner an empty list of hot corners.
        refreshHotCornerConflicts(false, corners, busy);
        return;
    }
    refreshHotCornerConflicts(enabled, corners, busy);
}

void GeneralSettingsPage::refreshHotCornerConflicts(bool enabled, const CornerScrollPreferences& corners, bool busy) {
    if (!cornerConflictBanner_) return;
    const bool english = LocalizationManager::shared().activeLprojName() == "en";
    // Hot corners matter only when corner scrolling is on and at least one corner has an action;
    // otherwise the read is skipped.
    const bool wanted = enabled && corners.hasAnyConfiguredCorner();
    // The list is read lazily and then kept. The watcher clears hotCornersRead_ when the desktop's
    // file changes, which makes the next wanted refresh read again.
    if (wanted && !hotCornersRead_) reloadHotCorners();
    const auto hot = wanted ? hotCorners_ : std::vector<HotCornerBinding>{};
    const auto content = CornerControls::banner(enabled, corners, hot, busy, english);
    auto* b = cornerConflictBanner_;
    // Set before the early return, so a banner that is being hidden does not keep an outdated
    // enabled state on its button.
    b->autoAvoidButton()->setEnabled(content.autoAvoidEnabled);
    if (!content.shown) {
        // The flag is what the layout goes by; hiding the widget alone would still leave its space
        // reserved.
        cornerBannerShown_ = false;
        b->hide();
        return;
    }
    // severity is a plain field, so applyLook is called at the end, once the severity and the
    // texts are all in place.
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

// The flag is set even when the result is empty, so a desktop without hot corners is not read
// again on every refresh.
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
    // A file that does not exist cannot be watched. The folder watch notices when it appears, and
    // the handler below adds it then.
    if (QFileInfo::exists(hotCornerFile_)) hotCornerWatcher_->addPath(hotCornerFile_);
    // For a missing file this is an invalid date, so the file's later creation counts as a change.
    hotCornerStamp_ = QFileInfo(hotCornerFile_).lastModified();
    const auto changed = [this] {
        // A fresh QFileInfo is made for each signal because the class caches what it has read
        // about a file.
        const QFileInfo info(hotCornerFile_);
        // When the file is replaced, the watcher drops its path; without adding it again, later
        // writes into the new file would go unnoticed.
        if (info.exists() && !hotCornerWatcher_->files().contains(hotCornerFile_)) hotCornerWatcher_->addPath(hotCornerFile_);
        // The folder signal also fires for unrelated files, and one save can raise both signals.
        // Comparing the time stamp lets just the first signal for a real change through.
        if (info.lastModified() == hotCornerStamp_) return;
        hotCornerStamp_ = info.lastModified();
        hotCornersRead_ = false;
        // A hidden page only has its list marked as outdated; the reading waits until a refresh
        // needs it.
        if (isVisible()) syncCommittedControls();
    };
    connect(hotCornerWatcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(hotCornerWatcher_, &QFileSystemWatcher::directoryChanged, this, changed);
}

void GeneralSettingsPage::showCornerConflictFeedback(const QString& message, bool isError) {
    // Stopped before anything else, so the countdown of an earlier success cannot wipe the message
    // about to be shown.
    if (cornerConflictFeedbackTimer_) cornerConflictFeedbackTimer_->stop();
    if (!cornerConflictFeedbackLabel_) return;
    cornerConflictFeedbackLabel_->setText(message);
    cornerConflictFeedbackLabel_->setToolTip(message);
    cornerConflictFeedbackLabel_->setColor(isError ? ModernTheme::accentRed() : ModernTheme::accentGreen());
    cornerConflictFeedbackLabel_->setVisible(!message.isEmpty());
    // A success goes by itself; an error stays until the next corner action.
    if (!isError && !message.isEmpty()) cornerConflictFeedbackTimer_->start();
    // The label's wrapped height is part of the section's height, so the rows have to be placed
    // again.
    relayoutCurrentView();
}

void GeneralSettingsPage::clearCornerConflictFeedback(bool relayout) {
    if (cornerConflictFeedbackTimer_) cornerConflictFeedbackTimer_->stop();
    if (!cornerConflictFeedbackLabel_) return;
    // Taken before the text is emptied. The text is asked rather than isVisible, which is also
    // false for a label with a message while the page itself is hidden.
    const bool wasShown = !cornerConflictFeedbackLabel_->text().isEmpty();
    cornerConflictFeedbackLabel_->setText(QString());
    cornerConflictFeedbackLabel_->setToolTip(QString());
    cornerConflictFeedbackLabel_->hide();
    // Clearing an already empty label changes no heights, so the relayout is skipped; the corner
    // handlers can therefore call this freely.
    if (relayout && wasShown) relayoutCurrentView();
}

void GeneralSettingsPage::cornerScrollActionChanged(std::string_view identifier, int index) {
    clearCornerConflictFeedback(true);
    // QComboBox uses -1 for no selection; that and an index past the last action are dropped
    // before the array is read.
    if (index < 0 || index >= int(allEdgeScrollActions.size())) return;
    const auto key = CornerControls::keyForPopUp(identifier);
    // An identifier that belongs to no corner writes nothing.
    if (!key) return;
    submitValue<EdgeScrollAction>(*key, allEdgeScrollActions[std::size_t(index)]);
}

void GeneralSettingsPage::cornerInvertDirectionChanged(bool on) { submitBool("cornerScrollInvertDirection", on); }

void GeneralSettingsPage::applyClassicCornerPresetClicked() {
    clearCornerConflictFeedback(true);
    // The changes go to the session in one call rather than as an edit per corner. The empty
    // second argument means no completion is wanted.
    if (edits_) edits_->submitPairs(CornerControls::cornerChanges(CornerScrollPreferences::classicPreset()), {});
}

void GeneralSettingsPage::clearAllCornersClicked() {
    clearCornerConflictFeedback(true);
    CornerScrollPreferences off;
    // Each corner is set to none explicitly, so the result does not depend on what a default
    // CornerScrollPreferences holds.
    for (ScreenCorner c : allScreenCorners) setAction(off, EdgeScrollAction::none, c);
    if (edits_) edits_->submitPairs(CornerControls::cornerChanges(off), {});
}

void GeneralSettingsPage::autoAvoidCornerConflictsClicked() {
    // No plan is made while the session is busy, since it would start from corner settings that
    // are still being written.
    if (!edits_ || CornerControls::isBusy(edits_.get())) return;
    const GeneralSettings displayed = displayedGeneralForCornerControls();
    // Read again even if a list is already held: the plan should rest on the desktop as it is now,
    // and a detector handed in through the options has no watcher to mark its list as outdated.
    reloadHotCorners();
    const auto hot = hotCorners_;
    const auto plan = CornerControls::avoidConflicts(displayed.enableEdgeScrollControl, displayed.cornerScroll, hot);
    if (!plan.corners) {
        // Nothing is written; the banner says why nothing can move.
        refreshHotCornerConflicts(displayed.enableEdgeScrollControl, displayed.cornerScroll, false);
        // The refresh may have changed the banner's text or whether it shows, and with it the
        // section's height.
        relayoutCurrentView();
        return;
    }
    clearCornerConflictFeedback(true);
    // The completion may run after the page has been destroyed; the QPointer is null by then and
    // the message is dropped.
    QPointer<GeneralSettingsPage> self(this);
    const QString message = loc(plan.messageKey);
    edits_->submitPairs(CornerControls::cornerChanges(*plan.corners), [self, message](bool saved) {
        // Only a saved change is announced here; a failed save shows no success message.
        if (saved && self) self->showCornerConflictFeedback(message, false);
    });
}

void GeneralSettingsPage::openSystemHotCornersSettingsClicked() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // An option given by the caller wins over the environment, and an unset variable becomes an
    // empty string, because building a std::string from null is undefined.
    const std::string current = options_.currentDesktop.value_or(desktop ? desktop : "");
    for (const auto& tool : CornerControls::hotCornerSettingsTools(current)) {
        // Tools are tried in order until one starts. The lambda is called on the spot and only
        // when no launcher was given; startDetached lets the tool outlive this program and returns
        // false when it cannot be started.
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
    // Marked as an error, so no timer runs and the user has time to follow the copied steps.
    showCornerConflictFeedback(loc("general.edge_scroll.hot_corner.open_settings_failed"), true);
}

// Places the section from y downwards and returns the y for whatever follows. When the section is
// not built or is collapsed, y comes back unchanged and it takes no room.
double GeneralSettingsPage::layoutCornerSection(double y, double C) {
    if (!edgeScrollPresetBtn_) return y;
    const GeneralSettings g = displayedGeneralForCornerControls();
    // Worked out with the same call as in updateCornerScrollControls, so visibility here and
    // enabled states there follow the same rules.
    const auto state = CornerControls::section(g.enableEdgeScrollControl, scope_, mouseExpanded_, g.cornerScroll, CornerControls::isBusy(edits_.get()));
    // The inner width leaves 16 on each side of the card and never drops below 200: a card 600
    // wide gives 568, one 220 wide still gives 200.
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
    // Both buttons share a row if they fit. Widths of 160 and 96 need 264 with the gap: they fit
    // in 568, but in 200 the second button moves down 36, one button height plus a gap of 8.
    if (16 + presetW + 8 + clearW <= 16 + I) {
        place(edgeScrollClearBtn_, 16 + presetW + 8, y, clearW, 28);
    } else {
        y += 36;
        place(edgeScrollClearBtn_, 16, y, clearW, 28);
    }
    y += 38;
    // Two equal columns with 16 between them. For an inner width of 568 each is 276 wide, at x 16
    // and 308, so the right one ends at 584, level with the inner edge.
    const double column = std::floor((I - 16) / 2);
    for (std::size_t i = 0; i < 4; ++i) {
        const double x = 16 + double(i % 2) * (column + 16);
        // Rows are 58 apart. The pop-up's 28 and the gap of 4 leave 26 for the label before a row
        // would run into the next.
        const double top = y + double(i / 2) * 58;
        const double h = labelHeight(cornerScrollLabels_[i]);
        place(cornerScrollLabels_[i], x, top, column, h);
        place(cornerPopUps_[i], x, top + h + 4, column, 28);
    }
    y += 2 * 58 + 2;
    if (state.showAdvanced) {
        const double h = cornerZoneSizeRow_->recommendedHeight();
        // Placed at 0 over the full card width because the slider row brings its own insets of 24
        // and 16.
        place(cornerZoneSizeRow_, 0, y, std::max(C, 200.0), h);
        y += h + 2;
        // Starts 8 further in, to line up with the slider row's leading inset, and is 8 narrower
        // so its right edge stays on the inner margin.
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
    // The flag is used instead of isVisible, which would be false for a banner due to be shown
    // while the page is hidden.
    if (cornerBannerShown_) {
        // The banner is measured at the width it is then given; a different width would wrap its
        // text to another height.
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

// Returns y unchanged without a preview. Otherwise it adds 2 above and 10 below: from y 100, a
// preview 80 high sits at 102 and the next row starts at 192.
double GeneralSettingsPage::layoutScrollPreview(double y, double C) {
    if (!scrollPreview_) return y;
    const double w = std::max(C - 32, 200.0);
    const double h = scrollPreview_->preferredHeight(w);
    place(scrollPreview_, 16, y + 2, w, h);
    return y + 2 + h + 10;
}

} // namespace morvane::app
