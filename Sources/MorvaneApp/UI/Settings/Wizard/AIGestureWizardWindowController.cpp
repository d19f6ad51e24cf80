/*
 * Runs a four-step guide (intent, action, stroke, review) in a fixed-size dialog whose state lives
 * in a separate model. Edits and button presses go to the model, and the model calls back to show
 * a step, refresh the common parts, beep or close. Each step builds a new page inside the content
 * card and fills it from the model, so nothing typed is lost when the old page is deleted.
 * Pointers to step controls are therefore valid for one page and are reset before the next is
 * built. Geometry is written with the origin at the bottom left and converted on placement.
 */
#include "MorvaneApp/UI/Settings/Wizard/AIGestureWizardWindowController.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KeyboardRouting.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneApp/UI/Common/SystemActionItems.hpp"
#include "MorvaneCore/Actions/SystemActionType.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/ControlCharacters.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace morvane::app {
namespace {

// Model strings are std::string. Qt reads them as UTF-8 here, and toStdString() in the edit
// handlers writes UTF-8 back, so non-Latin text survives the round trip.
QString q(const std::string& s) { return QString::fromStdString(s); }
QString ltr(const char* key) { return q(L10n::tr(key)); }

// Size of the content card's inside. buildInterface gives the card the same 572 by 330 as
// literals, so the numbers must change together. The height is also the container height with
// which the page builders flip their coordinates.
constexpr double hostWidth = 572;
constexpr double hostHeight = 330;
constexpr double assistantHeight = 78;
const FontSpec assistantFont{13, FontWeight::medium};

// A small turning arc shown while the model is asked; hidden while stopped.
class WizardSpinner : public QWidget {
public:
    explicit WizardSpinner(QWidget* parent) : QWidget(parent) {
        // A tick every 80 ms turns the arc by 30 degrees, so a full turn takes 12 ticks, or 960
        // ms. The modulo keeps the angle below 360: 330 is followed by 0.
        timer_.setInterval(80);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
        // An explicitly hidden child stays hidden when its parent is shown, so the spinner does
        // not appear before setAnimating(true).
        hide();
    }
    void setAnimating(bool on) {
        setVisible(on);
        if (on) timer_.start();
        else timer_.stop();
    }
    // Asks the timer and not the visibility, because a widget inside a window that is not shown
    // yet counts as invisible even while it is animating.
    bool isAnimating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(ModernTheme::secondaryLabel().resolve(KitAppearance::of(this)), 2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // Qt takes arc angles in sixteenths of a degree and counts them counterclockwise, so the
        // negated start makes the arc turn clockwise. The 270 degree span leaves a quarter open,
        // without which no motion would be seen. The inset of 2 keeps the 2 wide pen inside the
        // widget.
        p.drawArc(QRectF(2, 2, width() - 4, height() - 4), -angle_ * 16, 270 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

// The review's command: read-only, selectable, scrolling, in the theme's label colour over the
// card it sits in.
class ScriptCommandView : public QPlainTextEdit {
public:
    explicit ScriptCommandView(QWidget* parent) : QPlainTextEdit(parent) {
        setReadOnly(true);
        setFrameStyle(QFrame::NoFrame);
        setFont(SafeAttributedText::monospacedFont(12));
        // A text edit paints its viewport with the Base colour. This and the transparent palette
        // entries in applyStyle let the card behind show through.
        viewport()->setAutoFillBackground(false);
        applyStyle();
    }

protected:
    bool event(QEvent* event) override {
        // The palette holds resolved colours, which would go stale when the appearance changes or
        // the view gets another parent or is shown there. setPalette raises a different event type
        // from these three, so applyStyle does not call itself in a loop.
        if (event->type() == KitAppearance::changeEventType() || event->type() == QEvent::ShowToParent || event->type() == QEvent::ParentChange) {
            applyStyle();
        }
        return QPlainTextEdit::event(event);
    }

private:
    void applyStyle() {
        const Appearance ap = KitAppearance::of(this);
        QPalette pal = palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Window, Qt::transparent);
        pal.setColor(QPalette::Text, ModernTheme::label().resolve(ap));
        pal.setColor(QPalette::Highlight, ModernTheme::accentBlue().withAlpha(0.35).resolve(ap));
        pal.setColor(QPalette::HighlightedText, ModernTheme::label().resolve(ap));
        setPalette(pal);
    }
};

// Rounds the measured line height up so that glyphs are not cut: 15.2 becomes 16. Empty text is
// measured as "Ag", so a label filled later still gets a full line, and the fallback serves when
// the measurement gives zero or less.
double naturalHeight(const QString& text, const FontSpec& font, double fallback) {
    const double h = TextMeasurer::qt().lineSize(text.isEmpty() ? QStringLiteral("Ag") : text, font).height();
    return h > 0 ? std::ceil(h) : fallback;
}

void setEnabledLook(QWidget* button, bool enabled) {
    button->setEnabled(enabled);
    // Qt does nothing when setEnabled gets the value it already has, so the repaint is asked for
    // separately.
    button->update();
}

} // namespace

// The order matters. The size is fixed before buildInterface reads rect() for the backdrop, the
// callbacks are set before the interface can drive the model, and showStep and refresh come last
// because they write into widgets that buildInterface creates.
AIGestureWizardWindowController::AIGestureWizardWindowController(AIGestureWizardModel::Options options, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("gestureWizard.window"));
    setWindowTitle(ltr("gestures.ai_wizard.title"));
    setFixedSize(int(contentWidth), int(contentHeight));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The callbacks are stored in the model, so they hold a guarded pointer that turns null once
    // the dialog is destroyed and test it before use.
    QPointer<AIGestureWizardWindowController> self(this);
    model_ = AIGestureWizardModel::make(std::move(options));
    model_->onShowStep = [self] {
        if (self) self->showStep();
    };
    model_->onRefresh = [self] {
        if (self) self->refresh();
    };
    model_->onBeep = [] { QApplication::beep(); };
    model_->onClose = [self] {
        // closing_ marks a close that the model asked for. closeEvent sees the flag and does not
        // report the close back to the model, and a nested onClose returns at once.
        if (!self || self->closing_) return;
        self->closing_ = true;
        self->close();
        self->closing_ = false;
    };
    buildInterface();
    showStep();
    refresh();
}

// Takes back what was registered elsewhere: the event filter on the parent window and the four
// callbacks in the model. If something else still holds the model, it then has no route into this
// dialog.
AIGestureWizardWindowController::~AIGestureWizardWindowController() {
    if (parentWindow_) parentWindow_->removeEventFilter(this);
    model_->onShowStep = nullptr;
    model_->onRefresh = nullptr;
    model_->onBeep = nullptr;
    model_->onClose = nullptr;
}

// Takes a rectangle measured from the bottom left of its container and turns it into Qt's top-left
// geometry. In a container 330 high, y 270 with height 22 gives a top of 330 - 270 - 22 = 38.
// containerHeight must belong to the widget's parent, or the widget lands at the wrong height;
// toRect then rounds to whole pixels.
void AIGestureWizardWindowController::place(QWidget* widget, double x, double y, double w, double h, double containerHeight) {
    widget->setGeometry(flippedToQt(QRectF(x, y, w, h), containerHeight).toRect());
}

// Creates the parts that stay for the dialog's whole life; the step pages come and go inside
// contentHostView_. The step and feedback labels start empty and are filled by showStep and
// refresh.
void AIGestureWizardWindowController::buildInterface() {
    const double H = contentHeight;
    auto* backdrop = new GlassAmbientBackdropView(this);
    backdrop->setGeometry(rect());
    backdrop->lower();

    auto* sparkle = ModernUI::makeSymbolImageView(QStringLiteral("sparkles"), 20, ModernTheme::accentCyan(), 24, this);
    place(sparkle, 80, 546, 24, 24, H);

    const FontSpec titleFont{19, FontWeight::bold};
    auto* title = createCleanLabel(ltr("gestures.ai_wizard.title"), titleFont.size, titleFont.weight, ModernTheme::label(), Qt::AlignLeft, this);
    title->setObjectName(QStringLiteral("gestureWizard.title"));
    const double titleHeight = naturalHeight(title->text(), titleFont, 24);
    // Centres the title on y 558 whatever its measured height. The icon beside it spans 546 to
    // 570, so it has the same centre, and the step label is placed in the same way.
    place(title, 112, 558 - titleHeight / 2, 320, titleHeight, H);

    const FontSpec stepFont{12, FontWeight::semibold};
    stepLabel_ = createCleanLabel({}, stepFont.size, stepFont.weight, ModernTheme::accentBlueText(), Qt::AlignRight, this);
    stepLabel_->setObjectName(QStringLiteral("gestureWizard.step"));
    const double stepHeight = naturalHeight(QStringLiteral("Ag"), stepFont, 16);
    place(stepLabel_, 440, 558 - stepHeight / 2, 154, stepHeight, H);

    assistantBox_ = new ModernCardBox(flippedToQt(QRectF(24, 432, 572, assistantHeight), H), 12, this);
    assistantBox_->setObjectName(QStringLiteral("gestureWizard.assistantCard"));
    // The icon and the feedback label get no geometry here, because their place depends on the
    // height of the text. layoutAssistantCard sets it on every refresh.
    assistantIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("wand.and.stars"), 18, ModernTheme::accentCyan(), 20, assistantBox_);
    assistantLabel_ = ModernUI::makeWrappingLabel({}, assistantFont.size, assistantFont.weight, ModernTheme::label(), Qt::AlignLeft, assistantBox_);
    assistantLabel_->setObjectName(QStringLiteral("gestureWizard.feedback"));

