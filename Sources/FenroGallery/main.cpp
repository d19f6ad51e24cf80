// FenroGallery: renders every control of the interface kit in its main states (light, dark and
// increased contrast; disabled, hover, focused; English and Chinese; scale 1 and 2) to PNG files,
// so that a person can look at them. Runs offscreen:
//
//   FenroGallery [OUTPUT_FOLDER]        (default build/gallery)
#include "MorvaneApp/AppState/SettingsServices/SettingsPanelGuidance.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"
#include "MorvaneApp/UI/Common/Rows.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/Home/HomePage.hpp"
#include "MorvaneApp/UI/Settings/SettingsSearchResultsView.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindowChrome.hpp"
#include "MorvaneApp/UI/Settings/Rules/GestureRuleCard.hpp"
#include "MorvaneApp/UI/Settings/Rules/GestureRulesPage.hpp"
#include "MorvaneApp/UI/Settings/Snap/WindowSnapSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Switcher/WindowSwitcherSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Voice/VoiceSettingsPage.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneApp/UI/Update/UpdateAlerts.hpp"
#include "MorvaneApp/UI/Update/UpdateProgressWindow.hpp"
#include "MorvaneApp/UI/StatusBar/ControlCenterCard.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarHeaderState.hpp"

#include "MorvaneApp/UI/Overlays/AICursorCapsuleWindow.hpp"
#include "MorvaneApp/UI/Overlays/AIResponseHUDWindow.hpp"
#include "MorvaneApp/UI/Overlays/DesktopPinWindow.hpp"
#include "MorvaneApp/UI/Overlays/MicroResultBubbleWindow.hpp"
#include "MorvaneApp/UI/Overlays/ScreenSelectionPreview.hpp"
#include "MorvaneApp/UI/Overlays/SmartLensCapsuleWindow.hpp"
#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"
#include "MorvaneApp/UI/Overlays/ClickTeachPanel.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneApp/UI/Overlays/GestureCanvas.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/Editor/ExpandedStrokeCanvas.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureStudioPage.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"
#include "MorvaneApp/UI/Settings/Wizard/AIGestureWizardWindowController.hpp"
#include "MorvaneApp/UI/Settings/AI/AISettingsViewController.hpp"
#include "MorvaneApp/UI/Settings/AI/AIShortcutSuggestionsCardView.hpp"
#include "MorvaneApp/UI/Settings/AI/CandidateRowView.hpp"
#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/UI/Menus/AppMenuBatchBindSheet.hpp"
#include "MorvaneApp/UI/Menus/AppMenuPickerPopover.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneApp/UI/Overlays/VoiceToast.hpp"
#include "MorvaneApp/UI/Overlays/WindowPreviews.hpp"
#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"
#include "MorvaneApp/UI/Teaching/GestureDemoView.hpp"
#include "MorvaneApp/UI/Teaching/GesturePracticeCanvasView.hpp"
#include "MorvaneApp/UI/Teaching/GesturePracticePanelController.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"
#include "MorvaneApp/UI/Onboarding/SystemToggleGuideAnimationView.hpp"
#include "MorvaneApp/AppState/OnboardingMissions.hpp"
#include "MorvaneApp/UI/Onboarding/InteractiveGesturePracticeCanvas.hpp"
#include "MorvaneApp/UI/Learning/ShortcutConfirmationCardController.hpp"
#include "MorvaneApp/UI/Learning/ShortcutLearningManagerWindowController.hpp"
#include <QMouseEvent>
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/QtAlertPresenter.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "MorvaneApp/UI/Settings/Services/BackupCardView.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/General/MouseInteractiveWidgets.hpp"
#include "MorvaneApp/UI/Settings/Services/EfficiencyReportCardExporter.hpp"
#include "MorvaneApp/UI/Settings/Services/FeedbackSheetController.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "Platform/Host/MainLoop.hpp"
#include <QPlainTextEdit>

#include <QApplication>
#include <nlohmann/json.hpp>
#include <QMessageBox>
#include <QDir>
#include <QEnterEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace morvane;
using namespace morvane::app;

