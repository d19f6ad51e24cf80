/*
 * Turns a menu choice into a call on the page's model or into a dialog whose callbacks lead back
 * to the model. The menu is filled from the model's own item list, so which commands appear and
 * which are greyed is decided there. The dialogs are opened without blocking, and answers that
 * come later pass through a QPointer because the dialog or the page may be gone by then. Exporting
 * goes another way: it encodes a profile with the current configuration and writes the result to a
 * chosen file.
 */
#include "MorvaneApp/UI/Settings/Rules/GestureRulesPage.hpp"

#include "MorvaneApp/UI/Menus/AppMenuBatchBindSheet.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"
#include "MorvaneApp/UI/Common/UncachedIcon.hpp"
#include "MorvaneApp/UI/Settings/Rules/GestureRuleCard.hpp"
#include "MorvaneApp/UI/Settings/Rules/RulesPageDialogs.hpp"
#include "MorvaneApp/UI/Settings/Rules/StarterScenePackCard.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneApp/UI/Settings/Wizard/AIGestureWizardWindowController.hpp"
#include "MorvaneApp/AppState/Editor/RuleEditorCommit.hpp"
#include "MorvaneCore/Learning/BehaviorBrief.hpp"
#include "Platform/Host/Clock.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Learning/BehaviorJournal.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Platform/Platform.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

// The page's commands: its more-actions menu, the template import, the export of a profile and
// the addition of one.

namespace morvane::app {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString txt(const char* key) { return q(L10n::tr(key)); }

} // namespace

