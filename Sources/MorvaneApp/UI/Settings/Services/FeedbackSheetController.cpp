/*
 * Runs the feedback form from opening to sending: present() fills the fields from a given message
 * or the stored draft, submit() trims and checks the message, and its completion either ends the
 * form in a success state or keeps the text as a draft. Two flags, isSubmitting_ and
 * isSubmittedSuccess_, decide the submit button's title, whether Cancel is offered and what
 * closing does with the draft. Positions are computed by hand in relayout(), so code that changes
 * a button's title has to call it afterwards. Callbacks that arrive later check alive_ before they
 * touch the form.
 */
#include "MorvaneApp/UI/Settings/Services/FeedbackSheetController.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/ClientVersionInfo.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Settings/Services/ActivitySpinner.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace morvane::app {
namespace {

// The order is shared with the segments made in buildInterface and the keys in
// applyLocalizedTexts: index 1 is "suggestion" in all three. Reordering one of them alone would
// send another category than the one shown.
constexpr const char* categories[] = {"bug", "suggestion", "question"};
// showStatus takes the tone as a plain int, since this enum is not known to the header; a value
// without a case in toneColor gets the secondary colour.
enum Tone { secondary = 0, red = 1, green = 2, orange = 3 };

QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }

KitColor toneColor(int tone) {
    switch (tone) {
    case red: return ModernTheme::accentRedText();
    case green: return ModernTheme::accentGreenText();
    case orange: return ModernTheme::accentOrangeText();
    default: return ModernTheme::secondaryLabel();
    }
}

} // namespace

// QPointer turns null by itself when the sheet is destroyed, where a plain static pointer would be
// left dangling. The sheet starts without a parent; present() gives it one when it opens attached
// to a window.
FeedbackSheetController& FeedbackSheetController::shared() {
    // Shown as a sheet it is a child of its window, and goes when that window is destroyed: a new
    // one then takes its place (an unsent message is in the draft).
    static QPointer<FeedbackSheetController> controller;
    if (!controller) {
        controller = new FeedbackSheetController(platform::UserDefaults::standard());
        controller->isTestProcess = RuntimeStorage::isTestProcess();
    }
    return *controller;
}

// The address is an entry of the localization table. The copy button, the mail draft and the
// message for a failed send all take it from here, so they agree.
std::string FeedbackSheetController::supportEmail() { return L10n::tr("about.feedback.email"); }