namespace {

// Looks the key up in the language active at the moment of the call. The text is then fixed in the
// widget, which is why main sets the language first and builds each sheet anew for each language.
QString t(const char* key) { return QString::fromStdString(L10n::tr(key)); }

// Puts a widget in its hovered look without a pointer, by sending it an enter event at (4, 4) in
// its own coordinates. sendEvent delivers it before returning, and no leave event follows, so the
// look is still there when the sheet is rendered.
void hover(QWidget* w) {
    QEnterEvent e(QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), w->mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(w, &e);
}

// A sheet: a page-coloured backdrop with a caption per row of controls.
class Sheet : public QWidget {
public:
    // Made without a parent, so whoever receives the sheet must delete it; main does so after
    // writing its images. The controls are children of the sheet and go with it.
    Sheet(int w, int h) { resize(w, h); }
    // Leaves the same margin on the right as on the left: on a sheet 640 wide, x = 16 gives a
    // label 608 wide. The label is returned because captions that head a column need another
    // width, which their callers set with setGeometry.
    KitLabel* caption(const QString& text, int x, int y) {
        auto* l = createCleanLabel(text, 11, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
        l->setGeometry(x, y, width() - 2 * x, 16);
        return l;
    }

protected:
    // The colour is resolved while painting, not when the sheet is made. main sets the appearance
    // override after the builder has returned, and a colour taken earlier would miss it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
    }
};

// Practice canvas: the chrome drawn over a well.
class PracticeDemo : public QWidget, public LocalGesturePracticeSurface {
public:
    // The three flags are fixed for the widget's life: `active` and `hovered` go to the well's
    // drawing, while `empty` chooses between the prompt capsule and a sample stroke.
    PracticeDemo(bool active, bool hovered, bool empty, QWidget* parent) : QWidget(parent), active_(active), hovered_(hovered), empty_(empty) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.save();
        const bool dark = ModernTheme::isDark(this);
        PracticeCanvasChrome::drawDraftingWell(p, rect(), 14, dark, hovered_, active_, true, true);
        if (empty_) {
            PracticeCanvasChrome::drawEmptyPromptCapsule(p, t("general.click_coach.title"), rect(), dark, hovered_);
        } else {
            // One cubic curve from (60, 150) to (260, 120). Both ends are written again in the
            // drawStrokeEndpoints call, so the two places have to change together or the end marks
            // leave the line.
            QPainterPath stroke(QPointF(60, 150));
            stroke.cubicTo(QPointF(120, 40), QPointF(200, 40), QPointF(260, 120));
            p.setPen(QPen(ModernTheme::accentBlue().resolve(KitAppearance::of(this)), 4, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(stroke);
            PracticeCanvasChrome::drawStrokeEndpoints(p, QPointF(60, 150), QPointF(260, 120), ModernTheme::accentBlue().resolve(KitAppearance::of(this)));
        }
        p.restore();
    }

private:
    bool active_, hovered_, empty_;
};

using Builder = std::function<Sheet*()>;

Sheet* buttonsSheet() {
    auto* s = new Sheet(640, 260);
    s->caption(QStringLiteral("Glass buttons: primary, secondary, destructive, emphasized, symbol, disabled"), 16, 10);
    int x = 16;
    // Places a button at the running x and moves x on by the width the button took. With x = 16
    // and a width of 90 the next button starts at 116. The width comes from the title, so the row
    // adapts to each language.
    auto add = [&](QAbstractButton* b) {
        b->setParent(s);
        fitWidthToTitle(b, 80, 24);
        b->move(x, 34);
        b->resize(b->width(), 30);
        x += b->width() + 10;
    };
    add(new ModernGlassButton(t("settings.save.retry"), ModernGlassButtonKind::primary));
    add(new ModernGlassButton(t("general.ignored_apps.btn_remove"), ModernGlassButtonKind::destructive));
    auto* emph = new ModernGlassButton(t("general.feel.seg_sensitive"), ModernGlassButtonKind::secondary);
    emph->setEmphasizedSelection(true);
    add(emph);
    x = 16;
    auto* sym = new ModernGlassButton(t("voice.mic_settings_btn"), ModernGlassButtonKind::secondary);
    sym->setLeadingSymbol(QStringLiteral("gearshape"), 14);
    sym->setParent(s);
    fitWidthToTitle(sym, 80, 24);
    sym->setGeometry(16, 76, sym->width(), 30);
    auto* off = new ModernGlassButton(t("settings.save.discard"), ModernGlassButtonKind::primary, s);
    fitWidthToTitle(off, 80, 24);
    // QRect::right() is the last pixel inside the rectangle, so adding 10 leaves 9 free pixels. A
    // neighbour at 16 with a width of 80 has right() = 95, and this button starts at 105.
    off->setGeometry(sym->geometry().right() + 10, 76, off->width(), 30);
    off->setEnabled(false);
    auto* small = new ModernGlassButton(t("home.sandbox.chip_back"), ModernGlassButtonKind::secondary, s);
    small->setControlSize(KitControlSize::small);
    fitWidthToTitle(small, 60, 20);
    // The small button is 24 high and its neighbours are 30. Starting it at 79 instead of 76 puts
    // the middle of both at 91, so they share a centre line.
    small->setGeometry(off->geometry().right() + 10, 79, small->width(), 24);
    s->caption(QStringLiteral("Pop-up button, disclosure pill collapsed and expanded"), 16, 120);
    auto* popup = new GlassPopupButton(s);
    popup->addItems({t("general.trail_preset.seg_bold"), t("general.feel.seg_sensitive")});
    popup->setGeometry(16, 144, 200, 28);
    auto* pill = new ModernDisclosurePillButton(t("general.disclosure.mouse_expand"), t("general.disclosure.mouse_expand"), s);
    pill->move(230, 145);
    auto* pill2 = new ModernDisclosurePillButton(t("general.disclosure.mouse_expand"), t("general.disclosure.mouse_expand"), s);
    pill2->setExpandedState(true);
    // Placed from the collapsed pill's measured width, because both titles are translated and have
    // no fixed length.
    pill2->move(230 + pill->width() + 10, 145);
    s->caption(QStringLiteral("HUD header buttons: idle, hovered, hovered destructive, circular"), 16, 190);
    auto* h1 = new HUDHeaderIconButton(QStringLiteral("gearshape"), t("settings.nav.general"), s);
    h1->move(16, 212);
    auto* h2 = new HUDHeaderIconButton(QStringLiteral("pin"), QString(), s);
    h2->move(52, 212);
    auto* h3 = new HUDHeaderIconButton(QStringLiteral("xmark"), QString(), s);
    h3->setHoverTint(ModernTheme::accentRed());
    h3->move(88, 212);
    auto* h4 = new HUDHeaderIconButton(QStringLiteral("xmark"), QString(), s);
    h4->setCircular(true);
    h4->move(124, 212);
    // A direct connection runs the lambda on the spot, so both hover events are delivered before
    // the sheet is returned. It comes last because hover() maps a point through each button's
    // position. The first and the circular button stay as they are.
    QMetaObject::invokeMethod(s, [=] { hover(h2); hover(h3); }, Qt::DirectConnection);
    return s;
}

Sheet* switchesSheet() {
    auto* s = new Sheet(520, 150);
    s->caption(QStringLiteral("Accent switch: on, off, disabled on, disabled off"), 16, 10);
    for (int i = 0; i < 4; ++i) {
        auto* sw = new ModernAccentSwitch(s);
        // The two tests give the four combinations in the caption's order: 0 is on, 1 is off, 2 is
        // on and disabled, 3 is off and disabled.
        sw->setChecked(i % 2 == 0);
        sw->setEnabled(i < 2);
        sw->move(16 + i * 60, 34);
    }
    s->caption(QStringLiteral("Filter segment bar"), 16, 70);
    auto* bar = new ModernFilterSegmentBar({t("settings.nav.general"), t("settings.nav.window_snap"), t("voice.title")}, s);
    bar->setGeometry(16, 92, 420, 32);
    bar->select(1);
    return s;
}

Sheet* badgesSheet() {
    auto* s = new Sheet(620, 200);
    s->caption(QStringLiteral("Badge pills, stroke pills (whole, fitted), category, keycaps, status"), 16, 10);
    // Runs along the pills as each one's left edge. The width of a pill depends on its translated
    // text, so the next position is taken from the pill just made and not from a fixed step.
    int x = 16;
    for (auto tint : {ModernTheme::accentBlue(), ModernTheme::accentGreen(), ModernTheme::accentOrange(), ModernTheme::accentRed(), ModernTheme::accentPurple()}) {
        auto* b = new ModernBadgePill(t("voice.ai_service"), tint, 11, 19, 34, 14, {}, s);
        b->move(x, 34);
        x += b->width() + 8;
    }
    // The rectangle is passed with a width of 0 and the next pill is placed from geometry(). The
    // pill's own width therefore has to be settled by its constructor.
    auto* stroke = new ModernStrokePill(QStringLiteral("URDL"), QRectF(16, 66, 0, 28), s);
    auto* fitted = new ModernStrokePill(QStringLiteral("URDLURDLUR"), QRectF(stroke->geometry().right() + 10, 66, 0, 28), s);
    // The same pattern is set once more, now with 120 as a limit, for the fitted form the caption
    // names. The pill after it is placed from the geometry that results, so this call has to come
    // first.
    fitted->update(QStringLiteral("URDLURDLUR"), 120);
    new ModernStrokePill(QStringLiteral("CIRCLE"), QRectF(fitted->geometry().right() + 10, 66, 0, 28), s);
    auto* cat = new ModernCategoryBadge(t("general.ignored_apps.feature_short.mouse_gestures"), ModernTheme::accentCyan(), QRectF(16, 106, 0, 24), s);
    x = cat->geometry().right() + 12;
    for (const char* key : {"Ctrl", "Shift", "K"}) {
        auto* k = new ModernKeycapBadge(QString::fromLatin1(key), QRectF(x, 106, 0, 0), s);
        x += k->width() + 6;
    }
    auto* status = new ModernStatusPill(t("settings.status.permission_required"), QRectF(16, 146, 260, 28), s);
    status->update(t("settings.status.permission_required"), ModernTheme::accentOrange());
    new ModernStatusPill(t("general.backup.time_just_now"), QRectF(290, 146, 160, 28), s);
    return s;
}

// The toggle rows sit inside a card and are placed in its coordinates; the sliders and icon rows
// below lie on the sheet itself.
Sheet* rowsSheet() {
    auto* s = new Sheet(560, 430);
    s->caption(QStringLiteral("Toggle rows: title, subtitle, badge, help button, disabled"), 16, 10);
    auto* card = new ModernCardBox(QRectF(16, 30, 528, 230), ModernTheme::cardCornerRadius, s);
    auto* r1 = new ModernToggleRow(QRectF(0, 0, 528, 46), QString(), t("general.mouse_scroll_smooth.title"), std::nullopt, true, true, card);
    r1->setGeometry(0, 4, 528, int(r1->fittingHeight(528)));
    auto* r2 = new ModernToggleRow(QRectF(0, 0, 528, 60), QString(), t("general.click_coach.title"), t("voice.ignored.unclear"), false, true, card);
    r2->setTrailingBadge(t("voice.ai_service"), ModernTheme::accentPurple());
    // bottom() is the last pixel of the row above, so + 1 makes the rows touch without a gap or an
    // overlap. A row at y = 4 with a height of 46 has bottom() = 49, and the next starts at 50.
    // The height is asked for the same 528 that the row is given.
    r2->setGeometry(0, r1->geometry().bottom() + 1, 528, int(r2->fittingHeight(528)));
    auto* r3 = new ModernToggleRow(QRectF(0, 0, 528, 60), QString(), t("home.dock.title"), std::nullopt, true, true, card);
    r3->setInfoPopover(t("info_popover.smooth_scroll.title"), t("info_popover.smooth_scroll.body"));
    r3->setGeometry(0, r2->geometry().bottom() + 1, 528, int(r3->fittingHeight(528)));
    auto* r4 = new ModernToggleRow(QRectF(0, 0, 528, 46), QString(), t("voice.title"), std::nullopt, true, true, card);
    r4->setEnabled(false);
    r4->setGeometry(0, r3->geometry().bottom() + 1, 528, 46);
    s->caption(QStringLiteral("Slider rows (aligned title columns, badge, disabled), icon label rows"), 16, 270);
    std::vector<ModernSliderRow*> sliders;
    // One options value serves both sliders. For the second, title, badge and value are replaced,
    // while the insets and the formatter carry over from the first.
    ModernSliderRow::Options o;
    o.title = t("general.mouse_scroll_smooth.title");
    o.currentValue = 0.6;
    o.leadingInset = 16;
    o.trailingInset = 16;
    // The row holds a fraction and shows a percentage, with the decimals cut off by int(): 0.6
    // reads 60%.
    o.valueFormatter = [](double v) { return QString::number(int(v * 100)) + QLatin1Char('%'); };
    sliders.push_back(new ModernSliderRow(o, s));
    o.title = t("general.sidebuttons.forward_button");
    o.badgeText = t("voice.ai_service");
    o.currentValue = 0.3;
    sliders.push_back(new ModernSliderRow(o, s));
    // Two passes are needed. The widest title column is found over both sliders first, and then
    // given to each, so that their tracks start at the same x whatever the language. The row
    // height is asked after the column width is set.
    double column = 0;
    for (auto* r : sliders) column = std::max(column, r->requiredTitleColumnWidth(260));
    int y = 290;
    for (auto* r : sliders) {
        r->setTitleColumnWidth(column);
        r->setGeometry(16, y, 528, int(r->recommendedHeight()));
        y += int(r->recommendedHeight());
    }
    sliders.back()->setEnabled(false);
    auto* i1 = new ModernIconLabelRow(QStringLiteral("speaker.wave.2"), t("voice.title"), 14, FontWeight::semibold, ModernTheme::accentBlue(), 13,
                                      FontWeight::medium, ModernTheme::label(), 20, 16, 8, s);
    i1->setGeometry(0, y + 6, 270, 26);
    auto* i2 = new ModernIconLabelRow(QStringLiteral("sun.max"), t("snap.item.maximize"), 14, FontWeight::semibold, ModernTheme::accentOrange(), 13,
                                      FontWeight::medium, ModernTheme::label(), 20, 16, 8, s);
    i2->setGeometry(270, y + 6, 270, 26);
    return s;
}

// The field to be shown while recording is only prepared here. It needs the focus, which main
// gives it once the sheet is visible.
Sheet* fieldsSheet() {
    auto* s = new Sheet(560, 250);
    // Stands in for the input engine the recorder fields would otherwise talk to: switching the
    // recorder on does nothing, it reports itself as inactive, and the bypass is dropped. The
    // pictures thus leave no trace in the engine.
    ShortcutRecorderField::Engine quiet;
    quiet.setRecorderActive = [](bool) {};
    quiet.isRecorderActive = [] { return false; };
    quiet.installBypass = [](std::function<bool()>) {};
    s->caption(QStringLiteral("Glass text fields: placeholder, text, secure"), 16, 10);
    auto* f1 = new GlassTextField(s);
    f1->setPlaceholderText(t("general.sidekey.shell_placeholder"));
    f1->setGeometry(16, 32, 330, 30);
    auto* f2 = new GlassTextField(s);
    f2->setText(t("general.backup.no_cloud_config"));
    f2->setGeometry(16, 70, 330, 30);
    auto* f3 = new GlassSecureTextField(s);
    f3->setText(QStringLiteral("secret-key"));
    f3->setGeometry(356, 70, 180, 30);
    s->caption(QStringLiteral("Shortcut recorder: idle, recorded, conflict, recording"), 16, 112);
    auto* r1 = new ShortcutRecorderField(s, quiet);
    r1->setGeometry(16, 134, 250, 30);
    auto* r2 = new ShortcutRecorderField(s, quiet);
    r2->setRecordedShortcut(ShortcutParser::shortcutAction(40, {KeyModifier::command, KeyModifier::shift}));
    r2->setGeometry(286, 134, 250, 30);
    auto* r3 = new ShortcutRecorderField(s, quiet);
    // Refuses whatever shortcut it is given, with "!" as the message. It is installed before the
    // shortcut is set, so that the field has a validator when the shortcut arrives.
    r3->setConflictValidator([](const ShortcutAction&) { return std::optional<QString>(QStringLiteral("!")); });
    r3->setRecordedShortcut(ShortcutParser::shortcutAction(123, {KeyModifier::command, KeyModifier::option}));
    r3->setGeometry(16, 176, 250, 30);
    auto* r4 = new ShortcutRecorderField(s, quiet);
    r4->setGeometry(286, 176, 250, 30);
    // main looks for this object name after showing a sheet, activates the window and focuses the
    // field so that it is drawn while recording. The name is written in both places and must
    // match.
    r4->setObjectName("gallery.recording");
    return s;
}

// The HUD container's children are made without a parent and passed to addContent. The plain cards
// take their labels as direct children instead.
Sheet* cardsSheet() {
    auto* s = new Sheet(600, 300);
    s->caption(QStringLiteral("Cards (plain, semantic), icon chips, divider, HUD glass container"), 16, 10);
    auto* c1 = new ModernCardBox(QRectF(16, 32, 170, 100), ModernTheme::cardCornerRadius, s);
    auto* l1 = createCleanLabel(t("settings.nav.general"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, c1);
    l1->setGeometry(14, 12, 140, 20);
    auto* c2 = new ModernCardBox(QRectF(200, 32, 170, 100), ModernTheme::cardCornerRadius, s);
    // Border and fill use the same tint at different strengths, 0.5 and 0.08, so that the outline
    // stands out while the text on the fill stays readable.
    c2->setSemanticBorderColor(ModernTheme::accentOrange().withAlpha(0.5));
    c2->setSemanticFillColor(ModernTheme::accentOrange().withAlpha(0.08));
    auto* l2 = createCleanLabel(t("settings.status.permission_required"), 13, FontWeight::semibold, ModernTheme::accentOrangeText(), Qt::AlignLeft, c2);
    l2->setGeometry(14, 12, 150, 20);
    int x = 390;
    // The chips are 28 wide and the step is 38, so three of them stand at 390, 428 and 466 with
    // gaps of 10.
    for (auto [name, tint] : std::vector<std::pair<QString, KitColor>>{{QStringLiteral("hand.draw"), ModernTheme::accentBlue()},
                                                                     {QStringLiteral("keyboard"), ModernTheme::accentPurple()},
                                                                     {QStringLiteral("sparkles"), ModernTheme::accentOrange()}}) {
        auto* chip = new ModernIconChipView(name, tint, 28, 14, s);
        chip->move(x, 40);
        x += 38;
    }
    auto* divider = new ModernHairlineDivider(s);
    divider->setGeometry(16, 146, 568, 1);
    auto* hud = new HUDRoundedGlassContainerView(QRectF(16, 160, 360, 120), 18, HUDRoundedGlassContainerView::Material::hudWindow, std::nullopt, 0.18, 0.10,
                                                 true, s);
    auto* title = createCleanLabel(t("general.click_coach.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft);
    hud->addContent(title);
    // Set after addContent, because a child's geometry counts from its parent's corner. The 16 and
    // 14 are offsets within the container, not on the sheet.
    title->setGeometry(16, 14, 260, 20);
    auto* body = ModernUI::makeWrappingLabel(t("home.stats.saved.empty_sub"), 12, FontWeight::regular, ModernTheme::secondaryLabel());
    hud->addContent(body);
    body->setGeometry(16, 40, 320, 40);
    auto* close = new HUDHeaderIconButton(QStringLiteral("xmark"), QString());
    hud->addContent(close);
    close->move(320, 10);
    return s;
}

Sheet* helpSheet() {
    auto* s = new Sheet(600, 230);
    s->caption(QStringLiteral("Help buttons (idle, active) and the popover"), 16, 10);
    auto* title = createCleanLabel(t("general.mouse_scroll_smooth.title"), 13, FontWeight::medium, ModernTheme::label(), Qt::AlignLeft, s);
    auto* help = HelpInfoButton::topic(QStringLiteral("info_popover.smooth_scroll"), t("general.mouse_scroll_smooth.title"), HelpInfoButton::Edge::maxY, s);
    ModernUI::placeSingleLineTitleWithInfoButton(title, help, 16, 34, 280, 6);
    // Takes the popover's content as an ordinary child of the sheet. A real popover would be a
    // window of its own, which rendering the sheet does not draw.
    auto* preview = help->makePopoverPreviewView(std::nullopt, s);
    preview->move(300, 30);
    return s;
}

Sheet* saveSheet() {
    auto* s = new Sheet(640, 420);
    // Builds one strip on a page of its own. `bottomGap` is used as the page's top edge: 0, 140
    // and 280 with pages 130 high leave 10 pixels between them.
    auto make = [&](SaveFeedbackSource::State state, int bottomGap) {
        auto* page = new QWidget(s);
        page->setGeometry(0, bottomGap, 640, 130);
        SaveFeedbackSource source;
        // The state is captured by value. The callback can be asked again after this lambda has
        // returned, when a reference to its parameter would dangle.
        source.state = [state] { return state; };
        auto* strip = new SettingsSaveFeedback(source, QStringLiteral("general"), page);
        // A failure first, so that the latch holds.
        strip->layout(page, 600);
    };
    SaveFeedbackSource::State failing;
    // The two drafts match the two descriptions set below. `working` is copied from this state and
    // adds the save in progress, so a change here shows in the first and the third strip.
    failing.drafts = 2;
    failing.failures = {{"general.trail", t("settings.save.conflict").toStdString()}};
    failing.pendingChangeDescriptions = {t("general.mouse_scroll_smooth.title").toStdString(), t("voice.title").toStdString()};
    make(failing, 0);
    SaveFeedbackSource::State paused;
    paused.privacyPauseMessage = L10n::tr("shortcut_learning.privacy_paused");
    make(paused, 140);
    SaveFeedbackSource::State working = failing;
    working.inFlight = true;
    make(working, 280);
    return s;
}

Sheet* practiceSheet() {
    auto* s = new Sheet(700, 230);
    s->caption(QStringLiteral("Practice canvas: empty with prompt (hovered), drawn stroke (active), compact"), 16, 10);
    new PracticeDemo(false, true, true, s);
    // back() is the child added last, so this line must directly follow the construction it
    // places. The same pair is repeated for the second canvas.
    s->findChildren<PracticeDemo*>().back()->setGeometry(16, 32, 320, 180);
    new PracticeDemo(true, false, false, s);
    s->findChildren<PracticeDemo*>().back()->setGeometry(350, 32, 320, 180);
    return s;
}

// The control-centre card of the status item: ready with the week's figures; a warning with the
// competing-tool strip; paused before any use with teach-by-click armed and an update under way.
Sheet* statusCardSheet() {
    auto* s = new Sheet(16 + 3 * 360, 380);
    s->caption(QStringLiteral("Control-centre card: ready, warning with strip, paused (no activity, teach armed, update busy)"), 16, 10);
    // Turns a wanted header state into card input by way of headerPresentation, so titles, button
    // and dot follow the program's own rule. For stalePermissions both facts are set, since
    // listening counts as on for everything but paused. The caller then adds what is special to
    // its card.
    auto base = [](HeaderState wanted) {
        StatusBarFacts facts;
        facts.listeningOn = wanted != HeaderState::paused;
        facts.stale = wanted == HeaderState::stalePermissions;
        const HeaderPresentation h = headerPresentation(facts);
        ControlCenterCardInput in;
        in.brandTitle = t("app.name");
        in.headerTitle = t(h.titleKey);
        in.actionTitle = t(h.actionTitleKey);
        // One flag sets two fields: the action pill is shown exactly when the header is a warning.
        in.isWarning = in.showsActionPill = h.isWarning;
        in.isListeningEnabled = facts.listeningOn;
        in.actionKind = h.primaryAction ? ModernGlassButtonKind::primary : ModernGlassButtonKind::secondary;
        // Green and orange have their own accent. Whatever other dot colour there is falls through
        // to the secondary label colour.
        in.statusDotColor = h.dot == HeaderDotColor::green ? ModernTheme::accentGreen()
                            : h.dot == HeaderDotColor::orange ? ModernTheme::accentOrange()
                                                               : ModernTheme::secondaryLabel();
        in.updateTitle = t("status_bar.check_updates");
        return in;
    };
    auto ready = base(HeaderState::ready);
    ready.weeklyMetrics = makeWeeklyMetrics(412);
    auto warning = base(HeaderState::stalePermissions);
    warning.weeklyMetrics = makeWeeklyMetrics(12);
    warning.conflictText = QString::fromStdString(L10n::tr("status_bar.conflict_warning", "Other Gestures"));
    auto paused = base(HeaderState::paused);
    // Zero metrics give the card for someone who has not used the program yet, next to the filled
    // ones built from 412 and 12.
    paused.weeklyMetrics = makeWeeklyMetrics(0);
    paused.isTeachArmed = true;
    paused.isUpdateBusy = true;
    int x = 16;
    // The braces copy the three inputs into a list, so changes to them have to be made above this
    // line. The step of 360 is also the share of the sheet's width reckoned for each card.
    for (const auto& in : {ready, warning, paused}) {
        auto* card = new StatusBarControlCenterView(in, {}, s);
        card->move(x, 34);
        x += 360;
    }
    return s;
}

// The About page at the settings window's width and at its narrowest column, with no application
// state (the permission pill as granted, no rules).
Sheet* aboutSheet() {
    // The sum spells out the layout from left to right: margin, wide page, gap, narrow page,
    // margin. The second page's x below repeats its first three terms.
    auto* s = new Sheet(16 + 670 + 16 + 368 + 16, 1120);
    s->caption(QStringLiteral("About page: 670 wide, and 368 (the narrowest column with its margins)"), 16, 10);
    auto env = AboutPage::Environment::live();
    // Replaces the probe of the machine with a fixed answer, so the picture is the same wherever
    // the gallery runs. It has to be set before the pages are made, as both receive this
    // environment.
    env.architecture = [] { return architectureDescription("x86_64", "Debian GNU/Linux 12 (bookworm)"); };
    auto* wide = new AboutPage({}, env, s);
    wide->setGeometry(16, 34, 670, 1070);
    auto* narrow = new AboutPage({}, env, s);
    narrow->setGeometry(16 + 670 + 16, 34, 368, 1070);
    return s;
}

// What a trail demo is drawn over: a desktop's gradient and a white window.
void paintTrailBackdrop(QPainter& p, const QRect& area) {
    QLinearGradient g(0, 0, area.width(), area.height());
    g.setColorAt(0, QColor(96, 118, 150));
    g.setColorAt(1, QColor(196, 204, 214));
    p.fillRect(area, g);
    p.fillRect(QRect(24, 20, 180, 120), QColor(250, 250, 250));
}

// A desktop-like backdrop under a trail canvas, so the plates and the line read as they do over
// other windows.
struct TrailDemo : QWidget {
    // The canvas is a child and is painted on top of the backdrop drawn in paintEvent. Its size is
    // set here once and does not follow later resizes, so a caller that enlarges the demo has to
    // resize the canvas as well.
    TrailDemo(GestureCanvasData data, QWidget* parent) : QWidget(parent), canvas(new GestureCanvasView(this)) {
        resize(340, 230);
        canvas->resize(size());
        canvas->setData(std::move(data));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintTrailBackdrop(p, rect());
    }
    GestureCanvasView* canvas;
};

// The same record drawn as the trail draws it on X11: point by point, each frame into a kept image
// (clearing and drawing only what changed, on top of what is drawn), then shown over the backdrop;
// without a compositor only the window's shape shows of it.
struct KeptTrailDemo : QWidget {
    // Replays the record in the constructor and keeps nothing but the finished image and, when
    // opaque, the painted region. The canvas is a local object and is gone when the constructor
    // returns.
    KeptTrailDemo(const GestureCanvasData& data, bool opaque, QWidget* parent) : QWidget(parent) {
        resize(340, 230);
        GestureCanvasView canvas;
        canvas.resize(size());
        canvas.setOpaque(opaque);
        // Without a compositor the pixels carry no alpha, so an RGB image is enough and the
        // outline comes from `shape`. With one, the image needs alpha for the backdrop to show
        // through.
        kept = QImage(size(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        // A first frame is drawn before any data is set, so the point-by-point frames start from a
        // canvas that has already drawn itself once.
        canvas.drawInto(&kept, {});
        canvas.drawPending();
        GestureCanvasData step = data;
        // Starts at 1, so the first frame holds one point and the last holds them all; 25 points
        // make 25 frames drawn on top of each other. A record without points skips the loop and is
        // drawn by the setData call after it.
        for (std::size_t n = 1; n <= data.points.size(); ++n) {
            step.points.assign(data.points.begin(), data.points.begin() + std::ptrdiff_t(n));
            canvas.setData(step);
            canvas.drawPending();
        }
        canvas.setData(data);
        canvas.drawPending();
        // Detaches the canvas from the image before the canvas is destroyed. The painted region is
        // read after the last frame and while the canvas still exists.
        canvas.drawInto(nullptr, {});
        if (opaque) shape = canvas.paintedRegion();
        // The parameter hides the member of the same name, hence `this->`. Without it the member
        // would keep its false and paintEvent would skip the clipping.
        this->opaque = opaque;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintTrailBackdrop(p, rect());
        // Cuts the image down to the painted region, as a shaped window would be. What lies
        // outside the line and the plates shows the backdrop instead of the image's opaque ground.
        if (opaque) p.setClipRegion(shape);
        p.drawImage(0, 0, kept);
    }
    QImage kept;
    QRegion shape;
    bool opaque = false;
};

// Uses the direction as the pattern too, which fits a first stroke. Where a stroke is already
// under way the two differ, and the caller sets the pattern afterwards.
GestureCoachSuggestion gallerySuggestion(const char* direction, const char* key) {
    GestureCoachSuggestion s;
    s.direction = direction;
    s.pattern = direction;
    s.actionName = L10n::tr(key);
    return s;
}

// The records are built by copying: badge from drawing; matched, unrecognized and cancelled from
// badge. A change to an early record reaches those made from it further down.
Sheet* trailSheet() {
    auto* s = new Sheet(1780, 1000);
    s->caption(QStringLiteral("Stroke trail: drawing with the coach and the badge, matched, unrecognized with a suggestion, cancelled; the coach after a first stroke and before any"), 16, 10);
    std::vector<QPointF> stroke;
    // Makes 25 points on a gentle wave: x runs from 70 to 214 in steps of 6, and y swings by at
    // most 30 around 150.
    for (int i = 0; i <= 24; ++i) stroke.emplace_back(70 + i * 6, 150 + 30 * std::sin(i / 5.0));
    GestureCanvasData drawing;
    // Takes the first four points, so the coach is shown at the start of a stroke. The later
    // records get all 25.
    drawing.points = {stroke.begin(), stroke.begin() + 4};
    drawing.pattern = "R";
    drawing.candidateActionName = L10n::tr("action.semantic.close_tab");
    drawing.coachOrigin = stroke.front();
    drawing.coachVisible = true;
    drawing.coachSuggestions = {gallerySuggestion("L", "action.semantic.navigate_back"), gallerySuggestion("R", "action.semantic.navigate_forward"),
                                gallerySuggestion("U", "action.semantic.close_tab")};
    GestureCanvasData badge = drawing;
    badge.points = stroke;
    badge.coachVisible = false;
    GestureCanvasData matched = badge;
    matched.completionMessage = L10n::tr("hud.matched_format", L10n::tr("action.semantic.close_tab"), std::string("→"));
    matched.completionSucceeded = true;
    GestureCanvasData unrecognized = badge;
    unrecognized.pattern = "RD";
    unrecognized.completionMessage = L10n::tr("hud.unrecognized_suggest_format", std::string("→ ↓"), std::string("↓ →"), L10n::tr("action.semantic.close_tab"));
    GestureCanvasData cancelled = badge;
    cancelled.strokeColor = GestureCanvasData::systemRed();
    // badge still names an action to run, and a cancelled stroke has none, so the copied name has
    // to be cleared.
    cancelled.candidateActionName.reset();
    cancelled.completionMessage = L10n::tr("hud.gesture_cancelled");
    int x = 16;
    // Loops over addresses, so the records are not copied into the list. Each demo gets its own
    // copy when it is made, since its constructor takes the data by value.
    for (auto* data : {&drawing, &badge, &matched, &unrecognized, &cancelled}) {
        auto* demo = new TrailDemo(*data, s);
        demo->move(x, 40);
        x += 350;
    }
    // The coach at full size: the ring, its spokes and chips (the next stroke lit), the centre's
    // two lines; and before any direction.
    std::vector<QPointF> start;
    // Nine points along y = 210, from x = 300 to 340. The coach's origin is moved to the first of
    // them below, because the copy still carries the origin of the shorter drawing.
    for (int i = 0; i <= 8; ++i) start.emplace_back(300 + i * 5, 210);
    GestureCanvasData coach = drawing;
    coach.points = start;
    coach.coachOrigin = start.front();
    auto down = gallerySuggestion("D", "action.semantic.close_tab");
    down.pattern = "RD";
    coach.coachSuggestions = {gallerySuggestion("L", "action.semantic.navigate_back"), gallerySuggestion("R", "action.semantic.navigate_forward"),
                              gallerySuggestion("U", "action.semantic.close_tab"), gallerySuggestion("LD", "action.window.left_half")};
    // Index 1 is the "R" entry of the list above, the same as the pattern copied from the drawing
    // record. Reordering the list would move this mark to another chip.
    coach.coachSuggestions[1].executesOnRelease = true;
    // The coach before a direction exists: one point, no pattern and no candidate action. All
    // three must go together, as the copy brings them from a stroke already under way.
    GestureCanvasData first = coach;
    first.points = {start.front()};
    first.pattern.clear();
    first.candidateActionName.reset();
    x = 16;
    for (auto* data : {&coach, &first}) {
        auto* demo = new TrailDemo(*data, s);
        // The demo starts at 340 × 230 and does not pass a new size on to its canvas. So both are
        // resized, and the data is set again for the canvas at its new size.
        demo->resize(600, 420);
        demo->canvas->resize(600, 420);
        demo->canvas->setData(*data);
        demo->move(x, 290);
        x += 620;
    }
    // As drawn on X11, frame by frame into the window's kept pixels: with a compositor (the badge),
    // without one (shaped to the line: the badge, matched, cancelled).
    s->caption(QStringLiteral("As drawn on X11, point by point into the window's kept pixels: with a compositor; without one, shaped to what is drawn (drawing, matched, cancelled)"), 16, 728);
    x = 16;
    // The list type is written out because nested braces have no type the compiler could deduce.
    // The second value of each pair is `opaque`: false for a window with a compositor, true for
    // one shaped to its drawing.
    for (const auto& [data, opaque] : std::initializer_list<std::pair<const GestureCanvasData*, bool>>{{&badge, false}, {&badge, true}, {&matched, true}, {&cancelled, true}}) {
        auto* demo = new KeptTrailDemo(*data, opaque, s);
        demo->move(x, 756);
        x += 350;
    }
    return s;
}

// The cheat sheet over a 1440 × 900 screen: two columns, the most used rules marked, close rows
// with their scope; and a low screen whose columns overflow into the footer.
Sheet* cheatSheetSheet() {
    // The upper 900 pixels hold the large screen; the lower 440 hold the low one, which starts at
    // y = 900 and is 400 high.
    auto* s = new Sheet(1440, 900 + 440);
    // The pattern is passed twice, as the rule's text and as its mouse stroke, so the two can't
    // differ.
    const auto make = [](const char* name, const char* pattern, ActionModel action) {
        return GestureRule::make(UUID::random(), name, pattern, GestureType::mouseStroke(pattern), std::move(action), true, true);
    };
    std::vector<GestureRule> rules = {
        make("Back", "L", ActionModel::semantic(SemanticActionType::navigateBack)),
        make("Forward", "R", ActionModel::semantic(SemanticActionType::navigateForward)),
        make("Close tab", "DR", ActionModel::semantic(SemanticActionType::closeTab)),
        make("Reopen tab", "UL", ActionModel::shortcut({{KeyModifier::command, KeyModifier::shift}, 17, "T"})),
        make("Search", "CIRCLE", ActionModel::semantic(SemanticActionType::search)),
        make("Maximize", "U", ActionModel::window(WindowActionType::maximize)),
        make("Left half", "DL", ActionModel::window(WindowActionType::leftHalf)),
        make("Close window", "UD", ActionModel::window(WindowActionType::closeWindow)),
        make("Volume up", "UR", ActionModel::system(SystemActionType::volumeUp)),
    };
    UsageSummaries usage;
    // Marks the rules at positions 0, 2 and 5, which are Back, Close tab and Maximize, with 10, 8
    // and 5 successes. The counts come from the positions, so reordering the rules changes which
    // ones rank as most used.
    for (std::size_t i : {0u, 2u, 5u}) {
        GestureUsageSummary summary;
        summary.ruleID = rules[i].id;
        summary.successCount = 10 - std::int64_t(i);
        usage[rules[i].id] = summary;
    }
    GestureCanvasData data;
    data.cheatSheetVisible = true;
    // The usage map is keyed by the ids of the rules in this same vector. The ids are random on
    // each run, so rules and usage have to be built together.
    data.cheatSheetSnapshot = std::make_shared<const GestureCheatSheetSnapshot>(GestureCheatSheet::makeSnapshot(
        std::string("Browser"), ApplicationIconImage::load({"org.example.Browser", 0, ""}, "Browser", 30, 2.0), rules, usage, std::string("org.example.Browser")));
    auto* big = new TrailDemo(data, s);
    big->resize(1440, 900);
    big->canvas->resize(1440, 900);
    big->canvas->setData(data);
    // Adds eight rules with patterns of three to ten U's, so no two of them share a pattern. With
    // the nine above that makes 17, more than the low screen's columns hold.
    for (int i = 0; i < 8; ++i) rules.push_back(make("More", std::string(std::size_t(i + 3), 'U').c_str(), ActionModel::semantic(SemanticActionType::navigateBack)));
    // A new snapshot is made for the longer list, without an application name, icon or usage.
    // Setting the data alone would leave the low screen with the first nine rules.
    data.cheatSheetSnapshot = std::make_shared<const GestureCheatSheetSnapshot>(GestureCheatSheet::makeSnapshot(std::nullopt, std::nullopt, rules, {}, std::nullopt));
    auto* low = new TrailDemo(data, s);
    low->move(0, 900);
    low->resize(900, 400);
    low->canvas->resize(900, 400);
    low->canvas->setData(data);
    return s;
}

// The snap preview over a desktop and the resize badge at four of its anchors. The windows live
// as long as the gallery; their views are shown inside the sheet.
Sheet* previewsSheet() {
    auto* s = new Sheet(1000, 300);
    s->caption(QStringLiteral("Snap preview (left half) and resize badges: top left, right, bottom, bottom right"), 16, 10);
    // The overlays are windows of their own: their views are drawn into the sheet as pictures.
    struct Picture : QWidget {
        // The parameter has the member's name and is moved from, so the size must be read through
        // `this->image`. Dividing by the pixel ratio gives the logical size: an image of 400 × 480
        // at ratio 2 makes a widget of 200 × 240.
        Picture(QImage image, QWidget* parent) : QWidget(parent), image(std::move(image)) { resize(this->image.size() / this->image.devicePixelRatio()); }
        void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(QPointF(0, 0), image); }
        QImage image;
    };
    // Renders at twice the size and records the ratio in the image, so the picture stays sharp on
    // the sheets written at scale 2. The transparent fill keeps the corners clear.
    const auto picture = [](QWidget& view) {
        QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        view.render(&image);
        return image;
    };
    auto* backdrop = new TrailDemo(GestureCanvasData{}, s);
    backdrop->move(16, 40);
    backdrop->resize(400, 240);
    QtSnapPreviewWindow snap(nullptr);
    // Shown before it is pictured, so the view has the size of the frame. The frame's 200 × 240 is
    // the left half of the 400 × 240 backdrop.
    snap.show({{0, 0}, {200, 240}});
    new Picture(picture(snap.view()), backdrop);
    int x = 440;
    const std::vector<std::pair<WindowResizeAnchor, platform::Rect>> badges = {
        {WindowResizeAnchor::topLeft, {{100, 100}, {1280.5, 799.4}}},
        {WindowResizeAnchor::right, {{100, 100}, {640, 480}}},
        {WindowResizeAnchor::bottom, {{100, 100}, {1920, 1080}}},
        {WindowResizeAnchor::bottomRight, {{100, 100}, {800, 600}}}};
    for (const auto& [anchor, frame] : badges) {
        // Each badge window lives for one turn of the loop. The picture holds a copy of its
        // pixels, so the window can be hidden and destroyed afterwards.
        QtResizePreviewWindow badge(nullptr);
        // One made-up screen, large enough to contain every frame in the list, so that the badge's
        // place does not depend on the screen the gallery runs with.
        badge.screens = {{QRectF(0, 0, 4000, 4000), QRectF(0, 0, 4000, 4000)}};
        badge.show(frame, anchor);
        auto* shown = new Picture(picture(badge.view()), s);
        // Anchors with an odd value go 80 pixels lower, which staggers neighbours that may be
        // wider than the step of 130.
        shown->move(x, 60 + (int(anchor) % 2) * 80);
        badge.hide();
        x += 130;
    }
    snap.hide();
    return s;
}

// A top-level view (a toast) drawn at scale 2 onto a picture in a sheet.
QWidget* pictureOf(QWidget& view, QWidget* parent) {
    // Draws the view once, at build time, and keeps the pixels. The picture thus shows the
    // language and look in force while the sheet is built and does not follow the sheet's override
    // later, unlike the pictures that render again on each paint. The view may be destroyed as
    // soon as this returns.
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    view.render(&image);
    struct Picture : QWidget {
        // The image is twice the logical size, so half of it is the widget's. The parameter has
        // another name than the member here, so `image` already means the member that was
        // initialised before the body.
        Picture(QImage i, QWidget* parent) : QWidget(parent), image(std::move(i)) { resize(image.size() / 2); }
        void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(QPointF(0, 0), image); }
        QImage image;
    };
    return new Picture(image, parent);
}

// The voice toast's kinds of notice, and one whose long title wraps.
Sheet* voiceToastSheet() {
    auto* s = new Sheet(1000, 260);
    s->caption(QStringLiteral("Voice toast: listening, executed, ignored, error (wrapping), sound server lost"), 16, 10);
    // The lambdas name their parameter `t`, which hides the translation helper t(). That is why
    // they call L10n::tr directly.
    const std::vector<std::function<void(QtVoiceFeedbackToast&)>> notices = {
        [](auto& t) { t.showListening(""); },
        [](auto& t) { t.showResult(L10n::tr("action.semantic.close_tab"), true); },
        [](auto& t) { t.showIgnored(L10n::tr("hud.emergency.paused")); },
        [](auto& t) { t.showError(L10n::tr("hud.action_execution_failed", L10n::tr("action.semantic.close_tab")) + " " + L10n::tr("config.startup.recovery_detail")); },
        [](auto& t) { t.showError(L10n::tr("voice.error.audio_lost")); },
    };
    int x = 16, y = 40;
    for (const auto& notice : notices) {
        QtVoiceFeedbackToast toast(nullptr);
        // A fixed screen and pointer position give the toast a place to appear on, since no
        // pointer moves here. They are set before the notice runs, as it is the notice that shows
        // the toast.
        toast.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900)}};
        toast.pointer = [] { return QPointF(700, 400); };
        notice(toast);
        auto* shown = pictureOf(toast.view(), s);
        // Starts a new row when the picture would pass x = 990. The test comes before the move, so
        // a toast wider than what is left goes to the next row whole.
        if (x + shown->width() > 990) x = 16, y += 70;
        shown->move(x, y);
        x += shown->width() + 16;
        toast.dismiss();
    }
    return s;
}

// The click coach toast: a plain hint, a hint with its buttons and scope, a shortcut discovery
// (a bare "close" in a browser shows the tab scope and the browser's title), the side-button prompt.
Sheet* clickCoachSheet() {
    auto* s = new Sheet(900, 300);
    s->caption(QStringLiteral("Click coach: hint, hint with buttons and scope, discovery, prompt; scope pills"), 16, 10);
    // Filled in for a bare "close" with its shortcut; the entry below hands it to presentDiscovery
    // and gives no scope of its own.
    ClickDiscoverySuggestion discovery;
    discovery.title = "close";
    discovery.shortcut = ShortcutAction{{KeyModifier::command}, 13, "W"};
    discovery.appName = "Firefox";
    discovery.recommendedPattern = "DR";
    // The first hint passes {} for its callbacks and no scope, while the second passes a scope and
    // callbacks with empty bodies. An empty std::function differs from one that does nothing, and
    // that separates the plain hint from the one with buttons.
    const std::vector<std::function<void(QtClickCoachToast&)>> notices = {
        [](auto& t) { t.present("L", L10n::tr("action.semantic.navigate_back"), {300, 300}, std::nullopt, {}, {}); },
        [](auto& t) { t.present("DR", L10n::tr("action.semantic.close_tab"), {300, 300}, CloseTargetScope::tabOrEditor, [] {}, [] {}); },
        [discovery](auto& t) { t.presentDiscovery(discovery, {300, 300}, std::nullopt, [] {}, [] {}); },
        [](auto& t) {
            t.presentActionPrompt(L10n::tr("side_button.discovery.hud_message"), L10n::tr("side_button.discovery.btn_setup"),
                                  L10n::tr("side_button.discovery.btn_dismiss"), {300, 300}, 6, [] {}, {});
        },
    };
    int y = 40;
    for (const auto& notice : notices) {
        QtClickCoachToast toast(nullptr);
        toast.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900)}};
        notice(toast);
        // The pixels are taken before hide(), while the toast still shows its content. The height
        // that came out decides where the next one goes.
        auto* shown = pictureOf(toast.view(), s);
        shown->move(16, y);
        y += shown->height() + 12;
        toast.hide();
    }
    int x = 16;
    for (auto scope : {CloseTargetScope::tabOrEditor, CloseTargetScope::windowOrWorkspace, CloseTargetScope::allWindows}) {
        auto* pill = new CloseScopePillView(s);
        // configure returns the width the pill needs for its text, so the following pill can be
        // placed without a fixed step.
        const double width = pill->configure(scope, 22);
        pill->move(x, y + 6);
        x += static_cast<int>(width) + 12;
    }
    return s;
}

