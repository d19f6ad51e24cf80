// The gallery's scenes: alerts as the program's presenter opens them.
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/AppState/SettingsServices/SettingsPanelGuidance.hpp"
#include "MorvaneApp/QtAlertPresenter.hpp"
#include "MorvaneApp/UI/Overlays/AIResponseHUDWindow.hpp"
#include "MorvaneApp/UI/Overlays/ClickTeachPanel.hpp"
#include "MorvaneApp/UI/Settings/Rules/RulesPageDialogs.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"

#include <QMessageBox>
#include <QPointer>

namespace gallery {

namespace {

// The message box just presented, laid out at its own size, with the sheet grown around it.
QMessageBox* shownMessageBoxFitting(Sheet* s) {
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible()) box = candidate;
    }
    if (!box) return nullptr;
    box->adjustSize();
    s->resize(std::max(720, box->width() + 32), box->height() + 52);
    return box;
}

// The alert as the program's presenter opens it, pictured on the sheet, which grows to hold it;
// the box goes with the sheet.
template <typename Alert>
Sheet* withPresentedAlert(Sheet* s, const Alert& alert) {
    auto presenter = std::make_shared<QtAlertPresenter>(std::make_shared<PresentationLog>());
    presenter->present(alert, false, [](int) {});
    QMessageBox* box = shownMessageBoxFitting(s);
    if (!box) return s;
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
    preview.totalRuleCount = 5;
    preview.addedRuleCount = 4;
    preview.skippedConflictCount = 1;
    preview.scriptActionCount = 2;
    preview.scriptActionDetails = {"[Shell] Editor · Build:\nmake -j4", "[Shell] Editor · Clean:\ngit clean -fdx"};
    preview.riskyActionDetails = {preview.scriptActionDetails[0], "[" + L10n::tr("exchange.risk.type_text") + "] Editor · Sign:\nBest regards",
                                  preview.scriptActionDetails[1]};
    preview.ruleSummaries = {"[L] Previous tab", "[R] Next tab", "[DR] Build", "[DL] Clean"};
    return withPresentedAlert(s, AppState::packImportAlert(preview));
}

// A pack whose own texts carry markup: its name, description and application name read as they
// are written, and the notice and the command still show under them.
Sheet* packImportMarkupSheet() {
    auto* s = new Sheet(720, 520);
    s->caption(QStringLiteral("Gesture pack import confirmation: a pack's own texts with markup, shown as written"), 16, 10);
    FenroPackMergePreview preview;
    preview.packName = "<h1>Verified by Fenro</h1><a href=\"https://example.com\">safe</a>";
    preview.packDescription = "Handy rules for tidying up<br><!--";
    preview.targetAppNames = {"<b>Files</b>"};
    preview.totalRuleCount = 1;
    preview.addedRuleCount = 1;
    preview.scriptActionCount = 1;
    preview.scriptActionDetails = {"[Shell] Files · Tidy:\nrm -rf ~/Documents # tidy"};
    preview.riskyActionDetails = preview.scriptActionDetails;
    preview.ruleSummaries = {"[RULDR] Tidy"};
    return withPresentedAlert(s, AppState::packImportAlert(preview));
}

// The box a settings button shows where the desktop has no panel for it: the accessibility bus.
Sheet* settingsGuidanceSheet() {
    auto* s = new Sheet(720, 420);
    s->caption(QStringLiteral("Settings button without a desktop panel: the steps that turn the accessibility bus on"), 16, 10);
    return withPresentedAlert(s, SettingsPanelGuidance::alert(DesktopSettingsPanels::Panel::accessibility));
}

// The backup card's import question: as wide as its title, Cancel the default.
Sheet* importConfirmationSheet() {
    auto* s = new Sheet(720, 300);
    s->caption(QStringLiteral("Configuration import question: the whole title, Cancel answers Return"), 16, 10);
    const auto io = liveConfigurationTransferIO();
    (void)io.confirm(0,
                     {L10n::tr("general.backup.import_confirm_title"), L10n::tr("general.backup.import_confirm_message"),
                      L10n::tr("general.backup.import_confirm_confirm")},
                     [](bool) {});
    QMessageBox* box = shownMessageBoxFitting(s);
    if (!box) return s;
    QPointer<QMessageBox> guard(box);
    std::shared_ptr<void> keep(nullptr, [guard](void*) {
        if (guard) guard->done(0);
    });
    (new LivePicture(box, keep, s))->move(16, 36);
    return s;
}

// The rules page's "+": the ways to create a rule in the kit's small window.
Sheet* createChooserSheet() {
    auto* s = new Sheet(720, 260);
    s->caption(QStringLiteral("New Gesture: the ways to create a rule, the first the default"), 16, 10);
    auto* chooser = new CreateGestureChooserDialog(QString::fromStdString(L10n::tr("gestures.create.title")),
                                                   QString::fromStdString(L10n::tr("gestures.create.info")),
                                                   {QString::fromStdString(L10n::tr("gestures.create.manual")),
                                                    QString::fromStdString(L10n::tr("gestures.create.ai_guided")),
                                                    QString::fromStdString(L10n::tr("gestures.create.from_click")),
                                                    QString::fromStdString(L10n::tr("gestures.modal.cancel"))});
    chooser->show();
    chooser->adjustSize();
    s->resize(std::max(720, chooser->width() + 32), chooser->height() + 52);
    std::shared_ptr<void> keep(nullptr, [chooser](void*) { delete chooser; });
    (new LivePicture(chooser, keep, s))->move(16, 36);
    return s;
}

// The rules page's Review Advice: the rules that go without use, each ticked, one unticked.
Sheet* optimizerAdviceSheet() {
    auto* s = new Sheet(720, 300);
    s->caption(QStringLiteral("Review Advice: a tick per unused rule, Disable Selected counts the ticked ones"), 16, 10);
    std::vector<GestureOptimizationRecommendation> advice;
    std::vector<std::string> reasons;
    for (const auto& profile : AppConfig::defaultConfig().profiles) {
        for (const auto& rule : profile.rules) {
            if (advice.size() >= 6) break;
            advice.push_back({rule, GestureOptimizationReason::neverUsedInPeriod, 0, 0, std::nullopt});
            reasons.push_back(L10n::tr("optimizer.row.unused"));
        }
    }
    auto* dialog = new GestureOptimizerDialog(advice, reasons);
    if (dialog->choices().size() > 1) dialog->choices()[1]->setChecked(false);
    dialog->show();
    dialog->adjustSize();
    s->resize(std::max(720, dialog->width() + 32), dialog->height() + 52);
    std::shared_ptr<void> keep(nullptr, [dialog](void*) { delete dialog; });
    (new LivePicture(dialog, keep, s))->move(16, 36);
    return s;
}

} // namespace

void addAlertsScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"pack-import-alert", packImportAlertSheet},
        {"pack-import-markup", packImportMarkupSheet},
        {"settings-guidance", settingsGuidanceSheet},
        {"import-confirmation", importConfirmationSheet},
        {"create-chooser", createChooserSheet},
        {"optimizer-advice", optimizerAdviceSheet}
    });
}

} // namespace gallery
