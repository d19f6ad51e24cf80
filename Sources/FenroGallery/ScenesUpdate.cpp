// The gallery's scenes: the update progress window and the update check's alerts.
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/AppState/SettingsServices/SettingsPanelGuidance.hpp"
#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"
#include "MorvaneApp/UI/Update/UpdateAlerts.hpp"
#include "MorvaneApp/UI/Update/UpdateProgressWindow.hpp"

#include <QMessageBox>

namespace gallery {

namespace {

// Cells placed left to right in rows of `columns`, each `cellWidth` wide and each row as tall as its
// tallest cell with its caption.
struct SheetGrid {
    // Callers set the first two fields by aggregate initialisation, as in `SheetGrid grid{2,
    // 600}`, so their order must stay. The fields after them are the running position and keep
    // their start values.
    int columns = 1;
    int cellWidth = 0;
    int x = 16, y = 10, rowHeight = 0, column = 0;
    // Call this once a cell is in place and its height is known; until then x and y are that
    // cell's corner. With two columns of 600, advance(100) leaves y at 10 and moves x to 16 + 616
    // = 632. A following advance(140) ends the row: x returns to 16 and y becomes 10 + 140 = 150.
    void advance(int cellHeight) {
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
    // A finished row is already part of y, so rowHeight is added just while a row is still open.
    // After the two cells of 100 and 140 this gives 150 + 0 + 8 = 158; a third cell of 90 makes it
    // 150 + 90 + 8 = 248.
    int height() const { return y + (column ? rowHeight : 0) + 8; }
};

// The update progress window in its stages, each as the window's content under a caption.
Sheet* updateProgressSheet() {
    using Stage = AppUpdateInstallStage;
    using Error = AppUpdateInstallError;
    // A caption and the calls that bring a newly made window to the stage it names. Each state
    // gets its own window, so `apply` has to hold the whole route to the stage and can't build on
    // the entry before it.
    struct State {
        const char* caption;
        std::function<void(UpdateProgressWindowController&)> apply;
    };
    // The downloading entry passes the fraction and the two amounts separately, so they have to
    // agree: 5,000,000 of 10,000,000 is 0.5. The three diskFull entries differ in their path
    // alone, which is what keeps them apart.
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
        {"waiting for another Fenro's download", [](auto& w) { w.apply(Stage::waitingForAnotherDownload()); }},
        {"failed: the cache is full", [](auto& w) {
             w.apply(Stage::failed(Error::because(Error::Kind::installFailed, Error::Cause::diskFull, "/home/someone/.cache/fenro/Updates")));
         }},
        {"failed: TMPDIR is full", [](auto& w) {
             w.apply(Stage::failed(Error::because(Error::Kind::installFailed, Error::Cause::diskFull, "/tmp/fenro-update-8Kq2xZ")));
         }},
        {"failed: the install folder is full", [](auto& w) {
             w.apply(Stage::failed(Error::because(Error::Kind::installFailed, Error::Cause::diskFull, "/home/someone/.local/share")));
         }},
        {"failed: the cache is a link", [](auto& w) {
             w.apply(Stage::failed(Error::because(Error::Kind::installFailed, Error::Cause::unsafeFolder, "/home/someone/.cache/fenro/Updates")));
         }},
        {"failed: the download's lock cannot be used", [](auto& w) {
             w.apply(Stage::failed(Error::because(Error::Kind::installFailed, Error::Cause::unusableLock,
                                                  "/home/someone/.cache/fenro/Updates/FenroUpdate-3f9a1c2b7d4e.tar.gz.lock")));
         }},
        {"failed: another Fenro's download made no progress", [](auto& w) {
             w.apply(Stage::failed(Error::because(Error::Kind::installFailed, Error::Cause::anotherDownloadStalled, "")));
         }},
        {"manual download could not open", [](auto& w) {
             w.apply(Stage::failed(Error::of(Error::Kind::installFailed)));
             w.showManualDownloadOpenFailed();
         }},
    };
    const int columns = 3;
    // The width is fixed by the columns, 16 + 3 × 476 = 1444. The height starts at 0 because it
    // depends on how tall the windows turn out, and is set from the grid after the loop.
    auto* s = new Sheet(16 + columns * (460 + 16), 0);
    SheetGrid grid{columns, 460};
    for (const auto& state : states) {
        s->caption(QString::fromLatin1(state.caption), grid.x, grid.y)->setGeometry(grid.x, grid.y, 460, 16);
        auto* window = new UpdateProgressWindowController("2.0.0", s);
        // Makes the window a plain child that is drawn inside the sheet. Qt hides a widget when
        // its window flags change, so this has to come before show().
        window->setWindowFlags(Qt::Widget);
        state.apply(*window);
        window->move(grid.x, grid.y + 22);
        window->show();
        // Read after the stage is applied and the window shown, so the cell gets the height of its
        // real content. The 32 covers the caption's offset of 22 and a gap of 10.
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
    // The same release with its notes taken away, so the first two alerts differ in nothing but
    // the notes.
    RemoteVersionPayload plain = release;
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
        // Hands the box over to the sheet, which deletes it with its other children, and turns the
        // dialog into an embedded widget. Reparenting hides it, hence the show() below; its height
        // is read for the grid after adjustSize().
        box->setParent(s, Qt::Widget);
        applyUpdateAlertPalette(box);
        box->show();
        box->adjustSize();
        box->move(grid.x, grid.y + 22);
        grid.advance(box->height() + 32);
    }
    s->resize(s->width(), grid.height());
    return s;
}

} // namespace

// Appends to the list and leaves what it already holds as it is. The builders are stored, not
// called, so no widget is made here.
void addUpdateScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"update-progress", updateProgressSheet},
        {"update-alerts", updateAlertsSheet}
    });
}

} // namespace gallery