// ---- The AI answer panel ------------------------------------------------------------------------

// One answer panel, drawn in the look of the sheet it lies on each time the sheet is painted.
struct AIAnswerPicture : QWidget {
    // Keeps the conversation alive for as long as the picture exists. The window pointer below is
    // looked up from that conversation and owns nothing, so dropping this member would leave it
    // without its source.
    std::shared_ptr<AIAnswerConversation> conversation;
    QtAIResponseHUDWindow* window = nullptr;
    AIAnswerPicture(std::shared_ptr<AIAnswerConversation> c, QWidget* parent) : QWidget(parent), conversation(std::move(c)) {
        window = QtAIResponseHUDWindow::of(*conversation);
        // The size is taken once, so the panel must have its final size before the picture is
        // made; galleryConversation sees to that.
        resize(window->panel().size());
    }
    void paintEvent(QPaintEvent*) override {
        // The look is taken from the sheet on each paint, because main sets it after the sheet is
        // built. Override first, then applyTheme, then render: in another order the image would
        // show the previous look.
        KitAppearance::setOverride(&window->panel(), KitAppearance::of(this));
        window->applyTheme();
        QImage image(window->panel().size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(Qt::transparent);
        window->panel().render(&image);
        QPainter(this).drawImage(QPointF(0, 0), image);
    }
};

// The scripted stream of the gallery: the requests are recorded, nothing goes to the network.
struct GalleryStream {
    // Filled when a request starts and called by the panels below to play the service's part.
    // Before that the callbacks are empty, and calling an empty std::function throws, so present()
    // has to come first.
    AIStreamClient::Callback token, complete, error;
};

// Used both for the environment and for the single presentations, so the conversation meets the
// same settings wherever it reads them.
AIConfig galleryConfig() {
    AIConfig config;
    config.isEnabled = true;
    config.endpoint = "https://ai.example.test/v1";
    config.modelName = "m";
    config.apiKey = "k";
    config.hasAcknowledgedDataTransfer = true;
    return config;
}

// Builds a conversation whose outside world is replaced: requests go to `stream`, posted work runs
// at once and delayed work is dropped. What a caller feeds into the stream is therefore dealt with
// before its next line, and no timer changes the panel between building and drawing.
std::shared_ptr<AIAnswerConversation> galleryConversation(std::shared_ptr<GalleryStream> stream, QSize size = QSize(620, 480)) {
    // Static, because the environment keeps its address and conversations outlive this call.
    static platform::NotificationCenter center;
    AIAnswerEnvironment e;
    e.configuration = {[] { return galleryConfig(); }, &center, nullptr};
    // Takes the place of the network client: it stores the three callbacks for the caller and
    // returns a task with nothing behind it. The lambda shares ownership of the stream, so the
    // callbacks have a place to go for as long as the conversation holds this client.
    e.streamClient.start = [stream](const AIModelContent&, const std::string&, const std::vector<AIChatMessage>&, const AIConfig&,
                                    AIStreamClient::Callback token, AIStreamClient::Callback complete, AIStreamClient::Callback error) {
        *stream = {std::move(token), std::move(complete), std::move(error)};
        return std::make_shared<AIStreamTask>();
    };
    e.replacementTargetProvider = [] { return std::optional<platform::RunningApplication>(); };
    // Runs the work before returning, so no event loop is needed between a token and its display.
    e.post = [](std::function<void()> work) { work(); };
    // Drops the work instead of delaying it. Whatever the panel would do after a pause does not
    // happen in the gallery.
    e.after = [](double, std::function<void()>) {};
    auto conversation = QtAIResponseHUDWindow::make(nullptr, std::move(e));
    auto* window = QtAIResponseHUDWindow::of(*conversation);
    // Gives the panel a fixed corner and lets it keep the size it asks for, whatever the screen
    // is.
    window->placement = [](QSizeF s, QRectF) { return QRectF(QPointF(40, 40), s); };
    window->panel().resize(size);
    return conversation;
}

const char* galleryQuestion = "How do I take a screenshot of one window?";
const char* galleryAnswer =
    "Press **Shift+Super+4**, then `Space`, and click the window.\n\n- The picture goes to your *Pictures* folder\n- Hold [ALT] to leave out the shadow";

// Takes functions instead of finished panels, so that each conversation is made while this sheet
// is built, in the current language and look. The width reckons 636 per panel, the default 620 and
// a gap of 16, while the positions follow the real widths.
Sheet* aiAnswerSheet(const QString& caption, std::vector<std::function<std::shared_ptr<AIAnswerConversation>()>> panels, int height = 540) {
    auto* s = new Sheet(16 + int(panels.size()) * 636, height);
    s->caption(caption, 16, 10);
    int x = 16;
    for (const auto& make : panels) {
        auto* picture = new AIAnswerPicture(make(), s);
        picture->move(x, 36);
        x += picture->width() + 16;
    }
    return s;
}

// The click-teach panel: the waiting banner, then the bind card fresh (an element press), with a
// stroke already taken, with a turned-off profile to enable, for a browser's bare "Close" (scope
// pill and detail) with a free stroke drawn, and with a shortcut recorded instead of the click.
Sheet* clickTeachSheet() {
    auto* s = new Sheet(1400, 1260);
    s->caption(QStringLiteral("Click teaching: waiting banner; bind card fresh, stroke taken, profile off, close scope with a free stroke, store refused"), 16, 10);
    // Bound in both profiles below, so the cards meet strokes that already have an owner.
    const ShortcutAction cmdK{{KeyModifier::command}, 40, "K"};
    // Turns a list of moves into a pointer path that starts at (150, 60). Each move is cut into
    // ten equal steps: {-120, 0} adds ten points 12 apart and ends at (30, 60), 11 points in all
    // with the start.
    const auto stroke = [](std::initializer_list<std::pair<double, double>> moves) {
        std::vector<platform::Point> points{{150, 60}};
        for (auto [dx, dy] : moves) {
            for (int i = 0; i < 10; ++i) points.push_back({points.back().x + dx / 10, points.back().y + dy / 10});
        }
        return points;
    };
    AppConfig config = AppConfig::defaultConfig();
    // The default profiles are removed first, so the two added here are the only ones. Global is
    // on and holds L; Mail is switched off and holds U, which gives the card that offers to enable
    // its profile.
    config.profiles.clear();
    config.profiles.push_back(AppProfile{UUID::random(), "Global", "*",
                                         {GestureRule::make(UUID::random(), "", "L", GestureType::mouseStroke("L"), ActionModel::shortcut(cmdK), true)}, true});
    config.profiles.push_back(AppProfile{UUID::random(), "Mail", "com.example.mail",
                                         {GestureRule::make(UUID::random(), "", "U", GestureType::mouseStroke("U"), ActionModel::shortcut(cmdK), true)}, false});
    CapturedClickAction save;
    save.title = "Save";
    save.role = "AXButton";
    save.bundleIdentifier = "com.example.editor";
    save.appName = "Editor";
    save.menuPath = {"File", "Save"};
    // The captures are copies of the first with fields replaced. What is not replaced, such as the
    // role, stays that of the Save button.
    CapturedClickAction mail = save;
    mail.title = "Send";
    mail.bundleIdentifier = "com.example.mail";
    mail.appName = "Mail";
    mail.menuPath = {};
    CapturedClickAction close = save;
    close.title = "Close";
    close.bundleIdentifier = "com.google.chrome";
    close.appName = "Chrome";
    close.shortcut = ShortcutAction{{KeyModifier::command}, 13, "W"};
    close.menuPath = {"File", "Close"};
    using Step = std::function<void(QtClickTeachHUDWindow&)>;
    // A captured click and what is done to the panel once its card is showing. `then` runs after
    // presentBind, so it can rely on a card being there.
    struct Card {
        CapturedClickAction capture;
        Step then;
    };
    const std::vector<Card> cards = {
        {save, [](auto&) {}},
        {save, [stroke](auto& p) {
             // The scope is chosen before the stroke is fed in, so the stroke is judged within it.
             // Moving left makes an L, which the Global profile already uses.
             p.scopeChanged(1);
             p.strokeDidUpdate(stroke({{-120, 0}}));
         }},
        {mail, [stroke](auto& p) { p.strokeDidUpdate(stroke({{0, 90}, {120, 0}})); }},
        {close, [stroke](auto& p) { p.strokeDidUpdate(stroke({{0, 90}, {120, 0}})); }},
        {save, [stroke](auto& p) {
             // Answers as a store that can't write. It must be set before saveClicked below, which
             // is what asks it. The stroke goes right and then down, so no rule of the two
             // profiles is in its way.
             p.onSave = [](const TeachingRequest&) { return ConfigurationCommitResult::rejected(ConfigurationEditError::persistenceFailed); };
             p.strokeDidUpdate(stroke({{100, 0}, {0, 80}}));
             p.saveClicked();
         }},
    };
    {
        QtClickTeachHUDWindow panel(nullptr);
        // The lambda holds its own copy of the configuration, so each panel reads the same two
        // profiles whatever an earlier one did.
        panel.configure([config] { return config; }, nullptr);
        panel.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900)}};
        panel.showWaiting();
        pictureOf(panel.view(), s)->move(16, 36);
        panel.dismiss(false);
    }
    int x = 16, y = 104, rowHeight = 0;
    for (const auto& card : cards) {
        QtClickTeachHUDWindow panel(nullptr);
        panel.configure([config] { return config; }, nullptr);
        panel.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900)}};
        panel.presentBind(card.capture, {200, 200});
        card.then(panel);
        auto* shown = pictureOf(panel.view(), s);
        // The order inside the wrap matters: y moves down by the height of the finished row, and
        // after that the height is reset for the new one.
        if (x + shown->width() > 1390) x = 16, y += rowHeight + 16, rowHeight = 0;
        shown->move(x, y);
        x += shown->width() + 16;
        rowHeight = std::max(rowHeight, shown->height());
        panel.dismiss(false);
    }
    return s;
}

// Plays an answer token by token through the scripted stream. Unfinished, it stops after 60
// characters and sends no completion, so the panel stays in its streaming state.
std::shared_ptr<AIAnswerConversation> streamingPanel(bool finished) {
    auto stream = std::make_shared<GalleryStream>();
    auto c = galleryConversation(stream);
    c->present({.title = L10n::tr("ai.hud.custom.title"), .content = AIModelContent::text(galleryQuestion), .selectedText = std::string("window"),
                .nearRect = {}, .config = galleryConfig()});
    const std::string text = galleryAnswer;
    const std::size_t shown = finished ? text.size() : 60;
    // Feeds the text in pieces of 6, the last one cut to what is left: 60 characters make ten
    // pieces. The cut counts bytes, which suits the sample answer because it is plain ASCII; other
    // text could be split inside a character.
    for (std::size_t i = 0; i < shown; i += 6) stream->token(text.substr(i, std::min<std::size_t>(6, shown - i)));
    // The completion carries the whole text and follows the last token, as the panel would get it
    // from a service.
    if (finished) stream->complete(text);
    return c;
}

std::shared_ptr<AIAnswerConversation> thinkingPanel(bool open) {
    auto c = galleryConversation(std::make_shared<GalleryStream>());
    // Shows a stored answer, so no request starts and the stream stays empty. The <think> part in
    // front of the answer is what makes the panel draw a thinking section.
    c->presentExistingResponse({.title = L10n::tr("ai.hud.custom.title"),
                                .text = std::string("<think>The user wants a window picture; the chord with Space picks one window.</think>") + galleryAnswer,
                                .userPrompt = std::string(galleryQuestion),
                                .systemPrompt = "s",
                                .nearRect = {},
                                .config = galleryConfig()});
    // Sent as if the reader had clicked the section's link in the transcript, which opens it.
    if (open) c->handleTranscriptLink("morvane://toggle-thought-1");
    return c;
}

std::shared_ptr<AIAnswerConversation> errorPanel() {
    auto stream = std::make_shared<GalleryStream>();
    auto c = galleryConversation(stream);
    c->present({.title = L10n::tr("ai.hud.custom.title"), .content = AIModelContent::text(galleryQuestion), .nearRect = {}, .config = galleryConfig()});
    // Comes after present(), which starts the request and so fills in this callback. The text has
    // the form of an HTTP status followed by the service's JSON, to show what the panel makes of
    // it.
    stream->error("HTTP 401: {\"error\":{\"message\":\"Incorrect API key provided\"}}");
    return c;
}

std::shared_ptr<AIAnswerConversation> welcomePanel() {
    auto c = galleryConversation(std::make_shared<GalleryStream>());
    AppProfile profile;
    profile.appName = L10n::tr("profile.default_global");
    profile.bundleIdentifier = "*";
    // Six enabled rules in a profile that exists in memory alone, so the welcome has something to
    // count and name.
    for (const char* pattern : {"L", "R", "DR", "UD", "LR", "U"}) {
        GestureRule rule;
        rule.pattern = pattern;
        rule.name = std::string("Rule ") + pattern;
        rule.isEnabled = true;
        profile.rules.push_back(rule);
    }
    c->presentShortcutAssistant({.config = galleryConfig(), .profile = profile, .nearRect = {}});
    return c;
}

std::shared_ptr<AIAnswerConversation> markdownPanel() {
    // A taller panel than the default of 480, to show more of the long text. Its sheet is made 960
    // high to match: the picture starts at 36 and ends at 936.
    auto c = galleryConversation(std::make_shared<GalleryStream>(), QSize(620, 900));
    const std::string text =
        "# Window shortcuts\n"
        "Most desktops share these; press [ESC] to leave any of them.\n\n"
        "## Moving windows\n"
        "1. **Super+Left** snaps to the left half\n"
        "2. **Super+Right** snaps to the right half\n"
        "   - hold ⌘⇧ while dragging to keep the size\n"
        "     - a third level, *quietly*\n"
        "---\n"
        "### In a terminal\n"
        "> Copy and paste use Shift as well: `Ctrl+Shift+C`.\n\n"
        "```bash\n"
        "xdotool key ctrl+shift+c\n"
        "  # the selection is now on the clipboard\n"
        "```\n"
        "See [the desktop guide](https://example.org/guide) or ask: [💬 What else?](morvane://ask?q=What%20else%3F)\n"
        "#### Four marks stay text\n"
        "- [K] keycap, [Escape key] stays plain, ⌘ C splits\n"
        "A long line that goes on and on to show how a paragraph wraps inside the transcript of the panel without any mark-up at all, "
        "just words after words.";
    c->presentExistingResponse({.title = "Long answer", .text = text, .userPrompt = std::string("Window shortcuts?"), .systemPrompt = "s",
                                .nearRect = {}, .config = galleryConfig()});
    return c;
}

// A top-level panel drawn in the look of the sheet it lies on, each time the sheet is painted.
struct LivePicture : QWidget {
    // Not owned by this widget. `keep` holds whatever does own the view, as a shared_ptr<void> so
    // that owners of different types fit, and lets go of it when the picture is deleted.
    QWidget* view;
    std::shared_ptr<void> keep;
    std::function<void()> restyle;
    // The view's size is read once, so it has to be resized before it is pictured. `restyle` is
    // for views that need a call of their own after a change of look, and may be left out.
    LivePicture(QWidget* v, std::shared_ptr<void> k, QWidget* parent, std::function<void()> r = {})
        : QWidget(parent), view(v), keep(std::move(k)), restyle(std::move(r)) {
        resize(view->size());
    }
    void paintEvent(QPaintEvent*) override {
        // The view is a separate window and does not inherit the sheet's look. So the override is
        // set, broadcast to the view and followed by `restyle` before rendering, on each paint.
        KitAppearance::setOverride(view, KitAppearance::of(this));
        KitAppearance::broadcast(view);
        if (restyle) restyle();
        QImage image(view->size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(Qt::transparent);
        view->render(&image);
        QPainter(this).drawImage(QPointF(0, 0), image);
    }
};

// The alert as the program's presenter opens it, pictured on the sheet, which grows to hold it;
// the box goes with the sheet.
template <typename Alert>
Sheet* withPresentedAlert(Sheet* s, const Alert& alert) {
    // The box is opened by the program's own presenter, which does not hand it back. It is
    // therefore searched for among the top-level windows: a message box that is visible, the last
    // one if there are several.
    auto presenter = std::make_shared<QtAlertPresenter>(std::make_shared<PresentationLog>());
    presenter->present(alert, false, [](int) {});
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible()) box = candidate;
    }
    // Without a box there is nothing to picture, and the sheet goes out with its caption alone.
    if (!box) return s;
    box->adjustSize();
    // Leaves 16 on both sides of the box, but is at least 720 wide for the caption. The 52 are the
    // picture's top at 36 and 16 below it.
    s->resize(std::max(720, box->width() + 32), box->height() + 52);
    // A shared_ptr made with a deleter runs it even for a null pointer. When the picture is
    // deleted with its sheet, the deleter closes the box, and the captured presenter lives until
    // then. Otherwise the search above could find this box again for the next sheet.
    std::shared_ptr<void> keep(nullptr, [presenter](void*) { presenter->closeAll(); });
    (new LivePicture(box, keep, s))->move(16, 36);
    return s;
}

// The confirmation of a pack that brings script commands and other actions that act on the
// computer, as the program's alert presenter opens it.
Sheet* packImportAlertSheet() {
    auto* s = new Sheet(720, 640);
    s->caption(QStringLiteral("Gesture pack import confirmation: script commands under their header, then the other actions"), 16, 10);
    FenroPackMergePreview preview;
    preview.packName = "Editor Power Pack";
    preview.packDescription = "Tabs, panes and build commands for the editor.";
    preview.targetAppNames = {"Editor"};
    // The counts fit together: 4 added and 1 skipped make the 5, and the 2 script actions are the
    // two entries listed below.
    preview.totalRuleCount = 5;
    preview.addedRuleCount = 4;
    preview.skippedConflictCount = 1;
    preview.scriptActionCount = 2;
    preview.scriptActionDetails = {"[Shell] Editor · Build:\nmake -j4", "[Shell] Editor · Clean:\ngit clean -fdx"};
    // Holds the script entries again, with one of another kind between them. The alert thus has to
    // sort out which of the risky actions are scripts; giving it the other kind alone would not
    // show that.
    preview.riskyActionDetails = {preview.scriptActionDetails[0], "[" + L10n::tr("exchange.risk.type_text") + "] Editor · Sign:\nBest regards",
                                  preview.scriptActionDetails[1]};
    preview.ruleSummaries = {"[L] Previous tab", "[R] Next tab", "[DR] Build", "[DL] Clean"};
    return withPresentedAlert(s, AppState::packImportAlert(preview));
}

// The box a settings button shows where the desktop has no panel for it: the accessibility bus.
Sheet* settingsGuidanceSheet() {
    auto* s = new Sheet(720, 420);
    s->caption(QStringLiteral("Settings button without a desktop panel: the steps that turn the accessibility bus on"), 16, 10);
    return withPresentedAlert(s, SettingsPanelGuidance::alert(DesktopSettingsPanels::Panel::accessibility));
}

// The smaller AI panels that nothing in the program offers: the result bubble, the desktop pin,
// the cursor capsule, the smart lens capsule and the selection preview.
Sheet* aiSmallPanelsSheet() {
    auto* s = new Sheet(1180, 560);
    s->caption(QStringLiteral("Smaller AI panels (never offered): result bubble, desktop pin, cursor capsule, smart lens capsule, selection preview"), 16, 10);
    // Static, since the environment stores its address and the bubble outlives this function
    // inside its picture.
    static platform::NotificationCenter center;
    AIAnswerEnvironment e;
    e.configuration = {[] { return galleryConfig(); }, &center, nullptr};
    e.replacementTargetProvider = [] { return std::optional<platform::RunningApplication>(); };
    e.post = [](std::function<void()> work) { work(); };
    e.after = [](double, std::function<void()>) {};
    auto view = std::make_unique<QtMicroResultBubbleWindow>();
    // Taken before the unique_ptr is moved into make(), because the window is still needed
    // afterwards for its back pointer and its picture. It stays valid as long as the bubble that
    // received the view.
    auto* bubbleWindow = view.get();
    auto bubble = MicroResultBubble::make(std::move(e), std::move(view), {}, nullptr);
    // Links the window back to its bubble, which could not be done earlier: the bubble comes into
    // being with the view already in hand. The link does not own the bubble; the picture's `keep`
    // does.
    bubbleWindow->bubble = bubble.get();
    bubble->presentText(L10n::tr("ai.lens.pill.ocr"), "sparkles", "Recognised text of the captured region:\nInvoice 2026-114 · Total 1,280.00",
                        std::nullopt, std::nullopt, {}, galleryConfig(), AIRequestPurpose::circleSearch);
    (new LivePicture(&bubbleWindow->window(), bubble, s))->move(16, 40);
    auto pin = std::make_shared<DesktopPinWindow>();
    pin->pinText("Pinned note\n- one\n- two", std::nullopt, std::nullopt);
    (new LivePicture(&pin->window(), pin, s))->move(432, 40);
    auto capsule = std::make_shared<AICursorCapsuleWindow>();
    // Sized before the picture is made, because LivePicture reads the size once in its
    // constructor. The lens below is treated the same way.
    capsule->window().resize(516, 88);
    (new LivePicture(&capsule->window(), capsule, s))->move(16, 290);
    auto lens = std::make_shared<SmartLensCapsuleWindow>();
    lens->window().resize(560, 88);
    (new LivePicture(&lens->window(), lens, s))->move(16, 400);
    auto preview = std::make_shared<ScreenSelectionPreviewHUD>();
    // Shown with a wide region here and with a small one of 80 × 60 below, so the preview can be
    // compared at both sizes.
    preview->show(QRectF(0, 0, 320, 180), 60);
    (new LivePicture(&preview->window(), preview, s))->move(800, 290);
    auto small = std::make_shared<ScreenSelectionPreviewHUD>();
    small->show(QRectF(0, 0, 80, 60), 60);
    (new LivePicture(&small->window(), small, s))->move(1000, 480);
    return s;
}

Sheet* themeSheet() {
    auto* s = new Sheet(620, 230);
    s->caption(QStringLiteral("Accents, accent texts on their tint, surfaces, brand mark"), 16, 10);
    // Draws a solid patch 34 high and, from y = 40, a tinted patch with the accent's text on it.
    // Colours are resolved in paintEvent, so the same swatch serves the light, dark and contrast
    // looks.
    struct Swatch : QWidget {
        KitColor fill, text;
        QString name;
        Swatch(KitColor f, KitColor t, QString n, QWidget* p) : QWidget(p), fill(f), text(t), name(n) {}
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const Appearance ap = KitAppearance::of(this);
            p.setPen(Qt::NoPen);
            p.setBrush(fill.resolve(ap));
            p.drawRoundedRect(QRectF(0, 0, width(), 34), 8, 8);
            // The tint is stronger on dark ground, 0.22 against 0.12, where a faint one would
            // hardly show.
            p.setBrush(fill.withAlpha(ap.dark ? 0.22 : 0.12).resolve(ap));
            p.drawRoundedRect(QRectF(0, 40, width(), 28), 8, 8);
            p.setPen(text.resolve(ap));
            p.setFont(SafeAttributedText::systemFont(12, FontWeight::semibold));
            p.drawText(QRectF(0, 40, width(), 28), Qt::AlignCenter, name);
        }
    };
    int x = 16;
    const std::vector<std::tuple<KitColor, KitColor, QString>> accents = {
        {ModernTheme::accentBlue(), ModernTheme::accentBlueText(), QStringLiteral("Blue")},
        {ModernTheme::accentCyan(), ModernTheme::accentCyanText(), QStringLiteral("Cyan")},
        {ModernTheme::accentPurple(), ModernTheme::accentPurpleText(), QStringLiteral("Purple")},
        {ModernTheme::accentGreen(), ModernTheme::accentGreenText(), QStringLiteral("Green")},
        {ModernTheme::accentOrange(), ModernTheme::accentOrangeText(), QStringLiteral("Orange")},
        {ModernTheme::accentRed(), ModernTheme::accentRedText(), QStringLiteral("Red")}};
    for (const auto& [f, tx, n] : accents) {
        auto* w = new Swatch(f, tx, n, s);
        w->setGeometry(x, 34, 86, 70);
        x += 96;
    }
    x = 16;
    for (auto c : {ModernTheme::surfaceBackground(), ModernTheme::cardBackground(), ModernTheme::sidebarSelectionFill(), ModernTheme::cardHoverBackground()}) {
        auto* w = new Swatch(c, ModernTheme::label(), QString(), s);
        // The height of 34 clips the tinted half away, so a surface colour shows as one plain
        // patch.
        w->setGeometry(x, 120, 86, 34);
        x += 96;
    }
    struct Brand : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.drawImage(QPointF(0, 0), ModernBrandIcon::appIconImage(64, devicePixelRatioF()));
        }
    };
    auto* brand = new Brand(s);
    brand->setGeometry(420, 118, 64, 64);
    return s;
}

