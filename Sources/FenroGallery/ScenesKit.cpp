// The gallery's scenes: the interface kit's controls (the theme, buttons, switches, badges, rows,
// fields, cards, help, the save feedback and the practice well).
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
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
#include "MorvaneApp/UI/Overlays/AIResponseHUDWindow.hpp"
#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"
#include "MorvaneApp/UI/Overlays/ClickTeachPanel.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneApp/UI/Overlays/GestureCanvas.hpp"
#include "MorvaneApp/UI/Overlays/ScreenSelectionPreview.hpp"
#include "MorvaneApp/UI/Overlays/VoiceToast.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"

#include <QPainterPath>

namespace gallery {

namespace {

// Practice canvas: the chrome drawn over a well.
class PracticeDemo : public QWidget, public LocalGesturePracticeSurface {
public:
    PracticeDemo(bool active, bool hovered, bool empty, QWidget* parent) : QWidget(parent), active_(active), hovered_(hovered), empty_(empty) {}

protected:
    // Draws the well first, then either the prompt (empty_) or a sample stroke on top of it. The
    // appearance is read on each paint, so a repaint after a theme change takes the new colours.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.save();
        const bool dark = ModernTheme::isDark(this);
        PracticeCanvasChrome::drawDraftingWell(p, rect(), 14, dark, hovered_, active_, true, true);
        if (empty_) {
            PracticeCanvasChrome::drawEmptyPromptCapsule(p, t("general.click_coach.title"), rect(), dark, hovered_);
        } else {
            // A fixed curve from (60, 150) to (260, 120) whose middle lies at (160, 63.75), so it
            // fits the 320 by 180 wells of practiceSheet. The two end points are repeated in the
            // drawStrokeEndpoints call below and must change together with the path.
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
// The first row is laid out by a running x; the second row places each button from the right edge
// of the one before, so the buttons must be sized in order, whatever the length of the translated
// titles.
Sheet* buttonsSheet() {
    auto* s = new Sheet(640, 260);
    s->caption(QStringLiteral("Glass buttons: primary, secondary, destructive, emphasized, symbol, disabled"), 16, 10);
    int x = 16;
    // Adopts a button that was made without a parent and puts it at the running x. A button 100
    // wide at 16 leaves x at 126 for the next one.
    auto add = [&](QAbstractButton* b) {
        // The parent comes before the move, because QWidget::setParent puts the widget at (0, 0)
        // of its new parent. From here on the sheet owns the button.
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
    // Set before the width is fitted, so that the fitting can take the symbol into account.
    sym->setLeadingSymbol(QStringLiteral("gearshape"), 14);
    sym->setParent(s);
    fitWidthToTitle(sym, 80, 24);
    sym->setGeometry(16, 76, sym->width(), 30);
    auto* off = new ModernGlassButton(t("settings.save.discard"), ModernGlassButtonKind::primary, s);
    fitWidthToTitle(off, 80, 24);
    // QRect::right() is x + width - 1: with the symbol button 100 wide at 16 it is 115, so this
    // button starts at 125 and the visible gap is 9, one less than in the row above.
    off->setGeometry(sym->geometry().right() + 10, 76, off->width(), 30);
    off->setEnabled(false);
    auto* small = new ModernGlassButton(t("home.sandbox.chip_back"), ModernGlassButtonKind::secondary, s);
    // The control size also comes before the fitting. At 79 with a height of 24 the button is
    // centred on its 30-high neighbours at 76: both have their middle at 91.
    small->setControlSize(KitControlSize::small);
    fitWidthToTitle(small, 60, 20);
    small->setGeometry(off->geometry().right() + 10, 79, small->width(), 24);
    s->caption(QStringLiteral("Pop-up button, disclosure pill collapsed and expanded"), 16, 120);
    auto* popup = new GlassPopupButton(s);
    popup->addItems({t("general.trail_preset.seg_bold"), t("general.feel.seg_sensitive")});
    popup->setGeometry(16, 144, 200, 28);
    auto* pill = new ModernDisclosurePillButton(t("general.disclosure.mouse_expand"), t("general.disclosure.mouse_collapse"), s);
    pill->move(230, 145);
    auto* pill2 = new ModernDisclosurePillButton(t("general.disclosure.mouse_expand"), t("general.disclosure.mouse_collapse"), s);
    pill2->setExpandedState(true);
    // Relies on the first pill having sized itself in its constructor, as no width is given to it
    // here.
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
    // A direct connection runs the lambda at once, before the sheet is returned, so the second and
    // third buttons are already hovered when the caller gets it. The first and last stay idle.
    QMetaObject::invokeMethod(s, [=] { hover(h2); hover(h3); }, Qt::DirectConnection);
    return s;
}

Sheet* switchesSheet() {
    auto* s = new Sheet(520, 150);
    s->caption(QStringLiteral("Accent switch: on, off, disabled on, disabled off"), 16, 10);
    // Even switches are on and the first two are enabled, which gives the caption's order: 0 on, 1
    // off, 2 on and disabled, 3 off and disabled, at x 16, 76, 136 and 196.
    for (int i = 0; i < 4; ++i) {
        auto* sw = new ModernAccentSwitch(s);
        sw->setChecked(i % 2 == 0);
        sw->setEnabled(i < 2);
        sw->move(16 + i * 60, 34);
    }
    s->caption(QStringLiteral("Filter segment bar"), 16, 70);
    auto* bar = new ModernFilterSegmentBar({t("settings.nav.general"), t("settings.nav.window_snap"), t("voice.title")}, s);
    bar->setGeometry(16, 92, 420, 32);
    // Counted from zero: the middle of the three segments is selected.
    bar->select(1);
    return s;
}

Sheet* badgesSheet() {
    auto* s = new Sheet(620, 200);
    s->caption(QStringLiteral("Badge pills, stroke pills (whole, fitted), category, keycaps, status"), 16, 10);
    int x = 16;
    // The pills size themselves to their text, so the next x comes from the width of the pill just
    // made. The text is the same for all tints, so colour is the one difference between them.
    for (auto tint : {ModernTheme::accentBlue(), ModernTheme::accentGreen(), ModernTheme::accentOrange(), ModernTheme::accentRed(), ModernTheme::accentPurple()}) {
        auto* b = new ModernBadgePill(t("voice.ai_service"), tint, 11, 19, 34, 14, {}, s);
        b->move(x, 34);
        x += b->width() + 8;
    }
    // The rectangle has width 0, while the next pill is placed from this one's right edge: the
    // layout relies on the pill working out its own width in the constructor.
    auto* stroke = new ModernStrokePill(QStringLiteral("URDL"), QRectF(16, 66, 0, 28), s);
    auto* fitted = new ModernStrokePill(QStringLiteral("URDLURDLUR"), QRectF(stroke->geometry().right() + 10, 66, 0, 28), s);
    // The same text again, now with 120 as the width to fit. This must stay ahead of the next
    // line, which reads this pill's right edge.
    fitted->update(QStringLiteral("URDLURDLUR"), 120);
    // No pointer is kept, as nothing is placed after this pill; the sheet, its parent, deletes it.
    new ModernStrokePill(QStringLiteral("CIRCLE"), QRectF(fitted->geometry().right() + 10, 66, 0, 28), s);
    auto* cat = new ModernCategoryBadge(t("general.ignored_apps.feature_short.mouse_gestures"), ModernTheme::accentCyan(), QRectF(16, 106, 0, 24), s);
    // x is reused here: the keycaps continue on the badge's line, 12 after its right edge, and
    // advance by their own widths plus 6.
    x = cat->geometry().right() + 12;
    for (const char* key : {"Ctrl", "Shift", "K"}) {
        auto* k = new ModernKeycapBadge(QString::fromLatin1(key), QRectF(x, 106, 0, 0), s);
        x += k->width() + 6;
    }
    // This pill is given a tint by update after construction; the one below is left as
    // constructed, to show the default look.
    auto* status = new ModernStatusPill(t("settings.status.permission_required"), QRectF(16, 146, 260, 28), s);
    status->update(t("settings.status.permission_required"), ModernTheme::accentOrange());
    new ModernStatusPill(t("general.backup.time_just_now"), QRectF(290, 146, 160, 28), s);
    return s;
}

// Rows are stacked by measured height, so longer translations push the following rows down. The
// card and the sheet have fixed heights, though, and must be enlarged by hand if rows are added.
Sheet* rowsSheet() {
    auto* s = new Sheet(560, 430);
    s->caption(QStringLiteral("Toggle rows: title, subtitle, badge, help button, disabled"), 16, 10);
    auto* card = new ModernCardBox(QRectF(16, 30, 528, 230), ModernTheme::cardCornerRadius, s);
    auto* r1 = new ModernToggleRow(QRectF(0, 0, 528, 46), QString(), t("general.mouse_scroll_smooth.title"), std::nullopt, true, true, card);
    // The height is measured for the same width, 528, that the row is given. The rectangle passed
    // to the constructor is a first guess that this replaces.
    r1->setGeometry(0, 4, 528, int(r1->fittingHeight(528)));
    auto* r2 = new ModernToggleRow(QRectF(0, 0, 528, 60), QString(), t("general.click_coach.title"), t("voice.ignored.unclear"), false, true, card);
    // The badge goes on before the height is measured, as it may take room from the text.
    r2->setTrailingBadge(t("voice.ai_service"), ModernTheme::accentPurple());
    // QRect::bottom() is the last pixel inside, so + 1 makes the rows touch: a first row at 4 with
    // a height of 46 has bottom 49, and the next starts at 50.
    r2->setGeometry(0, r1->geometry().bottom() + 1, 528, int(r2->fittingHeight(528)));
    auto* r3 = new ModernToggleRow(QRectF(0, 0, 528, 60), QString(), t("home.dock.title"), std::nullopt, true, true, card);
    r3->setInfoPopover(t("info_popover.smooth_scroll.title"), t("info_popover.smooth_scroll.body"));
    r3->setGeometry(0, r2->geometry().bottom() + 1, 528, int(r3->fittingHeight(528)));
    auto* r4 = new ModernToggleRow(QRectF(0, 0, 528, 46), QString(), t("voice.title"), std::nullopt, true, true, card);
    r4->setEnabled(false);
    r4->setGeometry(0, r3->geometry().bottom() + 1, 528, 46);
    s->caption(QStringLiteral("Slider rows (aligned title columns, badge, disabled), icon label rows"), 16, 270);
    std::vector<ModernSliderRow*> sliders;
    // One options object serves both sliders: the second keeps the insets and the formatter of the
    // first and changes title, badge and value.
    ModernSliderRow::Options o;
    o.title = t("general.mouse_scroll_smooth.title");
    o.currentValue = 0.6;
    o.leadingInset = 16;
    o.trailingInset = 16;
    // The conversion to int drops the fraction: 0.6 becomes "60%" and 0.678 becomes "67%".
    o.valueFormatter = [](double v) { return QString::number(int(v * 100)) + QLatin1Char('%'); };
    sliders.push_back(new ModernSliderRow(o, s));
    o.title = t("general.sidebuttons.forward_button");
    o.badgeText = t("voice.ai_service");
    o.currentValue = 0.3;
    sliders.push_back(new ModernSliderRow(o, s));
    // Two passes are needed: the widest title has to be known before any row is laid out. Titles
    // that need 140 and 180 both get a column of 180, so the tracks start at the same x.
    double column = 0;
    for (auto* r : sliders) column = std::max(column, r->requiredTitleColumnWidth(260));
    int y = 290;
    for (auto* r : sliders) {
        // The column is set before the height is asked for, since a different title width can
        // change how the title wraps. The same truncated height is used for the row and for the
        // step of y, so no gap opens between rows.
        r->setTitleColumnWidth(column);
        r->setGeometry(16, y, 528, int(r->recommendedHeight()));
        y += int(r->recommendedHeight());
    }
    // Disables the second slider, the one with the badge.
    sliders.back()->setEnabled(false);
    auto* i1 = new ModernIconLabelRow(QStringLiteral("speaker.wave.2"), t("voice.title"), 14, FontWeight::semibold, ModernTheme::accentBlue(), 13,
                                      FontWeight::medium, ModernTheme::label(), 20, 16, 8, s);
    // y now stands just below the last slider, so the icon rows follow the sliders' real heights.
    i1->setGeometry(0, y + 6, 270, 26);
    auto* i2 = new ModernIconLabelRow(QStringLiteral("sun.max"), t("snap.item.maximize"), 14, FontWeight::semibold, ModernTheme::accentOrange(), 13,
                                      FontWeight::medium, ModernTheme::label(), 20, 16, 8, s);
    i2->setGeometry(270, y + 6, 270, 26);
    return s;
}

Sheet* fieldsSheet() {
    auto* s = new Sheet(560, 250);
    // An engine whose hooks do nothing: it ignores requests to activate the recorder or install a
    // bypass, and reports the recorder as inactive. The fields can then be shown without changing
    // how the keyboard is handled elsewhere.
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
    // This validator reports a conflict for any shortcut, with "!" as its text. It is installed
    // before the shortcut is set, so that the check already finds it.
    r3->setConflictValidator([](const ShortcutAction&) { return std::optional<QString>(QStringLiteral("!")); });
    r3->setRecordedShortcut(ShortcutParser::shortcutAction(123, {KeyModifier::command, KeyModifier::option}));
    r3->setGeometry(16, 176, 250, 30);
    auto* r4 = new ShortcutRecorderField(s, quiet);
    r4->setGeometry(286, 176, 250, 30);
    // The field isn't put into recording here. Its object name lets code that holds the sheet find
    // it with findChild, so renaming it would break such a lookup.
    r4->setObjectName("gallery.recording");
    return s;
}

Sheet* cardsSheet() {
    auto* s = new Sheet(600, 300);
    s->caption(QStringLiteral("Cards (plain, semantic), icon chips, divider, HUD glass container"), 16, 10);
    auto* c1 = new ModernCardBox(QRectF(16, 32, 170, 100), ModernTheme::cardCornerRadius, s);
    auto* l1 = createCleanLabel(t("settings.nav.general"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, c1);
    l1->setGeometry(14, 12, 140, 20);
    auto* c2 = new ModernCardBox(QRectF(200, 32, 170, 100), ModernTheme::cardCornerRadius, s);
    // Border and fill use the same orange at different strengths, 0.5 and 0.08, so the card is
    // tinted without hiding its text. The label uses the accent's text colour instead of the
    // accent itself.
    c2->setSemanticBorderColor(ModernTheme::accentOrange().withAlpha(0.5));
    c2->setSemanticFillColor(ModernTheme::accentOrange().withAlpha(0.08));
    auto* l2 = createCleanLabel(t("settings.status.permission_required"), 13, FontWeight::semibold, ModernTheme::accentOrangeText(), Qt::AlignLeft, c2);
    l2->setGeometry(14, 12, 150, 20);
    int x = 390;
    // The range-for keeps the temporary vector alive for the whole loop. The chips stand at x 390,
    // 428 and 466.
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
    // Made without a parent and handed to the container through addContent, like the two widgets
    // below. Each is positioned after that call, because a change of parent would reset an earlier
    // position to (0, 0).
    auto* title = createCleanLabel(t("general.click_coach.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft);
    hud->addContent(title);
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
    // The button is given a key prefix; rowsSheet uses the same topic by its full .title and .body
    // keys.
    auto* help = HelpInfoButton::topic(QStringLiteral("info_popover.smooth_scroll"), t("general.mouse_scroll_smooth.title"), HelpInfoButton::Edge::maxY, s);
    ModernUI::placeSingleLineTitleWithInfoButton(title, help, 16, 34, 280, 6);
    // The popover's content is made as an ordinary child of the sheet, so it appears in the same
    // picture as the buttons without a click.
    auto* preview = help->makePopoverPreviewView(std::nullopt, s);
    preview->move(300, 30);
    return s;
}

Sheet* saveSheet() {
    auto* s = new Sheet(640, 420);
    // Despite its name, bottomGap is the top edge of the page. The calls pass 0, 140 and 280, and
    // with pages 130 high that leaves 10 between them and ends at 410, inside the sheet's 420.
    auto make = [&](SaveFeedbackSource::State state, int bottomGap) {
        auto* page = new QWidget(s);
        page->setGeometry(0, bottomGap, 640, 130);
        SaveFeedbackSource source;
        // The state is copied into the callback, which may be called after make has returned and
        // its parameter is gone.
        source.state = [state] { return state; };
        auto* strip = new SettingsSaveFeedback(source, QStringLiteral("general"), page);
        // A failure first, so that the latch holds.
        strip->layout(page, 600);
    };
    // Two drafts with one failure, keyed by the setting it belongs to, and two descriptions of
    // pending changes.
    SaveFeedbackSource::State failing;
    failing.drafts = 2;
    failing.failures = {{"general.trail", t("settings.save.conflict").toStdString()}};
    failing.pendingChangeDescriptions = {t("general.mouse_scroll_smooth.title").toStdString(), t("voice.title").toStdString()};
    make(failing, 0);
    SaveFeedbackSource::State paused;
    paused.privacyPauseMessage = L10n::tr("shortcut_learning.privacy_paused");
    make(paused, 140);
    // Starts as a copy of the failing state, so the strip has to show a save in flight while the
    // earlier failure and both drafts are still there.
    SaveFeedbackSource::State working = failing;
    working.inFlight = true;
    make(working, 280);
    return s;
}

Sheet* practiceSheet() {
    auto* s = new Sheet(700, 230);
    s->caption(QStringLiteral("Practice canvas: empty with prompt (hovered), drawn stroke (active), compact"), 16, 10);
    // The flags are active, hovered and empty, in that order: this one is the hovered well with
    // its prompt, the second the active well with a stroke.
    new PracticeDemo(false, true, true, s);
    // findChildren lists children in the order they were added, so back() is the canvas just made.
    // Each lookup must directly follow its new; another child added in between could be taken
    // instead.
    s->findChildren<PracticeDemo*>().back()->setGeometry(16, 32, 320, 180);
    new PracticeDemo(true, false, false, s);
    s->findChildren<PracticeDemo*>().back()->setGeometry(350, 32, 320, 180);
    return s;
}
Sheet* themeSheet() {
    auto* s = new Sheet(620, 230);
    s->caption(QStringLiteral("Accents, accent texts on their tint, surfaces, brand mark"), 16, 10);
    // Paints a solid block of the fill at 0 to 34 and, at 40 to 68, a faint band of the same fill
    // with the name in the text colour. This shows whether an accent's text can be read on its own
    // tint.
    struct Swatch : QWidget {
        KitColor fill, text;
        QString name;
        Swatch(KitColor f, KitColor t, QString n, QWidget* p) : QWidget(p), fill(f), text(t), name(n) {}
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // The colours are kept unresolved and resolved on each paint, so one swatch serves
            // both the light and the dark theme.
            const Appearance ap = KitAppearance::of(this);
            p.setPen(Qt::NoPen);
            p.setBrush(fill.resolve(ap));
            p.drawRoundedRect(QRectF(0, 0, width(), 34), 8, 8);
            // The tint is stronger on dark, 0.22 against 0.12.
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
    // Swatches are 86 wide with a step of 96, so the sixth starts at 496 and ends at 582, within
    // the sheet's 620. A seventh would need a wider sheet.
    for (const auto& [f, tx, n] : accents) {
        auto* w = new Swatch(f, tx, n, s);
        w->setGeometry(x, 34, 86, 70);
        x += 96;
    }
    x = 16;
    for (auto c : {ModernTheme::surfaceBackground(), ModernTheme::cardBackground(), ModernTheme::sidebarSelectionFill(), ModernTheme::cardHoverBackground()}) {
        auto* w = new Swatch(c, ModernTheme::label(), QString(), s);
        // At a height of 34 the widget shows the solid block alone: the band starts at 40 and is
        // clipped, which is why these surfaces need no name. The last swatch ends at 390, clear of
        // the brand mark at 420.
        w->setGeometry(x, 120, 86, 34);
        x += 96;
    }
    struct Brand : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            // The image is requested at the widget's own device pixel ratio on each paint, so the
            // mark can stay sharp on a scaled screen. Its size, 64, matches the widget's geometry
            // below.
            p.drawImage(QPointF(0, 0), ModernBrandIcon::appIconImage(64, devicePixelRatioF()));
        }
    };
    auto* brand = new Brand(s);
    brand->setGeometry(420, 118, 64, 64);
    return s;
}

} // namespace

void addKitScenes(Scenes& scenes) {
    // The functions are stored, not called, so registering the scenes creates no widgets. The list
    // goes in at the end, after the scenes already there, and keeps its order.
    scenes.insert(scenes.end(), {
        {"theme", themeSheet},
        {"buttons", buttonsSheet},
        {"switches", switchesSheet},
        {"badges", badgesSheet},
        {"rows", rowsSheet},
        {"fields", fieldsSheet},
        {"cards", cardsSheet},
        {"help", helpSheet},
        {"save", saveSheet},
        {"practice", practiceSheet}
    });
}

} // namespace gallery