    contentBox_ = new ModernCardBox(flippedToQt(QRectF(24, 82, 572, 330), H), 12, this);
    contentBox_->setObjectName(QStringLiteral("gestureWizard.contentCard"));
    contentHostView_ = new QWidget(contentBox_);
    contentHostView_->setGeometry(0, 0, int(hostWidth), int(hostHeight));

    cancelButton_ = new ModernGlassButton(ltr("gestures.modal.cancel"), ModernGlassButtonKind::secondary, this);
    cancelButton_->setObjectName(QStringLiteral("gestureWizard.cancel"));
    connect(cancelButton_, &QAbstractButton::clicked, this, [this] { model_->closeWizard(); });
    backButton_ = new ModernGlassButton(ltr("gestures.ai_wizard.back"), ModernGlassButtonKind::secondary, this);
    backButton_->setObjectName(QStringLiteral("gestureWizard.back"));
    connect(backButton_, &QAbstractButton::clicked, this, [this] { model_->handleBack(); });
    nextButton_ = new ModernGlassButton(ltr("gestures.ai_wizard.next"), ModernGlassButtonKind::primary, this);
    nextButton_->setObjectName(QStringLiteral("gestureWizard.next"));
    connect(nextButton_, &QAbstractButton::clicked, this, [this] { model_->handleNext(); });
    spinner_ = new WizardSpinner(this);
    spinner_->setObjectName(QStringLiteral("gestureWizard.spinner"));
    layoutFooterButtons();
}

