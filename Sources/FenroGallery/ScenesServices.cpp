// The gallery's scenes: the settings services (the report card, feedback, backup and the
// application chooser).
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"
#include "MorvaneApp/UI/Settings/Services/BackupCardView.hpp"
#include "MorvaneApp/UI/Settings/Services/EfficiencyReportCardExporter.hpp"
#include "MorvaneApp/UI/Settings/Services/FeedbackSheetController.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QPlainTextEdit>

namespace gallery {

namespace {

// ---- Settings services ----------------------------------------------------------------------------

// The report card as it is exported, at half size: with figures and the top three, and empty.
Sheet* reportSheet() {
    // Margins and cards add up to 1248 by 388; changing a card's size means changing these sums,
    // the resize, the paint rectangle and the step in x together.
    auto* s = new Sheet(16 + 600 + 16 + 600 + 16, 34 + 338 + 16);
    s->caption(QStringLiteral("Efficiency report card (1200 × 675, shown at half size): a month of use, and no use yet"), 16, 10);
    EfficiencyReportData used{1284, 212, 2311, 7, 12, L10n::tr("report.rank.grandmaster"),
                              {{"→", "Next tab", 512}, {"↓ →", "Close window", 301}, {"↑", "Maximize", 96}}, L10n::tr("report.period.30d")};
    EfficiencyReportData empty{0, 0, 0, 0, 1, L10n::tr("stages.stage1.title"), {}, L10n::tr("report.period.30d")};
    int x = 16;
    for (const auto& data : {used, empty}) {
        struct Card : QWidget {
            // Half of 675 is 337.5, so the widget rounds up to 338 while the image is painted at
            // exactly 337.5, which keeps its proportions.
            Card(QImage i, QWidget* parent) : QWidget(parent), image(std::move(i)) { resize(600, 338); }
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(0, 0, 600, 337.5), image);
            }
            QImage image;
        };
        auto* card = new Card(EfficiencyReportCardExporter::renderImage(data), s);
        card->move(x, 34);
        // One card's width plus the margin, which puts the second card at 632.
        x += 616;
    }
    return s;
}