// The window switcher panel in its states, laid out for a 1440 × 875 screen and drawn inside the
// sheet.
std::vector<WindowSwitcherItem> switcherItems(int count) {
    const std::pair<const char*, const char*> windows[] = {
        {"Terminal", "~/src/fenro — make"},       {"Editor", "WindowSwitcherController.cpp — fenro"}, {"Browser", "Release notes — Example Docs"},
        {"Files", "Downloads"},                   {"Mail", "Inbox (3)"},                              {"Editor", "README.md — fenro"},
        {"Chat", "Team room"},                    {"Terminal", "htop"},                               {"Browser", "Search results"},
        {"Music", "Now playing"},                 {"Notes", "Groceries"},                             {"Calendar", "December 2026"},
    };
    std::vector<WindowSwitcherItem> items;
    for (int i = 0; i < count; ++i) {
        const auto& [app, title] = windows[i % 12];
        WindowSwitcherItem item{.windowID = platform::WindowID(0x400000 + i), .pid = 2000 + (i % 12) % 7, .appName = app, .title = title};
        item.frame = {{0, 0}, {1200, 800}};
        item.bundleIdentifier = std::string("org.example.") + app;
        // Compares i itself, not i % 12. A long list therefore still has one minimised window and
        // one on another workspace; a list of four has the minimised one and no other.
        item.isMinimized = i == 3;
        item.isOnInactiveSpace = i == 5;
        // As the catalog reads them behind the rows.
        (void)platform::ApplicationPresentation::shared().icon(item.presentationSubject(), WindowSwitcherHUDWindow::iconSide);
        items.push_back(std::move(item));
    }
    return items;
}

platform::CapturedImage switcherThumbnail(int width, int height) {
    platform::CapturedImage image{.width = width, .height = height};
    image.pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool bar = y < height / 8;
            // Red grows from left to right and blue from top to bottom. In a 480 × 300 picture the
            // pixel at (240, 150) gets red 40 + 120 × 240 / 480 = 100, green 90 and blue 160 + 60
            // × 150 / 300 = 190.
            const std::uint32_t r = bar ? 60 : 40 + 120 * x / width, g = bar ? 64 : 90, b = bar ? 70 : 160 + 60 * y / height;
            // Packs red in the highest byte and a full alpha in the lowest. The pixel worked out
            // above becomes 0x645ABEFF.
            image.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = (r << 24) | (g << 16) | (b << 8) | 0xFF;
        }
    }
    return image;
}

Sheet* switcherSheet(const std::function<void(QtWindowSwitcherHUDWindow&)>& present) {
    // The panel is made first and without a parent, because the sheet is sized from it. The order
    // is layout for the screen, then the presentation, then reading the size; the sheet adds a
    // margin of 12 on each side.
    auto* panel = new QtWindowSwitcherHUDWindow();
    panel->layoutForScreen(QRectF(0, 0, 1440, 875));
    present(*panel);
    auto* s = new Sheet(panel->width() + 24, panel->height() + 24);
    // Turns the panel into a child of the sheet, which then owns it. Qt hides a widget when its
    // parent changes, so show() has to follow.
    panel->setParent(s);
    panel->move(12, 12);
    panel->show();
    return s;
}

Sheet* switcherCardsSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        WindowSwitcherConfig config;
        config.autoSmartSplitForManyWindows = false;
        panel.beginPresentation({.config = config, .items = switcherItems(12), .selectedIndex = 2});
    });
}

Sheet* switcherRowsSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        WindowSwitcherConfig config;
        config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
        panel.beginPresentation({.config = config, .items = switcherItems(8), .selectedIndex = 1,
                                 .presentationMode = WindowSwitcherPresentationMode::holdModifier});
    });
}

// The same rows held with Super: the quick-select chips widen to their text.
Sheet* switcherRowsSuperSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        WindowSwitcherConfig config;
        config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
        config.primaryModifier = WindowSwitcherPrimaryModifier::control;
        panel.beginPresentation({.config = config, .items = switcherItems(8), .selectedIndex = 1,
                                 .presentationMode = WindowSwitcherPresentationMode::holdModifier});
    });
}

// A hundred windows: the list scrolls inside the body while the footer keeps every hint (held
// Ctrl, the longest hints, wrapped to the panel's width).
Sheet* switcherManySheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        WindowSwitcherConfig config;
        config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
        config.primaryModifier = WindowSwitcherPrimaryModifier::control;
        panel.beginPresentation({.config = config, .items = switcherItems(100), .selectedIndex = 1,
                                 .presentationMode = WindowSwitcherPresentationMode::holdModifier});
    });
}

Sheet* switcherSearchSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        WindowSwitcherConfig config;
        config.layoutStyle = WindowSwitcherLayoutStyle::autoSmart;
        const auto all = switcherItems(12);
        // The list shows the matches, while the filter pills and the total below are made from all
        // twelve windows. So the panel can say how many it left out.
        const auto shown = WindowSwitcherIntelligence::filterAndRank(all, std::nullopt, "fenro");
        panel.beginPresentation({.config = config, .items = shown, .selectedIndex = 0, .searchQuery = "fenro",
                                 .appFilterPills = WindowSwitcherIntelligence::buildAppFilterPills(all),
                                 .totalUnfilteredCount = std::int64_t(all.size()),
                                 .presentationMode = WindowSwitcherPresentationMode::interactiveSticky, .isSearchFocused = true});
        // Given after the presentation, since the thumbnail is matched to an item by its window
        // id. The test guards shown[0] for the case that the query finds nothing.
        if (!shown.empty()) panel.applyThumbnail(switcherThumbnail(480, 300), shown[0].windowID);
    });
}

Sheet* switcherEmptySheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        panel.beginPresentation({.state = WindowSwitcherHUDState::empty(L10n::tr("switcher.empty.title"), L10n::tr("switcher.empty.detail"))});
    });
}

Sheet* switcherLoadingSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) { panel.beginPresentation({.state = WindowSwitcherHUDState::loading()}); });
}

Sheet* switcherFailureSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        // The four items are passed together with the error, so the message appears over a list
        // that could be shown, not over an empty panel.
        panel.beginPresentation({.items = switcherItems(4), .selectedIndex = 1,
                                 .state = WindowSwitcherHUDState::error(L10n::tr("switcher.error.switch_failed_title"),
                                                                        L10n::tr("switcher.error.activation_timeout_app_fmt", "Editor"), false),
                                 .presentationMode = WindowSwitcherPresentationMode::interactiveSticky});
    });
}

// The settings window at its opening size on one space (its first sub-tab), without an
// application state: the status pill and the home page's health card read as healthy.
SettingsWindow* gallerySettingsWindow(QWidget* parent) {
    // Made without an application state and embedded as a plain child. The place and size set here
    // are reckoned again in the sheets that use it, as in 16 + 1020 + 16, and have to change with
    // them.
    auto* w = new SettingsWindow({}, parent);
    w->setWindowFlags(Qt::Widget);
    w->setGeometry(16, 34, 1020, 680);
    return w;
}

Sheet* settingsSpaceSheet(NavSpace space, std::int64_t sub, const char* caption) {
    auto* s = new Sheet(16 + 1020 + 16, 34 + 680 + 16);
    s->caption(QString::fromLatin1(caption), 16, 10);
    gallerySettingsWindow(s)->switchTo(space, sub, false);
    return s;
}

Sheet* settingsSearchSheet() {
    auto* s = new Sheet(16 + 1020 + 16 + 1020 + 16, 34 + 680 + 16);
    s->caption(QStringLiteral("Settings search: results for \"scroll\" (second row selected), and a query that finds nothing"), 16, 10);
    auto* found = gallerySettingsWindow(s);
    found->searchField()->setText(QStringLiteral("scroll"));
    // Moves the selection from the first result to the second. The query has to be in the field
    // before, or there would be no results to move through.
    found->searchResults()->moveSelection(1);
    auto* none = gallerySettingsWindow(s);
    // The helper puts each window at the same spot, so the second one is moved to the right of the
    // first.
    none->move(16 + 1020 + 16, 34);
    none->searchField()->setText(QStringLiteral("zzqx"));
    return s;
}

// The home page alone at the narrowest and at a wide window, with a demonstrated stroke.
Sheet* homeSheet() {
    auto* s = new Sheet(16 + 704 + 16 + 1200 + 16, 34 + 1160 + 16);
    s->caption(QStringLiteral("Home page: 704 wide (the narrowest detail area) and 1200 wide, the practice pad after the \"U\" demonstration"), 16, 10);
    auto env = HomePage::Environment::live({});
    env.isTestProcess = [] { return true; }; // the demonstration is drawn at once
    auto* narrow = new HomePage({}, env, s);
    // The size is set before the demonstration starts, because it is drawn at once and has to fit
    // the practice pad at its final size.
    narrow->setGeometry(16, 34, 704, 1160);
    narrow->playSandboxDemo("U");
    auto* wide = new HomePage({}, env, s);
    wide->setGeometry(16 + 704 + 16, 34, 1200, 1160);
    wide->playSandboxDemo("RD");
    return s;
}

// ---- The gesture rules page -------------------------------------------------------------------
// Over an application state whose configuration lives in memory, so the gallery touches no store.
struct GalleryRulesStore {
    // Members are destroyed in reverse order, so the state goes first, while the configuration and
    // the notification centre its options point to still exist. Keep the state last.
    AppConfig stored;
    platform::NotificationCenter notifications;
    std::shared_ptr<AppState> state;
};
// Holds the stores beyond the sheets that made them. The states reach into their store through raw
// pointers, so a store must not go before its state; main clears the list while the application
// object still exists.
std::vector<std::shared_ptr<GalleryRulesStore>>& galleryStores() {
    static std::vector<std::shared_ptr<GalleryRulesStore>> stores;
    return stores;
}

// The custom-name mark is set, so the list shows the given name rather than one made from the
// action.
GestureRule galleryRule(const char* name, const char* pattern, ActionModel action, bool enabled = true) {
    GestureRule r;
    r.id = UUID::random();
    r.name = name;
    r.pattern = pattern;
    r.gestureType = GestureType::mouseStroke(pattern);
    r.action = std::move(action);
    r.isEnabled = enabled;
    r.nameIsCustom = true;
    return r;
}

// Builds the page over two profiles, the global one and one application's. `empty` leaves both
// without rules and selects the second, `batch` starts a selection, and `collapsed` folds the
// starter packs.
Sheet* rulesPageSheet(int w, int h, bool empty, bool batch, bool collapsed) {
    auto store = std::make_shared<GalleryRulesStore>();
    AppProfile global{UUID::random(), "Global", "*", {}, true};
    AppProfile editor{UUID::random(), "Editor", "org.example.Editor", {}, true};
    if (!empty) {
        ShortcutAction save;
        save.modifiers = {KeyModifier::command};
        save.keyCode = 1;
        save.keyDisplay = "S";
        global.rules = {
            galleryRule("Back", "L", ActionModel::semantic(SemanticActionType::navigateBack)),
            galleryRule("Forward", "R", ActionModel::semantic(SemanticActionType::navigateForward)),
            galleryRule("Maximize window", "U", ActionModel::window(WindowActionType::maximize)),
            galleryRule("Close window", "RD", ActionModel::semantic(SemanticActionType::closeWindow)),
            galleryRule("Save", "DR", ActionModel::shortcut(save)),
            galleryRule("Lock screen", "UL", ActionModel::system(SystemActionType::lockScreen), false),
            galleryRule("Open the project notes in the browser", "↗", ActionModel::openURL("https://example.org/notes")),
            galleryRule("Broken", "UU", ActionModel::none()),
        };
        editor.rules = {galleryRule("Build", "DL", ActionModel::shellScript("make")),
                        galleryRule("Save all", "DR", ActionModel::shortcut(save))};
    }
    store->stored.profiles = {global, editor};
    AppState::Options options;
    // The lambda holds a raw pointer to the store on purpose. The store owns the state and the
    // state keeps this lambda, so a shared_ptr would close a circle and nothing would be freed.
    // galleryStores() keeps the store alive instead.
    options.configuration.read = [s = store.get()] { return s->stored; };
    options.configuration.save = [s = store.get()](const AppConfig& c) {
        s->stored = c;
        return true;
    };
    options.configuration.setLanguage = [](std::optional<AppLanguage>) {};
    options.configuration.notifications = &store->notifications;
    options.windows = AppWindows::recording();
    options.isTestProcess = true;
    store->state = AppState::create(std::move(options));
    // Makes the state take over what `read` returns, so the stored profiles have to be filled in
    // before this line.
    store->state->applyStoredConfiguration();
    galleryStores().push_back(store);

    GestureRulesPageOptions pageOptions;
    // A lambda run on the spot, which collects the ids of the global rules. The callback below
    // captures the list by value, because it can be asked after this function has returned.
    const auto ids = [&] {
        std::vector<UUID> out;
        for (const auto& r : global.rules) out.push_back(r.id);
        return out;
    }();
    pageOptions.services.usageSummaries = [ids](const std::vector<UUID>&, double now) {
        RuleUsageMap usage;
        // The empty page has no ids, and indexing the list would then go out of range. The times
        // are taken back from `now` by an hour, two hours and a day, so their distance from the
        // present is the same on each run.
        if (ids.size() >= 3) {
            usage[ids[0]] = {ids[0], 42, 1, 10, now - 3600};
            usage[ids[1]] = {ids[1], 6, 3, 4, now - 7200};
            usage[ids[2]] = {ids[2], 3, 0, 2, now - 86400};
        }
        return usage;
    };
    if (!empty) {
        pageOptions.services.detectConflicts = [] { return std::vector<ConflictingApplication>{{"org.example.mouser", "Mouser", {}}}; };
    } else {
        pageOptions.services.detectConflicts = [] { return std::vector<ConflictingApplication>{}; };
    }
    auto* s = new Sheet(w, h);
    auto* page = new GestureRulesPage(store->state, pageOptions, s);
    page->setGeometry(0, 0, w, h);
    page->setStarterPacksCollapsed(collapsed);
    if (empty) page->model().selectProfile(1);
    if (batch) {
        page->model().selectProfile(0);
        // Batch mode is switched on before rules are marked, and the profile is chosen before
        // both. The loop marks the first three rules, or fewer if the list is shorter.
        page->model().setBatchMode(true);
        const auto& rows = page->model().filteredRules();
        for (std::size_t i = 0; i < rows.size() && i < 3; ++i) page->model().setRuleSelected(rows[i].rule.id, true);
    }
    return s;
}

// The three flags are, in order, empty, batch and collapsed. So this one has no rules, and the
// narrow sheet further down is the one with its starter packs folded.
Sheet* rulesEmptySheet() { return rulesPageSheet(880, 700, true, false, false); }
Sheet* rulesManySheet() { return rulesPageSheet(880, 820, false, false, false); }
Sheet* rulesBatchSheet() { return rulesPageSheet(880, 700, false, true, false); }
Sheet* rulesNarrowSheet() { return rulesPageSheet(420, 560, false, false, true); }
// The starter packs shown in a column too narrow for three cards side by side: they wrap.
Sheet* rulesNarrowPacksSheet() { return rulesPageSheet(420, 820, false, false, false); }
// The shortcut-suggestions card over candidates kept in memory (never the user's learning stores):
// nothing found yet; "To Add" with an AI pick and a close command; "Saved"; local sorting only.
ShortcutSuggestionsCardModel::Environment gallerySuggestionsEnvironment() {
    ShortcutSuggestionsCardModel::Environment e;
    e.read = [] { return std::optional<AppConfig>(AppConfig::defaultConfig()); };
    // A fixed clock, so that ages and periods on the card read the same whenever the gallery is
    // run.
    e.now = [] { return 1.8e9; };
    return e;
}
// Three candidates have no gesture yet and two, Save All and Find, carry an existing one, which is
// what fills the "Saved" side. Most titles follow the interface language, asked once at the top,
// so the list has to be made anew after a language change.
std::vector<ShortcutGestureCandidate> gallerySuggestionCandidates() {
    const bool zh = LocalizationManager::shared().activeLprojName() == "zh-Hans";
    auto candidate = [](std::string id, std::string app, std::string title, std::vector<KeyModifier> mods, std::string key) {
        ShortcutGestureCandidate c;
        c.candidateID = id;
        // `id` is used for three fields and so is copied, while the parameters needed once are
        // moved.
        c.feedbackKey = "gallery|" + id;
        c.appBundleId = "org.example." + id;
        c.appName = std::move(app);
        c.commandTitle = std::move(title);
        c.shortcut.modifiers = std::move(mods);
        c.shortcut.keyDisplay = std::move(key);
        c.evidence = ShortcutCandidateEvidence::keyboardObserved(14, 4, 0);
        c.recommendedPattern = "DR";
        return c;
    };
    auto palette = candidate("palette", "Editor", zh ? "命令面板" : "Command Palette", {KeyModifier::command, KeyModifier::shift}, "p");
    palette.isFromAI = true;
    palette.recommendedPattern = "RD";
    palette.rationale = zh ? "向右再向下，像打开菜单" : "Right then down, like opening a menu";
    auto close = candidate("firefox", "Firefox", "Close", {KeyModifier::command}, "w");
    close.shortcut.keyCode = 13; // W: a bare close in a tabbed browser closes the tab
    close.appBundleId = "org.mozilla.firefox";
    close.menuPath = {"File"};
    close.recommendedPattern = "UR";
    close.evidence = ShortcutCandidateEvidence::clickDiscovery(23, 0);
    auto reopen = candidate("browser", "Browser", zh ? "重新打开关闭的标签页" : "Reopen Closed Tab", {KeyModifier::command, KeyModifier::shift}, "t");
    reopen.recommendedPattern = "LU";
    auto saved = candidate("saveall", "Editor", zh ? "全部保存" : "Save All", {KeyModifier::command, KeyModifier::option}, "s");
    saved.existingGesture = ClickActionMatch{"LD", "Save All", false};
    saved.evidence = ShortcutCandidateEvidence::clickDiscovery(5, 0);
    auto find = candidate("find", "Terminal", zh ? "查找" : "Find", {KeyModifier::command}, "f");
    find.existingGesture = ClickActionMatch{"UD", "Find", true};
    return {palette, close, reopen, saved, find};
}
// The states the suggestions card is pictured in. suggestionsCardSheet has one column for each,
// and its width counts five.
enum class SuggestionsShot { empty, toAdd, saved, localOnly, justSaved };
AIShortcutSuggestionsCardView* gallerySuggestionsCard(std::weak_ptr<AppState> state, SuggestionsShot shot, QWidget* parent) {
    auto* card = new AIShortcutSuggestionsCardView(std::move(state), gallerySuggestionsEnvironment(), parent);
    auto& model = card->model();
    // The candidates come from a function, set before the reload that calls it. For the empty shot
    // none is set, and the card stays with what its environment gives.
    if (shot != SuggestionsShot::empty) model.loadCandidatesProvider = [] { return gallerySuggestionCandidates(); };
    model.reloadLocalCandidates();
    if (shot == SuggestionsShot::saved) model.selectSegment(1);
    if (shot == SuggestionsShot::localOnly) {
        // Both the check box and the model are set, so that what the reader sees agrees with how
        // the list is sorted.
        card->localOnlyCheckbox()->setChecked(true);
        model.setLocalOnly(true);
    }
    if (shot == SuggestionsShot::justSaved) {
        // Takes the first unbound candidate, so the pool must not be empty; the candidates loaded
        // above provide three. The rule then repeats that candidate's title, stroke and shortcut,
        // and the feedback key tells the model which candidate was saved.
        const auto& first = model.unboundPool().front();
        const auto rule = GestureRule::make(UUID::random(), first.commandTitle, first.recommendedPattern,
                                            GestureType::mouseStroke(first.recommendedPattern), ActionModel::shortcut(first.shortcut), true);
        model.handleSavedGesture({UUID::random(), rule, std::nullopt, false}, first.feedbackKey, std::nullopt);
    }
    return card;
}
Sheet* suggestionsCardSheet() {
    constexpr int w = 640;
    // Five columns of 656 and a margin make 3296. The 5 stands for the number of shots below and
    // has to grow with them.
    auto* s = new Sheet(16 + 5 * (w + 16), 1080);
    const std::vector<std::pair<SuggestionsShot, const char*>> shots = {{SuggestionsShot::empty, "Nothing found yet"},
                                                                        {SuggestionsShot::toAdd, "To Add: an AI pick, a close command"},
                                                                        {SuggestionsShot::saved, "Saved"},
                                                                        {SuggestionsShot::localOnly, "Local sorting only"},
                                                                        {SuggestionsShot::justSaved, "A gesture just saved: Undo"}};
    int x = 16;
    for (const auto& [shot, caption] : shots) {
        auto* label = s->caption(QString::fromLatin1(caption), x, 10);
        // The caption starts out with a width reckoned from the whole sheet. Here it is cut to its
        // own column so it can't run into the next.
        label->setGeometry(x, 10, w, 16);
        auto* card = gallerySuggestionsCard({}, shot, s);
        // Rounded up, because a height cut down to a whole pixel could clip the last line.
        card->setGeometry(x, 34, w, int(std::ceil(card->fittingHeight(w))));
        x += w + 16;
    }
    return s;
}

// The AI page over an in-memory application state: unconfigured, configured, a test running, and a
// failed test quoting the service's answer.
enum class AIPageShot { unconfigured, configured, testing, failed, noKeyring };
Sheet* aiPageSheet(AIPageShot shot) {
    auto store = std::make_shared<GalleryRulesStore>();
    store->stored = AppConfig::defaultConfig();
    // Every shot but the first gets a complete configuration, the one without a keyring included.
    // The proxy is switched on for the failed test alone.
    if (shot != AIPageShot::unconfigured) {
        store->stored.ai.isEnabled = true;
        store->stored.ai.endpoint = "https://api.deepseek.com/chat/completions";
        store->stored.ai.modelName = "deepseek-chat";
        store->stored.ai.hasAcknowledgedDataTransfer = true;
        store->stored.ai.isProxyEnabled = shot == AIPageShot::failed;
        store->stored.ai.proxyURL = shot == AIPageShot::failed ? "http://127.0.0.1:7890" : "";
    }
    AppState::Options options;
    options.configuration.read = [s = store.get()] { return s->stored; };
    options.configuration.save = [s = store.get()](const AppConfig& c) {
        s->stored = c;
        return true;
    };
    options.configuration.setLanguage = [](std::optional<AppLanguage>) {};
    options.configuration.notifications = &store->notifications;
    options.windows = AppWindows::recording();
    options.isTestProcess = true;
    store->state = AppState::create(std::move(options));
    store->state->applyStoredConfiguration();
    galleryStores().push_back(store);

    AISettingsViewController::Probes probes;
    probes.suggestionsCard = [](std::weak_ptr<AppState> state) { return gallerySuggestionsCard(std::move(state), SuggestionsShot::toAdd, nullptr); };
    probes.keyringAvailable = [shot] { return shot != AIPageShot::noKeyring; };
    // The probe has two stages: it returns a function that starts the test, and that one returns a
    // function to cancel it. For the testing shot `done` is not called, so the page stays busy;
    // for the failed one it is called from a timer.
    probes.connection = [shot](const AIConfig&) -> ProbeStart {
        return [shot](std::function<void(ProbeResult)> done) -> std::function<void()> {
            // Answered on a later turn, as a service would.
            if (shot == AIPageShot::failed)
                QTimer::singleShot(0, [done] {
                    // Runs once main processes events after showing the sheet, so the failure is
                    // on the page before the images are written. `done` is copied into the timer's
                    // lambda, because the call that received it has returned by then.
                    done(std::unexpected(std::string(R"(HTTP 401: {"error":{"message":"Authentication Fails, Your api key is invalid","type":"authentication_error"}})")));
                });
            // Nothing is running that would need to be stopped, but the page still gets a function
            // it can call.
            return [] {};
        };
    };
    auto* s = new Sheet(760, 1600);
    auto* page = new AISettingsViewController(store->state, std::move(probes), s);
    page->setGeometry(0, 0, 760, 1600);
    if (shot == AIPageShot::configured) page->apiKeyField()->setText(QStringLiteral("sk-0123456789abcdef"));
    // Pressed after the page has its size and probes. Both shots go through the same button, and
    // the probe decides how they end.
    if (shot == AIPageShot::testing || shot == AIPageShot::failed) page->testConnectionClicked();
    return s;
}