// The widgets must exist before their texts are set, and the texts before the last layout, which
// measures them. draftDefaults is held by reference and has to outlive the sheet, whose destructor
// may still write to it.
FeedbackSheetController::FeedbackSheetController(platform::UserDefaults& draftDefaults, QWidget* parent)
    : QDialog(parent), draftDefaults_(draftDefaults) {
    setObjectName(QStringLiteral("feedback.sheet"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(520, 452);
    buildInterface();
    applyLocalizedTexts();
    relayout();
}

// QWidget deletes the children only after this body has run, so persistDraft() can still read the
// fields. alive_ is released right after it, and callbacks still pending then find it expired and
// return.
FeedbackSheetController::~FeedbackSheetController() {
    // Destroyed with the window it was attached to: what was typed stays as the draft.
    if (!isSubmittedSuccess_ && message_) persistDraft();
}

// submit_ has to stay the last widget made: relayout() takes a non-null submit_ as the sign that
// all the others exist.
void FeedbackSheetController::buildInterface() {
    title_ = createCleanLabel({}, 17, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, this);
    subtitle_ = ModernUI::makeWrappingLabel({}, 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    categoryLabel_ = createCleanLabel({}, 12, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    category_ = new EditorSegmentedControl({loc("feedback.sheet.cat_bug"), loc("feedback.sheet.cat_suggestion"), loc("feedback.sheet.cat_question")},
                                           false, this);
    category_->setObjectName(QStringLiteral("feedback.sheet.category"));
    category_->setSelectedSegment(0);
    category_->onSegmentPressed = [this](int index) { category_->setSelectedSegment(index); };
    messageLabel_ = createCleanLabel({}, 12, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    editorCard_ = new ModernCardBox(QRectF(), 10, this);
    message_ = new QPlainTextEdit(editorCard_);
    message_->setObjectName(QStringLiteral("feedback.sheet.message"));
    message_->setFont(SafeAttributedText::systemFont(13));
    message_->setFrameShape(QFrame::NoFrame);
    message_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    message_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    message_->viewport()->setAutoFillBackground(false);
    message_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // Typing after a success begins a new message: the button changes from done back to send, and
    // the relayout brings Cancel back. Code that changes the text itself has to reckon with this
    // handler, as submit() does by blocking signals around its clear().
    connect(message_, &QPlainTextEdit::textChanged, this, [this] {
        if (isSubmittedSuccess_) {
            isSubmittedSuccess_ = false;
            updateSubmitButtonTitle();
        }
    });
    contactLabel_ = createCleanLabel({}, 12, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    contact_ = new GlassTextField(this);
    contact_->setObjectName(QStringLiteral("feedback.sheet.contact"));
    includeDiagnostics_ = new QCheckBox(this);
    includeDiagnostics_->setObjectName(QStringLiteral("feedback.sheet.include_diag"));
    includeDiagnostics_->setChecked(true);
    // The check box's own text does not wrap: its label is a wrapping label beside it.
    includeDiagnosticsLabel_ = ModernUI::makeWrappingLabel({}, 12, FontWeight::regular, ModernTheme::label(), Qt::AlignLeft, this);
    // The label is a widget of its own, so a click on it reaches the check box only by way of
    // eventFilter().
    includeDiagnosticsLabel_->installEventFilter(this);
    status_ = ModernUI::makeWrappingLabel({}, 11.5, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    status_->setObjectName(QStringLiteral("feedback.sheet.status"));
    status_->hide();
    spinner_ = new ActivitySpinner(this);
    spinner_->hide();
    divider_ = new ModernHairlineDivider(this);
    copyEmail_ = new ModernGlassButton({}, ModernGlassButtonKind::secondary, this);
    copyEmail_->setObjectName(QStringLiteral("feedback.sheet.copy_email"));
    copyEmail_->setControlSize(KitControlSize::small);
    copyEmail_->setLeadingSymbol(QStringLiteral("doc.on.doc"), 11);
    connect(copyEmail_, &QAbstractButton::clicked, this, [this] { copyEmailClicked(); });
    mailto_ = new ModernGlassButton({}, ModernGlassButtonKind::secondary, this);
    mailto_->setObjectName(QStringLiteral("feedback.sheet.mailto"));
    mailto_->setControlSize(KitControlSize::small);
    mailto_->setLeadingSymbol(QStringLiteral("envelope"), 11);
    connect(mailto_, &QAbstractButton::clicked, this, [this] { openMailAppClicked(); });
    cancel_ = new ModernGlassButton({}, ModernGlassButtonKind::secondary, this);
    cancel_->setObjectName(QStringLiteral("feedback.sheet.cancel"));
    cancel_->setControlSize(KitControlSize::small);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { dismissSheet(); });
    submit_ = new ModernGlassButton({}, ModernGlassButtonKind::primary, this);
    submit_->setObjectName(QStringLiteral("feedback.sheet.submit"));
    submit_->setControlSize(KitControlSize::small);
    submit_->setLeadingSymbol(QStringLiteral("arrow.up.circle.fill"), 11);
    connect(submit_, &QAbstractButton::clicked, this, [this] { submitClicked(); });
}

// present() calls this at each opening, so a language changed in the meantime takes effect. It
// also restores the copy button's usual title when dismissSheet() has cancelled the timer that
// would have done so. The submit title comes last because it ends in a relayout that measures the
// texts set before it.
void FeedbackSheetController::applyLocalizedTexts() {
    setWindowTitle(loc("feedback.sheet.title"));
    title_->setText(loc("feedback.sheet.title"));
    subtitle_->setText(loc("feedback.sheet.subtitle"));
    categoryLabel_->setText(loc("feedback.sheet.cat_label"));
    const char* keys[] = {"feedback.sheet.cat_bug", "feedback.sheet.cat_suggestion", "feedback.sheet.cat_question"};
    for (int i = 0; i < 3; ++i) category_->segmentButton(i)->setText(loc(keys[i]));
    messageLabel_->setText(loc("feedback.sheet.msg_label"));
    message_->setPlaceholderText(loc("feedback.sheet.msg_placeholder"));
    contactLabel_->setText(loc("feedback.sheet.contact_label"));
    contact_->setPlaceholderText(loc("feedback.sheet.contact_placeholder"));
    includeDiagnostics_->setAccessibleName(loc("feedback.sheet.include_diag"));
    includeDiagnosticsLabel_->setText(loc("feedback.sheet.include_diag"));
    copyEmail_->setText(loc("feedback.sheet.copy_email"));
    mailto_->setText(loc("feedback.sheet.mailto_btn"));
    cancel_->setText(loc("action.cancel"));
    updateSubmitButtonTitle();
}

std::string FeedbackSheetController::selectedCategory() const {
    // The clamp keeps the index inside the array: a selection of -1 would give index 0, "bug".
    return categories[std::clamp(category_->selectedSegment(), 0, 2)];
}

// A key that is not in categories leaves the selection as it was.
void FeedbackSheetController::selectCategory(const std::string& key) {
    for (int i = 0; i < 3; ++i) {
        if (key == categories[i]) category_->setSelectedSegment(i);
    }
}

// isHidden() looks at the label's own flag, so the text is also reported while the sheet itself is
// not on screen; isVisible() would be false then.
QString FeedbackSheetController::statusText() const { return status_->isHidden() ? QString() : status_->text(); }
QString FeedbackSheetController::submitTitle() const { return submit_->text(); }

// Gives a draft only when the stored data is complete and has a message; anything else counts as
// no draft, and present() then leaves the fields alone.
std::optional<FeedbackSheetController::Draft> FeedbackSheetController::loadDraft() const {
    const auto data = draftDefaults_.dataValue(draftKey);
    if (!data) return std::nullopt;
    // With exceptions turned off, broken JSON yields a discarded value, which is not an object and
    // so falls out at the next test.
    const auto json = nlohmann::json::parse(std::string(data->begin(), data->end()), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    // Presence and type are checked before the Draft is built: reading a missing key from a const
    // json is undefined, and converting a value of the wrong type throws.
    for (const char* key : {"category", "message", "contact"}) {
        if (!json.contains(key) || !json[key].is_string()) return std::nullopt;
    }
    if (!json.contains("includeDiagnostics") || !json["includeDiagnostics"].is_boolean()) return std::nullopt;
    Draft draft{json["category"], json["message"], json["contact"], json["includeDiagnostics"]};
    if (UnicodeText::isBlank(draft.message)) return std::nullopt;
    return draft;
}

// Writes the form as it stands, over any earlier draft. The message decides: if it is blank the
// stored draft is removed, even when a contact has been typed.
void FeedbackSheetController::persistDraft() {
    const std::string message = message_->toPlainText().toStdString();
    if (UnicodeText::isBlank(message)) {
        removeDraft();
        return;
    }
    const nlohmann::json json{{"category", selectedCategory()},
                              {"message", message},
                              {"contact", contact_->text().toStdString()},
                              {"includeDiagnostics", includeDiagnostics_->isChecked()}};
    // The replace handler puts a replacement character where the text is not valid UTF-8; the
    // default handler would throw, and this also runs from the destructor.
    const std::string bytes = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    (void)draftDefaults_.setData(draftKey, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void FeedbackSheetController::removeDraft() { (void)draftDefaults_.remove(draftKey); }

// An empty text hides the label, which is how callers clear an earlier status.
void FeedbackSheetController::showStatus(const QString& text, int tone) {
    status_->setColor(toneColor(tone));
    status_->setText(text);
    status_->setToolTip(text);
    status_->setVisible(!text.isEmpty());
}

// Locks the form while a message is being sent. The message becomes read-only instead of disabled,
// so its text can still be selected and scrolled. Cancel and the two mail buttons are not touched
// and keep working during a send.
void FeedbackSheetController::setFormEnabled(bool enabled) {
    category_->setEnabled(enabled);
    message_->setReadOnly(!enabled);
    contact_->setEnabled(enabled);
    includeDiagnostics_->setEnabled(enabled);
    includeDiagnosticsLabel_->setContentAlpha(enabled ? 1.0 : 0.45);
    submit_->setEnabled(enabled);
}

// A running send takes precedence over an earlier success. Since relayout() follows at once,
// callers set the flags and show or hide the spinner first: Cancel's visibility and the status
// line's indent depend on them.
void FeedbackSheetController::updateSubmitButtonTitle() {
    submit_->setText(loc(isSubmitting_ ? "feedback.sheet.submitting_btn"
                                       : (isSubmittedSuccess_ ? "feedback.sheet.done_btn" : "feedback.sheet.submit_btn")));
    relayout();
}

void FeedbackSheetController::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    relayout();
}

// Places the widgets from top to bottom with a running y, then fixes the sheet to the size that
// results. With a check box row of 20 and a status row of 32, the height is 441 plus that of the
// subtitle; translations that wrap onto more lines make it taller.
void FeedbackSheetController::relayout() {
    if (!submit_) return;
    // The width a button needs for its title, but at least the minimum. With a minimum of 88 and a
    // padding of 20, a title 40 wide needs 78 and gets 88, and one 60 wide gets 98.
    const auto fit = [](ModernGlassButton* b, double minimum, double padding) {
        const QFontMetricsF metrics(b->font());
        return std::max(minimum, std::ceil(metrics.horizontalAdvance(b->text()) + padding + 18));
    };
    double copy = fit(copyEmail_, 88, 20), mail = fit(mailto_, 84, 20), send = fit(submit_, 92, 22), cancelW = fit(cancel_, 58, 18);
    // After a success Cancel is hidden, so neither its width nor the gap of 6 beside it is
    // counted.
    const double C = isSubmittedSuccess_ ? 0 : cancelW + 6;
    // The footer row sets the width, within limits. At their minimum widths the buttons need 6 +
    // 88 + 84 + 12 + 64 + 92 + 44 = 390, which is raised to 520; the 44 are the two side margins
    // of 22.
    const double sheetWidth = std::clamp(6 + copy + mail + 12 + C + send + 44, 520.0, 620.0);
    const double W = sheetWidth - 44;
    double y = 20;
    title_->setGeometry(22, int(y), int(W), 24);
    y += 28;
    const int subtitleHeight = subtitle_->heightForWidth(int(W));
    subtitle_->setGeometry(22, int(y), int(W), subtitleHeight);
    y += subtitleHeight + 12;
    // A label 60 wide is raised to 72, so in a sheet of 520 the segments start at 22 + 72 + 8 =
    // 102 and get the remaining 396.
    const double labelWidth = std::clamp(std::ceil(categoryLabel_->naturalWidth(4)), 72.0, 140.0);
    categoryLabel_->setGeometry(22, int(y + 6), int(labelWidth), 18);
    category_->setGeometry(int(22 + labelWidth + 8), int(y), int(std::max(W - labelWidth - 8, 180.0)), 28);
    y += 28 + 10;
    messageLabel_->setGeometry(22, int(y), int(W), 18);
    y += 18 + 6;
    editorCard_->setGeometry(22, int(y), int(W), 118);
    message_->setGeometry(6, 6, int(W) - 12, 106);
    y += 130;
    contactLabel_->setGeometry(22, int(y), int(W), 18);
    y += 18 + 5;
    contact_->setGeometry(22, int(y), int(W), 28);
    y += 38;
    includeDiagnostics_->setGeometry(22, int(y), 20, 20);
    const int checkHeight = std::max(includeDiagnosticsLabel_->heightForWidth(int(W) - 26), 20);
    includeDiagnosticsLabel_->setGeometry(48, int(y + 1), int(W) - 26, checkHeight);
    y += checkHeight + 8;
    // The height is measured at the narrower width used beside the spinner, so it suffices with
    // the spinner or without. At least 32 is kept free even when there is no status, and a short
    // one appears without moving the footer.
    const int statusHeight = std::max(32, status_->heightForWidth(int(W) - 24));
    status_->setGeometry(spinner_->isVisible() ? 46 : 22, int(y), int(spinner_->isVisible() ? W - 24 : W), statusHeight);
    spinner_->setGeometry(22, int(y + 8), 16, 16);
    y += statusHeight + 8;
    divider_->setGeometry(22, int(y), int(W), 1);
    const double footer = y + 12;
    copyEmail_->setGeometry(22, int(footer), int(copy), 30);
    mailto_->setGeometry(int(22 + copy + 6), int(footer), int(mail), 30);
    submit_->setGeometry(int(sheetWidth - 22 - send), int(footer), int(send), 30);
    cancel_->setGeometry(int(sheetWidth - 22 - send - 6 - cancelW), int(footer), int(cancelW), 30);
    cancel_->setVisible(!isSubmittedSuccess_);
    const QSize wanted(int(sheetWidth), int(footer + 30 + 18));
    // A visible sheet gets a resize event from setFixedSize, which leads back here through
    // resizeEvent(). The second pass arrives at the same size, and this test ends the round.
    if (size() != wanted) {
        setFixedSize(wanted);
    }
}

// Opens the sheet, or refreshes and focuses it if it is already open. The state is held weakly and
// looked up again when a message is sent; extraDiagnostics replaces what an earlier call passed,
// also when it is empty.
void FeedbackSheetController::present(QWidget* window, std::weak_ptr<AppState> state, const std::string& initialCategory,
                                      const std::optional<std::string>& prefillMessage,
                                      const std::optional<std::string>& extraDiagnostics) {
    state_ = std::move(state);
    pendingExtraDiagnostics_ = extraDiagnostics;
    applyLocalizedTexts();
    // A form left in its success state starts afresh. The flag is cleared before the text, so the
    // textChanged handler has nothing to do, and the draft is removed before it is looked for
    // below.
    if (isSubmittedSuccess_) {
        isSubmittedSuccess_ = false;
        message_->clear();
        removeDraft();
    }
    const bool shown = isVisible();
    // Three cases: a given message replaces the text and ignores the draft. Without one, a sheet
    // already open, or one with no usable draft, keeps its text and only switches category.
    // Otherwise the draft fills all the fields, and the status says so.
    if (prefillMessage && !UnicodeText::isBlank(*prefillMessage)) {
        selectCategory(initialCategory);
        message_->setPlainText(QString::fromStdString(UnicodeText::trimmed(*prefillMessage)));
        includeDiagnostics_->setChecked(true);
        showStatus({}, secondary);
    } else if (shown || !loadDraft()) {
        selectCategory(initialCategory);
        showStatus({}, secondary);
    } else {
        const auto draft = loadDraft();
        selectCategory(draft->category);
        message_->setPlainText(QString::fromStdString(draft->message));
        contact_->setText(QString::fromStdString(draft->contact));
        includeDiagnostics_->setChecked(draft->includeDiagnostics);
        showStatus(loc("feedback.sheet.draft_restored"), secondary);
    }
    setFormEnabled(true);
    updateSubmitButtonTitle();
    if (!shown) {
        // A dialog that is a direct child of the window counts as a sheet it already carries.
        const bool asSheet = window && !isTestProcess && window->isVisible() && !window->findChild<QDialog*>(QString(), Qt::FindDirectChildrenOnly);
        // setParent() hides a widget, so this has to come before show(). It runs only when the
        // sheet is not open, and an open one is never moved to another window.
        setParent(asSheet ? window : nullptr, Qt::Dialog);
        setWindowModality(asSheet ? Qt::WindowModal : Qt::NonModal);
        if (!asSheet) {
            // On an available area 1920 wide starting at 0, a sheet 520 wide goes to x = 959 - 259
            // = 700.
            if (const QScreen* screen = QApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
        }
        show();
        raise();
        activateWindow();
    }
    message_->setFocus();
}

// Hides the sheet without destroying it, so the next present() finds the same object. A send still
// under way continues: the draft written here is removed when it succeeds and written again when
// it fails.
void FeedbackSheetController::dismissSheet() {
    if (isSubmittedSuccess_) removeDraft();
    else persistDraft();
    copyReset_.cancel();
    hide();
}

// QDialog calls this for Escape, which therefore keeps the draft just as Cancel does.
void FeedbackSheetController::reject() { dismissSheet(); }

bool FeedbackSheetController::event(QEvent* event) {
    // The palettes hold colours already resolved for one appearance, so they are set again when it
    // changes and when the sheet is shown, as it may have moved to another window by then.
    if (event->type() == KitAppearance::changeEventType() || event->type() == QEvent::Show) applyAppearanceColours();
    return QDialog::event(event);
}

void FeedbackSheetController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
}

void FeedbackSheetController::applyAppearanceColours() {
    const auto appearance = KitAppearance::of(this);
    QPalette palette = message_->palette();
    palette.setColor(QPalette::Text, ModernTheme::label().resolve(appearance));
    palette.setColor(QPalette::PlaceholderText, ModernTheme::tertiaryLabel().resolve(appearance));
    palette.setColor(QPalette::Base, Qt::transparent);
    message_->setPalette(palette);
    QPalette checkPalette = includeDiagnostics_->palette();
    checkPalette.setColor(QPalette::WindowText, ModernTheme::label().resolve(appearance));
    includeDiagnostics_->setPalette(checkPalette);
}

bool FeedbackSheetController::eventFilter(QObject* watched, QEvent* event) {
    // setFormEnabled() only dims this label, so the check box is asked whether it is enabled;
    // otherwise a click on the label could change the choice during a send.
    if (watched == includeDiagnosticsLabel_ && event->type() == QEvent::MouseButtonRelease && includeDiagnostics_->isEnabled()) {
        includeDiagnostics_->toggle();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FeedbackSheetController::closeEvent(QCloseEvent* event) {
    // The same rule as in dismissSheet(), for a sheet that is closed through its window frame.
    if (isSubmittedSuccess_) removeDraft();
    else persistDraft();
    QDialog::closeEvent(event);
}

// The button has two jobs: after a success it reads done and closes the sheet, before that it
// sends.
void FeedbackSheetController::submitClicked() {
    if (isSubmittedSuccess_) {
        dismissSheet();
        return;
    }
    submit();
}

void FeedbackSheetController::submit() {
    // A second call during a send returns at once, so one message is not posted twice.
    if (isSubmitting_) return;
    // Blank space around the message is removed before counting, so it helps neither to reach the
    // minimum nor to exceed the maximum. A message exactly at either limit is accepted.
    const std::string message = UnicodeText::trimmed(message_->toPlainText().toStdString());
    const std::size_t length = UnicodeText::length(message);
    if (length < UserFeedbackSubmission::minimumMessageLength) {
        showStatus(loc("feedback.sheet.err_empty"), red);
        return;
    }
    // A message has a ceiling: the form is not a way to post megabytes to the server.
    if (length > UserFeedbackSubmission::maximumMessageLength) {
        showStatus(QString::fromStdString(L10n::tr("feedback.sheet.err_too_long",
                                                   static_cast<std::int64_t>(UserFeedbackSubmission::maximumMessageLength))),
                   red);
        return;
    }
    // The submission is put together before the form is locked and holds the values of this
    // moment. state_.lock() is null if the application state is gone by now.
    auto submission = UserFeedbackSubmission::make(selectedCategory(), message, UnicodeText::trimmed(contact_->text().toStdString()),
                                                   includeDiagnostics_->isChecked(), state_.lock(), pendingExtraDiagnostics_);
    // Flag and spinner are set before updateSubmitButtonTitle(), whose title and layout are
    // derived from them.
    isSubmitting_ = true;
    setFormEnabled(false);
    spinner_->show();
    showStatus({}, secondary);
    updateSubmitButtonTitle();
    // The completion may come after the sheet has been destroyed. It holds only a weak reference,
    // so it does not prolong the sheet's life, and tests it before using this.
    std::weak_ptr<bool> alive = alive_;
    auto done = [this, alive](std::expected<UserFeedbackReceipt, FeedbackSendError> result) {
        if (alive.expired()) return;
        if (result) {
            isSubmittedSuccess_ = true;
            // Without the block, clear() would run the textChanged handler, which would take back
            // the success flag set just above.
            message_->blockSignals(true);
            message_->clear();
            message_->blockSignals(false);
            removeDraft();
            showStatus(QString::fromStdString(L10n::tr("feedback.sheet.success_fmt", result->id)), green);
        } else {
            isSubmittedSuccess_ = false;
            // The text also stays in the editor; the stored copy covers the case that the sheet is
            // closed or destroyed before another try.
            persistDraft();
            showStatus(QString::fromStdString(L10n::tr("feedback.sheet.err_network", supportEmail())), red);
        }
        // Both outcomes end here: the form is unlocked again, and the title is updated last, once
        // the flags and the spinner have their final state.
        isSubmitting_ = false;
        spinner_->hide();
        setFormEnabled(true);
        updateSubmitButtonTitle();
    };
    if (submitHandler) submitHandler(std::move(submission), done);
    else postFeedbackAsync(std::move(submission), FeedbackSenderOptions::standard(), done);
}

// The button itself confirms the copy by changing its title for a while. Its width follows the
// title, hence a relayout after both changes.
void FeedbackSheetController::copyEmailClicked() {
    QApplication::clipboard()->setText(QString::fromStdString(supportEmail()));
    copyEmail_->setText(loc("feedback.sheet.email_copied"));
    relayout();
    std::weak_ptr<bool> alive = alive_;
    // Another click starts the wait anew: with clicks at 0 and 1.5 the title returns at 3.5, not
    // at 2.0 in the middle of the second confirmation.
    copyReset_.cancel();
    copyReset_ = platform::MainLoop::shared().after(2.0, [this, alive] {
        if (alive.expired()) return;
        copyEmail_->setText(loc("feedback.sheet.copy_email"));
        relayout();
    });
}

// Hands the message to the mail application with the version in the subject. An empty message
// gives a link without a body. Neither the draft nor the form's state changes, so the message can
// still be sent from here.
void FeedbackSheetController::openMailAppClicked() {
    const std::string address = supportEmail();
    const std::string version = ClientVersionInfo::current(ClientBundle::main(), OperatingSystemVersion::current()).appVersion;
    const std::string body = UnicodeText::trimmed(message_->toPlainText().toStdString());
    const auto link = ExternalLinkRouter::makeMailtoURL(address, L10n::tr("about.feedback.email_subject", version),
                                                        body.empty() ? std::nullopt : std::optional<std::string>(body));
    // With no link to open, the address goes to the clipboard instead, and the orange status tells
    // the user so.
    if (!link) {
        QApplication::clipboard()->setText(QString::fromStdString(address));
        showStatus(QString::fromStdString(L10n::tr("feedback.sheet.mailto_copied_fallback", address)), orange);
        return;
    }
    // A handler set from outside takes over completely: the router is not called, and the status
    // stays as it was.
    if (openMailFallbackHandler) {
        openMailFallbackHandler(*link);
        return;
    }
    // The router may itself fall back to copying, and the status then names the text it copied. An
    // outcome that is neither opened nor copied leaves the status unchanged.
    const auto outcome = externalLinkRouter->open(*link, address);
    if (outcome.isOpened()) showStatus(loc("feedback.sheet.mailto_opened"), secondary);
    else if (const auto* copied = outcome.copied())
        showStatus(QString::fromStdString(L10n::tr("feedback.sheet.mailto_copied_fallback", copied->copiedText)), orange);
}

} // namespace morvane::app