// Lays the right-hand group out from the right edge at 596, so that longer translated titles grow
// to the left. With widths of 94 for Next and 88 for Back, Next starts at 502, Back at 404 and the
// spinner at 376, which leaves 10 between neighbours. It has to run again whenever a button's
// title changes.
void AIGestureWizardWindowController::layoutFooterButtons() {
    const double H = contentHeight;
    const double cancelWidth = fitWidthToTitle(cancelButton_, 88, 24);
    place(cancelButton_, 24, 26, cancelWidth, 34, H);
    const double nextWidth = fitWidthToTitle(nextButton_, 94, 24);
    const double nextX = 596 - nextWidth;
    place(nextButton_, nextX, 26, nextWidth, 34, H);
    const double backWidth = fitWidthToTitle(backButton_, 88, 24);
    const double backX = nextX - 10 - backWidth;
    place(backButton_, backX, 26, backWidth, 34, H);
    place(spinner_, backX - 28, 34, 18, 18, H);
}

// Centres the wrapped feedback text in the card. The height is held between 18 and 62, which is
// the card's 78 less 8 above and below. A measured 45.3 becomes 46 and is placed at y 16; a failed
// measurement counts as 18.
void AIGestureWizardWindowController::layoutAssistantCard() {
    const double H = assistantHeight;
    double h = ModernUI::measuredWrappedHeight(TextMeasurer::qt(), assistantLabel_->text(), assistantFont, 506);
    h = h > 0 ? std::ceil(h) : 18;
    h = std::min(std::max(h, 18.0), H - 16);
    place(assistantLabel_, 48, std::floor((H - h) / 2), 506, h, H);
    place(assistantIcon_, 16, std::floor((H - 20) / 2), 20, 20, H);
}

// Clears the pointers into the page that is going away. Other methods read null as "not on this
// step": updateCategoryControls returns without a segment control, and settleFocusOnNewStep looks
// for a name field. A new step control kept as a member has to be reset here too.
void AIGestureWizardWindowController::resetStepControls() {
    nameField_ = nullptr;
    categorySegment_ = nullptr;
    aiPopUp_ = windowPopUp_ = systemPopUp_ = nullptr;
    shortcutField_ = nullptr;
    scriptField_ = customPromptField_ = nullptr;
    customPromptLabel_ = nullptr;
    patternPill_ = nullptr;
    conflictLabel_ = nullptr;
    reviewCommand_ = nullptr;
    reviewValues_.clear();
}