// Suggestion rows: unbound with warnings and an AI rationale, a close command with its scope, a bound
// one, and the same unbound row at the narrowest width.
Sheet* suggestionRowsSheet() {
    auto candidate = [](std::string title, std::vector<KeyModifier> mods, std::string key) {
        ShortcutGestureCandidate c;
        // Reads the title before it is moved into commandTitle three lines down. Setting the id
        // after the move would leave it with an unspecified value.
        c.candidateID = title;
        c.appBundleId = "org.example.editor";
        c.appName = "Editor";
        c.commandTitle = std::move(title);
        c.shortcut.modifiers = std::move(mods);
        c.shortcut.keyDisplay = std::move(key);
        c.evidence = ShortcutCandidateEvidence::keyboardObserved(14, 4, 0);
        c.recommendedPattern = "DR";
        return c;
    };
    auto ai = candidate("Command Palette", {KeyModifier::command, KeyModifier::shift}, "p");
    ai.isFromAI = true;
    ai.rationale = LocalizationManager::shared().activeLprojName() == "zh-Hans" ? "常用命令入口" : "Opens every command quickly";
    ai.isAmbiguous = true;
    // The conflicting rule uses the same stroke, DR, that each candidate recommends at first, so
    // the warning fits the row.
    ai.globalConflictRule = GestureRule::make(UUID::random(), "Back", "DR", GestureType::mouseStroke("DR"),
                                              ActionModel::semantic(SemanticActionType::navigateBack), true);
    auto close = candidate("Close", {KeyModifier::command}, "w");
    close.appBundleId = "org.mozilla.firefox";
    close.appName = "Firefox";
    close.menuPath = {"File"};
    close.recommendedPattern = "UR";
    close.evidence = ShortcutCandidateEvidence::clickDiscovery(23, 0);
    auto bound = candidate("Save All", {KeyModifier::command, KeyModifier::option}, "s");
    bound.existingGesture = ClickActionMatch{"LD", "Save All", false};
    bound.evidence = ShortcutCandidateEvidence::clickDiscovery(5, 0);
    auto* s = new Sheet(16 + 560 + 16 + 260 + 16, 16 + 3 * 150 + 40);
    int y = 16;
    for (const auto* c : {&ai, &close, &bound}) {
        auto* row = new CandidateRowView(0, *c, true, {}, {}, s);
        // layoutRow arranges the row for the width and returns the height it needs. The next row
        // starts 10 below that, and a row with more warnings pushes the others down.
        const int h = int(row->layoutRow(560, false));
        row->setGeometry(16, y, 560, h);
        y += h + 10;
    }
    auto* narrow = new CandidateRowView(0, ai, false, {}, {}, s);
    narrow->setGeometry(16 + 560 + 16, 16, 260, int(narrow->layoutRow(260, false)));
    return s;
}

// ---- The feature settings pages ----------------------------------------------------------------
// An application state over a configuration kept in memory, for a page of its own.
std::shared_ptr<AppState> featurePageStateWith(const AppConfig& config, std::function<bool()> externalSwitcherRunning) {
    auto store = std::make_shared<GalleryRulesStore>();
    store->stored = config;
    AppState::Options options;
    options.configuration.read = [s = store.get()] { return s->stored; };
    options.configuration.save = [s = store.get()](const AppConfig& c) {
        s->stored = c;
        return true;
    };
    options.configuration.setLanguage = [](std::optional<AppLanguage>) {};
    options.configuration.notifications = &store->notifications;
    options.windows = AppWindows::recording();
    options.isTestProcess = true;
    // The other switcher the banner names, while the sheet says one runs.
    options.externalSwitcherName = [running = externalSwitcherRunning]() -> std::optional<std::string> {
        // The function may be empty, and calling an empty std::function throws, so it is tested
        // first. A name is given exactly while the other switcher is reported as running.
        if (running && running()) return std::string("skippy-xd");
        return std::nullopt;
    };
    // Moves the callback, so it has to come after the line above has taken its copy. In the other
    // order the name's callback would hold a moved-from function.
    options.externalSwitcherRunning = std::move(externalSwitcherRunning);
    store->state = AppState::create(std::move(options));
    store->state->applyStoredConfiguration();
    galleryStores().push_back(store);
    return store->state;
}
std::shared_ptr<AppState> featurePageState(const AppConfig& config) { return featurePageStateWith(config, [] { return false; }); }

// The voice page at the narrowest detail area (both capabilities usable, voice AI wanted but not
// ready) and wide (no capture source: the refused switch with its guidance line; Japanese chosen,
// whose speech model Debian does not have). Only the English model is installed, as on Debian.
Sheet* voicePageSheet() {
    auto* s = new Sheet(16 + 704 + 16 + 1200 + 16, 34 + 1040 + 16);
    s->caption(QStringLiteral("Voice page: 704 wide, everything usable; 1200 wide, no capture source after trying to switch on, Japanese without its model"), 16, 10);
    AppConfig ready;
    ready.voice.isEnabled = true;
    ready.voice.triggerMode = VoiceTriggerMode::wakeWord;
    ready.voice.preferLLMIntent = true;
    ready.voice.language = "en-US";
    const auto englishOnly = [](std::string_view language) { return language == "en-US"; };
    // The three answers make both capabilities usable, with one installed language. The wide
    // page's client differs in the microphone answer, and its chosen language is one that
    // `languageInstalled` denies.
    VoicePermissionClient granted;
    granted.microphoneGranted = [] { return true; };
    granted.speechGranted = [] { return true; };
    granted.languageInstalled = englishOnly;
    auto* narrow = new VoiceSettingsPage(featurePageState(ready), granted, s);
    narrow->setGeometry(16, 34, 704, 1040);
    AppConfig off;
    off.voice.triggerMode = VoiceTriggerMode::alwaysListening;
    off.voice.language = "ja-JP";
    VoicePermissionClient missing;
    missing.microphoneGranted = [] { return false; };
    missing.speechGranted = [] { return true; };
    missing.languageInstalled = englishOnly;
    // Answers a request for the microphone at once, with a refusal. The switch turned on further
    // down therefore falls back before the sheet is drawn, and its guidance line is already there.
    missing.microphone = [](std::function<void(bool)> done) { done(false); };
    auto* wide = new VoiceSettingsPage(featurePageState(off), missing, s);
    wide->setGeometry(16 + 704 + 16, 34, 1200, 1040);
    // Called directly, as if the reader had moved the switch. The page needs its client and size
    // by then.
    wide->masterToggleChanged(true);
    return s;
}

// The window switcher page at the narrowest detail area (another switcher running, thumbnails
// on without window images) and wide (switched off: everything dimmed, the split layout).
Sheet* switcherPageSheet() {
    auto* s = new Sheet(16 + 704 + 16 + 1200 + 16, 34 + 1180 + 16);
    s->caption(QStringLiteral("Window switcher page: 704 wide, a conflict and thumbnails without window images; 1200 wide, switched off"), 16, 10);
    AppConfig conflict;
    conflict.windowSwitcher.showThumbnails = true;
    conflict.windowSwitcher.primaryModifier = WindowSwitcherPrimaryModifier::command;
    // The function that returns true makes the state report another switcher, which brings up the
    // banner. The service passed to the page returns false for window images, while the
    // configuration asks for thumbnails.
    auto narrowState = featurePageStateWith(conflict, [] { return true; });
    auto* narrow = new WindowSwitcherSettingsPage(narrowState, WindowSwitcherSettingsPage::Services{[] { return false; }}, s);
    narrow->setGeometry(16, 34, 704, 1180);
    AppConfig off;
    off.windowSwitcher.enabled = false;
    off.windowSwitcher.layoutStyle = WindowSwitcherLayoutStyle::autoSmart;
    auto* wide = new WindowSwitcherSettingsPage(featurePageState(off), WindowSwitcherSettingsPage::Services{[] { return true; }}, s);
    wide->setGeometry(16 + 704 + 16, 34, 1200, 1180);
    return s;
}

// The window snapping page at the narrowest detail area (the hold key colliding with the trigger
// button, the "Rectangle" preset, a gesture switched off, a binding error) and wide (the factory
// settings with two bound gestures, a row selected on the drawn display).
Sheet* snapPageSheet() {
    const int height = 2020;
    auto* s = new Sheet(16 + 704 + 16 + 1200 + 16, 34 + height + 16);
    s->caption(QStringLiteral("Window snapping page: 704 wide, a hold-key collision, the F-key preset, a switched-off gesture; 1200 wide, a row selected"),
               16, 10);
    // Wraps rules in a global profile, identified by the program's own constant. The window page
    // finds its bound gestures in such a profile.
    const auto globalWith = [](std::vector<GestureRule> rules) {
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = std::move(rules);
        return global;
    };
    const auto windowRule = [](const char* pattern, WindowActionType action, bool enabled) {
        return GestureRule{UUID::random(), "r", pattern, GestureType::mouseStroke(pattern), ActionModel::window(action), enabled, false};
    };
    AppConfig conflict;
    conflict.general.enableAnywhereWindowDrag = true;
    // The drag modifier and a trigger button that contains the same modifier are switched on
    // together, and that pair is the collision. Changing either of the two would take the warning
    // off the page.
    conflict.general.triggerButton = TriggerButtonType::leftMouseWithOption;
    conflict.general.windowSnapPreset = "Rectangle";
    conflict.general.windowSnapGap = 8;
    // The second rule is disabled, for the row with a switched-off gesture. The third has a
    // four-part stroke, the longest of the page.
    conflict.profiles = {globalWith({windowRule("U", WindowActionType::maximize, true), windowRule("L", WindowActionType::leftHalf, false),
                                     windowRule("DRUL", WindowActionType::rightTwoThirds, true)})};
    auto* narrow = new WindowSnapSettingsPage(featurePageState(conflict), s);
    narrow->setGeometry(16, 34, 704, height);
    narrow->setBindingError(L10n::tr("gestures.modal.invalid_pattern_desc"));
    AppConfig plain;
    plain.profiles = {globalWith({windowRule("U", WindowActionType::maximize, true), windowRule("DR", WindowActionType::bottomRightQuarter, true)})};
    auto* wide = new WindowSnapSettingsPage(featurePageState(plain), s);
    wide->setGeometry(16 + 704 + 16, 34, 1200, height);
    wide->syncCommittedControls();
    wide->table()->selectRow(12);
    return s;
}

// ---- The rule editor and the stroke studio --------------------------------------------------------

// A dialog shown inside a sheet of its own size.
Sheet* dialogSheet(QWidget* dialog) {
    // The dialog is brought to its natural size first, because the sheet takes that size. Setting
    // the parent makes it an embedded child owned by the sheet and hides it, so it has to be shown
    // again.
    dialog->adjustSize();
    auto* s = new Sheet(dialog->width(), dialog->height());
    dialog->setParent(s, Qt::Widget);
    dialog->move(0, 0);
    dialog->show();
    return s;
}

// ---- The app-menu picker and the batch menu sheet --------------------------------------------------

AppMenuFullCatalog galleryMenuCatalog(bool offline) {
    const bool zh = LocalizationManager::shared().activeLprojName() == "zh-Hans";
    // Each text is passed in both languages and one is picked here. The title appears twice in an
    // entry, at the end of its menu path and on its own, and both must be in the same language.
    auto e = [&](const char* top, const char* topZh, const char* title, const char* titleZh, std::optional<CanonicalShortcutKey> key,
                 bool enabled = true) {
        return AppMenuItemEntry::make("org.example.Editor", zh ? "编辑器" : "Editor", {zh ? topZh : top, zh ? titleZh : title},
                                      zh ? titleZh : title, key, std::nullopt, enabled);
    };
    using K = CanonicalShortcutKey;
    std::vector<AppMenuItemEntry> entries = {
        e("File", "文件", "New Tab", "新建标签页", K{VirtualKeyCode::t, 1}), e("File", "文件", "Open…", "打开…", K{VirtualKeyCode::o, 1}),
        e("File", "文件", "Save", "保存", K{VirtualKeyCode::s, 1}), e("File", "文件", "Save As…", "另存为…", K{VirtualKeyCode::s, 3}),
        e("File", "文件", "Print…", "打印…", std::nullopt, false), e("File", "文件", "Close Tab", "关闭标签页", K{VirtualKeyCode::w, 1}),
        e("File", "文件", "Quit", "退出", K{VirtualKeyCode::q, 1}), e("Edit", "编辑", "Find…", "查找…", K{VirtualKeyCode::f, 1}),
        e("Edit", "编辑", "Replace…", "替换…", K{VirtualKeyCode::h, 1}), e("View", "视图", "Show Sidebar", "显示侧边栏", std::nullopt),
        e("View", "视图", "Word Wrap", "自动换行", std::nullopt), e("Tools", "工具", "Word Count", "字数统计", std::nullopt),
        e("Tools", "工具", "Check Spelling", "拼写检查", K{VirtualKeyCode::f7, 0})};
    return AppMenuFullCatalog::make("org.example.Editor", zh ? "编辑器" : "Editor", "46", 0, offline, std::move(entries));
}

// Answers for the desktop. Given an outcome, the loader delivers it before returning; without one
// it does not answer at all, which leaves the picker in its loading state.
AppMenuDesktopOperations galleryMenuOperations(std::optional<FullMenuLoadOutcome> outcome) {
    AppMenuDesktopOperations o;
    o.menuLoader = [outcome](const std::string&, const std::string&, bool, std::function<void(FullMenuLoadOutcome)> done) {
        if (outcome) done(*outcome);
    };
    o.appLauncher = [](const std::string&, std::function<void(bool)> done) { done(false); };
    o.openAccessibilitySettings = [] {};
    return o;
}

// The picker while loading, with live menus, with the saved snapshot, and without access.
Sheet* menuPickerSheet() {
    const bool zh = LocalizationManager::shared().activeLprojName() == "zh-Hans";
    const QString editor = zh ? QStringLiteral("编辑器") : QStringLiteral("Editor");
    auto* s = new Sheet(16 * 3 + 440 * 2, 30 * 2 + 404 * 2 + 16);
    const std::vector<std::pair<QString, std::optional<FullMenuLoadOutcome>>> states = {
        {QStringLiteral("App-menu picker: loading"), std::nullopt},
        {QStringLiteral("live menus, second row selected"), FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::live, galleryMenuCatalog(false), {}, {}}},
        {QStringLiteral("saved snapshot, scope Menu Direct"),
         FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::offlineSnapshot, galleryMenuCatalog(true), {}, {}}},
        {QStringLiteral("no access to the accessibility bus"), FullMenuLoadOutcome{FullMenuLoadOutcome::Kind::permissionDenied, std::nullopt, {}, {}}}};
    for (std::size_t i = 0; i < states.size(); ++i) {
        // Two columns and two rows. For i = 3 the picker stands at x = 16 + 456 = 472 and y = 30 +
        // 434 = 464, with its caption 20 pixels above.
        const int x = 16 + int(i % 2) * (440 + 16), y = 30 + int(i / 2) * (404 + 30);
        s->caption(states[i].first, x, y - 20)->setGeometry(x, y - 20, 440, 16);
        AppMenuPickerModel::Options o;
        o.runningAppsProvider = [editor, zh] {
            return std::vector<AppMenuPickerModel::AppOption>{{"org.example.Editor", editor.toStdString(), true},
                                                              {"org.example.Browser", zh ? "浏览器" : "Browser", true}};
        };
        o.operations = galleryMenuOperations(states[i].second);
        auto* picker = new AppMenuPickerPopover(std::move(o));
        picker->setParent(s, Qt::Widget);
        picker->move(x, y);
        picker->show();
        // Starts the loading. The loader answers within this call, so the two lines after it
        // already work on loaded menus; placed before it they would meet an empty list.
        picker->model().viewDidAppear();
        if (i == 1) picker->model().handleEditCommand(AppMenuPickerModel::EditCommand::moveDown, false);
        if (i == 2) picker->model().selectFilterScope(AppMenuFullCatalog::FilterScope::directOnly);
    }
    return s;
}

// The batch sheet ranked with its recommendations; and with two commands already bound, one
// command used often, the snapshot banner and a commit refused because the profile changed.
Sheet* menuBatchSheet(bool conflicts) {
    const bool zh = LocalizationManager::shared().activeLprojName() == "zh-Hans";
    AppConfig config;
    AppProfile app;
    app.id = UUID::random();
    app.bundleIdentifier = "org.example.Editor";
    app.appName = zh ? "编辑器" : "Editor";
    // The rules go into the application's own profile. One is bound by shortcut and one by menu
    // path, so the sheet must recognise a command in both ways; the path uses the same language as
    // the catalogue.
    if (conflicts) {
        app.rules = {GestureRule::make(UUID::random(), "Find", "UR", GestureType::mouseStroke("UR"),
                                       ActionModel::shortcut(*CanonicalShortcutKey(VirtualKeyCode::f, 1).shortcutAction()), true),
                     GestureRule::make(UUID::random(), "Sidebar", "LD", GestureType::mouseStroke("LD"),
                                       ActionModel::menuBarItem(MenuBarCommandAction::make(app.bundleIdentifier, app.appName,
                                                                                           {zh ? "视图" : "View", zh ? "显示侧边栏" : "Show Sidebar"})),
                                       true)};
    }
    config.profiles = {app};
    AppMenuBatchBindModel::Options o;
    o.targetBundleId = app.bundleIdentifier;
    o.targetAppName = app.appName;
    o.currentConfigProvider = [config] { return config; };
    // Refuses each commit as if the profile had changed in the meantime. Nothing is stored, and
    // the sheet stays open with its message.
    o.onCommitRules = [](const std::vector<GestureRule>&, AppMenuBatchBindModel::CommitCompletion done) {
        done(ConfigurationCommitResult::rejected(ConfigurationEditError::conflict));
    };
    o.operations = galleryMenuOperations(FullMenuLoadOutcome{conflicts ? FullMenuLoadOutcome::Kind::offlineSnapshot : FullMenuLoadOutcome::Kind::live,
                                                             galleryMenuCatalog(conflicts), {}, {}});
    o.personalBoostProvider = [conflicts, zh](const std::string&) {
        PersonalBoostMap map;
        // The key must go through the same cleaning and key function as the sheet's own titles. A
        // raw menu title could miss its command and the boost would have no effect.
        if (conflicts) map[AppMenuBatchBindModel::titleBoostKey(AppMenuCommandCatalog::cleanMenuTitleForMatching(zh ? "字数统计" : "Word Count"))] = 120;
        return map;
    };
    auto* sheet = new AppMenuBatchBindSheet(std::move(o));
    // Loads the menus through the operations above. The commit comes after it, because there are
    // no rows to commit before.
    sheet->model().presented();
    if (conflicts) sheet->model().commit();
    return dialogSheet(sheet);
}


// The strokes DR and UR are the taken ones on the editor, canvas and studio sheets. The function
// itself is passed as the provider, so each call returns new rules with new ids, and nothing may
// compare those ids between calls.
std::vector<GestureRule> galleryRules() {
    return {GestureRule{UUID::random(), "Close Tab", "DR", GestureType::mouseStroke("DR"),
                        ActionModel::shortcut(ShortcutAction{{KeyModifier::command}, VirtualKeyCode::w, "W"}), true, true},
            GestureRule{UUID::random(), "", "UR", GestureType::mouseStroke("UR"), ActionModel::window(WindowActionType::maximize), true, false}};
}

// A new rule: a stroke drawn, then Back chosen.
Sheet* editorNormalSheet() {
    GestureActionEditor::Options o;
    o.availableScreenHeight = 811;
    o.existingRules = galleryRules;
    auto* e = new GestureActionEditor(o);
    std::vector<platform::Point> stroke;
    // 31 points to the right, from 60 to 300, then 8 points down from 48 to 104, which makes the
    // stroke RD. No rule in galleryRules uses it, so the editor shows no conflict.
    for (int x = 60; x <= 300; x += 8) stroke.push_back({double(x), 40});
    for (int y = 48; y <= 110; y += 8) stroke.push_back({300, double(y)});
    e->drawCanvas()->points = stroke;
    // There is no mouse here, so the callback is called by hand. The points are stored in the
    // canvas for drawing; the callback tells the editor to read the stroke.
    e->drawCanvas()->onStrokeUpdated(stroke);
    e->quickActionPresetClicked(0);
    return dialogSheet(e);
}

// Editing a rule whose stroke another rule uses: the conflict hint and the red refusal.
Sheet* editorConflictSheet() {
    GestureActionEditor::Options o;
    o.availableScreenHeight = 700; // compact, scrolling
    o.existingRules = galleryRules;
    // DR belongs to the "Close Tab" rule in galleryRules, and that is the conflict.
    o.initialPattern = "DR";
    auto* e = new GestureActionEditor(o);
    // The category is switched before the command is typed, so that the command field is the one
    // on show. submit() is then refused because of the stroke, and the dialog stays open to be
    // pictured.
    e->categoryControl()->segmentButton(3)->click();
    e->commandField()->setText(QStringLiteral("notify-send 'Hello'"));
    e->submit();
    return dialogSheet(e);
}

// Binding a stroke to a fixed action.
Sheet* editorLockedSheet() {
    GestureActionEditor::Options o;
    o.availableScreenHeight = 811;
    o.lockAction = true;
    o.lockedAction = ActionModel::window(WindowActionType::leftHalf);
    o.initialPattern = "L";
    return dialogSheet(new GestureActionEditor(o));
}

// Editing only the action of a rule-shaped value (a side button).
Sheet* editorActionOnlySheet() {
    GestureActionEditor::Options o;
    o.availableScreenHeight = 811;
    o.actionOnly = true;
    o.rule = GestureRule{UUID::random(), "Button 4", "R", GestureType::mouseStroke("R"), ActionModel::system(SystemActionType::showDesktop), true, true};
    auto* e = new GestureActionEditor(o);
    e->setAlertTexts(QString::fromStdString(L10n::tr("general.sidekey.alert.forward_title")),
                     QString::fromStdString(L10n::tr("general.sidekey.alert.message")));
    return dialogSheet(e);
}

Sheet* expandedCanvasSheet() {
    // The pad comes with its own size, reckoned from the available height of 811, so there is no
    // adjustSize here as there is in dialogSheet. UR is taken by the second rule of galleryRules.
    auto* pad = new ExpandedStrokeCanvas("UR", galleryRules, std::nullopt, [](const std::string&) {}, 811, {});
    auto* s = new Sheet(pad->width(), pad->height());
    pad->setParent(s, Qt::Widget);
    pad->move(0, 0);
    pad->show();
    return s;
}

Sheet* studioSheet() {
    auto* s = new Sheet(670, 580);
    // The page has no application state, so it can't look up a configuration. That is why
    // showDrawing is given one below.
    auto* page = new GestureStudioPage(nullptr, s);
    page->setGeometry(0, 0, 670, 580);
    AppConfig config;
    config.profiles = {AppProfile{UUID::random(), "Global", "*", galleryRules(), true}};
    std::vector<platform::Point> stroke;
    // 31 points up from 300 to 120, then 45 to the right from 206 to 470: the stroke UR, which the
    // Maximize rule already uses.
    for (int y = 300; y >= 120; y -= 6) stroke.push_back({200, double(y)});
    for (int x = 206; x <= 470; x += 6) stroke.push_back({double(x), 120});
    page->showDrawing(stroke, config);
    return s;
}

// The AI gesture wizard on each of its steps, the model answering at once with `answer` (in the
// interface language), over a profile whose L and R strokes are taken.
// `variant` 1: the script holds hidden control characters; 2: the shortcut is one the X server
// takes for itself.
Sheet* wizardSheet(int steps, bool script, int variant = 0) {
    const bool zh = LocalizationManager::shared().activeLprojName() == "zh-Hans";
    AIGestureWizardModel::Options o;
    AIConfig ai;
    ai.isEnabled = true;
    ai.endpoint = "http://127.0.0.1:9/v1";
    ai.modelName = "m";
    ai.hasAcknowledgedDataTransfer = true;
    o.initialConfiguration = ai;
    o.environment = {[ai] { return ai; }, nullptr, nullptr};
    AppProfile browser;
    browser.bundleIdentifier = "org.example.Browser";
    browser.appName = "org.example.Browser";
    o.profileName = presentedProfileName(browser);
    // L and R are the taken strokes, so a proposal has to avoid them.
    o.rulesSource = [] {
        return std::vector<GestureRule>{
            GestureRule::make(UUID::random(), "Back", "L", GestureType::mouseStroke("L"), ActionModel::window(WindowActionType::leftHalf), true),
            GestureRule::make(UUID::random(), "Next", "R", GestureType::mouseStroke("R"), ActionModel::window(WindowActionType::rightHalf), true)};
    };
    nlohmann::json answer;
    if (script) {
        answer = {{"name", zh ? "清理下载文件夹" : "Tidy downloads"},
                  {"category", "script"},
                  {"action", "find ~/Downloads -name '*.part' -mtime +7 -delete && notify-send \"Downloads tidied\" && printf '%s\\n' \"$(date)\" >> "
                             "~/tidy.log"},
                  {"explanation", zh ? "删除七天前未下载完的文件。" : "Removes partial downloads older than a week."}};
    } else {
        answer = {{"name", zh ? "关闭标签页" : "Close tab"},
                  {"category", "shortcut"},
                  {"action", "Ctrl+W"},
                  {"explanation", zh ? "用快捷键关闭当前标签页。" : "Closes the current tab with its shortcut."},
                  {"pattern", "D"}};
    }
    // Replaces the action after the answer is built and before it is turned into text. The bytes
    // are valid UTF-8, as they must be: dump() throws on a string that is not.
    if (variant == 1) answer["action"] = "printf 'tidy\\n'\r\x1b[2Krm -rf ~/Downloads/*.part \xE2\x80\xAEtxt.sh";
    if (variant == 2) answer["action"] = "Ctrl+Alt+Backspace";
    const std::string text = answer.dump();
    // Completes within the call that starts the request. With the posted work also run at once,
    // handleNext() returns with the answer already in the model, and the loop below can go on to
    // the next page.
    o.streamClient.start = [text](const AIModelContent&, const std::string&, const std::vector<AIChatMessage>&, const AIConfig&,
                                  AIStreamClient::Callback, AIStreamClient::Callback complete, AIStreamClient::Callback) {
        complete(text);
        return std::make_shared<AIStreamTask>();
    };
    o.post = [](std::function<void()> work) { work(); };
    // Taken as acknowledged, so that the question about scripts does not stand between the steps.
    o.scriptRiskAcknowledged = [] { return true; };
    o.initialIntent = script ? (zh ? "用命令清理下载文件夹里的半截文件" : "Clean the partial files out of my downloads with a command")
                             : (zh ? "关闭当前标签页" : "Close the current tab");
    auto* wizard = new AIGestureWizardWindowController(std::move(o));
    // 0 steps leave the wizard on the first page and 3 bring it to the review.
    for (int i = 0; i < steps; ++i) wizard->model().handleNext();
    return dialogSheet(wizard);
}

