// The General page's side-buttons card: the extra mouse buttons' presets, gestures and detection.
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/SideButtonDiscovery.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/SystemActionItems.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ThemedCheckBox.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPageSupport.hpp"
#include "MorvaneApp/UI/Settings/General/MouseInteractiveWidgets.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>

namespace morvane::app {

using namespace general_page;

// ---- Side-buttons card --------------------------------------------------------------------------

void GeneralSettingsPage::setupSideButtonsCard() {
    // The card must already be in cards_, since at() throws for a missing key. The controls made
    // below take it as their parent, so Qt deletes them along with it.
    auto* card = cards_.at(GeneralCard::sideButtons);
    card->setObjectName(QStringLiteral("general.sideButtons.card"));
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    // The two preset handlers build their mapping with this same call, so a change is compared
    // with what the controls show and not with the stored file alone.
    const SideButtonMappingConfig mapping = GeneralPageLogic::displayedSideButtons(stored, edits_.get());
    sideButtonsTitle_ = createCleanLabel(loc("general.sidebuttons.title"), 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card);
    sideButtonsTitle_->setObjectName(QStringLiteral("general.sideButtons.title"));
    sideButtonsSub_ =
        ModernUI::makeWrappingLabel(loc("general.sidebuttons.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    sideButtonsSub_->setObjectName(QStringLiteral("general.sideButtons.subtitle"));
    // The loop index becomes the button's tag. The click handler uses it both to look up the
    // preset's mapping and to find the button to emphasise, so the buttons must be pushed in the
    // order of the preset array.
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
    // The detection callback can be run by the slot at a later time, so it holds a guarded pointer
    // that turns null once the page is destroyed. A plain this would dangle there.
    QPointer<GeneralSettingsPage> self(this);
    sideButtonDetectSlot_->onButtonDetected = [self](int number) {
        if (self) self->highlightDetectedSideButton(number);
    };
    // The arrays are filled by row position, but sideButtonPopUp and sideButtonGestureCheck read
    // them at number - 2. The rows therefore have to stay in the order 2, 3, 4, 5.
    for (std::size_t i = 0; i < SideButtonControls::rows.size(); ++i) {
        const auto row = SideButtonControls::rows[i];
        const QString name = qs(SideButtonSetting::title(row.number));
        sideButtonLabels_[i] = createCleanLabel(name, 12, FontWeight::medium, ModernTheme::label(), Qt::AlignLeft, card);
        auto* popup = new GlassPopupButton(card);
        // An item is added for each preset, runnable or not, so an item's index equals its index
        // in allSideButtonPresets. sideButtonPresetChanged turns the index back into a preset on
        // that basis; leaving one out would shift the ones after it.
        for (SideButtonPreset preset : allSideButtonPresets) {
            popup->addItem(qs(displayName(preset)));
            // A preset whose action this desktop cannot run is shown, with why, but not offered.
            if (const auto reason = SideButtonControls::unavailableReason(preset))
                markItemUnavailable(popup, popup->count() - 1, qs(displayName(preset)), *reason);
        }
        showCurrentItemReason(popup);
        popup->setCurrentIndex(SideButtonControls::presetIndex(mapping, row.number));
        popup->setObjectName(QStringLiteral("general.sideButton%1Action").arg(row.number));
        popup->setAccessibleName(name);
        // The connections outlive this loop pass, so the lambdas own a string copy, which the
        // handlers then receive as a view.
        const std::string identifier(row.identifier);
        // activated comes only from a user's choice, so setting the index in code writes nothing.
        // It also comes when the current item is picked again, which lets a second pick of the
        // custom preset open the editor once more.
        connect(popup, qOverload<int>(&QComboBox::activated), this, [this, identifier](int index) { sideButtonPresetChanged(identifier, index); });
        sideButtonPopUps_[i] = popup;
        auto* check = new ThemedCheckBox(checkBoxText(loc("general.sidebuttons.hold_gesture")), card);
        check->setFont(SafeAttributedText::systemFont(12));
        check->setObjectName(QStringLiteral("general.sideButton%1Gesture").arg(row.number));
        check->setAccessibleName(name + QStringLiteral(" · ") + loc("general.sidebuttons.hold_gesture"));
        // A number other than 2, 3 or 4 falls through to button 5's flag, so a further row would
        // need its own case here.
        check->setChecked(row.number == 2 ? mapping.useButton2ForGesture
                          : row.number == 3 ? mapping.useButton3ForGesture
                          : row.number == 4 ? mapping.useButton4ForGesture
                                            : mapping.useButton5ForGesture);
        // clicked is not emitted by setChecked, so setting the box from the configuration does not
        // submit a change.
        connect(check, &QCheckBox::clicked, this, [this, identifier](bool on) { sideButtonGestureChanged(identifier, on); });
        sideButtonGestureChecks_[i] = check;
    }
    sideButtonsHint_ =
        ModernUI::makeWrappingLabel(loc("general.sidebuttons.hint"), 11, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, card);
    sideButtonsHint_->setObjectName(QStringLiteral("general.sideButtons.hint"));
    sideButtonsInfoBtn_ = HelpInfoButton::topic(QStringLiteral("info_popover.side_buttons"), sideButtonsTitle_->text(), HelpInfoButton::Edge::maxY, card);
}

QComboBox* GeneralSettingsPage::sideButtonPopUp(int number) const {
    // Button 2 is at index 0 and button 5 at index 3; button 4, for example, gives index 2. Other
    // numbers give null, which callers have to check.
    return number >= 2 && number <= 5 ? sideButtonPopUps_[std::size_t(number - 2)] : nullptr;
}

QCheckBox* GeneralSettingsPage::sideButtonGestureCheck(int number) const {
    return number >= 2 && number <= 5 ? sideButtonGestureChecks_[std::size_t(number - 2)] : nullptr;
}

// Places the controls from top to bottom for a card of width W and returns the height the card
// needs. Before the setup has run there is no title, and the height is 0.
double GeneralSettingsPage::layoutSideButtonsCard(double W) {
    if (!sideButtonsTitle_) return 0;
    // The content keeps a margin of 16 on both sides: W = 600 gives 568. Below W = 232 it stays at
    // 200 and no longer shrinks with the card.
    const double I = std::max(W - 32, 200.0);
    // The title row is at least as high as the 24 high info button beside it.
    const double R = std::max(24.0, labelHeight(sideButtonsTitle_));
    // The 30 held back is the gap of 6 plus the button's width of 24, so a long title cannot push
    // the button past the content's edge unless the minimum of 120 applies.
    const double titleW = std::min(sideButtonsTitle_->naturalWidth(), std::max(I - 30, 120.0));
    const double titleH = std::max(std::ceil(labelHeight(sideButtonsTitle_)), 1.0);
    // Centres the title in its row. With R = 24 and a title 17 high, 3.5 + 16 = 19.5 is rounded to
    // 20.
    place(sideButtonsTitle_, 16, GeneralPageLogic::roundHalfAway((R - titleH) / 2 + 16), titleW, titleH);
    const double titleY = GeneralPageLogic::roundHalfAway((R - titleH) / 2 + 16);
    place(sideButtonsInfoBtn_, 16 + titleW + 6, GeneralPageLogic::roundHalfAway(titleY + titleH / 2 - 12), 24, 24);
    // Reads the button's geometry, so the button must be placed first. QRect's bottom() is the
    // last row inside the rectangle, hence the + 1. In the example above the button starts at 17
    // and ends at 41, one below R + 16 = 40, and the subtitle has to follow the lower of the two.
    const double B = std::max(R + 16, double(sideButtonsInfoBtn_->geometry().bottom() + 1));
    const double subH = wrappedHeight(sideButtonsSub_, I);
    place(sideButtonsSub_, 16, B + 4, I, subH);
    double x = 16, y = B + 4 + subH + 10;
    for (auto* b : sideButtonQuickPresetButtons_) {
        const double w = std::min(fitWidthToTitle(b, 96, 20), I);
        // Wraps a button that would cross the right margin, but not the first one in a row, which
        // would only leave an empty row. With W = 400 and buttons 130 wide, the third would end at
        // 292 + 130 = 422, past 384, so it moves to x = 16 and 32 further down.
        if (x > 16 && x + w > W - 16) {
            x = 16;
            y += 32;
        }
        place(b, x, y, w, 26);
        x += w + 8;
    }
    // y is still the top of the last button row, so 34 covers that row's 26 and a gap of 8.
    const double slotTop = y + 34;
    place(sideButtonDetectSlot_, 16, slotTop, I, 36);
    const double C = std::floor((I - 16) / 2);
    double last = B + 4 + subH;
    // Fills a grid of two columns, row by row; i / 2 is an integer division. For i = 3 and C = 276
    // the cell starts at x = 308 and 134 below slotTop. A cell is h + 59 high, so rows 86 apart do
    // not overlap as long as a label is no higher than 27.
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
    // Rejects a tag without a mapping; the dereference further down relies on this check.
    if (!SideButtonControls::quickPresetMapping(tag)) return;
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    const SideButtonMappingConfig shown = GeneralPageLogic::displayedSideButtons(stored, edits_.get());
    const auto changes = SideButtonControls::quickPresetChanges(tag, shown);
    // When the preset is already what is shown there is nothing to write, and the stored
    // configuration is applied again instead.
    if (shown == *SideButtonControls::quickPresetMapping(tag)) {
        if (auto s = state_.lock()) s->applyStoredConfiguration();
    } else if (edits_) {
        // One batch: the eight keys are written together, each action compared with what was shown.
        edits_->submitPairs(changes, {});
    }
    syncCommittedControls();
    // The tag is the button's position in this vector, so the clicked button gets the emphasis and
    // the others lose it.
    for (std::size_t i = 0; i < sideButtonQuickPresetButtons_.size(); ++i) sideButtonQuickPresetButtons_[i]->setEmphasizedSelection(int(i) == tag);
}

void GeneralSettingsPage::sideButtonPresetChanged(std::string_view identifier, int index) {
    // The index is checked before it is used on the preset array, and an unknown identifier also
    // returns before anything is submitted.
    if (index < 0 || index >= int(allSideButtonPresets.size())) return;
    const auto entry = SideButtonSetting::lookup(identifier);
    if (!entry) return;
    const AppConfig stored = readStored().value_or(AppConfig::defaultConfig());
    const SideButtonMappingConfig shown = GeneralPageLogic::displayedSideButtons(stored, edits_.get());
    // actionIn takes a whole configuration, so the shown mapping is put into a copy. existing is
    // thus the action on display, which the changes below are compared with.
    AppConfig shownConfig = stored;
    shownConfig.sideButtons = shown;
    const std::optional<ActionModel> existing = entry->actionIn(shownConfig);
    if (allSideButtonPresets[std::size_t(index)] == SideButtonPreset::custom) {
        const std::string key = "sideButton" + std::to_string(entry->number) + "Action";
        // While a write for this button's key is pending, no editor is opened, and the method goes
        // straight on to the sync at its end.
        if (!(edits_ && edits_->hasPendingWrite(key))) {
            const int number = entry->number;
            std::optional<ActionModel> chosen;
            // The option takes the place of the dialog and only returns an action, so the change
            // is submitted here. The dialog submits through its own commit callback, and a submit
            // in the other branch would write twice.
            if (options_.editSideButtonAction) {
                chosen = options_.editSideButtonAction(number, existing);
                if (chosen && edits_) {
                    if (auto change = SideButtonControls::customActionChange(number, existing, chosen)) edits_->submit({{key, std::move(*change)}}, false, {});
                }
            } else {
                if (auto rule = makeSideButtonEditor(number, existing)->runModal()) chosen = rule->action;
            }
            // Reached from both routes, and skipped when the user cancelled and no action came
            // back.
            if (chosen && edits_) edits_->settleDraft(key);
        }
    } else if (auto change = SideButtonControls::presetChange(identifier, index, existing)) {
        // The id is copied first because change is moved from on the next line.
        const std::string key = change->id;
        if (edits_) edits_->submit({{key, std::move(*change)}}, false, {});
    }
    syncCommittedControls();
}

std::unique_ptr<GestureActionEditor> GeneralSettingsPage::makeSideButtonEditor(int number, const std::optional<ActionModel>& existing) {
    const std::string key = "sideButton" + std::to_string(number) + "Action";
    GestureActionEditor::Options editor;
    // The editor works on rules, so the action is wrapped in a temporary one. Only the action is
    // read back from the result; without an existing action the editor starts with no rule.
    if (existing) editor.rule = GestureRule::make(UUID::random(), "", "R", GestureType::mouseStroke("R"), *existing, true, false);
    editor.existingRules = [] { return std::vector<GestureRule>{}; };
    editor.actionOnly = true;
    // The callbacks hold weak pointers, so an open editor does not keep the state or the session
    // alive. Once the state is gone the profile list is empty.
    std::weak_ptr<AppState> weak = state_;
    editor.configuredProfiles = [weak] {
        auto s = weak.lock();
        return s ? s->readCurrentConfiguration().profiles : std::vector<AppProfile>{};
    };
    std::weak_ptr<SettingsEditSession> weakEdits = edits_;
    // The editor waits for the session's write (compare and save, retried on a
    // conflict) and stays open with the message when it fails.
    editor.commit = [weak, weakEdits, number, existing, key](const GestureRule& rule, RuleEditorCommit::Completion done) {
        // Each path calls done once, because the editor waits for it. A missing state or session,
        // an action with invalid content, or one that yields no change is rejected before the
        // session is touched.
        auto s = weak.lock();
        auto edits = weakEdits.lock();
        if (!s || !edits) return done(ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved));
        if (auto error = ConfigurationEditError::forActionContent(rule.action)) return done(ConfigurationCommitResult::rejected(*error));
        // existing is the action captured when the editor was made, so the write is compared with
        // what the user started from and not with a later value.
        auto change = SideButtonControls::customActionChange(number, existing, rule.action);
        if (!change) return done(ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved));
        // The completion holds the session weakly too, so a waiting write does not keep its own
        // session alive. On failure the message recorded under this key is passed on; if there is
        // none, or the session is gone, the editor is told of a conflict.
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
    // Detection only moves the focus to the button's popup and changes no setting. A number
    // outside 2 to 5 has no popup and is ignored.
    if (auto* popup = sideButtonPopUp(number)) popup->setFocus(Qt::OtherFocusReason);
}

} // namespace morvane::app