void AIGestureWizardWindowController::showStep() {
    // The old page may be the sender of the click or the Return that got here: it goes later.
    if (page_) {
        // Deletion waits for the event loop, so the old page is hidden now to keep it from showing
        // beside the new one.
        page_->hide();
        page_->deleteLater();
    }
    // Reset apart from the others, yet just as needed: present and keyPressEvent test this pointer
    // to know whether the intent step is showing.
    intentField_ = nullptr;
    resetStepControls();
    page_ = new QWidget(contentHostView_);
    page_->setGeometry(0, 0, int(hostWidth), int(hostHeight));
    const auto step = model_->step();
    // The enum value plus one gives the number shown, so the first step must have the value 0. The
    // total of 4 is fixed here, and another step would also need a case in the switch below.
    stepLabel_->setText(q(L10n::tr("gestures.ai_wizard.progress", int(step) + 1, 4)));
    nextButton_->setText(step == AIGestureWizardModel::Step::review ? ltr("gestures.ai_wizard.save") : ltr("gestures.ai_wizard.next"));
    // The Next button has just changed its title between Next and Save, so its width and
    // everything placed to its left are worked out again.
    layoutFooterButtons();
    switch (step) {
    case AIGestureWizardModel::Step::intent: buildIntentPage(); break;
    case AIGestureWizardModel::Step::action: buildActionPage(); break;
    case AIGestureWizardModel::Step::stroke: buildStrokePage(); break;
    case AIGestureWizardModel::Step::review: buildReviewPage(); break;
    }
    // A child created under a parent that is already visible stays hidden until it is shown
    // itself. Focus is settled after this, when the new fields can take it.
    page_->show();
    if (step == AIGestureWizardModel::Step::intent && intentField_) intentField_->setFocus();
    if (step == AIGestureWizardModel::Step::action) updateCategoryControls();
    if (step != AIGestureWizardModel::Step::intent) settleFocusOnNewStep();
}

// The old page's focused field went with its page, or the clicked Continue was disabled while the
// model answered, and Qt handed the focus on to Cancel: a Return meant for the new step would close
// the guide and lose the proposal. The focus goes to the new page's first field (the name on the
// action step), else to the guide itself, where Return presses nothing; Continue and Back keep it.
void AIGestureWizardWindowController::settleFocusOnNewStep() {
    QWidget* focused = focusWidget();
    // The focus stays where it is on Next, on Back or inside the new page. Cancel, a widget of the
    // old page or no focus at all falls through to the lines below.
    if (focused && focused != cancelButton_ && (focused == nextButton_ || focused == backButton_ || page_->isAncestorOf(focused))) return;
    if (nameField_) nameField_->setFocus(Qt::OtherFocusReason);
    else setFocus(Qt::OtherFocusReason);
}

// Brings the parts common to all steps in line with the model. It rebuilds no page, so it can run
// while the user types without disturbing the field or its cursor.
void AIGestureWizardWindowController::refresh() {
    assistantLabel_->setText(q(model_->assistantText()));
    layoutAssistantCard();
    setEnabledLook(nextButton_, model_->isContinueEnabled());
    setEnabledLook(backButton_, model_->isBackEnabled());
    setEnabledLook(cancelButton_, true);
    // The cast is unchecked and relies on buildInterface having created spinner_ as a
    // WizardSpinner.
    static_cast<WizardSpinner*>(spinner_)->setAnimating(model_->isThinking());
    if (model_->step() == AIGestureWizardModel::Step::action) updateCategoryControls();
}

