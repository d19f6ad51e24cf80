// The General page's toggles card: pointer speed and scrolling, the feedback and system switches,
// shortcut learning and the click coach's history.
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"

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
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPageSupport.hpp"
#include "MorvaneApp/UI/Settings/General/MouseInteractiveWidgets.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneCore/Input/MousePointerManager.hpp"
#include "Platform/Host/Clock.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>

namespace morvane::app {

using namespace general_page;

// ---- Toggles card -------------------------------------------------------------------------------

void GeneralSettingsPage::setupTogglesCard() {
    // Builds the rows without positions; layoutTogglesCard later places or hides them, looking up
    // each switch in toggles_ by the key given to makeToggle. Apart from the corner section and
    // the scroll preview, everything here is created whatever the scope. The card itself has to be
    // in cards_ already.
    auto* card = cards_.at(GeneralCard::toggles);
    card->setObjectName(QStringLiteral("general.toggles.card"));
    // Without a readable configuration the rows start from the defaults. g refers into this local
    // copy, so it serves for initial values only; the callbacks below must not capture it.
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
    // The formatter shapes only the text beside the slider, while onValueChanged passes the
    // slider's value through storedPointerSpeed before it is submitted.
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
    // The copy carries over the insets of 16 and the value width of 60, which keeps both sliders
    // alike. Everything tied to the setting has to be replaced: a callback left from the copy
    // would write the scroll speed into externalMousePointerSpeed.
    ModernSliderRow::Options speed = pointer;
    speed.title = loc("general.mouse_scroll_speed.title");
    speed.minValue = 0.5;
    speed.maxValue = 2.5;
    speed.currentValue = g.smoothScrollSpeed;
    speed.sliderAccessibilityIdentifier = QStringLiteral("general.smoothScrollSpeed");
    speed.valueFormatter = [](double v) { return qs(GeneralPageLogic::formatScrollSpeed(v)); };
    speed.onValueChanged = [this](double v) { submitDouble("smoothScrollSpeed", GeneralPageLogic::storedScrollSpeed(v)); };
    scrollSpeedRow_ = new ModernSliderRow(speed, card);
    // layoutTogglesCard lays these parts out in the same two scopes and does not touch them
    // elsewhere, so the two conditions have to change together.
    if (scope_ == GeneralPageScope::all || scope_ == GeneralPageScope::mouseAndScroll) {
        setupCornerSection(card, displayedGeneralForCornerControls());
        scrollPreview_ = new ScrollFeelPreviewView(card);
        scrollPreview_->isSmoothMode = g.enableSmoothMouseScrolling;
        scrollPreview_->syncModeControls();
    }
    togglesDivider1_ = new ModernHairlineDivider(card);

    // Describes a switch that does no more than submit one boolean under its own key, so a single
    // loop can build and wire the whole table.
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
        // The callback keeps its own string, because spec refers to an entry of a local array that
        // is gone by the time the switch is flipped.
        const std::string key = spec.key;
        row->onToggle = [this, key](bool on) { submitBool(key, on); };
    }
    toggles_.at("enableTrackpadGestures")->setInfoPopover(loc("info_popover.trackpad_tiptap.title"), loc("info_popover.trackpad_tiptap.body"),
                                                          std::nullopt, QStringLiteral("helpInfo.info_popover.trackpad_tiptap"));
    togglesDivider2_ = new ModernHairlineDivider(card);
    // This switch shows the state of the login item and not a stored setting. An entry still
    // waiting for approval shows as on; when effects_ offers no way to ask, the state counts as
    // unavailable and shows as off.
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