// ---- Demonstration and practice ---------------------------------------------------------------------

GestureRule demoRule(const char* name, const char* pattern, ActionModel action) {
    return GestureRule::make(UUID::random(), name, pattern, GestureType::mouseStroke(pattern), std::move(action), true, true);
}

// One rule's demonstration at three moments: drawing the stroke, released, the result played.
Sheet* demoSheet(const QString& title, GestureRule rule, std::optional<std::string> bundle = std::nullopt) {
    auto* s = new Sheet(1730, 300);
    s->caption(title + QStringLiteral(" — at 0.9 s (stroke), 1.6 s (release), 2.4 s (result)"), 16, 10);
    int x = 16;
    for (double at : {0.9, 1.6, 2.4}) {
        auto* view = new GestureDemoView(s);
        view->setGeometry(x, 36, 552, 232);
        // Set explicitly, so a system that asks for reduced motion does not change the picture.
        // The view's size and rule come before showStill, which draws one moment of them.
        view->setReduceMotionOverride(false);
        view->configure(rule, TriggerButtonType::rightMouse, {}, QColor(0x0A, 0x84, 0xFF), bundle);
        view->showStill(at);
        x += 552 + 20;
    }
    return s;
}

// The still steps of reduced motion: the button to hold, the second stroke segment, the result.
Sheet* demoStepsSheet() {
    auto* s = new Sheet(1730, 300);
    s->caption(QStringLiteral("Reduced motion: step 1 (hold), step 3 (second segment), the last step (result)"), 16, 10);
    const GestureRule rule = demoRule("Volume up", "RU", ActionModel::system(SystemActionType::volumeUp));
    int x = 16;
    // The number of times the step is advanced: 0, 2 and 4 lead to the first, third and last step.
    // playOnce() has to run first, since it puts the demonstration at its beginning.
    for (int step : {0, 2, 4}) {
        auto* view = new GestureDemoView(s);
        view->setGeometry(x, 36, 552, 232);
        view->setReduceMotionOverride(true);
        view->configure(rule, TriggerButtonType::leftMouseWithOption, {}, QColor(0x0A, 0x84, 0xFF), std::nullopt);
        view->playOnce();
        for (int i = 0; i < step; ++i) view->advanceReduceMotionStep();
        x += 552 + 20;
    }
    return s;
}

// The practice window, drawn in the look of the sheet it lies on.
struct PracticePicture : QWidget {
    // Shares the panel, so the window drawn here exists as long as the picture does. The size is
    // read once, in the constructor.
    std::shared_ptr<GesturePracticePanelController> panel;
    PracticePicture(std::shared_ptr<GesturePracticePanelController> p, QWidget* parent) : QWidget(parent), panel(std::move(p)) {
        resize(panel->window()->size());
    }
    void paintEvent(QPaintEvent*) override {
        // Repeated on each paint, as the sheet's look is set after the sheet is built.
        KitAppearance::setOverride(panel->window(), KitAppearance::of(this));
        QImage image(panel->window()->size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(Qt::transparent);
        panel->window()->render(&image);
        QPainter(this).drawImage(QPointF(0, 0), image);
    }
};

// Plays a complete drag: a press at the first point, a move to each further one and a release at
// the last. The list must not be empty. The events are sent directly to the widget and handled
// before this returns.
void galleryDrag(QWidget* w, Qt::MouseButton button, std::vector<QPointF> points) {
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, w->mapToGlobal(at), button, held, {});
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, points.front(), button);
    for (std::size_t i = 1; i < points.size(); ++i) {
        // A move reports no button of its own and names the pressed one among those held. The
        // press and the release differ from this, so the move does not go through `send`.
        QMouseEvent e(QEvent::MouseMove, points[i], w->mapToGlobal(points[i]), Qt::NoButton, button, {});
        QApplication::sendEvent(w, &e);
    }
    // No button is held any more once the release is reported, hence the NoButton for the held
    // ones.
    send(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
}

// 17 points from one end to the other, both included. Between (150, 50) and (150, 190) they are
// 8.75 apart.
std::vector<QPointF> galleryLine(QPointF from, QPointF to) {
    std::vector<QPointF> out;
    for (int i = 0; i <= 16; ++i) out.push_back(from + (to - from) * (i / 16.0));
    return out;
}

// The practice windows the pictures draw; they go before the application does.
std::vector<std::shared_ptr<GesturePracticePanelController>>& galleryPracticePanels() {
    static std::vector<std::shared_ptr<GesturePracticePanelController>> panels;
    return panels;
}

Sheet* practiceWindowSheet() {
    auto* s = new Sheet(1280, 1540);
    s->caption(QStringLiteral("Practice window: the demonstration; a near miss; a match; no gesture yet; reduced motion with its step buttons"), 16, 10);
    auto& keep = galleryPracticePanels();
    const GestureRule rule = demoRule("Close tab", "DR", ActionModel::shortcut({{KeyModifier::command}, 13, "W"}));
    AppConfig config = AppConfig::defaultConfig();
    // The practised rule is also put into the configuration the panel reads, so the stroke is
    // known there.
    config.profiles.front().rules.push_back(rule);
    const auto make = [&](std::optional<GestureRule> r) {
        GesturePracticePanelController::Environment env;
        env.readConfiguration = [config] { return config; };
        env.isAccessibilityGranted = [] { return true; };
        auto panel = std::make_shared<GesturePracticePanelController>(nullptr, env, std::move(r), std::vector{rule}, "Global");
        keep.push_back(panel);
        return panel;
    };
    auto normal = make(rule);
    normal->demoView()->setReduceMotionOverride(false);
    normal->demoView()->showStill(1.0);
    auto error = make(rule);
    error->enterPracticeMode();
    // One stroke straight down, while the rule wants down and then right. That half is what makes
    // it a near miss.
    galleryDrag(error->practiceCanvas(), Qt::RightButton, galleryLine({150, 50}, {150, 190}));
    auto success = make(rule);
    success->enterPracticeMode();
    auto path = galleryLine({140, 50}, {140, 180});
    const auto second = galleryLine({140, 180}, {400, 180});
    // Joins the second line without its first point, which is the corner the first line ended on.
    // The drag then has 17 + 16 = 33 points and no repeated one.
    path.insert(path.end(), second.begin() + 1, second.end());
    galleryDrag(success->practiceCanvas(), Qt::RightButton, path);
    auto empty = make(std::nullopt);
    auto steps = make(rule);
    // The override is set before the replay, so that the replay starts in steps. One step forward
    // then shows both step buttons in use.
    steps->demoView()->setReduceMotionOverride(true);
    steps->reconfigureAndReplay(rule, {rule}, std::string("Global"));
    steps->demoView()->advanceReduceMotionStep();
    int i = 0;
    for (const auto& panel : {normal, error, success, empty, steps}) {
        auto* picture = new PracticePicture(panel, s);
        picture->move(16 + (i % 2) * 640, 36 + (i / 2) * 500);
        ++i;
    }
    return s;
}

// A window of its own, drawn in the look of the sheet it lies on.
struct WindowPicture : QWidget {
    // A plain pointer: the controllers that own these windows are kept in the lists next to this
    // type. main deletes each sheet before it clears the lists, so the pointer outlasts its use.
    QWidget* shown;
    WindowPicture(QWidget* window, QWidget* parent) : QWidget(parent), shown(window) { resize(window->size()); }
    void paintEvent(QPaintEvent*) override {
        KitAppearance::setOverride(shown, KitAppearance::of(this));
        KitAppearance::broadcast(shown);
        QImage image(shown->size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(Qt::transparent);
        shown->render(&image);
        QPainter(this).drawImage(QPointF(0, 0), image);
    }
};

// Owns the cards whose windows the pictures refer to. Without this list a card would be destroyed
// at the end of its builder, and the picture would paint a window that is gone.
std::vector<std::shared_ptr<ShortcutConfirmationCardController>>& galleryCards() {
    static std::vector<std::shared_ptr<ShortcutConfirmationCardController>> cards;
    return cards;
}

// Two candidates in one function. The first is a plain close with a scope; the second has a reason
// and is marked ambiguous. They recommend DR and UR, and the sheet's conflicting rules are built
// around UR.
ShortcutGestureCandidate galleryCandidate(bool closeTab) {
    ShortcutGestureCandidate c;
    c.feedbackKey = "gallery";
    c.appBundleId = "org.example.browser";
    c.appName = "Example Browser";
    c.commandTitle = closeTab ? "Close Tab" : "Reopen Closed Tab";
    c.menuPath = {"File", c.commandTitle};
    c.shortcut = closeTab ? ShortcutAction{{KeyModifier::command}, 13, "W"} : ShortcutAction{{KeyModifier::command, KeyModifier::shift}, 17, "T"};
    // Derived from the shortcut, so it must follow the line that sets it. A key that does not
    // match would describe another command.
    c.canonicalKey = CanonicalShortcutKey(c.shortcut);
    c.evidence = ShortcutCandidateEvidence::keyboardObserved(14, 5, 0);
    c.recommendedPattern = closeTab ? "DR" : "UR";
    c.alternativePatterns = {"UL", "RD", "LU", "DL"};
    c.rationale = closeTab ? "" : "Used 14 times this week";
    c.isAmbiguous = !closeTab;
    if (closeTab) c.actionScope = CloseTargetScope::tabOrEditor;
    return c;
}

Sheet* shortcutCardSheet() {
    auto* s = new Sheet(16 + 2 * (610 + 16), 36 + 2 * (658 + 40));
    s->caption(QStringLiteral("Shortcut card: a close-tab shortcut with its scope; a stroke taken here (orange, replace check box); "
                              "a stroke shadowing a global one (blue note); a failed save (the store changed meanwhile)"),
               16, 10);
    // Both rules use UR, the stroke of the second candidate. `taken` goes into the application's
    // own profile and `global` into the global one, so the same stroke leads to a conflict in one
    // card and a note in the other.
    const auto taken = GestureRule::make(UUID::random(), "Find", "UR", GestureType::mouseStroke("UR"),
                                         ActionModel::shortcut({{KeyModifier::command}, 3, "F"}), true, true);
    const auto global = GestureRule::make(UUID::random(), "Back", "UR", GestureType::mouseStroke("UR"),
                                          ActionModel::shortcut({{KeyModifier::command}, 33, "["}), true, true);
    AppConfig plain = AppConfig::defaultConfig();
    AppConfig takenConfig = plain;
    takenConfig.profiles.push_back(AppProfile{UUID::random(), "Example Browser", "org.example.browser", {taken}, true});
    AppConfig shadowConfig = plain;
    for (auto& p : shadowConfig.profiles)
        if (p.isGlobal()) p.rules.push_back(global);
    const auto make = [&](AppConfig config, bool closeTab, bool refuse) {
        ShortcutConfirmationCardController::Environment env;
        env.read = [config] { return std::optional<AppConfig>(config); };
        // Reports a conflict when told to refuse, and success otherwise. Nothing is written in
        // either case.
        env.compareAndSave = [refuse](const AppConfig&, const AppConfig&) -> std::optional<ConfigurationEditError> {
            if (refuse) return ConfigurationEditError::conflict;
            return std::nullopt;
        };
        auto card = std::make_shared<ShortcutConfirmationCardController>(env, galleryCandidate(closeTab));
        galleryCards().push_back(card);
        return card;
    };
    auto first = make(plain, true, false);
    first->window()->ensurePolished();
    auto second = make(takenConfig, false, false);
    auto third = make(shadowConfig, false, false);
    auto fourth = make(plain, false, true);
    // Saving runs into the refusal above, and the card stays open with the error it shows for it.
    fourth->saveClicked();
    int i = 0;
    for (const auto& card : {first, second, third, fourth}) {
        auto* picture = new WindowPicture(card->window(), s);
        picture->move(16 + (i % 2) * 626, 36 + (i / 2) * 698);
        ++i;
    }
    return s;
}

// Owns the manager windows while their pictures refer to them, like the other lists of this kind.
std::vector<std::shared_ptr<ShortcutLearningManagerWindowController>>& galleryManagers() {
    static std::vector<std::shared_ptr<ShortcutLearningManagerWindowController>> managers;
    return managers;
}

Sheet* shortcutManagerSheet() {
    auto* s = new Sheet(16 + 2 * (840 + 16), 36 + 2 * (660 + 40));
    s->caption(QStringLiteral("Learned shortcuts: empty; all records after a manual entry was saved (a clicked button with and without shortcut, keyboard and manual, one merged); "
                              "only buttons without shortcut; the shortcut filter after a failed clear offering retry"),
               16, 10);
    const auto aggregate = [](std::string app, std::string name, std::string command, std::string title, std::uint16_t key, std::uint32_t mask,
                              std::string display, ShortcutEvidenceSource source, std::int64_t count) {
        ShortcutLearningAggregate a;
        a.appId = std::move(app);
        a.appName = std::move(name);
        a.commandId = std::move(command);
        a.title = std::move(title);
        // Reads `a.title` and not the parameter, which has been moved from one line earlier.
        a.menuPath = {"File", a.title};
        a.keyCode = key;
        a.modifierMask = mask;
        a.shortcutDisplay = std::move(display);
        a.source = source;
        a.observedCount = count;
        return a;
    };
    const std::vector<ShortcutLearningAggregate> keyboard = {
        aggregate("org.example.browser", "Example Browser", "t", "Reopen Closed Tab", 17, 3, "Ctrl+Shift+T", ShortcutEvidenceSource::keyboardObserved, 21),
        aggregate("org.example.editor", "Example Editor", "f", "Find", 3, 1, "Ctrl+F", ShortcutEvidenceSource::keyboardObserved, 9),
        aggregate("org.example.browser", "Example Browser", "w", "Close", 13, 1, "Ctrl+W", ShortcutEvidenceSource::keyboardObserved, 6)};
    const std::vector<ShortcutLearningAggregate> manual = {
        aggregate("org.example.editor", "Example Editor", "m", "Toggle Sidebar", 11, 3, "Ctrl+Shift+B", ShortcutEvidenceSource::manualRecorded, 1)};
    // Has the same application, key and modifiers as the keyboard record "Find" above, so the two
    // come together as one row. The copy below has its key fields removed and stands for a button
    // without a shortcut.
    ShortcutMiningRecord mapped;
    mapped.identityKey = "m1";
    mapped.bundleId = mapped.canonicalBundleId = "org.example.editor";
    mapped.appName = "Example Editor";
    mapped.title = "Find";
    mapped.keyCode = 3;
    mapped.modifierMask = 1;
    mapped.shortcutDesc = "Ctrl+F";
    mapped.clickCount = 12;
    ShortcutMiningRecord unmapped = mapped;
    unmapped.identityKey = "u1";
    unmapped.title = "Export Selection";
    unmapped.keyCode.reset();
    unmapped.modifierMask.reset();
    unmapped.shortcutDesc.clear();
    unmapped.clickCount = 5;
    const auto make = [&](bool empty, bool clearFails) {
        ShortcutLearningManagerWindowController::Environment env;
        AppConfig config = AppConfig::defaultConfig();
        env.readConfiguration = [config] { return std::optional<AppConfig>(config); };
        env.clickRecords = [=] { return empty ? std::vector<ShortcutMiningRecord>{} : std::vector{mapped, unmapped}; };
        // Keyboard records for the keyboard source, the manual ones for whatever else is asked.
        env.aggregates = [=](ShortcutEvidenceSource source) {
            if (empty) return std::vector<ShortcutLearningAggregate>{};
            return source == ShortcutEvidenceSource::keyboardObserved ? keyboard : manual;
        };
        env.clearHistory = [clearFails]() -> std::expected<ShortcutLearningBackupSnapshot, std::string> {
            if (clearFails) return std::unexpected(std::string("disk full"));
            ShortcutLearningBackupSnapshot snapshot;
            // One row in the snapshot, so that it is not empty and there is something an undo
            // could bring back.
            snapshot.catalogRows.push_back({});
            return snapshot;
        };
        // Answers the question with the first button at once, so clearing goes on without waiting
        // for anyone.
        env.ask = [](const AlertPresenter::Alert&, std::function<void(int)> answer) { answer(0); };
        env.saveManual = [](const std::string&, const std::string&, const std::string&, const ShortcutAction&) { return true; };
        auto manager = std::make_shared<ShortcutLearningManagerWindowController>(env);
        manager->window()->resize(840, 660);
        galleryManagers().push_back(manager);
        return manager;
    };
    auto emptyOne = make(true, false);
    auto all = make(false, false);
    // The entry is filled in and then saved through the same handler as the button, so the list is
    // drawn in its state after a save.
    all->setManualEntry(QStringLiteral("New Tab"), ShortcutAction{{KeyModifier::command}, 17, "T"});
    all->saveManualClicked();
    auto filtered = make(false, false);
    filtered->clickMappingFilterChanged(2);
    auto failed = make(false, true);
    // The filter is set before the clear is tried. The handler then gets the "disk full" error and
    // offers the retry over the filtered list.
    failed->sourceFilterChanged(2);
    failed->clearKeyboardRecordsClicked();
    int i = 0;
    for (const auto& manager : {emptyOne, all, filtered, failed}) {
        auto* picture = new WindowPicture(manager->window(), s);
        picture->move(16 + (i % 2) * 856, 36 + (i / 2) * 700);
        ++i;
    }
    return s;
}

// Cells placed left to right in rows of `columns`, each `cellWidth` wide and each row as tall as its
// tallest cell with its caption.
struct SheetGrid {
    // Set by the caller; the fields after these two start at the sheet's margins and are moved on
    // by advance(). With three columns of 460 the cells begin at x = 16, 492 and 968.
    int columns = 1;
    int cellWidth = 0;
    int x = 16, y = 10, rowHeight = 0, column = 0;
    void advance(int cellHeight) {
        // Taken before the test for a full row, so the last cell of a row counts as well.
        // Otherwise a tall last cell would be covered by the row below.
        rowHeight = std::max(rowHeight, cellHeight);
        if (++column == columns) {
            column = 0;
            x = 16;
            y += rowHeight;
            rowHeight = 0;
        } else {
            x += cellWidth + 16;
        }
    }
    // Adds the height of a row that is still open; after a full one, `column` is 0 and y already
    // includes it. The 8 is the margin at the bottom.
    int height() const { return y + (column ? rowHeight : 0) + 8; }
};

// The update progress window in its stages, each as the window's content under a caption.
Sheet* updateProgressSheet() {
    using Stage = AppUpdateInstallStage;
    using Error = AppUpdateInstallError;
    // Pairs a caption with the steps that lead a new window to the stage. The first entry's
    // function is empty, because a window that has been told nothing is the opening state.
    struct State {
        const char* caption;
        std::function<void(UpdateProgressWindowController&)> apply;
    };
    const std::vector<State> states = {
        {"opening (indeterminate)", [](auto&) {}},
        {"downloading 50%", [](auto& w) { w.apply(Stage::downloading(0.5, 5'000'000, 10'000'000)); }},
        {"verifying", [](auto& w) { w.apply(Stage::of(Stage::Kind::verifying)); }},
        {"installing (cancel disabled)", [](auto& w) { w.apply(Stage::of(Stage::Kind::installing)); }},
        {"relaunching", [](auto& w) { w.apply(Stage::of(Stage::Kind::relaunching)); }},
        {"failed: network", [](auto& w) { w.apply(Stage::failed(Error::of(Error::Kind::networkFailed))); }},
        {"failed: integrity", [](auto& w) { w.apply(Stage::failed(Error::of(Error::Kind::integrityCheckFailed))); }},
        {"failed: permission (not our own install)", [](auto& w) { w.apply(Stage::failed(Error::of(Error::Kind::permissionDenied))); }},
        {"failed: a build without the release-signing key", [](auto& w) { w.apply(Stage::failed(Error::of(Error::Kind::selfUpdateUnavailable))); }},
        {"manual download could not open", [](auto& w) {
             w.apply(Stage::failed(Error::of(Error::Kind::installFailed)));
             w.showManualDownloadOpenFailed();
         }},
    };
    const int columns = 3;
    // Width from the three columns, height still open. The windows differ in height with their
    // messages, so the sheet is resized after the loop.
    auto* s = new Sheet(16 + columns * (460 + 16), 0);
    SheetGrid grid{columns, 460};
    for (const auto& state : states) {
        // caption() reckons its width from the sheet; the geometry set here narrows it to the cell
        // of 460.
        s->caption(QString::fromLatin1(state.caption), grid.x, grid.y)->setGeometry(grid.x, grid.y, 460, 16);
        auto* window = new UpdateProgressWindowController("2.0.0", s);
        // An ordinary child from here on, painted as part of the sheet. It is made visible further
        // down, since a change of flags hides it.
        window->setWindowFlags(Qt::Widget);
        state.apply(*window);
        window->move(grid.x, grid.y + 22);
        window->show();
        // The height is taken with the stage applied, and 32 is added for the caption above and
        // the gap below.
        grid.advance(window->height() + 32);
    }
    s->resize(s->width(), grid.height());
    return s;
}

// The update check's alerts: a new release with its signed notes, one without notes (unsigned),
// up to date, a newer system needed, and a failed check.
Sheet* updateAlertsSheet() {
    RemoteVersionPayload release;
    release.version = "2.0.0";
    release.releaseNotes = "• Strokes are recognised sooner on slow machines.\n• The window switcher remembers its last size.\n"
                           "• Fixed: the trail could stay on screen after a cancelled stroke.\n• Updated translations.";
    RemoteVersionPayload plain = release;
    // Without notes, the second alert shows how the release is announced when they are missing.
    // The first keeps them, since `plain` is a copy.
    plain.releaseNotes.reset();
    const std::vector<std::pair<const char*, UpdateCheckOutcome>> outcomes = {
        {"new release, signed notes", UpdateCheckOutcome::available(release, "https://download.fenro.app/x")},
        {"new release, notes not shown (unsigned)", UpdateCheckOutcome::available(plain, "https://download.fenro.app/x")},
        {"up to date", UpdateCheckOutcome::latest("1.4.2")},
        {"needs a newer C library", UpdateCheckOutcome::requiresOS("2.0.0", "2.38")},
        {"failed check", UpdateCheckOutcome::failed(UpdateFailure::network)},
        {"no build for this processor", UpdateCheckOutcome::noCompatibleBuild("2.0.0")},
    };
    auto* s = new Sheet(16 + 2 * (600 + 16), 0);
    SheetGrid grid{2, 600};
    for (const auto& [caption, outcome] : outcomes) {
        s->caption(QString::fromLatin1(caption), grid.x, grid.y)->setGeometry(grid.x, grid.y, 600, 16);
        QMessageBox* box = makeUpdateAlertBox(outcome);
        // The sheet becomes the owner, and the box a child without a frame of its own. The palette
        // is applied after this step and the box shown after the palette, so it appears in its
        // final colours.
        box->setParent(s, Qt::Widget);
        applyUpdateAlertPalette(box);
        box->show();
        // Fits the box to its text once it is visible. The position and the grid step that follow
        // depend on the size this gives.
        box->adjustSize();
        box->move(grid.x, grid.y + 22);
        grid.advance(box->height() + 32);
    }
    s->resize(s->width(), grid.height());
    return s;
}

// ---- Settings services ----------------------------------------------------------------------------

// The report card as it is exported, at half size: with figures and the top three, and empty.
Sheet* reportSheet() {
    auto* s = new Sheet(16 + 600 + 16 + 600 + 16, 34 + 338 + 16);
    s->caption(QStringLiteral("Efficiency report card (1200 × 675, shown at half size): a month of use, and no use yet"), 16, 10);
    EfficiencyReportData used{1284, 212, 2311, 7, 12, L10n::tr("report.rank.grandmaster"),
                              {{"→", "Next tab", 512}, {"↓ →", "Close window", 301}, {"↑", "Maximize", 96}}, L10n::tr("report.period.30d")};
    // The figures of someone who has not used the program: zeros and no top gestures, which makes
    // the card draw its empty state.
    EfficiencyReportData empty{0, 0, 0, 0, 1, L10n::tr("stages.stage1.title"), {}, L10n::tr("report.period.30d")};
    int x = 16;
    for (const auto& data : {used, empty}) {
        struct Card : QWidget {
            // The exported image is 1200 × 675, so half of it is 600 × 337.5. The widget rounds
            // the height up to 338, while the image is drawn at the exact value and keeps its
            // proportions.
            Card(QImage i, QWidget* parent) : QWidget(parent), image(std::move(i)) { resize(600, 338); }
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                // The image is scaled down while it is drawn, and without smoothing thin lines and
                // text would break up.
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(0, 0, 600, 337.5), image);
            }
            QImage image;
        };
        auto* card = new Card(EfficiencyReportCardExporter::renderImage(data), s);
        card->move(x, 34);
        x += 616;
    }
    return s;
}

