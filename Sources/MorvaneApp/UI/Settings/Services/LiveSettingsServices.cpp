/*
 * Provides the desktop dialogs behind the settings pages: choosers for backup files, the sync
 * folder and applications, and the box that confirms a restore. Two factories at the end pack them
 * into structs of callbacks. Such a callback returns at once with a function that cancels it,
 * while the answer comes later through a completion. Windows are passed as HostWindowID values and
 * looked up when a dialog is made; 0 means no parent, and the dialog then blocks the whole
 * application instead of one window.
 */
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"

#include "MorvaneApp/AppState/SettingsServices/ExternalLinkRouter.hpp"
#include "MorvaneApp/UI/Common/AlertBoxes.hpp"
#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneCore/Exchange/CloudConfigurationEnvironment.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane::app {
namespace {

QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }

// An empty stored value counts as no folder. Whether the folder still exists is not checked here.
std::optional<std::filesystem::path> storedSyncFolder() {
    auto folder = platform::UserDefaults::standard().stringValue(CloudConfigurationEnvironment::folderKey);
    if (!folder || folder->empty()) return std::nullopt;
    return std::filesystem::path(*folder);
}

// Where the backup panels open: the folder last used by one of them in this run, else the home
// folder (never the folder the program happened to be started in).
QString& lastTransferFolder() {
    static QString folder;
    return folder;
}

// A remembered folder that has since been deleted or unmounted is passed over in favour of the
// home folder.
QString transferPanelFolder() {
    const QString& last = lastTransferFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QDir::homePath();
}

// An empty path is ignored, so it cannot wipe out the folder remembered before.
void rememberTransferFolder(const QString& folder) {
    if (!folder.isEmpty()) lastTransferFolder() = folder;
}

// Serves import and export alike, with save choosing between them. The completion gets the chosen
// path, or nothing when the dialog is dismissed or cancelled by the caller.
TransferCancel chooseFile(HostWindowID parent, bool save, std::function<void(std::optional<std::filesystem::path>)> completion) {
    // The desktop's own chooser where the platform offers one (the portal's or the desktop theme's);
    // Qt's own panel otherwise.
    auto* dialog = new QFileDialog(HostWindows::widget(parent));
    dialog->setDirectory(transferPanelFolder());
    const QString title = loc(save ? "general.backup.btn_export" : "general.backup.btn_import");
    dialog->setWindowTitle(title);
    // The page's button opens a dialog, so it ends in an ellipsis; the dialog's own button acts at
    // once and carries none.
    QString accept = title;
    // Both spellings of the ellipsis are handled: "Export..." loses three characters and "Export…"
    // one, and trimmed() removes a space left before it.
    if (accept.endsWith(QStringLiteral("..."))) accept.chop(3);
    else if (accept.endsWith(QChar(0x2026))) accept.chop(1);
    dialog->setLabelText(QFileDialog::Accept, accept.trimmed());
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An export may name a file that does not exist yet, while an import has to pick one that
    // does.
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) {
        dialog->setNameFilters({QStringLiteral("Fenro (*.fenroconfig)"), QStringLiteral("JSON (*.json)")});
        dialog->selectFile(QStringLiteral("fenro_config.fenroconfig"));
    } else {
        dialog->setNameFilters({QStringLiteral("Fenro (*.fenroconfig *.json *.plist)"), QStringLiteral("JSON (*.json)"),
                                QStringLiteral("Property list (*.plist)")});
    }
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Makes sure the completion runs at most once. The flag sits behind a pointer because the slot
    // below is not a mutable lambda and could not change a captured bool.
    auto delivered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion, delivered](int result) {
        if (std::exchange(*delivered, true)) return;
        // WA_DeleteOnClose deletes through the event loop, so the dialog can still be read in this
        // slot.
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty()) {
            // Only an accepted choice moves the starting folder; a cancelled dialog leaves it as
            // it was.
            rememberTransferFolder(QFileInfo(files.front()).absolutePath());
            completion(std::filesystem::path(files.front().toStdString()));
        } else {
            completion(std::nullopt);
        }
    });
    dialog->open();
    QPointer<QFileDialog> guard(dialog);
    // Cancelling an open dialog rejects it, so the completion still gets its empty answer. Once
    // the dialog is gone the pointer is null and the call does nothing.
    return [guard] {
        if (guard) guard->reject();
    };
}