    // Makes a disclosure button and ties it to the member function that flips its section. The
    // outer lambda captures by reference and is used only inside this method; the click handler
    // outlives it and therefore copies this and the member pointer. A pill is visible in its one
    // scope and starts hidden in the others.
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

// Lays out the history label and its buttons from y down and returns the y below them, including
// 16 of padding. It tries one line first, then the label above the buttons side by side, and last
// the buttons stacked.
double GeneralSettingsPage::layoutHistoryRow(double y, double C) {
    // Capped at C - 32, so a long title cannot push a button past the inset of 16 on either side.
    const double manageWidth = std::min(fitWidthToTitle(manageRecordsBtn_, 132, 24), C - 32);
    const double clearWidth = std::min(fitWidthToTitle(clearHistoryBtn_, 132, 24), C - 32);
    // The manager opens only where it exists; without it its button stays out of the row.
    const bool manage = bool(options_.openShortcutLearningManager);
    const double buttons = (manage ? manageWidth + 8 : 0) + clearWidth;
    const double labelH = labelHeight(historyLabel_);
    if (!manage) hideView(manageRecordsBtn_);
    // The 56 holds two insets of 16, a gap of 8 and 16 to spare. With a label of 120 and two
    // buttons of 132, buttons is 272 and one line is used from C = 448: clearX is 300, the manage
    // button starts at 160 and the label gets 136.
    if (C >= historyLabel_->naturalWidth() + buttons + 56) {
        const double clearX = C - 16 - clearWidth;
        place(clearHistoryBtn_, clearX, y, clearWidth, 30);
        double left = clearX;
        if (manage) {
            left = clearX - 8 - manageWidth;
            place(manageRecordsBtn_, left, y, manageWidth, 30);
        }
        // Centred against the buttons' height of 30: a label 14 high moves down by 8. The 24 is
        // the label's inset of 16 plus a gap of 8.
        place(historyLabel_, 16, y + std::round((30 - labelH) / 2), std::max(left - 24, 80.0), labelH);
        return y + 46;
    }
    place(historyLabel_, 16, y, C - 32, labelH);
    y += labelH + 8;
    if (!manage) {
        place(clearHistoryBtn_, 16, y, clearWidth, 30);
        return y + 46;
    }
    // Two insets of 16 and the gap of 8 make 40, so two buttons of 132 share a row from C = 304.
    if (C >= manageWidth + clearWidth + 40) {
        place(manageRecordsBtn_, 16, y, manageWidth, 30);
        place(clearHistoryBtn_, 16 + manageWidth + 8, y, clearWidth, 30);
        return y + 46;
    }
    place(manageRecordsBtn_, 16, y, manageWidth, 30);
    place(clearHistoryBtn_, 16, y + 38, clearWidth, 30);
    return y + 38 + 46;
}

// Places the rows of the current scope, hides the others and returns the height the card needs at
// width C. y is a cursor shared by the lambdas below, which place a view and move y past it, so
// the order of the calls is the order on screen. A new control has to be placed or hidden in each
// scope that shows the card.
double GeneralSettingsPage::layoutTogglesCard(double C) {
    // Rows keep a width of at least 200 even when C is smaller; insets and wrapped notes are still
    // measured from C.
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
    // Leaves 4 above the pill, 26 for the pill and 12 below it: from y = 100 it sits at 104 and
    // the next row starts at 142.
    const auto pillAt = [&](ModernDisclosurePillButton* pill) {
        place(pill, 16, y + 4, std::min(fitWidthToTitle(pill, 180, 24), C - 32), 26);
        y = y + 4 + 38;
    };
    // Leaves 4 above the line and 8 below it: from y = 100 the line is at 104 and the next row at
    // 113.
    const auto divider = [&](ModernHairlineDivider* d) {
        place(d, 16, y + 4, std::max(C - 32, 100.0), 1);
        y = y + 4 + 9;
    };
    const auto loginBlock = [&] { toggle("launchAtLogin"); };
    // Both sliders take the wider of the two title columns, so their tracks line up. This is
    // settled before any row is asked for its height.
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
            // This scope does not use the card: its height is 0, and no view is placed or hidden.
            if (scope_ == GeneralPageScope::excludedApps) return 0;
            hideAll({mouseDisclosure_, feedbackDisclosure_, learningDisclosure_});
            slider(pointerSpeedRow_);
            {
                const double w = std::max(C - 32, 120.0);
                const double h = wrappedHeight(pointerScopeNote_, w);
                // slider() has already added a gap of 4. Taking it back puts the note directly
                // under its row, and 6 then separate it from the next switch.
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
            // Setup builds these rows in this scope too, so they have to be hidden by name, as in
            // the two scopes below. Those lists leave out the corner section and the preview,
            // which were not built there.
            hideAll({togglesDivider1_, togglesDivider2_, toggles_.at("enablePassiveClickCoach"), toggles_.at("showClickCoachHints"),
                     toggles_.at("showActionHUD"), toggles_.at("hudInstantDismiss"), toggles_.at("holdRightClickForImmediateMenu"),
                     toggles_.at("soundFeedback"), toggles_.at("enableTrackpadGestures"), toggles_.at("launchAtLogin"),
                     toggles_.at("enableGlobalEmergencyShortcuts"), toggles_.at("enableBehaviorJournal"), toggles_.at("enableKeyboardShortcutLearning"),
                     historyLabel_, manageRecordsBtn_, clearHistoryBtn_, feedbackDisclosure_, learningDisclosure_});
            toggle("enableSmoothMouseScrolling");
            // This slider follows mouseExpanded_ although it stands above the pill, so opening the
            // section also moves the preview and the switches below it down.
            if (mouseExpanded_) slider(scrollSpeedRow_);
            else hideView(scrollSpeedRow_);
            y = layoutScrollPreview(y, C);
            toggle("invertMouseScrollDirection");
            toggle("enableEdgeScrollControl");
            y = layoutCornerSection(y, C);
            pillAt(mouseDisclosure_);
            if (!mouseExpanded_) {
                hideAll({pointerSpeedRow_, pointerScopeNote_});
                // The pill leaves 12 below itself, so this makes 16 at the bottom of the card.
                return y + 4;
            }
            // The last pair is placed by hand, because the note ends the card: with a row of 44
            // and a note of 15, the result is y + 44 + 4 + 15 + 16 = y + 79.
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
    // Reached only if scope_ holds none of the values named above; just the top padding of 12 is
    // left then.
    return y;
}

void GeneralSettingsPage::refreshDependentControls() {
    // A nested call does nothing, in case setting a control leads back here. No return may come
    // between setting the flag and clearing it, or later refreshes would be skipped for good.
    if (refreshingDependents_) return;
    refreshingDependents_ = true;
    if (pointerSpeedRow_) {
        // Without device identification the pointer speed row is disabled, and the note below it
        // says so in place of the usual subtitle.
        const bool available = MousePointerManager::isDeviceIdentificationAvailable();
        pointerSpeedRow_->setEnabled(available);
        const QString note = loc(available ? "general.pointer_speed.subtitle" : "general.pointer_speed.unavailable");
        pointerScopeNote_->setText(note);
        pointerScopeNote_->setToolTip(note);
    }
    if (scrollSpeedRow_) {
        // The stored value can lag behind the switch while a write is pending, so a pending draft
        // wins. With false stored and true in the draft, the slider is enabled at once. Without a
        // pending write or a draft value, the stored setting or its default decides.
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
    // The note may now wrap to a different number of lines, so the surrounding layout is asked to
    // measure again.
    updateGeometry();
}

// Ties the hints row to the click coach's learning switch. With learning off, the row shows off
// and is disabled even if showClickCoachHints is true; with learning on, it shows the setting
// itself. The tooltip and the accessible description carry the reason and are emptied once the row
// can be used.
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

} // namespace morvane::app