// The feedback sheet: empty, sending, and after a failed send (the draft kept).
Sheet* feedbackSheet() {
    auto* s = new Sheet(16 + 3 * (620 + 16), 34 + 560);
    s->caption(QStringLiteral("Feedback sheet: empty; sending; the send failed (the draft is kept)"), 16, 10);
    int x = 16;
    for (int state = 0; state < 3; ++state) {
        // The gallery's own defaults (a temporary folder), never the user's.
        auto* sheet = new FeedbackSheetController(platform::UserDefaults::standard(), nullptr);
        sheet->isTestProcess = true;
        // For state 1 the callback is left unanswered and the sheet stays in its sending state.
        // State 2 gets an error before submitClicked() returns.
        sheet->submitHandler = [state](UserFeedbackSubmission, auto done) {
            if (state == 2) done(std::unexpected(FeedbackSendError{FeedbackSendError::Kind::transport, "offline"}));
        };
        if (state > 0) {
            // The message has to be there before the submit, as an empty one would give it nothing
            // to send. After the failure the same text is still in the field.
            sheet->messageView()->setPlainText(QStringLiteral("The stroke trail stays on screen after a right-click drag in the file manager."));
            sheet->submitClicked();
        }
        // Inside the gallery's sheet, so that it takes the sheet's look.
        sheet->setParent(s, Qt::Widget);
        sheet->move(x, 34);
        sheet->show();
        x += 620 + 16;
    }
    return s;
}

// The application chooser over a few desktop entries, filtered by a search.
Sheet* applicationPickerSheet() {
    auto* s = new Sheet(16 + 2 * (420 + 16), 34 + 480 + 16);
    s->caption(QStringLiteral("Application chooser: the desktop's applications; a search for \"te\""), 16, 10);
    // The gallery's own applications, so that their icons come through the icon theme.
    std::vector<DesktopApplications::Entry> entries;
    // The ids are those that installGalleryApplications writes as desktop entries, which is how
    // these rows come by their icons. An application added here without an entry there would have
    // none.
    for (const char* app : {"Browser", "Calendar", "Editor", "Files", "Notes", "Terminal"}) {
        const std::string id = std::string("org.example.") + app;
        entries.push_back({id, "/usr/share/applications/" + id + ".desktop", "Application", std::string(app), "true"});
    }
    for (int i = 0; i < 2; ++i) {
        auto* dialog = new ApplicationPickerDialog(entries, QString::fromStdString(L10n::tr("gestures.profile.add.picker")), nullptr);
        // The dialog is made without a parent and joins the sheet here, as an embedded child. It
        // is hidden by that and shown at the end.
        dialog->setParent(s, Qt::Widget);
        dialog->setGeometry(16 + i * (420 + 16), 34, 420, 480);
        if (i == 1) dialog->filter(QStringLiteral("te"));
        dialog->show();
    }
    return s;
}