// Asks for the sync folder, from the one chosen before (or the home folder), and stores the
// answer.
TransferCancel chooseSyncFolder(HostWindowID parent, std::function<void(std::optional<std::filesystem::path>)> completion) {
    auto* dialog = new QFileDialog(HostWindows::widget(parent), loc("general.backup.choose_sync_folder_title"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    const auto folder = storedSyncFolder();
    // Opens one level up, so that the folder chosen before can be seen in the list: for
    // /srv/data/Sync the dialog starts in /srv/data.
    const QString start = folder ? QString::fromStdString(folder->parent_path().string()) : QString();
    dialog->setDirectory(!start.isEmpty() && QFileInfo(start).isDir() ? start : QDir::homePath());
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto delivered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion, delivered](int result) {
        if (std::exchange(*delivered, true)) return;
        const QStringList chosen = dialog->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty() || chosen.front().isEmpty()) {
            completion(std::nullopt);
            return;
        }
        // The choice is stored before it is reported. If storing fails the caller gets no folder,
        // and so never works with one that the settings do not hold.
        if (!platform::UserDefaults::standard().setString(CloudConfigurationEnvironment::folderKey, chosen.front().toStdString())) {
            completion(std::nullopt);
            return;
        }
        completion(std::filesystem::path(chosen.front().toStdString()));
    });
    dialog->open();
    QPointer<QFileDialog> guard(dialog);
    return [guard] {
        if (guard) guard->reject();
    };
}

} // namespace

// The id is the widget's address as a number. It does not keep the window alive, and it has to be
// turned back through widget().
HostWindowID HostWindows::id(const QWidget* window) { return reinterpret_cast<HostWindowID>(window); }

// Compares the id with the windows that exist now instead of casting it back, so the id of a
// destroyed window does not lead to a dangling pointer. Only top-level widgets are searched: the
// id of a child widget gives null.
QWidget* HostWindows::widget(HostWindowID id) {
    if (id == 0) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (reinterpret_cast<HostWindowID>(w) == id) return w;
    }
    return nullptr;
}

// Builds the list once, with one row for each entry in the order given. Searching hides rows but
// neither removes nor sorts them, and both the late icons and chosenEntry() rely on that.
ApplicationPickerDialog::ApplicationPickerDialog(std::vector<DesktopApplications::Entry> entries, const QString& title, QWidget* parent)
    : QDialog(parent), entries_(std::move(entries)) {
    setObjectName(QStringLiteral("application_picker"));
    setWindowTitle(title);
    resize(420, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    search_ = new GlassTextField(this);
    search_->setClearsOnEscape(true);
    search_->setObjectName(QStringLiteral("application_picker.search"));
    search_->setPlaceholderText(loc("general.app_picker.search_placeholder"));
    column->addWidget(search_);
    auto* card = new ModernCardBox(QRectF(), 10, this);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(4, 4, 4, 4);
    list_ = new QListWidget(card);
    list_->setObjectName(QStringLiteral("application_picker.list"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setFont(SafeAttributedText::systemFont(13));
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; } QListWidget::item { padding: 4px 6px; }"));
    cardLayout->addWidget(list_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // An entry without a name is listed under its id.
        const std::string name = entries_[i].name.value_or(entries_[i].id);
        auto* item = new QListWidgetItem(QString::fromStdString(name), list_);
        item->setToolTip(QString::fromStdString(entries_[i].id));
        // Ties the row to its entry by index; chosenEntry() reads it back.
        item->setData(Qt::UserRole, int(i));
        // The icon as the desktop shows it; one not read yet arrives when it is.
        const double scale = devicePixelRatioF();
        // An icon may arrive after the dialog has closed, and the guarded pointer is null then.
        // The row number is enough to find the item again, as rows keep their places.
        QPointer<QListWidget> list = list_;
        const int row = static_cast<int>(i);
        const platform::ApplicationSubject subject{entries_[i].id, 0, ""};
        if (auto icon = ApplicationIconImage::cachedOrRead(subject, name, 24, scale, [list, row, subject, name, scale] {
                if (!list || row >= list->count()) return;
                list->item(row)->setIcon(QIcon(QPixmap::fromImage(ApplicationIconImage::cached(subject, name, 24, scale))));
            })) {
            item->setIcon(QIcon(QPixmap::fromImage(*icon)));
        }
    }
    list_->setIconSize(QSize(24, 24));
    column->addWidget(card, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new ModernGlassButton(loc("action.cancel"), ModernGlassButtonKind::secondary, this);
    choose_ = new ModernGlassButton(loc("action.select"), ModernGlassButtonKind::primary, this);
    choose_->setObjectName(QStringLiteral("application_picker.select"));
    row->addWidget(cancel);
    row->addWidget(choose_);
    column->addLayout(row);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(choose_, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Return chooses the highlighted application, from the search field as from the list, as the
    // Select button does; with nothing highlighted it does nothing.
    connect(list_, &QListWidget::itemActivated, this, [this] {
        if (chosenEntry()) accept();
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (chosenEntry()) accept();
    });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { filter(text); });
    // With the first row highlighted from the start, Return in the search field has something to
    // choose at once.
    if (list_->count() > 0) list_->setCurrentRow(0);
    search_->setFocus();
}

bool ApplicationPickerDialog::event(QEvent* event) {
    if (event->type() == KitAppearance::changeEventType() || event->type() == QEvent::Show) applyAppearanceColours();
    return QDialog::event(event);
}

void ApplicationPickerDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
}

// A palette holds fixed colours, so event() calls this again on every change of appearance. The
// transparent base lets the card behind the list show through.
void ApplicationPickerDialog::applyAppearanceColours() {
    const auto appearance = KitAppearance::of(this);
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Text, ModernTheme::label().resolve(appearance));
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, ModernTheme::accentBlue().resolve(appearance));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    list_->setPalette(palette);
}

