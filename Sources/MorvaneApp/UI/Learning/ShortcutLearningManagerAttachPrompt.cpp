// The learned-shortcuts window's prompt for the shortcut of a clicked button that has none.
#include "MorvaneApp/UI/Learning/ShortcutLearningManagerWindowController.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace morvane::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string tr(const char* key) { return L10n::tr(key); }
constexpr std::string_view separator = " · ";

} // namespace

std::optional<ShortcutAction> ShortcutLearningManagerWindowController::runAttachShortcutPrompt(const std::string& title,
                                                                                               const std::string& appName) {
    QDialog dialog(window_.get());
    dialog.setWindowTitle(qs(tr("shortcut_learning.action.attach_shortcut")));
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(8);
    layout->addWidget(createCleanLabel(qs(tr("shortcut_learning.action.attach_shortcut")), 13, FontWeight::bold, ModernTheme::label(),
                                       Qt::AlignLeft, &dialog));
    layout->addWidget(createCleanLabel(qs(title + std::string(separator) + appName), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                       Qt::AlignLeft, &dialog));
    auto* recorder = new ShortcutRecorderField(&dialog);
    recorder->setObjectName(QStringLiteral("shortcutManager.attachRecorder"));
    recorder->setMinimumSize(320, 28);
    layout->addWidget(recorder);
    auto* hint = createCleanLabel(qs(tr("shortcut_learning.manual.shortcut_required")), 11, FontWeight::regular, ModernTheme::secondaryLabel(),
                                  Qt::AlignLeft, &dialog);
    hint->setMinimumHeight(22);
    layout->addWidget(hint);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* cancel = new ModernGlassButton(qs(tr("gestures.modal.cancel")), ModernGlassButtonKind::secondary, &dialog);
    auto* add = new ModernGlassButton(qs(tr("shortcut_learning.manual.save")), ModernGlassButtonKind::primary, &dialog);
    for (auto* b : {cancel, add}) b->setMinimumSize(int(std::max(88.0, fitWidthToTitle(b, 0, 24))), 30);
    row->addWidget(cancel);
    row->addWidget(add);
    layout->addLayout(row);
    add->setEnabled(false);
    recorder->onShortcutChanged = [add, hint](const std::optional<ShortcutAction>& s) {
        add->setEnabled(s.has_value());
        hint->setText(qs(s ? s->desktopText() : tr("shortcut_learning.manual.shortcut_required")));
        hint->setColor(s ? ModernTheme::accentGreenText() : ModernTheme::secondaryLabel());
    };
    // A chord the window hotkeys also use is worth a word here as in every recorder; it can
    // still be added. The recorder says its warning first and the new chord right after, so the
    // hint ends on the chord while the recorder's icon keeps the warning.
    if (environment_.readConfiguration && environment_.readConfiguration()) {
        const std::weak_ptr<bool> alive = alive_;
        recorder->setConflictValidator([this, alive](const ShortcutAction& shortcut) -> std::optional<QString> {
            if (alive.expired() || !environment_.readConfiguration) return std::nullopt;
            const auto config = environment_.readConfiguration();
            if (!config) return std::nullopt;
            const auto warning = windowHotkeyConflictWarning(shortcut, [&config] { return *config; });
            return warning ? std::optional<QString>(qs(*warning)) : std::nullopt;
        });
    }
    recorder->onConflictChanged = [hint](const std::optional<QString>& message) {
        if (!message || message->isEmpty()) return;
        hint->setText(*message);
        hint->setColor(ModernTheme::accentOrangeText());
    };
    QObject::connect(cancel, &QAbstractButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(add, &QAbstractButton::clicked, &dialog, &QDialog::accept);
    recorder->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    if (auto shortcut = recorder->recordedShortcut()) return shortcut;
    showStatus(tr("shortcut_learning.manual.shortcut_required"), true);
    QApplication::beep();
    return std::nullopt;
}

} // namespace morvane::app
