/*
 * Builds the rules page's dialogs from lists handed over by the caller and returns the user's
 * answer through callbacks that the caller sets before opening them. Where a dialog lists rows,
 * its controls run parallel to the stored data, so one index serves both and the two must stay in
 * step. The template dialog stays open after an import or undo request and leaves closing to the
 * caller, which may need to show an error in it. The other dialogs close first and call back
 * afterwards, so a follow-up window does not open on top of them.
 */
#include "MorvaneApp/UI/Settings/Rules/RulesPageDialogs.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KeyboardRouting.hpp"
#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QPointer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace morvane::app {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString txt(const char* key) { return q(L10n::tr(key)); }

} // namespace

// The parameter has been moved into the member by the time the body runs, so everything below
// reads rows_. Its order is fixed from here on, because choices_ is matched to it by index.
TemplateImportDialog::TemplateImportDialog(const AppProfile& profile, std::vector<TemplateImportRow> rows, bool offerUndo, QWidget* parent)
    : QDialog(parent), rows_(std::move(rows)) {
    setObjectName(QStringLiteral("gestureTemplate.dialog"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(q(L10n::tr("gestures.template.alert.title", profile.displayName())));
    auto* layout = new QVBoxLayout(this);
    auto* title = createCleanLabel(windowTitle(), 14, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    layout->addWidget(title);
    // One application has an explanation text of its own, picked by its bundle identifier.
    auto* info = ModernUI::makeWrappingLabel(txt(profile.bundleIdentifier == "com.jingmo.QSpacePro" ? "gestures.template.alert.info.qspace"
                                                                                                  : "gestures.template.alert.info"),
                                             12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    info->setMinimumHeight(32);
    layout->addWidget(info);
    // Made without a parent; both branches after the loop give it an owner, either the scroll view
    // or this dialog.
    auto* document = new QWidget;
    // Each row takes 27 pixels: a 25-pixel box and a 2-pixel gap. Ten rows make 270 and are shown
    // whole; eleven make 297, pass the 280 limit and scroll.
    const int listHeight = int(rows_.size()) * 27;
    // A scrolled list is 18 pixels narrower than its 496-pixel view, which keeps the row texts
    // clear of the right edge.
    document->setFixedSize(listHeight > 280 ? 478 : 496, listHeight);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // A name or an action with "&" in it is shown as written, not as a keyboard letter.
        auto* box = new QCheckBox(q(rows_[i].title()).replace(QLatin1Char('&'), QStringLiteral("&&")), document);
        box->setObjectName(QStringLiteral("gestureTemplate.choice.%1").arg(i));
        // Tooltips have no keyboard letters, so the title goes in with its "&" undoubled.
        box->setToolTip(q(rows_[i].title()));
        box->setGeometry(0, int(i) * 27, document->width(), 25);
        // The tick and the right to change it are separate: a row can be ticked and disabled at
        // once, which is why the import handler tests both.
        box->setChecked(rows_[i].startsTicked);
        box->setEnabled(rows_[i].canChange);
        choices_.push_back(box);
    }
    if (listHeight > 280) {
        auto* scroll = ModernUI::makeOverlayScrollView(this);
        scroll->setFixedSize(496, 280);
        scroll->setWidget(document);
        layout->addWidget(scroll);
    } else {
        document->setParent(this);
        layout->addWidget(document);
    }
    validation_ = ModernUI::makeWrappingLabel({}, 12, FontWeight::regular, ModernTheme::accentRedText(), Qt::AlignLeft, this);
    validation_->setObjectName(QStringLiteral("gestureTemplate.validation"));
    // Room for a message is held from the start, so a short error does not push the buttons down.
    validation_->setMinimumHeight(46);
    layout->addWidget(validation_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Without the offer undo_ stays null, so users of undoButton() must expect a null pointer.
    if (offerUndo) {
        undo_ = new ModernGlassButton(txt("gestures.template.alert.undo"), ModernGlassButtonKind::secondary, this);
        undo_->setObjectName(QStringLiteral("gestureTemplate.undo"));
        connect(undo_, &QAbstractButton::clicked, this, [this] {
            if (onUndo) onUndo();
        });
        buttons->addWidget(undo_);
    }
    auto* cancel = new ModernGlassButton(txt("gestures.modal.cancel"), ModernGlassButtonKind::secondary, this);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    import_ = new ModernGlassButton(txt("gestures.template.alert.import_selected"), ModernGlassButtonKind::primary, this);
    import_->setObjectName(QStringLiteral("gestureTemplate.import"));
    connect(import_, &QAbstractButton::clicked, this, [this] {
        std::vector<GestureRule> ticked;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // A ticked but disabled box is left out. With rows A ticked and disabled, B ticked and
            // C unticked, only B's rule is sent.
            if (choices_[i]->isChecked() && choices_[i]->isEnabled()) ticked.push_back(rows_[i].rule);
        }
        // An empty selection is passed on as well; the caller decides what it means. The dialog
        // does not close itself here.
        if (onImport) onImport(ticked);
    });
    buttons->addWidget(import_);
    layout->addLayout(buttons);
}

// Changes the text only. The ticks stay as they are, so the user can try again from the same
// selection, and the message remains until another replaces it.
void TemplateImportDialog::showError(const QString& message) { validation_->setText(message); }

std::vector<platform::RunningApplication> AddProfileDialog::offeredApplications(std::vector<platform::RunningApplication> running,
                                                                               platform::ProcessID ownProcess) {
    // The order of the tests matters: the identifier is dereferenced only after the checks for a
    // missing and an empty one have let it through. The process is compared as well as the
    // identifier, so either match is enough to drop an entry.
    std::erase_if(running, [ownProcess](const platform::RunningApplication& app) {
        return app.activationPolicy != platform::ActivationPolicy::regular || !app.bundleIdentifier || app.bundleIdentifier->empty() ||
               app.pid == ownProcess || *app.bundleIdentifier == ApplicationIdentity::bundleIdentifier;
    });
    // Names compare by bytes, not by language rules: "Zed" comes before "apple", and an entry
    // without a name comes first. Equal names keep the order in which they arrived.
    std::stable_sort(running.begin(), running.end(), [](const auto& a, const auto& b) {
        return a.localizedName.value_or(std::string()) < b.localizedName.value_or(std::string());
    });
    return running;
}

// Adds one list entry per element of running_, in the same order, so the chosen index leads
// straight back to the application.
AddProfileDialog::AddProfileDialog(std::vector<platform::RunningApplication> running, QWidget* parent)
    : QDialog(parent), running_(std::move(running)) {
    setObjectName(QStringLiteral("gestures.profile.addDialog"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(txt("gestures.profile.add.title"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(createCleanLabel(windowTitle(), 14, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this));
    auto* info = ModernUI::makeWrappingLabel(txt("gestures.profile.add.info"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    info->setMinimumHeight(32);
    layout->addWidget(info);
    popUp_ = new GlassPopupButton(this);
    popUp_->setObjectName(QStringLiteral("gestures.profile.addDialog.apps"));
    popUp_->setFixedSize(320, 26);
    for (const auto& app : running_) {
        const std::string name = shownApplicationName(app.bundleIdentifier.value_or(std::string()), app.localizedName.value_or(std::string()));
        popUp_->addItem(q(name));
        // Only the icon is skipped. The entry has already been added, which keeps the list's
        // indexes equal to those of running_.
        if (!app.bundleIdentifier || app.bundleIdentifier->empty()) continue;
        // Each application with its icon; one not read yet arrives when it is.
        const int index = popUp_->count() - 1;
        const platform::ApplicationSubject subject{*app.bundleIdentifier, 0, ""};
        const double scale = devicePixelRatioF();
        // The icon can arrive after the dialog has closed, so the handler holds a guarded pointer
        // to the list and not the dialog itself.
        QPointer<GlassPopupButton> popUp = popUp_;
        if (auto icon = ApplicationIconImage::cachedOrRead(subject, name, 16, scale, [popUp, index, subject, name, scale] {
                // Besides a destroyed list, this covers an index that the list no longer has.
                if (!popUp || index >= popUp->count()) return;
                popUp->setItemIcon(index, QIcon(QPixmap::fromImage(ApplicationIconImage::cached(subject, name, 16, scale))));
            })) {
            popUp_->setItemIcon(index, QIcon(QPixmap::fromImage(*icon)));
        }
    }
    // The dash is a real entry in the list although running_ has none, so an index of 0 does not
    // prove that an application was chosen.
    if (running_.empty()) {
        popUp_->addItem(QStringLiteral("—"));
        popUp_->setEnabled(false);
    }
    layout->addWidget(popUp_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new ModernGlassButton(txt("gestures.modal.cancel"), ModernGlassButtonKind::secondary, this);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    auto* choose = new ModernGlassButton(txt("gestures.profile.add.picker"), ModernGlassButtonKind::secondary, this);
    connect(choose, &QAbstractButton::clicked, this, [this] {
        // Closes before calling back, so the picker does not open over this dialog. Even with
        // delete-on-close, Qt defers the deletion to the event loop, so onChoose can still be read
        // here.
        accept();
        if (onChoose) onChoose();
    });
    auto* add = new ModernGlassButton(txt("gestures.profile.add.running"), ModernGlassButtonKind::primary, this);
    add->setObjectName(QStringLiteral("gestures.profile.addDialog.add"));
    connect(add, &QAbstractButton::clicked, this, [this] {
        const int index = popUp_->currentIndex();
        // Rules out the placeholder entry and a list without a current entry (-1) before the index
        // is used.
        const bool valid = !running_.empty() && index >= 0 && index < int(running_.size());
        accept();
        // Add closes the dialog in either case, but reports only a real application.
        if (valid && onAddRunning) onAddRunning(running_[std::size_t(index)]);
    });
    buttons->addWidget(cancel);
    buttons->addWidget(choose);
    buttons->addWidget(add);
    layout->addLayout(buttons);
}

// The order of the titles is the order of the answers: the first becomes the primary button with
// response 0, and the last also stands for closing without a choice.
CreateGestureChooserDialog::CreateGestureChooserDialog(const QString& message, const QString& informative, const std::vector<QString>& titles,
                                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("gestures.create.chooser"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(message);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(14);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    auto* icon = new QLabel(this);
    const double scale = devicePixelRatioF();
    QPixmap mark = QPixmap::fromImage(ModernBrandIcon::appIconImage(48, scale));
    // Tells Qt the image's pixel density. Without it an icon drawn for scale 2 would be laid out
    // at twice its size and cut off by the 48-pixel label.
    mark.setDevicePixelRatio(scale);
    icon->setPixmap(mark);
    icon->setFixedSize(48, 48);
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* title = createCleanLabel(message, 14, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    title->setAccessibleHeading(true);
    texts->addWidget(title);
    auto* info = ModernUI::makeWrappingLabel(informative, 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    info->setMinimumWidth(340);
    texts->addWidget(info);
    top->addLayout(texts, 1);
    layout->addLayout(top);
    // Right to left from the first: the last (Cancel) at the left, apart from the ways.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const bool first = i == 0;
        auto* button = new ModernGlassButton(titles[i], first ? ModernGlassButtonKind::primary : ModernGlassButtonKind::secondary, this);
        button->setObjectName(QStringLiteral("gestures.create.chooser.%1").arg(i));
        const int response = int(i);
        connect(button, &QAbstractButton::clicked, this, [this, response] {
            // Must be set before accept(), which runs done(), where the response is read.
            response_ = response;
            accept();
        });
        buttons_.push_back(button);
    }
    // Counts down because the row is filled from the left. For three titles it adds button 2, the
    // stretch, button 1 and button 0. The decrement inside the test lets the unsigned index stop
    // at 0 without wrapping.
    for (std::size_t i = buttons_.size(); i-- > 0;) {
        row->addWidget(buttons_[i]);
        // The stretch follows the last title's button and sets it apart; a lone button gets none.
        if (i + 1 == buttons_.size() && buttons_.size() > 1) row->addStretch(1);
    }
    layout->addLayout(row);
    // Tab walks the buttons as they stand, left to right, not in the order they were made.
    for (std::size_t i = buttons_.size(); i-- > 1;) QWidget::setTabOrder(buttons_[i], buttons_[i - 1]);
    if (!buttons_.empty()) buttons_.front()->setFocus();
}

// Keys that the Return handling does not take go on to QDialog, whose handling of Escape ends in
// done() below.
void CreateGestureChooserDialog::keyPressEvent(QKeyEvent* event) {
    // Return presses the default way, unless the keyboard is on another button.
    if (pressButtonForReturn(this, *event, buttons_.empty() ? nullptr : buttons_.front())) return;
    QDialog::keyPressEvent(event);
}

// Accepting, rejecting and closing the window all pass through here, so this is the one place that
// answers. With three buttons, Escape leaves response_ at -1 and answers 2 above firstButton, the
// same as a click on the third.
void CreateGestureChooserDialog::done(int result) {
    // Escape, the close button or Cancel: the last button's answer.
    const int response = response_ >= 0 ? response_ : int(buttons_.empty() ? 0 : buttons_.size() - 1);
    QDialog::done(result);
    // Emptying onAnswer first means that a second call of done() answers nothing. The local keeps
    // the function alive while it runs, and the dialog is already closed by then.
    if (auto answer = std::exchange(onAnswer, nullptr)) answer(AlertPresenter::firstButton + response);
}

// The reasons belong to the advice by position. A shorter list is allowed: rows past its end show
// only the stroke and the name.
GestureOptimizerDialog::GestureOptimizerDialog(std::vector<GestureOptimizationRecommendation> advice, const std::vector<std::string>& reasons,
                                               QWidget* parent)
    : QDialog(parent), advice_(std::move(advice)) {
    setObjectName(QStringLiteral("gestures.optimizer.dialog"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(txt("optimizer.modal.title"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(createCleanLabel(windowTitle(), 14, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this));
    // The explanation wraps at the list's width: the dialog is as wide as its rows.
    auto* info = ModernUI::makeWrappingLabel(txt("optimizer.modal.info"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    info->setFixedWidth(496);
    // Asks for the height that the wrapped text needs at the fixed width, so a long translation is
    // not cut; 32 is the least.
    info->setMinimumHeight(std::max(32, info->heightForWidth(496)));
    layout->addWidget(info);
    auto* document = new QWidget;
    const int listHeight = int(advice_.size()) * 27;
    // Same row height as the template list, with a higher limit: eleven rows make 297 and fit,
    // twelve make 324 and scroll.
    document->setFixedSize(listHeight > 320 ? 478 : 496, listHeight);
    for (std::size_t i = 0; i < advice_.size(); ++i) {
        const auto& rule = advice_[i].rule;
        const std::string reason = i < reasons.size() ? reasons[i] : std::string();
        // A check box reads a lone '&' as its access key: a name keeps its own.
        QString text = q(GesturePattern::displayArrows(rule.pattern) + "  " + rule.localizedName() + (reason.empty() ? "" : "  ·  " + reason));
        auto* box = new QCheckBox(text.replace(QLatin1Char('&'), QLatin1String("&&")), document);
        box->setObjectName(QStringLiteral("gestures.optimizer.choice.%1").arg(i));
        box->setGeometry(0, int(i) * 27, document->width(), 25);
        // Ticked before the signal is connected. The other way round, countTicked() would run at
        // once and use disable_, which has not been created yet.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, [this] { countTicked(); });
        choices_.push_back(box);
    }
    if (listHeight > 320) {
        auto* scroll = ModernUI::makeOverlayScrollView(this);
        scroll->setFixedSize(496, 320);
        scroll->setWidget(document);
        layout->addWidget(scroll);
    } else {
        document->setParent(this);
        layout->addWidget(document);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    dismiss_ = new ModernGlassButton(txt("optimizer.modal.dismiss"), ModernGlassButtonKind::secondary, this);
    dismiss_->setObjectName(QStringLiteral("gestures.optimizer.dismiss"));
    connect(dismiss_, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(dismiss_);
    // Starts without a label; countTicked() writes it with the number once everything exists.
    disable_ = new ModernGlassButton(QString(), ModernGlassButtonKind::primary, this);
    disable_->setObjectName(QStringLiteral("gestures.optimizer.disable"));
    connect(disable_, &QAbstractButton::clicked, this, [this] {
        // Collected before the dialog closes, and by rule id, so the receiver does not depend on
        // the order of the rows.
        std::unordered_set<UUID> ticked;
        for (std::size_t i = 0; i < advice_.size(); ++i)
            if (choices_[i]->isChecked()) ticked.insert(advice_[i].rule.id);
        accept();
        // Calls back at most once, as the function is taken out of the member, and never with an
        // empty set.
        if (auto disable = std::exchange(onDisable, nullptr); disable && !ticked.empty()) disable(ticked);
    });
    buttons->addWidget(disable_);
    layout->addLayout(buttons);
    // Gives the button its first label and state. It comes before the focus call because a
    // disabled button cannot take the focus.
    countTicked();
    disable_->setFocus();
}

// Recounts all boxes on each change instead of keeping a running number, so the label cannot drift
// from the ticks. With three boxes and one unticked it shows 2; at none the button is disabled.
void GestureOptimizerDialog::countTicked() {
    const auto ticked = std::ranges::count_if(choices_, [](const QCheckBox* box) { return box->isChecked(); });
    disable_->setText(q(L10n::tr("optimizer.modal.disable_selected", ticked)));
    disable_->setEnabled(ticked > 0);
}

} // namespace morvane::app