// Matches the name or, through the tooltip, the id, without regard to case. Typing " edit " looks
// for "edit" and also finds an entry whose id contains it while its name does not.
void ApplicationPickerDialog::filter(const QString& text) {
    const QString needle = text.trimmed();
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < list_->count(); ++i) {
        auto* item = list_->item(i);
        const bool shown = needle.isEmpty() || item->text().contains(needle, Qt::CaseInsensitive) ||
                           item->toolTip().contains(needle, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !first) first = item;
    }
    // The highlight moves to the first match. With no match this passes null, which clears it, so
    // chosenEntry() is null and Return does nothing.
    list_->setCurrentItem(first);
}

// The pointer refers into entries_ and is valid only as long as the dialog; a caller that needs
// the entry for longer has to copy what it uses.
const DesktopApplications::Entry* ApplicationPickerDialog::chosenEntry() const {
    const auto* item = list_->currentItem();
    if (!item || item->isHidden()) return nullptr;
    return &entries_.at(std::size_t(item->data(Qt::UserRole).toInt()));
}

// Takes the set of operations that comes without panels and fills in those that need a window.
ConfigurationTransferIO liveConfigurationTransferIO() {
    auto io = ConfigurationTransferIO::liveWithoutPanels();
    io.chooseImport = [](HostWindowID parent, auto completion) { return chooseFile(parent, false, std::move(completion)); };
    io.chooseExport = [](HostWindowID parent, auto completion) { return chooseFile(parent, true, std::move(completion)); };
    io.confirm = [](HostWindowID parent, const TransferConfirmation& confirmation, std::function<void(bool)> completion) -> TransferCancel {
        auto* box = new QMessageBox(HostWindows::widget(parent));
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(PlainText::cut(confirmation.title, PlainText::lineLength));
        PlainText::setTexts(*box, QString::fromStdString(confirmation.title), QString::fromStdString(confirmation.message));
        auto* confirm = box->addButton(AlertBoxes::buttonTitle(QString::fromStdString(confirmation.confirmTitle)), QMessageBox::DestructiveRole);
        auto* cancel = box->addButton(AlertBoxes::buttonTitle(loc("general.backup.restore_confirm_cancel")), QMessageBox::RejectRole);
        // Return is Cancel: the destructive button is reached only by a click.
        AlertBoxes::makeCancelTheDefault(*box, cancel, confirm);
        AlertBoxes::fitToTexts(*box);
        box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        auto delivered = std::make_shared<bool>(false);
        QObject::connect(box, &QMessageBox::finished, box, [box, confirm, completion, delivered](int) {
            if (std::exchange(*delivered, true)) return;
            // Only a click on the confirming button counts as consent. Escape, the close button
            // and a cancel from the caller all give false.
            completion(box->clickedButton() == confirm);
        });
        box->open();
        QPointer<QMessageBox> guard(box);
        return [guard] {
            // The slot above ignores the result code and looks at the clicked button, so ending
            // the box this way counts as a refusal.
            if (guard) guard->done(-1001);
        };
    };
    // The privacy target goes to the system settings along with the stored folder, if there is
    // one; every other target asks for a folder. chooseSyncFolder() stores the answer itself, so
    // the empty completion loses nothing.
    io.openSystemSettings = [](CloudSystemSettingsTarget target) {
        if (target == CloudSystemSettingsTarget::filesAndFoldersPrivacy) {
            (void)ExternalLinkRouter::shared().openSystemSettings(target, storedSyncFolder());
            return;
        }
        // No folder, or one that is gone: choose it again.
        (void)chooseSyncFolder(HostWindows::id(QApplication::activeWindow()), [](std::optional<std::filesystem::path>) {});
    };
    io.chooseSyncFolder = chooseSyncFolder;
    return io;
}