// The backup card's states.
Sheet* backupSheet() {
    auto* s = new Sheet(16 + 2 * (560 + 16), 34 + 3 * (260 + 16));
    s->caption(QStringLiteral("Backup card: idle with a last sync; saving to the sync folder; failed (retry, choose folder); unconfirmed; exported; refused"), 16, 10);
    const auto configuration = [] {
        BackupCardConfiguration c;
        c.read = [] { return std::optional<AppConfig>(AppConfig::defaultConfig()); };
        return c;
    };
    // Stands in for the sync folder and the clock. The last sync lies 7200 seconds before `now`,
    // and as both are fixed the card reads "two hours" on each run. Without a record the card
    // shows that nothing was synced.
    const auto io = [](bool withRecord) {
        ConfigurationTransferIO io;
        io.loadLastSyncRecord = [withRecord]() -> std::optional<CloudLastSyncRecord> {
            if (!withRecord) return std::nullopt;
            return CloudLastSyncRecord{"workstation", 1'700'000'000.0 - 7200, CloudUploadState::uploaded};
        };
        io.now = [] { return 1'700'000'000.0; };
        return io;
    };
    for (int state = 0; state < 6; ++state) {
        auto* card = new BackupCardView(configuration(), io(state != 1), s);
        // Two columns and three rows: state 5 stands at x = 16 + 576 = 592 and y = 34 + 552 = 586.
        // The height of 260 is a first guess and is replaced at the end by what the state needs.
        card->setGeometry(16 + (state % 2) * (560 + 16), 34 + (state / 2) * (260 + 16), 560, 260);
        auto& c = card->controller();
        // Puts the last sync on the card before the states below change it, so a status set there
        // is not written over by the metadata.
        c.refreshCloudMetadataLabel();
        switch (state) {
        case 1:
            c.setCloudLoading(true, L10n::tr("general.backup.syncing"));
            // Marks a transfer as running. The buttons are updated after it, since they take their
            // enabled state from the session.
            c.transferSession().begin();
            c.updateTransferButtons();
            break;
        case 2:
            c.configureCloudRecoveryActions(CloudSyncActionKind::push, CloudSyncFailure(CloudSyncError::iCloudDriveDisabled));
            c.backupStatus(CloudSyncFailure(CloudSyncError::iCloudDriveDisabled).description(), BackupStatusTone::error);
            break;
        case 3:
            c.configureCloudRecoveryActions(CloudSyncActionKind::push, CloudSyncFailure(CloudSyncError::notSignedIn));
            c.backupStatus(L10n::tr("general.backup.sync_local_unverified"), BackupStatusTone::warning);
            break;
        case 4: c.backupStatus(L10n::tr("general.backup.export_success"), BackupStatusTone::success); break;
        case 5: c.backupStatus(L10n::tr("config.edit.conflict"), BackupStatusTone::error); break;
        default: break;
        }
        // As the page stacks it: at the height its state takes.
        card->resize(560, int(std::ceil(card->layoutForWidth(560))));
    }
    return s;
}

// The General page in one scope at its narrowest and at a wide width, every section open.
Sheet* generalSheet(GeneralPageScope scope, const char* caption) {
    auto store = std::make_shared<GalleryRulesStore>();
    store->stored = AppConfig::defaultConfig();
    store->stored.general.trailColorHex = "#AF52DE";
    // Of the three ignored applications two have a policy, each a different one, and the third has
    // none. The list thus shows an entry that falls back on the default beside ones that don't.
    store->stored.general.ignoredBundleIdentifiers = {"org.blender.Blender", "com.example.RemoteDesktop", "org.example.chess"};
    store->stored.general.ignoredAppPolicies["org.blender.Blender"] = AppExclusionPolicy::gameKeepScrollInversion();
    store->stored.general.ignoredAppPolicies["org.example.chess"] = AppExclusionPolicy{};
    AppState::Options options;
    options.configuration.read = [s = store.get()] { return s->stored; };
    options.configuration.save = [s = store.get()](const AppConfig& c) {
        s->stored = c;
        return true;
    };
    options.configuration.setLanguage = [](std::optional<AppLanguage>) {};
    options.configuration.notifications = &store->notifications;
    options.windows = AppWindows::recording();
    options.isTestProcess = true;
    store->state = AppState::create(std::move(options));
    store->state->applyStoredConfiguration();
    galleryStores().push_back(store);
    const auto make = [&](QWidget* parent, int w, int h, bool open) {
        GeneralSettingsPage::Options o;
        GeneralSettingsEffects effects;
        // The login item, the journal and the recent application are answered here, so the pages
        // neither read nor change the user's session.
        effects.loginState = [] { return LoginItemState::enabled; };
        // Reports success without doing anything; an empty braced value is the success of
        // std::expected<void, …>.
        effects.setLogin = [](bool) -> std::expected<void, std::string> { return {}; };
        effects.confirmJournalClear = [] { return false; };
        o.effects = effects;
        o.recentApplication = [] { return std::optional<ApplicationSelection>(ApplicationSelection{"org.example.Editor", "Editor"}); };
        // The General page makes its backup card through this function. The card gets the same
        // fixed clock and record as on the backup sheet, so it does not look at a real sync
        // folder.
        o.makeBackupCard = [](QWidget* p) {
            BackupCardConfiguration c;
            c.read = [] { return std::optional<AppConfig>(AppConfig::defaultConfig()); };
            ConfigurationTransferIO io;
            io.loadLastSyncRecord = []() -> std::optional<CloudLastSyncRecord> {
                return CloudLastSyncRecord{"workstation", 1'700'000'000.0 - 7200, CloudUploadState::uploaded};
            };
            io.now = [] { return 1'700'000'000.0; };
            return new BackupCardView(c, io, p);
        };
        auto* page = new GeneralSettingsPage(store->state, scope, o, parent);
        if (open) {
            // These calls flip a section, so they rely on the page starting folded and are made
            // once each. The narrow page skips them and stays folded.
            page->toggleMouseAdvancedDisclosure();
            page->toggleStrokeAdvancedDisclosure();
            page->toggleFeedbackAdvancedDisclosure();
            page->toggleLearningAdvancedDisclosure();
            page->updateIgnoredAppsEmptyState(std::string("org.blender.Blender"));
        }
        page->setGeometry(16 + (parent->findChildren<GeneralSettingsPage*>().size() > 1 ? 436 : 0), 34, w, h);
        return page;
    };
    auto* s = new Sheet(16 + 420 + 16 + 1040 + 16, 34 + 1500 + 16);
    s->caption(QString::fromLatin1(caption), 16, 10);
    auto* narrow = make(s, 420, 1500, false);
    // Settles the final place. make() has given the page a geometry too, but this one comes last
    // and holds, and the wide page gets the same treatment.
    narrow->setGeometry(16, 34, 420, 1500);
    auto* wide = make(s, 1040, 1500, true);
    wide->setGeometry(16 + 420 + 16, 34, 1040, 1500);
    return s;
}

// The General page's mouse and scroll scope at 420 (folded, corner scrolling on with the classic
// preset over a desktop whose top-right hot corner shows the desktop) and at 1040 (open, the side
// button detector armed and then matched, the preview's curve live).
Sheet* generalMouseSheet() {
    auto store = std::make_shared<GalleryRulesStore>();
    store->stored = AppConfig::defaultConfig();
    store->stored.general.enableEdgeScrollControl = true;
    store->stored.general.cornerScroll = CornerScrollPreferences::classicPreset();
    store->stored.sideButtons = SideButtonMappingConfig::quickPreset(ExternalMouseQuickPreset::logitechMX);
    AppState::Options options;
    options.configuration.read = [s = store.get()] { return s->stored; };
    options.configuration.save = [s = store.get()](const AppConfig& c) {
        s->stored = c;
        return true;
    };
    options.configuration.setLanguage = [](std::optional<AppLanguage>) {};
    options.configuration.notifications = &store->notifications;
    options.windows = AppWindows::recording();
    options.isTestProcess = true;
    store->state = AppState::create(std::move(options));
    store->state->applyStoredConfiguration();
    galleryStores().push_back(store);
    const auto make = [&](QWidget* parent, int w, bool open) {
        GeneralSettingsPage::Options o;
        GeneralSettingsEffects effects;
        effects.loginState = [] { return LoginItemState::enabled; };
        o.effects = effects;
        // The lookup answers for the top-right corner and for no other, so a single conflict
        // appears. The key is made by the program's own function and can't drift away from it.
        o.hotCornerDetector = HotCornerConflictDetector{{}, [](std::string_view key) -> std::optional<std::int64_t> {
                                                            if (key == dockCornerPreferenceKey(ScreenCorner::topRight)) return 4;
                                                            return std::nullopt;
                                                        }};
        auto* page = new GeneralSettingsPage(store->state, GeneralPageScope::mouseAndScroll, o, parent);
        if (open) {
            page->toggleMouseAdvancedDisclosure();
            // Reports a pressed side button to the detector, which is armed by the page's open
            // section. There is no mouse to press one.
            page->sideButtonDetectSlot()->handleDetectedButton(3);
            page->sideButtonQuickPresetButtons()[1]->setEmphasizedSelection(true);
            // Three wheel movements of different strength, handled one after the other, so the
            // preview has a curve to draw.
            for (double d : {30.0, 18.0, 24.0}) page->scrollFeelPreview()->handleWheelDelta(d);
        }
        page->setGeometry(0, 0, w, 1500);
        return page;
    };
    auto* s = new Sheet(16 + 420 + 16 + 1040 + 16, 34 + 1500 + 16);
    s->caption(QStringLiteral("General page: mouse & scroll at 420 (folded, a hot-corner conflict) and 1040 (open, a detected button)"), 16, 10);
    auto* narrow = make(s, 420, false);
    narrow->setGeometry(16, 34, 420, 1500);
    auto* wide = make(s, 1040, true);
    wide->setGeometry(16 + 420 + 16, 34, 1040, 1500);
    return s;
}

// The applications the sheets show, installed into a data folder of the gallery's own: desktop
// entries whose icons the icon theme holds (PNG at 48 and 64 pixels, one SVG), one absolute icon
// path, and Notes without an icon (the letter tile), so the sheets show icons as a desktop has them.
void installGalleryApplications(const QString& folder) {
    struct App {
        const char* name;
        const char* zh;
        QColor colour;
        const char* glyph;
        // Decides which of the ways to name an icon the entry uses, each with its own branch
        // below. What matches none of the first three ends in the last branch, so a misspelt kind
        // gives an application without an icon.
        const char* kind; // "png", "svg", "absolute" or "none"
    };
    const App apps[] = {
        {"Terminal", "终端", QColor(0x2E, 0x34, 0x40), ">_", "png"}, {"Editor", "编辑器", QColor(0x3B, 0x82, 0xF6), "✎", "svg"},
        {"Browser", "浏览器", QColor(0xF9, 0x73, 0x16), "◎", "png"}, {"Files", "文件", QColor(0x0E, 0xA5, 0xE9), "▤", "absolute"},
        {"Mail", "邮件", QColor(0x22, 0xC5, 0x5E), "✉", "png"},     {"Chat", "聊天", QColor(0xA8, 0x55, 0xF7), "…", "png"},
        {"Music", "音乐", QColor(0xEC, 0x48, 0x99), "♪", "png"},    {"Calendar", "日历", QColor(0xEF, 0x44, 0x44), "31", "png"},
        {"Notes", "笔记", QColor(), "", "none"},
    };
    const QString icons = folder + QStringLiteral("/icons/hicolor");
    // The folders are made before files go in, because QFile and QImage::save don't create them.
    // The three names must match the directories listed in index.theme, or the theme would not
    // look there.
    for (const char* dir : {"48x48/apps", "64x64/apps", "scalable/apps"}) QDir().mkpath(icons + QLatin1Char('/') + QLatin1String(dir));
    QDir().mkpath(folder + QStringLiteral("/applications"));
    QDir().mkpath(folder + QStringLiteral("/elsewhere"));
    QFile index(icons + QStringLiteral("/index.theme"));
    if (index.open(QIODevice::WriteOnly)) {
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,64x64/apps,scalable/apps\n\n"
                    "[48x48/apps]\nSize=48\nType=Threshold\n\n[64x64/apps]\nSize=64\nType=Threshold\n\n"
                    "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    }
    // Draws an icon from the application's colour and glyph. The measures are shares of the side,
    // so both sizes look alike: at 48 the corner radius is 10.56 and the glyph 20 pixels high.
    const auto drawn = [](const App& app, int side) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, side);
        fill.setColorAt(0, app.colour.lighter(125));
        fill.setColorAt(1, app.colour.darker(115));
        p.setBrush(fill);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(side * 0.06, side * 0.06, side * 0.88, side * 0.88), side * 0.22, side * 0.22);
        p.setPen(Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(int(side * 0.42));
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QString::fromUtf8(app.glyph));
        return image;
    };
    for (const auto& app : apps) {
        const QString id = QStringLiteral("org.example.") + QLatin1String(app.name);
        const QString iconName = QStringLiteral("fenro-gallery-") + QString::fromLatin1(app.name).toLower();
        QString iconValue = iconName;
        const QString kind = QLatin1String(app.kind);
        if (kind == QLatin1String("png")) {
            // Saved at both sizes that the theme announces, so a lookup can choose the closer one
            // instead of scaling a single image.
            drawn(app, 48).save(icons + QStringLiteral("/48x48/apps/") + iconName + QStringLiteral(".png"));
            drawn(app, 64).save(icons + QStringLiteral("/64x64/apps/") + iconName + QStringLiteral(".png"));
        } else if (kind == QLatin1String("svg")) {
            QFile svg(icons + QStringLiteral("/scalable/apps/") + iconName + QStringLiteral(".svg"));
            if (svg.open(QIODevice::WriteOnly)) {
                svg.write(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='128' height='128' viewBox='0 0 128 128'>"
                                         "<defs><linearGradient id='g' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='%1'/>"
                                         "<stop offset='1' stop-color='%2'/></linearGradient></defs>"
                                         "<rect x='8' y='8' width='112' height='112' rx='28' fill='url(#g)'/>"
                                         "<path d='M38 90 L44 70 L80 34 L94 48 L58 84 Z' fill='white'/><path d='M38 90 L58 84 L44 70 Z' fill='#1e3a8a'/></svg>")
                              .arg(app.colour.lighter(125).name(), app.colour.darker(115).name())
                              .toUtf8());
            }
        } else if (kind == QLatin1String("absolute")) {
            // An absolute path in place of a name, which lies outside the theme's folders. It
            // shows that an entry can point straight to a file.
            iconValue = folder + QStringLiteral("/elsewhere/") + iconName + QStringLiteral(".png");
            drawn(app, 64).save(iconValue);
        } else {
            // A name for which no file is written. The lookup fails and the sheets show what an
            // application without an icon gets.
            iconValue = QStringLiteral("fenro-gallery-missing");
        }
        QFile entry(folder + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
        if (entry.open(QIODevice::WriteOnly)) {
            // Written in UTF-8, with the Chinese name under its locale key. The file's name is the
            // id that the sheets use for the application.
            entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nName[zh_CN]=%2\nExec=true\nIcon=%3\n")
                            .arg(QLatin1String(app.name), QString::fromUtf8(app.zh), iconValue)
                            .toUtf8());
        }
    }
    // The gallery's folder comes first, so its entries win over those of the system, while the
    // system's folders remain for the rest. The variable is replaced even if it was set, and this
    // must happen before the first icon is looked up.
    const QByteArray dirs = (folder + QStringLiteral(":/usr/local/share:/usr/share")).toLocal8Bit();
    setenv("XDG_DATA_DIRS", dirs.constData(), 1);
    // Read now, at every size the sheets draw, as the switcher's catalog and the views' first
    // showing would have read them.
    for (const auto& app : apps) {
        const platform::ApplicationSubject subject{std::string("org.example.") + app.name, 0, ""};
        // Nine applications, four sizes and two scales make 72 lookups, whose results are not
        // needed here. A sheet that asks for a size missing from this list would meet an icon that
        // has not been read.
        for (int side : {16, 24, 30, 64}) {
            for (double scale : {1.0, 2.0}) (void)platform::ApplicationPresentation::shared().icon(subject, side, scale);
        }
    }
}

// The walkthrough windows the pictures draw; they go before the application does.
std::vector<std::shared_ptr<OnboardingWindowController>>& galleryOnboardingWindows() {
    static std::vector<std::shared_ptr<OnboardingWindowController>> windows;
    return windows;
}

// The walkthrough's chrome: the welcome step; the device step with input not reaching the
// program (the banner); the finish step with a relaunch due; and the permission status pill.
Sheet* onboardingSheet() {
    auto* s = new Sheet(1688, 1290);
    s->caption(QStringLiteral("Walkthrough: welcome step; device step, input not reaching the program (banner); finish step, relaunch due; status pills"), 16, 10);
    static platform::UserDefaults* defaults = nullptr;
    // Static, like the defaults made from it, so the folder lasts as long as the controllers that
    // use it. It is shared by all looks of this sheet and apart from the folders of the other
    // walkthrough sheets.
    static QTemporaryDir folder;
    if (!defaults) defaults = new platform::UserDefaults("fenro-gallery-onboarding", folder.path().toStdString());
    // One controller per step, with the input side answered by the arguments. The window is what
    // the caller needs; the controller itself is kept in the list.
    const auto make = [&](int step, bool inputReady, bool relaunch) {
        OnboardingWindowController::Environment env;
        env.defaults = defaults;
        env.now = [] { return 1'800'000'000.0; };
        env.inputSide = [inputReady] {
            OnboardingFlow::InputSide side;
            side.hasAppState = true;
            side.accessibilityGranted = side.postEventGranted = true;
            side.inputMonitoringGranted = inputReady;
            return side;
        };
        env.relaunchNeeded = [relaunch] { return relaunch; };
        // Without timers the step stays as it was set up, and the images at both scales show the
        // same moment.
        env.startsTimers = false;
        auto controller = std::make_shared<OnboardingWindowController>(nullptr, env);
        controller->window()->setFixedSize(820, 600);
        controller->showStep(step);
        controller->windowDidResize();
        galleryOnboardingWindows().push_back(controller);
        return controller->window();
    };
    const std::array<std::tuple<int, bool, bool>, 3> steps{{{0, true, false}, {3, false, false}, {5, true, true}}};
    for (int i = 0; i < 3; ++i) {
        auto* picture = new WindowPicture(make(std::get<0>(steps[i]), std::get<1>(steps[i]), std::get<2>(steps[i])), s);
        // The windows of 820 × 600 go into two columns. The third starts the second row at y = 34
        // + 646 = 680, and the space to its right is left for the pills and guides.
        picture->move(16 + (i % 2) * (820 + 16), 34 + (i / 2) * (600 + 46));
    }
    s->caption(QStringLiteral("Status pills: granted (one line), waiting (wrapping), needs relaunch"), 852, 34 + 600 + 30);
    // The text, tint and width of each pill. The middle one is the narrowest at 200, so that its
    // text has to wrap.
    const std::array<std::tuple<const char*, KitColor, int>, 3> pills{{{"onboarding.v2.s2.status_granted", ModernTheme::accentGreen(), 360},
                                                                        {"onboarding.v2.s2.status_waiting", ModernTheme::accentOrange(), 200},
                                                                        {"onboarding.v2.s2.status_needs_relaunch", ModernTheme::accentRed(), 300}}};
    int y = 34 + 600 + 56;
    s->caption(QStringLiteral("Toggle guide: off, sliding on with the glow, on (waiting); granted"), 852, 34 + 600 + 236);
    const std::array<std::pair<double, bool>, 4> guides{{{0.2, false}, {1.2, false}, {1.8, false}, {0.2, true}}};
    for (int i = 0; i < 4; ++i) {
        auto* guide = new SystemToggleGuideAnimationView(t("onboarding.linux.s2.guide_path"), guides[i].second, s);
        guide->setGeometry(852 + (i % 2) * 410, 34 + 600 + 262 + (i / 2) * 180, 396, 168);
        // Sets the animation to one moment instead of letting it run. The times are in the guide's
        // own progress, 0.2 for the start and 1.8 for the waiting end.
        guide->setAnimProgress(guides[i].first);
    }
    for (const auto& [key, tint, width] : pills) {
        auto* pill = new WrappingStatusPillView(t(key), tint, s);
        // Measures the text at the width left inside the pill, 32 less than the pill itself. The
        // height adds 10 and is at least 28: a text 15 high gives 28, and one 40 high gives 50.
        const double textHeight = ModernUI::measuredWrappedHeight(TextMeasurer::qt(), pill->label()->text(), pill->label()->font(), width - 32);
        const int height = int(std::ceil(std::max(textHeight + 10, 28.0)));
        pill->setGeometry(852, y, width, height);
        y += height + 14;
    }
    return s;
}

// The walkthrough as a gallery shows it: a fixed clock and the permissions it is given.
OnboardingWindowController::Environment galleryWalkthroughEnvironment(platform::UserDefaults* defaults, bool accessibility, bool input) {
    OnboardingWindowController::Environment env;
    env.defaults = defaults;
    env.now = [] { return 1'800'000'000.0; };
    env.inputSide = [accessibility, input] {
        OnboardingFlow::InputSide side;
        side.hasAppState = true;
        side.accessibilityGranted = accessibility;
        side.postEventGranted = true;
        side.inputMonitoringGranted = input;
        return side;
    };
    env.relaunchNeeded = [] { return false; };
    return env;
}

// The permission steps: Accessibility missing (waiting, the fix card); the input step waiting with
// the relaunch offered; both granted, as on an X11 desktop.
Sheet* onboardingPermissionsSheet() {
    auto* s = new Sheet(1688, 1290);
    s->caption(QStringLiteral("Walkthrough permission steps: Accessibility missing; input step not ready; Accessibility granted; input step ready (X11)"), 16, 10);
    static QTemporaryDir folder;
    static auto* defaults = new platform::UserDefaults("fenro-gallery-permissions", folder.path().toStdString());
    const auto make = [&](int step, bool accessibility, bool input) {
        auto env = galleryWalkthroughEnvironment(defaults, accessibility, input);
        // Follows from the input permission, so the two can't contradict each other: with input
        // granted the touchpad is readable as well.
        env.touchpadNodesUnreadable = [input] { return !input; };
        env.startsTimers = false;
        auto controller = std::make_shared<OnboardingWindowController>(nullptr, env);
        controller->window()->setFixedSize(820, 600);
        controller->windowDidResize();
        controller->showStep(step);
        galleryOnboardingWindows().push_back(controller);
        return controller->window();
    };
    // Step, accessibility and input. The same two steps appear first waiting and then granted, so
    // the upper and the lower row can be compared.
    const std::array<std::tuple<int, bool, bool>, 4> pages{{{1, false, false}, {2, true, false}, {1, true, true}, {2, true, true}}};
    for (int i = 0; i < 4; ++i) {
        auto* picture = new WindowPicture(make(std::get<0>(pages[i]), std::get<1>(pages[i]), std::get<2>(pages[i])), s);
        picture->move(16 + (i % 2) * (820 + 16), 34 + (i / 2) * (600 + 24));
    }
    return s;
}

// The welcome stage through its loop: before the swipe, the stroke with the snap preview, the
// window maximised, the right click's context menu.
Sheet* welcomeStageSheet() {
    auto* s = new Sheet(1300, 720);
    s->caption(QStringLiteral("Welcome stage: 0.2 s, 1.2 s (stroke, snap preview), 2.0 s (maximised), 4.2 s (context menu)"), 16, 10);
    const double times[] = {0.2, 1.2, 2.0, 4.2};
    for (int i = 0; i < 4; ++i) {
        auto* stage = new WelcomeGestureStageView(s);
        stage->setGeometry(16 + (i % 2) * 642, 34 + (i / 2) * 342, 626, 330);
        // Stops the stage at one time of its loop, after its size is set, since the scene is laid
        // out in that size.
        stage->setPhaseTime(times[i]);
    }
    return s;
}

// The walkthrough's later steps: the device step in its mouse and touchpad modes, the missions
// (the first one waiting, the second after a wrong stroke, the third done), and the finish step
// with everything running under a tray and with a relaunch due on a desktop without one.
Sheet* onboardingLaterStepsSheet() {
    auto* s = new Sheet(1688, 2510);
    s->caption(QStringLiteral("Walkthrough: device step (mouse; touchpad after a touchpad scroll); missions (first; a wrong stroke on the second; the third done); finish (tray, all running; no tray, AI on, relaunch due)"), 16, 10);
    static QTemporaryDir folder;
    static auto* defaults = new platform::UserDefaults("fenro-gallery-later-steps", folder.path().toStdString());
    // `relaunch` switches several things at once: it turns AI on and the login item off, and makes
    // the snapshot ask for a relaunch. The last page therefore differs from the one before in more
    // than its tray.
    const auto make = [&](int step, bool tray, bool relaunch) {
        OnboardingWindowController::Environment env;
        env.defaults = defaults;
        env.now = [] { return 1'800'000'000.0; };
        env.inputSide = [] {
            OnboardingFlow::InputSide side;
            side.hasAppState = true;
            side.accessibilityGranted = side.postEventGranted = side.inputMonitoringGranted = true;
            return side;
        };
        env.relaunchNeeded = [] { return false; };
        AppConfig config = AppConfig::makeFactoryDefault();
        config.general.enableSmoothMouseScrolling = true;
        config.general.enableTrackpadGestures = true;
        config.general.enableWindowSnapping = true;
        if (relaunch) config.ai.isEnabled = true;
        env.readConfiguration = [config]() -> std::optional<AppConfig> { return config; };
        // Drops what the steps would write, so a page can't change the settings that the next one
        // starts from.
        env.writeSetting = [](const std::function<void(AppConfig&)>&) {};
        env.readinessSnapshot = [config, relaunch] {
            OnboardingReadinessSnapshot snapshot;
            // The snapshot carries the same configuration that the controller reads, so the finish
            // step's rows agree with the settings above.
            snapshot.config = config;
            snapshot.enabled = snapshot.accessibility = snapshot.inputMonitoring = snapshot.gesturesRunning = snapshot.trackpadRunning = true;
            snapshot.needsRelaunch = relaunch;
            return snapshot;
        };
        env.loginState = [relaunch] { return relaunch ? LoginItemState::disabled : LoginItemState::enabled; };
        env.hasTray = [tray] { return tray; };
        env.startsTimers = false;
        auto controller = std::make_shared<OnboardingWindowController>(nullptr, env);
        controller->window()->setFixedSize(820, 600);
        controller->windowDidResize();
        controller->showStep(step);
        galleryOnboardingWindows().push_back(controller);
        return controller;
    };
    std::vector<std::shared_ptr<OnboardingWindowController>> pages;
    pages.push_back(make(3, true, false));
    pages.push_back(make(3, true, false));
    // A small turn together with a pixel distance, as a touchpad reports it; a wheel notch would
    // be 120 in Qt's units. It moves this page from the mouse mode to the touchpad mode, while the
    // page before it stays as it opened.
    pages.back()->deviceTestView()->handleScroll({.angleY = -18, .pixelY = -9, .time = 1});
    for (int i = 0; i < 3; ++i) {
        auto page = make(4, true, false);
        auto* missions = page->guidedMissionView();
        missions->stageCanvas()->setPulsePhase(1.4);
        // Skipping once brings the second mission, and the third page skips again below. The first
        // page stays with the mission it opened with.
        if (i >= 1) missions->skipCurrentMission();
        if (i == 1) {
            // A stroke up where the mission wants one to the left.
            auto* stage = missions->stageCanvas();
            // Starts 50 below the middle and goes up in ten steps of 10, so the stroke ends 50
            // above it. The release is what has it judged.
            const QPointF start(stage->width() / 2.0, stage->height() / 2.0 + 50);
            stage->beginStroke(start);
            for (int k = 1; k <= 10; ++k) stage->continueStroke(start - QPointF(0, 10 * k));
            stage->endStroke();
        }
        if (i == 2) {
            missions->skipCurrentMission();
            // Reports the third mission's stroke as correct. The canvas is then set to that
            // mission and the stroke drawn on it, so the finished state shows a line and not an
            // empty stage.
            missions->handleStrokeEvaluated(true, "RD");
            missions->stageCanvas()->configure(2, "RD");
            auto* stage = missions->stageCanvas();
            // The points come from the same function as the demonstration and are reckoned for the
            // stage's size, so the drawn line lies where the demonstration would.
            const auto anchors = OnboardingMissions::demoAnchorPoints("RD", stage->width(), stage->height());
            stage->beginStroke(QPointF(anchors[0].x, anchors[0].y));
            for (const auto& p : OnboardingMissions::demoPath(anchors)) stage->continueStroke(QPointF(p.x, p.y));
            stage->endStroke();
        }
        pages.push_back(page);
    }
    pages.push_back(make(5, true, false));
    pages.push_back(make(5, false, true));
    // Seven pages fill four rows of two. Their height is 600 plus a gap of 16, and the last row
    // ends at 34 + 3 × 616 + 600 = 2482.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto* picture = new WindowPicture(pages[i]->window(), s);
        const int column = int(i % 2), row = int(i / 2);
        picture->move(16 + column * (820 + 16), 34 + row * (600 + 16));
    }
    return s;
}

// The walkthrough in the window a 1366 × 768 screen at scale 2 leaves it (667 × 344): each step at
// its top and scrolled to its end (the permission steps waiting).
Sheet* onboardingSmallWindowSheet() {
    auto* s = new Sheet(16 + 2 * (667 + 16), 34 + 6 * (344 + 16));
    s->caption(QStringLiteral("Walkthrough at 667 x 344 (1366 x 768 at scale 2): each step at its top (left) and scrolled to its end (right)"), 16, 10);
    static QTemporaryDir folder;
    static auto* defaults = new platform::UserDefaults("fenro-gallery-onboarding-small", folder.path().toStdString());
    const auto make = [&](int step, bool accessibility, bool input, bool scrolledToEnd) {
        auto env = galleryWalkthroughEnvironment(defaults, accessibility, input);
        // Half of 1366 × 768, the area in logical pixels that such a screen leaves at scale 2. The
        // controller sizes its window from this; nothing here sets the 667 × 344 of the layout.
        env.availableArea = [] { return QRect(0, 0, 683, 384); };
        env.startsTimers = false;
        auto controller = std::make_shared<OnboardingWindowController>(nullptr, env);
        // Shown (offscreen), so that the scroll view has taken its page's height.
        controller->window()->show();
        controller->showStep(step);
        // The maximum is right only after the page has been laid out, so it is read after the
        // window is shown and the step chosen. Read earlier it could be 0 and the page would stay
        // at its top.
        if (scrolledToEnd) controller->contentScrollView()->verticalScrollBar()->setValue(controller->contentScrollView()->verticalScrollBar()->maximum());
        galleryOnboardingWindows().push_back(controller);
        return controller->window();
    };
    std::vector<std::tuple<int, bool, bool, bool>> pages;
    for (const auto& [step, accessibility, input] : std::array<std::tuple<int, bool, bool>, 6>{
             {{0, true, true}, {1, false, false}, {2, true, false}, {3, true, false}, {4, true, true}, {5, true, true}}}) {
        // Each step is added twice in a row, first unscrolled and then scrolled. With two columns
        // this puts the pair side by side, in six rows.
        pages.emplace_back(step, accessibility, input, false);
        pages.emplace_back(step, accessibility, input, true);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& [step, accessibility, input, end] = pages[i];
        auto* picture = new WindowPicture(make(step, accessibility, input, end), s);
        picture->move(16 + int(i % 2) * (667 + 16), 34 + int(i / 2) * (344 + 16));
    }
    return s;
}

// The free practice canvas: empty, a stroke being drawn with its live label, the feedback after
// the release, and a circle demonstration half drawn.
Sheet* onboardingPracticeCanvasSheet() {
    auto* s = new Sheet(1064, 720);
    s->caption(QStringLiteral("Practice canvas: empty; drawing (live label); released (feedback); circle demonstration"), 16, 10);
    AppConfig config = AppConfig::makeFactoryDefault();
    for (int i = 0; i < 4; ++i) {
        auto* canvas = new InteractiveGesturePracticeCanvas(s);
        // Nothing moves by itself, so the demonstration can be advanced by an exact number of
        // ticks further down.
        canvas->animates = false;
        canvas->readConfiguration = [config] { return config; };
        canvas->setGeometry(16 + (i % 2) * 524, 34 + (i / 2) * 342, 508, 326);
        const QPointF c(254, 163);
        if (i == 1 || i == 2) {
            canvas->beginStroke(c + QPointF(-20, 80));
            // Sixteen steps of 10 upwards, from 80 below the centre to 80 above it, at 20 left of
            // the middle. The third canvas ends the stroke and gets its feedback; the second
            // leaves it open and keeps the live label.
            for (int k = 1; k <= 16; ++k) canvas->extendStroke(c + QPointF(-20, 80 - 10 * k));
            if (i == 2) canvas->endStroke();
        }
        if (i == 3) {
            canvas->playDemoCircleAnimation(QStringLiteral("Circle"));
            // Advanced by hand because the canvas does not animate here. 22 ticks leave the circle
            // half drawn.
            for (int k = 0; k < 22; ++k) canvas->demoTick();
        }
    }
    return s;
}

// Renders the sheet in its logical coordinates into an image whose pixel ratio is the scale. A
// sheet of 640 × 260 gives 1280 × 520 pixels at scale 2. The result is false if the file can't be
// written, for instance into a folder that does not exist.
bool writeSheet(Sheet* sheet, const QString& path, double scale) {
    QImage image(QSize(int(sheet->width() * scale), int(sheet->height() * scale)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    sheet->render(&image);
    return image.save(path);
}

} // namespace

int main(int argc, char** argv) {
    // Qt reads this variable when the application object is made, so it has to be set before that.
    // It overrides a value from outside, and the gallery runs without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The base font lacks many of the Chinese characters and symbols the sheets use. The
    // substitutes are named here so that those glyphs come from known fonts, and are registered
    // before the font is set.
    QFont::insertSubstitutions(QStringLiteral("DejaVu Sans"), {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Symbola")});
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/gallery");
    // An optional second argument renders only the sheets whose names begin with it.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // The pages read and write user defaults (what's new, the milestone): never the user's own.
    const QTemporaryDir defaultsFolder;
    // Installed before the first page is built, since pages ask for the standard defaults by
    // themselves. The folder object lives until main ends and removes its files then.
    morvane::platform::UserDefaults::installStandard(
        std::make_shared<morvane::platform::UserDefaults>("fenro", defaultsFolder.path().toStdString()));
    QDir().mkpath(out);
    const QTemporaryDir applicationsFolder;
    // Runs before the sheets, because it changes where icons are looked for and reads them in. The
    // temporary folder has to stay until the end, as the entries and icons lie in it.
    installGalleryApplications(applicationsFolder.path());
    // The name is used three times: as the start of the file name, for the filter from the command
    // line and in messages. Names must be distinct, or one sheet would overwrite the images of
    // another.
    const std::vector<std::pair<const char*, Builder>> sheets = {
        {"theme", themeSheet},   {"buttons", buttonsSheet}, {"switches", switchesSheet}, {"badges", badgesSheet}, {"rows", rowsSheet},
        {"fields", fieldsSheet}, {"cards", cardsSheet},     {"help", helpSheet},         {"save", saveSheet},     {"practice", practiceSheet}, {"status-card", statusCardSheet}, {"about", aboutSheet},
        {"trail", trailSheet},   {"cheatsheet", cheatSheetSheet},
        {"previews", previewsSheet}, {"voicetoast", voiceToastSheet}, {"clickcoach", clickCoachSheet}, {"clickteach", clickTeachSheet},
        {"switcher-cards", switcherCardsSheet}, {"switcher-rows", switcherRowsSheet}, {"switcher-rows-super", switcherRowsSuperSheet}, {"switcher-search", switcherSearchSheet},
        {"switcher-many", switcherManySheet},
        {"switcher-empty", switcherEmptySheet}, {"switcher-loading", switcherLoadingSheet}, {"switcher-failure", switcherFailureSheet},
        {"suggestion-rows", suggestionRowsSheet},
        {"suggestions-card", suggestionsCardSheet},
        {"ai-page-unconfigured", [] { return aiPageSheet(AIPageShot::unconfigured); }},
        {"ai-page-configured", [] { return aiPageSheet(AIPageShot::configured); }},
        {"ai-page-testing", [] { return aiPageSheet(AIPageShot::testing); }},
        {"ai-page-failed", [] { return aiPageSheet(AIPageShot::failed); }},
        {"ai-page-no-keyring", [] { return aiPageSheet(AIPageShot::noKeyring); }},
        {"rules-empty", rulesEmptySheet}, {"rules-many", rulesManySheet}, {"rules-batch", rulesBatchSheet}, {"rules-narrow", rulesNarrowSheet},
        {"rules-packs-narrow", rulesNarrowPacksSheet},
        {"editor-new", editorNormalSheet}, {"editor-conflict", editorConflictSheet}, {"editor-locked", editorLockedSheet},
        {"wizard-intent", [] { return wizardSheet(0, false); }}, {"wizard-action", [] { return wizardSheet(1, false); }},
        {"wizard-stroke", [] { return wizardSheet(2, false); }}, {"wizard-review", [] { return wizardSheet(3, false); }},
        {"wizard-script-review", [] { return wizardSheet(3, true); }},
        {"wizard-hidden-characters-review", [] { return wizardSheet(3, true, 1); }},
        {"wizard-reserved-chord-review", [] { return wizardSheet(3, false, 2); }},
        {"menu-picker", menuPickerSheet}, {"menu-sheet-ranked", [] { return menuBatchSheet(false); }},
        {"menu-sheet-conflicts", [] { return menuBatchSheet(true); }},
        {"editor-action-only", editorActionOnlySheet}, {"editor-expanded-canvas", expandedCanvasSheet}, {"studio", studioSheet},
        {"settings-home", [] { return settingsSpaceSheet(NavSpace::home, 0, "Settings window: home"); }},
        {"settings-gestures", [] { return settingsSpaceSheet(NavSpace::gestures, 0, "Settings window: gestures (without an application state the rules page is a placeholder)"); }},
        {"settings-mouse", [] { return settingsSpaceSheet(NavSpace::mouseScroll, 1, "Settings window: mouse & scroll, second sub-tab"); }},
        {"settings-windows", [] { return settingsSpaceSheet(NavSpace::windows, 0, "Settings window: window & switcher"); }},
        {"settings-more", [] { return settingsSpaceSheet(NavSpace::more, 2, "Settings window: preferences & about, the About tab"); }},
        {"settings-search", settingsSearchSheet}, {"home", homeSheet},
        {"ai-answer-streaming", [] {
             return aiAnswerSheet(QStringLiteral("AI answer: streaming (stop button, live dot), finished"),
                                  {[] { return streamingPanel(false); }, [] { return streamingPanel(true); }});
         }},
        {"ai-answer-thinking", [] {
             return aiAnswerSheet(QStringLiteral("AI answer: thinking collapsed, open"), {[] { return thinkingPanel(false); }, [] { return thinkingPanel(true); }});
         }},
        {"ai-answer-error", [] {
             return aiAnswerSheet(QStringLiteral("AI answer: an HTTP error's card; the shortcut assistant's welcome"), {errorPanel, welcomePanel});
         }},
        {"ai-answer-markdown", [] { return aiAnswerSheet(QStringLiteral("AI answer: long Markdown"), {markdownPanel}, 960); }},
        {"ai-small-panels", aiSmallPanelsSheet},
        {"demo-shortcut", [] { return demoSheet(QStringLiteral("Demonstration of a shortcut (Ctrl+Shift+T)"),
                                                demoRule("Reopen tab", "UR", ActionModel::shortcut({{KeyModifier::command, KeyModifier::shift}, 17, "T"}))); }},
        {"demo-window", [] { return demoSheet(QStringLiteral("Demonstration of a window action (left half)"),
                                              demoRule("Left half", "L", ActionModel::window(WindowActionType::leftHalf))); }},
        {"demo-closetab", [] { return demoSheet(QStringLiteral("Demonstration of closing a tab (Ctrl+W)"),
                                                demoRule("Close tab", "DR", ActionModel::shortcut({{KeyModifier::command}, 13, "W"}))); }},
        {"demo-steps", demoStepsSheet},
        {"practice-window", practiceWindowSheet}, {"onboarding", onboardingSheet}, {"onboarding-permissions", onboardingPermissionsSheet}, {"onboarding-welcome-stage", welcomeStageSheet},
        {"onboarding-later-steps", onboardingLaterStepsSheet}, {"onboarding-small-window", onboardingSmallWindowSheet}, {"onboarding-practice-canvas", onboardingPracticeCanvasSheet},
        {"shortcut-card", shortcutCardSheet},
        {"shortcut-manager", shortcutManagerSheet},
        {"update-progress", updateProgressSheet}, {"update-alerts", updateAlertsSheet},
        {"pack-import-alert", packImportAlertSheet}, {"settings-guidance", settingsGuidanceSheet},
        {"report", reportSheet}, {"feedback", feedbackSheet}, {"backup", backupSheet}, {"app-picker", applicationPickerSheet},
        {"page-voice", voicePageSheet}, {"page-switcher", switcherPageSheet},
        {"page-snap", snapPageSheet},
        {"general-trigger", [] { return generalSheet(GeneralPageScope::triggerAndFeedback, "General page: trigger & feedback at 420 (folded) and 1040 (open)"); }},
        {"general-system", [] { return generalSheet(GeneralPageScope::systemPreferences, "General page: general & backup at 420 (folded) and 1040 (open)"); }},
        {"general-excluded", [] { return generalSheet(GeneralPageScope::excludedApps, "General page: excluded apps at 420 and 1040 (an application selected)"); }},
        {"general-mouse", generalMouseSheet}};
    struct Look {
        const char* name;
        Appearance appearance;
    };
    // The two flags are dark and increased contrast, in that order.
    const std::vector<Look> looks = {{"light", {false, false}}, {"dark", {true, false}}, {"light-contrast", {false, true}}, {"dark-contrast", {true, true}}};
    const std::vector<std::pair<const char*, AppLanguage>> languages = {{"en", AppLanguage::en}, {"zh", AppLanguage::zhHans}};
    int written = 0;
    AppearanceProvider::shared().driveApplicationPalette();
    for (const auto& [language, code] : languages) {
        // Set outside the loop over the sheets and before a builder runs, because the texts are
        // looked up while the widgets are made.
        LocalizationManager::shared().setLanguage(code);
        // Applications' names in the same language, as the program follows its own.
        platform::ApplicationPresentation::shared().setInterfaceLanguage(std::string(app_language::toString(code)));
        for (const auto& [name, build] : sheets) {
            // Matches the beginning of the name: "rules" renders the five rules sheets, and
            // "ai-page" those of the AI page. A filter that matches nothing leads to a run with 0
            // images and no error.
            if (!only.isEmpty() && !QString::fromLatin1(name).startsWith(only)) continue;
            for (const Look& look : looks) {
                // The application's look, as the running program sets it: stock widgets (message
                // boxes, menus, fields) take the same palette there and here.
                AppearanceProvider::shared().setExplicitDark(look.appearance.dark);
                // Lets the change of palette reach the application before the sheet is built. Some
                // sheets draw their pictures while they are being built, and would otherwise show
                // the look before.
                QApplication::processEvents();
                // A new sheet for each look, so nothing that one look changed in the widgets
                // carries over to the next.
                Sheet* sheet = build();
                // Set after building and before showing. Widgets that resolve their colours while
                // painting then find the right look, including the contrast flag, which the
                // application-wide setting above does not carry.
                KitAppearance::setOverride(sheet, look.appearance);
                sheet->show();
                // Finds something on the fields sheet alone. The recorder field needs an active
                // window and the focus, and gets both after the sheet is shown.
                if (auto* recording = sheet->findChild<ShortcutRecorderField*>(QStringLiteral("gallery.recording"))) {
                    sheet->activateWindow();
                    recording->setFocus();
                }
                // Lets pending work run before the images are taken: the layout after showing, the
                // focus change, and zero timers such as the failed connection test.
                QApplication::processEvents();
                for (double scale : {1.0, 2.0}) {
                    // Scale 2 for the plain looks; every look at scale 1.
                    if (scale == 2.0 && look.appearance.increasedContrast) continue;
                    const QString file = QStringLiteral("%1/%2-%3-%4@%5x.png").arg(out, QString::fromLatin1(name), QString::fromLatin1(look.name),
                                                                                 QString::fromLatin1(language), QString::number(int(scale)));
                    // The first file that can't be written ends the run with status 1, since the
                    // following ones would most likely fail for the same reason.
                    if (!writeSheet(sheet, file, scale)) {
                        std::fprintf(stderr, "FenroGallery: cannot write %s\n", qPrintable(file));
                        return 1;
                    }
                    ++written;
                }
                // Deletes the controls and pictures along with the sheet. The controllers whose
                // windows were pictured are still held by the lists below, so a picture does not
                // outlive its window.
                delete sheet;
            }
        }
    }
    // The disabled, hover and focused states are inside the sheets (disabled buttons and switches,
    // hovered header buttons, a recording shortcut field).
    galleryStores().clear();
    galleryPracticePanels().clear();
    galleryOnboardingWindows().clear();
    galleryCards().clear();
    galleryManagers().clear();
    // Takes back the language chosen in the loop, which ended with the last of the list.
    LocalizationManager::shared().setLanguage(AppLanguage::system);
    std::printf("FenroGallery: %d images in %s\n", written, qPrintable(out));
    return 0;
}