// The feedback sheet: empty, sending, and after a failed send (the draft kept).
Sheet* feedbackSheet() {
    auto* s = new Sheet(16 + 3 * (620 + 16), 34 + 560);
    s->caption(QStringLiteral("Feedback sheet: empty; sending; the send failed (the draft is kept)"), 16, 10);
    int x = 16;
    // State 0 is left untouched, 1 submits and gets no answer, and 2 submits and is refused.
    for (int state = 0; state < 3; ++state) {
        // The gallery's own defaults (a temporary folder), never the user's.
        auto* sheet = new FeedbackSheetController(platform::UserDefaults::standard(), nullptr);
        sheet->isTestProcess = true;
        // For state 1 the handler never calls done, so the submission stays pending and the sheet
        // can be pictured while sending. For state 2 it reports a transport error at once, before
        // the handler returns. It has to be set before submitClicked() below.
        sheet->submitHandler = [state](UserFeedbackSubmission, auto done) {
            if (state == 2) done(std::unexpected(FeedbackSendError{FeedbackSendError::Kind::transport, "offline"}));
        };
        if (state > 0) {
            // The text goes in before the click so that there is a message to submit.
            sheet->messageView()->setPlainText(QStringLiteral("The stroke trail stays on screen after a right-click drag in the file manager."));
            sheet->submitClicked();
        }
        // Inside the gallery's sheet, so that it takes the sheet's look.
        sheet->setParent(s, Qt::Widget);
        // Qt puts a widget at (0, 0) and hides it when its parent changes, so the move and the
        // show have to follow setParent.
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
    // Each name also gives the id and the path: Browser becomes org.example.Browser and
    // /usr/share/applications/org.example.Browser.desktop. The entries are made up here, so the
    // list doesn't depend on what the machine has installed.
    for (const char* app : {"Browser", "Calendar", "Editor", "Files", "Notes", "Terminal"}) {
        const std::string id = std::string("org.example.") + app;
        entries.push_back({id, "/usr/share/applications/" + id + ".desktop", "Application", std::string(app), "true"});
    }
    for (int i = 0; i < 2; ++i) {
        auto* dialog = new ApplicationPickerDialog(entries, QString::fromStdString(L10n::tr("gestures.profile.add.picker")), nullptr);
        // As a plain child widget the dialog is drawn inside the sheet and is deleted with it,
        // instead of opening as a window of its own.
        dialog->setParent(s, Qt::Widget);
        dialog->setGeometry(16 + i * (420 + 16), 34, 420, 480);
        // Among these names, Notes contains the search text as typed and Terminal only with a
        // capital T, so the second chooser also shows how the filter treats case.
        if (i == 1) dialog->filter(QStringLiteral("te"));
        dialog->show();
    }
    return s;
}

// The backup card's states.
Sheet* backupSheet() {
    // Two columns and four rows give eight cells; the seven states leave the last one free.
    auto* s = new Sheet(16 + 2 * (560 + 16), 34 + 4 * (260 + 16));
    s->caption(QStringLiteral("Backup card: idle with a last sync; saving to the sync folder; failed (retry, choose folder); unconfirmed; exported; "
                              "refused; restored, with kept conflicts and large backups"),
               16, 10);
    // Each card gets its own configuration, whose read returns the defaults and not anything the
    // user has saved.
    const auto configuration = [] {
        BackupCardConfiguration c;
        c.read = [] { return std::optional<AppConfig>(AppConfig::defaultConfig()); };
        return c;
    };
    // Without a record the loader returns nullopt, as for a card that has never synced; only state
    // 1 asks for that.
    const auto io = [](bool withRecord) {
        ConfigurationTransferIO io;
        io.loadLastSyncRecord = [withRecord]() -> std::optional<CloudLastSyncRecord> {
            if (!withRecord) return std::nullopt;
            // The record lies 7200 seconds before the fixed clock below, so the last sync is two
            // hours old on every run. Change both times together, or that age shifts.
            return CloudLastSyncRecord{"workstation", 1'700'000'000.0 - 7200, CloudUploadState::uploaded};
        };
        io.now = [] { return 1'700'000'000.0; };
        return io;
    };
    // The remainder picks the column and the quotient the row: state 5 lands in column 1, row 2,
    // at x 592 and y 586. The height of 260 is provisional and is replaced at the end of the loop,
    // but rows stay 276 apart, so a state needing more than that would run into the card below.
    for (int state = 0; state < 7; ++state) {
        auto* card = new BackupCardView(configuration(), io(state != 1), s);
        card->setGeometry(16 + (state % 2) * (560 + 16), 34 + (state / 2) * (260 + 16), 560, 260);
        auto& c = card->controller();
        c.refreshCloudMetadataLabel();
        switch (state) {
        case 1:
            c.setCloudLoading(true, L10n::tr("general.backup.syncing"));
            // The session is begun before the buttons are updated, so that they reflect a transfer
            // under way. Nothing here ends it, which keeps the card in its busy state.
            c.transferSession().begin();
            c.updateTransferButtons();
            break;
        case 2:
            // The same error supplies both the recovery actions and the message, so the buttons
            // offered fit the text shown.
            c.configureCloudRecoveryActions(CloudSyncActionKind::push, CloudSyncFailure(CloudSyncError::iCloudDriveDisabled));
            c.backupStatus(CloudSyncFailure(CloudSyncError::iCloudDriveDisabled).description(), BackupStatusTone::error);
            break;
        case 3:
            // Here the failure only chooses the recovery actions; the text is set separately, as a
            // warning and not an error.
            c.configureCloudRecoveryActions(CloudSyncActionKind::push, CloudSyncFailure(CloudSyncError::notSignedIn));
            c.backupStatus(L10n::tr("general.backup.sync_local_unverified"), BackupStatusTone::warning);
            break;
        case 4: c.backupStatus(L10n::tr("general.backup.export_success"), BackupStatusTone::success); break;
        case 5: c.backupStatus(L10n::tr("config.edit.conflict"), BackupStatusTone::error); break;
        // The braces are required: without them the jump to default would skip the initialization
        // of folder, which C++ rejects. Four messages are joined into one status, the longest text
        // among the states, which tries out the card's wrapping and height.
        case 6: {
            const std::string folder = "/home/someone/Sync/Fenro/backups";
            c.backupStatus(L10n::tr("general.backup.restore_success") + " " + L10n::tr("general.backup.conflict_backed_up_fmt", std::int64_t{1}) + " " +
                               L10n::tr("general.backup.conflict_kept_fmt", folder, std::string("laptop")) + " " +
                               L10n::tr("general.backup.backups_large_fmt", folder, std::int64_t{301}),
                           BackupStatusTone::success);
            break;
        }
        // State 0 ends up here and stays as built, which gives the idle card with its last sync.
        default: break;
        }
        // As the page stacks it: at the height its state takes.
        card->resize(560, int(std::ceil(card->layoutForWidth(560))));
    }
    return s;
}

} // namespace

// Only names and functions are registered, so no sheet is built until its function is called.
void addServicesScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"report", reportSheet},
        {"feedback", feedbackSheet},
        {"backup", backupSheet},
        {"app-picker", applicationPickerSheet}
    });
}

} // namespace gallery