// Runs in three steps: the scan on a background pool, the dialog back on the main loop, and the
// outcome when the dialog finishes. The returned operation can cancel before the dialog exists as
// well as after.
ApplicationPickerClient liveApplicationPickerClient() {
    return {[](HostWindowID parent, const std::string& title, std::function<void(ApplicationPickerOutcome)> completion) {
        // The desktop's application folders are read off the main thread (there may be thousands
        // of entries, on a slow disk); the chooser opens once they are read.
        struct Pending {
            // Shared by the cancel operation and the code that opens the dialog. Neither field has
            // a lock, so the operation has to be cancelled on the main thread, where both are read
            // and written.
            bool cancelled = false;
            QPointer<ApplicationPickerDialog> dialog;
        };
        auto pending = std::make_shared<Pending>();
        // Read before the work moves to the pool, so the scan gets a plain value and does not call
        // the manager from another thread.
        const auto language = LocalizationManager::shared().activeLprojName();
        platform::GlobalPool::userInitiated().async([pending, parent, title, language, completion = std::move(completion)]() mutable {
            auto entries = DesktopApplications::choosable(
                DesktopApplications::scan(DesktopApplications::applicationDirectories(), DesktopApplications::localeKeysFor(language)));
            // Qt allows widgets only on the main thread, so the entries are moved back there
            // before the dialog is made.
            platform::MainLoop::shared().post([pending, parent, title, completion = std::move(completion), entries = std::move(entries)]() mutable {
                // A cancel during the scan does not stop it. It is noticed here: no dialog opens,
                // and the completion still gets its answer.
                if (pending->cancelled) {
                    completion(ApplicationPickerOutcome::cancelled());
                    return;
                }
                // The parent is looked up only now, as its window may have closed during the scan;
                // widget() gives null in that case.
                auto* dialog = new ApplicationPickerDialog(std::move(entries), QString::fromStdString(title), HostWindows::widget(parent));
                dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion](int result) {
                    if (result != QDialog::Accepted) {
                        completion(ApplicationPickerOutcome::cancelled());
                        return;
                    }
                    // Accepting with no row highlighted, or with an entry that yields no
                    // selection, is reported as invalid, apart from a cancel.
                    const auto* entry = dialog->chosenEntry();
                    const auto selection = entry ? DesktopApplications::selection(*entry) : std::nullopt;
                    completion(selection ? ApplicationPickerOutcome::selected(*selection) : ApplicationPickerOutcome::invalid());
                });
                pending->dialog = dialog;
                dialog->open();
            });
        });
        return ApplicationPickerOperation{[pending] {
            // Rejecting an open dialog leads through finished to the cancelled outcome. After the
            // dialog is gone, only the flag is set, and nothing reads it any more.
            if (pending->dialog) pending->dialog->reject();
            else pending->cancelled = true;
        }};
    }};
}

} // namespace morvane::app