void AIGestureWizardWindowController::buildIntentPage() {
    const double H = hostHeight;
    auto* heading = createCleanLabel(ltr("gestures.ai_wizard.intent_label"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, page_);
    place(heading, 18, 270, 530, 22, H);
    intentField_ = new GlassTextField(page_);
    intentField_->setObjectName(QStringLiteral("gestureWizard.intent"));
    intentField_->setPlaceholderText(ltr("gestures.ai_wizard.intent_placeholder"));
    intentField_->setAccessibleName(heading->text());
    intentField_->setText(q(model_->storedIntent()));
    intentField_->setFont(SafeAttributedText::systemFont(14, FontWeight::medium));
    place(intentField_, 18, 218, 536, 38, H);
    // The stored text was set before the handler below was connected, so no signal has told the
    // model about it. It is passed on once here, read back from the field so that the model holds
    // what is shown.
    model_->setIntentText(intentField_->text().toStdString());
    connect(intentField_, &QLineEdit::textChanged, this, [this](const QString& text) { model_->setIntentText(text.toStdString()); });
    auto* examplesTitle =
        createCleanLabel(ltr("gestures.ai_wizard.examples_title"), 12, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft, page_);
    place(examplesTitle, 18, 174, 530, 20, H);
    auto* examples = ModernUI::makeWrappingLabel(ltr("gestures.ai_wizard.examples"), 12, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                 Qt::AlignLeft, page_);
    place(examples, 18, 72, 536, 92, H);
}

// Creates the controls of all five categories at once, several of them in the same place, and
// leaves it to updateCategoryControls to show one set. Every control is filled from the model and
// writes each edit straight back, so values of a category that is not showing are kept too.
void AIGestureWizardWindowController::buildActionPage() {
    const double H = hostHeight;
    auto& controls = model_->controls;
    auto* nameLabel = createCleanLabel(ltr("gestures.ai_wizard.name_label"), 12, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft,
                                       page_);
    const FontSpec labelFont{12, FontWeight::semibold};
    // The label column is at least 110 wide and grows with a longer translation. At 110 the field
    // starts at 18 + 110 + 8 = 136 and gets 554 - 136 = 418; its width never falls below 180.
    const double labelWidth = std::max(ModernUI::naturalSingleLineWidth(TextMeasurer::qt(), nameLabel->text(), labelFont, 8), 110.0);
    const double labelHeight = naturalHeight(nameLabel->text(), labelFont, 16);
    place(nameLabel, 18, 294 - labelHeight / 2, labelWidth, labelHeight, H);
    nameField_ = new GlassTextField(page_);
    nameField_->setObjectName(QStringLiteral("gestureWizard.name"));
    nameField_->setPlaceholderText(ltr("gestures.modal.name_placeholder"));
    nameField_->setAccessibleName(nameLabel->text());
    nameField_->setText(q(controls.nameText));
    const double fieldX = 18 + labelWidth + 8;
    place(nameField_, fieldX, 278, std::max(554 - fieldX, 180.0), 32, H);
    connect(nameField_, &QLineEdit::textChanged, this, [this](const QString& text) { model_->controls.nameText = text.toStdString(); });

    // The order of these titles defines the segment numbers 0 to 4 that controls.category,
    // updateCategoryControls and handleCategoryChanged use. Reordering them means changing all of
    // those.
    categorySegment_ = new EditorSegmentedControl({ltr("gestures.cat.ai"), ltr("gestures.cat.window"), ltr("gestures.cat.system"),
                                                   ltr("gestures.cat.shortcut"), ltr("gestures.cat.script")},
                                                  false, page_);
    categorySegment_->setObjectName(QStringLiteral("gestureWizard.category"));
    categorySegment_->setProportionalWidths(true);
    place(categorySegment_, 18, 232, 536, 28, H);
    categorySegment_->setSelectedSegment(controls.category);
    categorySegment_->onSegmentPressed = [this](int segment) { handleCategoryChanged(segment); };

    aiPopUp_ = new GlassPopupButton(page_);
    aiPopUp_->setObjectName(QStringLiteral("gestureWizard.aiPopUp"));
    // The stored index is a position in this list, so the items must be added in the list's order
    // without gaps.
    for (auto kind : availableAIActionTypes()) aiPopUp_->addItem(q(displayName(kind)));
    place(aiPopUp_, 18, 184, 536, 30, H);
    aiPopUp_->setCurrentIndex(controls.aiIndex);
    // Connected after filling on purpose. A combo box selects item 0 when its first item is added,
    // and an earlier connection would write that 0 over the index stored in the model. The two
    // popups below keep the same order.
    connect(aiPopUp_, &QComboBox::currentIndexChanged, this, [this](int index) { model_->controls.aiIndex = index; });

    windowPopUp_ = new GlassPopupButton(page_);
    windowPopUp_->setObjectName(QStringLiteral("gestureWizard.windowPopUp"));
    for (auto type : allWindowActionTypes()) windowPopUp_->addItem(q(displayName(type)));
    place(windowPopUp_, 18, 184, 536, 30, H);
    windowPopUp_->setCurrentIndex(controls.windowIndex);
    connect(windowPopUp_, &QComboBox::currentIndexChanged, this, [this](int index) { model_->controls.windowIndex = index; });

    systemPopUp_ = new GlassPopupButton(page_);
    systemPopUp_->setObjectName(QStringLiteral("gestureWizard.systemPopUp"));
    fillSystemActionPopup(systemPopUp_);
    place(systemPopUp_, 18, 184, 536, 30, H);
    systemPopUp_->setCurrentIndex(controls.systemIndex);
    connect(systemPopUp_, &QComboBox::currentIndexChanged, this, [this](int index) { model_->controls.systemIndex = index; });

    shortcutField_ = new ShortcutRecorderField(page_);
    shortcutField_->setObjectName(QStringLiteral("gestureWizard.shortcut"));
    place(shortcutField_, 18, 182, 536, 32, H);
    shortcutField_->setRecordedShortcut(controls.shortcut);
    // The recorded shortcut is set before this callback, so loading the page does not depend on
    // the callback. The value is optional, so a cleared shortcut reaches the model as empty.
    shortcutField_->onShortcutChanged = [this](const std::optional<ShortcutAction>& shortcut) { model_->controls.shortcut = shortcut; };

    scriptField_ = new GlassTextField(page_);
    scriptField_->setObjectName(QStringLiteral("gestureWizard.script"));
    scriptField_->setPlaceholderText(ltr("gestures.modal.cmd_placeholder"));
    scriptField_->setText(q(controls.scriptText));
    place(scriptField_, 18, 182, 536, 32, H);
    connect(scriptField_, &QLineEdit::textChanged, this, [this](const QString& text) { model_->controls.scriptText = text.toStdString(); });

    customPromptLabel_ = createCleanLabel(ltr("gestures.ai_wizard.custom_prompt_label"), 12, FontWeight::semibold, ModernTheme::secondaryLabel(),
                                          Qt::AlignLeft, page_);
    place(customPromptLabel_, 18, 142, 536, 20, H);
    customPromptField_ = new GlassTextField(page_);
    customPromptField_->setObjectName(QStringLiteral("gestureWizard.customPrompt"));
    customPromptField_->setPlaceholderText(ltr("gestures.ai_wizard.custom_prompt_placeholder"));
    customPromptField_->setText(q(controls.customPromptText));
    place(customPromptField_, 18, 96, 536, 34, H);
    connect(customPromptField_, &QLineEdit::textChanged, this, [this](const QString& text) { model_->controls.customPromptText = text.toStdString(); });

    auto* tip = ModernUI::makeWrappingLabel(ltr("gestures.ai_wizard.review_tip"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft,
                                            page_);
    place(tip, 18, 26, 536, 48, H);
}

// Shows the controls of the selected segment and hides the rest. It takes the selection from the
// segment control, not from the model. The first test covers calls made while no action page
// exists; once the segment control is set, its companions from the same builder are set as well.
void AIGestureWizardWindowController::updateCategoryControls() {
    if (!categorySegment_) return;
    const int s = categorySegment_->selectedSegment();
    aiPopUp_->setVisible(s == 0);
    customPromptLabel_->setVisible(s == 0);
    customPromptField_->setVisible(s == 0);
    windowPopUp_->setVisible(s == 1);
    systemPopUp_->setVisible(s == 2);
    shortcutField_->setVisible(s == 3);
    scriptField_->setVisible(s == 4);
    if (s == 3) {
        // The conflict check is attached while the shortcut category is showing and removed for
        // the others. Without the refresh at the end, a warning worked out under the previous
        // category could stay on the field.
        shortcutField_->setConflictValidator([](const ShortcutAction& shortcut) -> std::optional<QString> {
            const auto warning = windowHotkeyConflictWarning(shortcut);
            if (!warning) return std::nullopt;
            return q(*warning);
        });
    } else {
        shortcutField_->setConflictValidator(nullptr);
    }
    shortcutField_->refreshConflictWarning();
}

void AIGestureWizardWindowController::handleCategoryChanged(int segment) {
    // The segment is selected before the model is told, because a refresh during that call reads
    // the choice from this control and would otherwise show the old category's fields.
    categorySegment_->setSelectedSegment(segment);
    model_->handleCategoryChanged(segment);
    QWidget* focus = nullptr;
    switch (segment) {
    case 0: focus = aiPopUp_; break;
    case 1: focus = windowPopUp_; break;
    case 2: focus = systemPopUp_; break;
    case 3: focus = shortcutField_; break;
    case 4: focus = scriptField_; break;
    default: break;
    }
    // Moves the focus to the main control of the new category so that the user can go on by
    // keyboard. A segment outside 0 to 4 leaves the focus alone.
    if (focus) focus->setFocus();
}

void AIGestureWizardWindowController::buildStrokePage() {
    const double H = hostHeight;
    // Read once while the page is built. The arrows, the pill and the status line all come from
    // this copy and so agree with each other; a pattern chosen later appears when the step is
    // built again.
    const auto pattern = model_->selectedPattern();
    auto* heading = createCleanLabel(ltr(model_->aiAnswered() ? "gestures.ai_wizard.pattern_selected" : "gestures.ai_wizard.pattern_selected_local"), 13, FontWeight::semibold, ModernTheme::secondaryLabel(),
                                     Qt::AlignHCenter, page_);
    place(heading, 18, 270, 536, 22, H);
    auto* arrows = createCleanLabel(q(GesturePattern::displayArrows(pattern)), 36, FontWeight::bold, ModernTheme::accentCyanText(), Qt::AlignHCenter,
                                    page_);
    arrows->setObjectName(QStringLiteral("gestureWizard.arrows"));
    place(arrows, 18, 190, 536, 52, H);
    // With no pattern the pill shows two dashes, and the status line below turns orange with its
    // own text, by the same empty test.
    const QString shown = pattern.empty() ? QStringLiteral("--") : q(pattern);
    // Each character of the pattern adds 22 to a base of 70, with a minimum of 128. Three
    // characters give 136, placed at x (572 - 136) / 2 = 218; two would give 114 and are widened
    // to 128.
    const double w = std::max(22.0 * double(pattern.size()) + 70, 128.0);
    patternPill_ = new ModernStrokePill(shown, QRectF(0, 0, w, 38), page_);
    patternPill_->setObjectName(QStringLiteral("gestureWizard.pattern"));
    place(patternPill_, (hostWidth - w) / 2, 134, w, 38, H);
    auto* principle = ModernUI::makeWrappingLabel(ltr("gestures.ai_wizard.pattern_principle"), 12, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                  Qt::AlignHCenter, page_);
    place(principle, 36, 66, 500, 48, H);
    conflictLabel_ = createCleanLabel(pattern.empty() ? ltr("gestures.ai_wizard.no_pattern_available") : ltr("gestures.ai_wizard.available"), 12,
                                      FontWeight::semibold, pattern.empty() ? ModernTheme::accentOrangeText() : ModernTheme::accentGreenText(),
                                      Qt::AlignHCenter, page_);
    conflictLabel_->setObjectName(QStringLiteral("gestureWizard.strokeStatus"));
    place(conflictLabel_, 18, 26, 536, 22, H);
}

// Shows a summary taken once from the model as four rows, with one block below them: the script
// command with its warning, else a shortcut warning, else the ready line. A script therefore takes
// precedence when both are present.
void AIGestureWizardWindowController::buildReviewPage() {
    const double H = hostHeight;
    const auto review = model_->review();
    const FontSpec titleFont{12, FontWeight::semibold};
    const FontSpec valueFont{14, FontWeight::semibold};
    const std::vector<std::pair<QString, QString>> rows = {
        {ltr("gestures.ai_wizard.summary_function"), q(review.function)},
        {ltr("gestures.ai_wizard.summary_action"), q(review.action)},
        {ltr("gestures.ai_wizard.summary_stroke"), q(review.stroke)},
        {ltr("gestures.ai_wizard.summary_profile"), q(review.profile)},
    };
    double T = 112;
    // All titles share one column, as wide as the widest title plus 12 and at least 112. A title
    // measured at 130.4 gives 131 + 12 = 143, so the values start at 22 + 143 + 8 = 173 and are
    // 550 - 173 = 377 wide.
    for (const auto& row : rows) T = std::max(T, std::ceil(TextMeasurer::qt().lineSize(row.first, titleFont).width()) + 12);
    // A script's command is shown whole below the rows, so the rows move closer together.
    const bool script = review.scriptCommand.has_value();
    // Row centres lie at 277, 217, 157 and 97 without a script, and at 298, 260, 222 and 184 with
    // one. The closer set leaves the space below 168 free for the command's title, its box and the
    // warning.
    const double top = script ? 298 : 277, spacing = script ? 38 : 60;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double centre = top - spacing * double(i);
        auto* title = createCleanLabel(rows[i].first, titleFont.size, titleFont.weight, ModernTheme::secondaryLabel(), Qt::AlignLeft, page_);
        const double th = naturalHeight(rows[i].first, titleFont, 16);
        place(title, 22, std::floor(centre - th / 2), T, th, H);
        auto* value = createCleanLabel(rows[i].second, valueFont.size, valueFont.weight, ModernTheme::label(), Qt::AlignLeft, page_);
        value->setObjectName(QStringLiteral("gestureWizard.review.%1").arg(i));
        const double vh = naturalHeight(rows[i].second, valueFont, 18);
        const double x = 22 + T + 8;
        place(value, x, std::floor(centre - vh / 2), std::max(550 - x, 160.0), vh, H);
        reviewValues_.push_back(value);
    }
    if (script) {
        auto* title = createCleanLabel(ltr("gestures.ai_wizard.summary_command"), titleFont.size, titleFont.weight, ModernTheme::secondaryLabel(),
                                       Qt::AlignLeft, page_);
        place(title, 22, 150, 528, 18, H);
        // Characters a reader would not see are drawn as themselves, and said so first.
        const bool hidden = review.hiddenCharacters > 0;
        // The top of the box stays at 144, and its bottom rises from 54 to 76 when the warning
        // needs more lines. The box is then 68 high instead of 90, and the warning gets 66 instead
        // of 44.
        const double wellBottom = hidden ? 76 : 54;
        auto* well = new ModernCardBox(flippedToQt(QRectF(22, wellBottom, 528, 144 - wellBottom), H), 8, page_);
        // Child of the box, which is a child of the page, so it is deleted with the page. The
        // member has to be cleared in resetStepControls for that reason.
        reviewCommand_ = new ScriptCommandView(well);
        reviewCommand_->setObjectName(QStringLiteral("gestureWizard.review.command"));
        reviewCommand_->setPlainText(q(ControlCharacters::visible(*review.scriptCommand)));
        reviewCommand_->setAccessibleName(ltr("gestures.ai_wizard.summary_command"));
        reviewCommand_->setGeometry(4, 4, 520, int(144 - wellBottom) - 8);
        QString text = ltr("gestures.ai_wizard.script_review");
        // The count is used twice: countKey picks the message form that suits the number, and tr
        // puts the number into the text. The general script advice follows after a space.
        if (hidden) text = q(L10n::tr(L10n::countKey("gestures.ai_wizard.control_characters.warning", std::int64_t(review.hiddenCharacters)), std::int64_t(review.hiddenCharacters))) + QLatin1Char(' ') + text;
        auto* warning = ModernUI::makeWrappingLabel(text, 12, FontWeight::medium, ModernTheme::accentOrangeText(), Qt::AlignLeft, page_);
        warning->setObjectName(QStringLiteral("gestureWizard.review.scriptWarning"));
        place(warning, 22, 4, 528, wellBottom - 10, H);
    } else if (review.shortcutWarning) {
        auto* warning = ModernUI::makeWrappingLabel(q(*review.shortcutWarning), 12, FontWeight::medium, ModernTheme::accentOrangeText(),
                                                    Qt::AlignLeft, page_);
        warning->setObjectName(QStringLiteral("gestureWizard.review.shortcutWarning"));
        place(warning, 18, 8, 532, 48, H);
    } else {
        auto* ready = createCleanLabel(ltr("gestures.ai_wizard.ready"), 12, FontWeight::medium, ModernTheme::accentGreenText(), Qt::AlignLeft, page_);
        place(ready, 22, 24, 528, 22, H);
    }
}

void AIGestureWizardWindowController::present(QWidget* parentWindow) {
    // A model that has already reported its dismissal is finished, so the dialog is not opened
    // again on top of it.
    if (model_->didNotifyDismiss()) return;
    if (parentWindow) {
        parentWindow_ = parentWindow;
        // Lets eventFilter see the parent window closing. The destructor removes the filter again.
        parentWindow->installEventFilter(this);
        // Qt::Dialog keeps this a window of its own; without a window flag, setParent would embed
        // it in the parent. setParent also hides the widget and resets its position, so the move
        // and the show() have to come after it.
        setParent(parentWindow, windowFlags() | Qt::Dialog);
        setWindowModality(Qt::WindowModal);
        const QRect frame = parentWindow->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
    // Set again after the window is activated, so that typing can start at once. On the other
    // steps the pointer is null and the focus is left alone.
    if (intentField_) intentField_->setFocus();
}

// Watches the parent window without consuming its events: the close goes on its normal way after
// this.
bool AIGestureWizardWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The settings window closing closes the wizard with it.
    if (watched == parentWindow_ && event->type() == QEvent::Close) {
        QPointer<AIGestureWizardWindowController> self(this);
        // Put off to the next turn of the event loop, so the guide does not close while the parent
        // is still handling its own close event. The timer is bound to this dialog and does not
        // fire once it has been destroyed.
        QTimer::singleShot(0, this, [self] {
            if (self) self->model_->closeWizard();
        });
    }
    return QDialog::eventFilter(watched, event);
}

void AIGestureWizardWindowController::keyPressEvent(QKeyEvent* event) {
    // Escape cancels like the Cancel button. Return and Enter press the focused button, once, and
    // continue from the intent field; elsewhere they press nothing, as no button is the guide's
    // default. The focus is still where the key was pressed: a field passes Return on to here.
    if (event->key() == Qt::Key_Escape) {
        // Returning here keeps the key from QDialog, whose own answer to Escape is reject(), which
        // would bypass the model.
        model_->closeWizard();
        return;
    }
    // Remembered before the key is handled, because pressing a button can change the step and with
    // it the focus.
    QWidget* focused = focusWidget();
    if (pressButtonForReturn(this, *event, nullptr)) {
        // The null test matters: beyond the first step intentField_ is null, and with no focus the
        // two would compare equal and advance the guide. Auto-repeat is left out so that a held
        // Return does not run on through the steps.
        if (focused && focused == intentField_ && !event->isAutoRepeat()) model_->handleNext();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AIGestureWizardWindowController::closeEvent(QCloseEvent* event) {
    // Reached without closing_ when the close came from outside the model, such as the title bar's
    // close button; the model is told then. After onClose it already knows, and a second report
    // would be a repeat.
    if (!closing_) model_->windowWillClose();
    QDialog::closeEvent(event);
}

} // namespace morvane::app