// The page is the menu's parent, so a menu that the caller does not delete lives as long as the
// page.
QMenu* GestureRulesPage::makeMoreActionsMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("gestures.moreActions"));
    menu->setTitle(txt("gestures.v2.more_tooltip"));
    // Qt menus show no tooltips on their items by default; without this the reason set below on a
    // disabled item would never appear.
    menu->setToolTipsVisible(true);
    using A = RulesPageModel::MenuItem::Action;
    for (const auto& item : model_->moreActionsMenu()) {
        if (item.action == A::separator) {
            menu->addSeparator();
            continue;
        }
        // "&" would mark the item's keyboard letter instead of being shown.
        QAction* action = menu->addAction(q(L10n::tr(item.titleKey)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setObjectName(q(item.titleKey));
        if (!item.symbol.empty()) {
            // Drawn in the menu's own text colour (greyed with a greyed item: the menu is made anew
            // each time it opens) at the style's small icon size, sharp on a scaled screen.
            const QString symbol = q(item.symbol);
            const int side = menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu);
            const QColor tint = menu->palette().color(item.enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
            const QImage image = SymbolRegistry::image(symbol, QSizeF(side, side), tint, devicePixelRatioF());
            action->setIcon(uncachedIcon({QPixmap::fromImage(image)}));
            action->setProperty("symbol", symbol);
        }
        action->setEnabled(item.enabled);
        if (!item.disabledReasonKey.empty()) action->setToolTip(q(L10n::tr(item.disabledReasonKey)));
        // Copied by value for the handler, which runs long after the loop's item reference has
        // ended.
        const A which = item.action;
        connect(action, &QAction::triggered, this, [this, which] {
            switch (which) {
            case A::batch: model_->toggleBatchMode(); break;
            case A::menuWizard: model_->openMenuBatchWizard(); break;
            case A::importTemplate: importTemplateClicked(); break;
            case A::exportPack: exportCurrentProfile(); break;
            case A::undoImport: model_->undoLastBatchImport(); break;
            case A::resetDefaults: model_->resetDefaults(); break;
            // Separators have left the loop before a handler is connected, so this case only
            // completes the switch.
            case A::separator: break;
            }
        });
    }
    return menu;
}

// Ends silently when no profile is selected or the model has no template rows. Otherwise the
// dialog collects the ticks, the model saves them, and the saved flag decides whether the dialog
// closes or shows an error.
void GestureRulesPage::importTemplateClicked() {
    const auto* profile = model_->selectedProfile();
    if (!profile) return;
    const auto rows = model_->templateRows();
    if (rows.empty()) return;
    // Undo is offered only if the last import went into this very profile: after an import into
    // one profile, opening the dialog for another shows no undo button.
    auto* dialog = new TemplateImportDialog(*profile, rows, model_->lastTemplateImport() && model_->lastTemplateImport()->profileID == profile->id,
                                            this);
    // The rules as they stood when the dialog opened. The callback keeps this copy and not the
    // profile pointer, which belongs to the model and need not outlast later changes.
    const auto seen = profile->rules;
    QPointer<TemplateImportDialog> guard(dialog);
    dialog->onImport = [this, guard, seen](const std::vector<GestureRule>& ticked) {
        // Importing with nothing ticked just closes the dialog; the model is not called.
        if (ticked.empty()) {
            if (guard) guard->close();
            return;
        }
        model_->importTemplates(ticked, seen, [this, guard](bool saved) {
            // The user may have closed the dialog before the save answered. It deletes itself on
            // close, so the guard is then null and there is nothing left to update.
            if (!guard) return;
            if (saved) {
                guard->close();
            } else {
                // The model's own message comes first; the general persistence text serves when it
                // has none. Undo below falls back on the conflict text instead.
                guard->showError(q(model_->lastFailureMessage().value_or(ConfigurationEditError::persistenceFailed.localizedMessage())));
            }
        });
    };
    dialog->onUndo = [this, guard] {
        model_->undoLastBatchImport([this, guard](bool saved) {
            if (!guard) return;
            if (saved) {
                guard->close();
            } else {
                guard->showError(q(model_->lastFailureMessage().value_or(ConfigurationEditError::conflict.localizedMessage())));
            }
        });
    };
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, unlike exec(), so the callbacks must be set before this point and deletion
    // is left to the close attribute.
    dialog->open();
}

// A profile without rules ends the command before any file dialog appears, and so does a missing
// profile or application state.
void GestureRulesPage::exportCurrentProfile() {
    const auto* profile = model_->selectedProfileOrFirst();
    auto* state = model_->appState();
    if (!profile || profile->rules.empty() || !state) return;
    const auto config = state->readCurrentConfiguration();
    // An encoder given in the options takes the place of the standard one.
    const auto encode = options_.encodeExport ? options_.encodeExport : RuleProfileExport::encode;
    const auto document = encode(*profile, config);
    // The toast may be absent, so each use below tests it first; the export itself runs either
    // way.
    const auto& toast = state->windows().toast;
    if (!document) {
        if (toast) toast->showError(document.error());
        return;
    }
    std::optional<std::filesystem::path> target;
    if (options_.chooseSaveLocation) {
        target = options_.chooseSaveLocation(q(document->suggestedFileName));
    } else {
        const QString chosen = QFileDialog::getSaveFileName(this, txt("gestures.fenropack.export_menu"),
                                                            QDir::home().filePath(q(document->suggestedFileName)));
        // A cancelled file dialog returns an empty string. The target then stays unset and the
        // command ends without a message.
        if (!chosen.isEmpty()) target = std::filesystem::path(chosen.toStdString());
    }
    if (!target) return;
    // A failed write is reported and returns here, so the success toast follows only a completed
    // one.
    if (auto written = platform::Files::replaceAtomically(*target, document->data); !written) {
        if (toast) toast->showError(written.error().description());
        return;
    }
    if (toast) toast->showCompleted(L10n::tr("gestures.fenropack.export_success", profile->displayName()));
}

void GestureRulesPage::addProfileClicked() {
    std::vector<platform::RunningApplication> running;
    // The list given in the options wins over the platform's workspace service. With neither, the
    // list stays empty, and the dialog still opens because its picker button needs no running
    // application.
    if (options_.runningApplications) {
        running = options_.runningApplications();
    } else if (const auto workspace = platform::services()->workspace) {
        running = workspace->runningApplications();
    }
    running = AddProfileDialog::offeredApplications(std::move(running), platform::ProcessID(QCoreApplication::applicationPid()));
    auto* dialog = new AddProfileDialog(running, this);
    QPointer<AddProfileDialog> guard(dialog);
    // Both fields are optional. The filter above has already dropped entries without an
    // identifier, so in practice only the name can fall back to empty text.
    dialog->onAddRunning = [this](const platform::RunningApplication& app) {
        model_->addProfile(app.bundleIdentifier.value_or(std::string()), app.localizedName.value_or(std::string()));
    };
    dialog->onChoose = [this] {
        if (!options_.applicationPicker) return model_->showUnavailable();
        // The picker answers later, when the page may have been destroyed; the handler therefore
        // reaches the model through this pointer and not through a captured this.
        QPointer<GestureRulesPage> self(this);
        pickerRequest_->start(*options_.applicationPicker, HostWindows::id(window()), L10n::tr("gestures.profile.add.picker"),
                              [self](ApplicationPickerOutcome outcome) {
                                  // Null when the picker ended without a selection; nothing is
                                  // added then.
                                  const auto* chosen = outcome.selection();
                                  if (self && chosen) self->model_->addProfile(chosen->bundleIdentifier, chosen->name);
                              });
    };
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace morvane::app
