// The gallery's scenes: each area registers its sheets, by name, in a file of its own
// (Scenes<Area>.cpp); main renders them in the order of the areas. The sheet, the pictures of
// windows and the in-memory application states the areas share are here.
#pragma once

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Learning/ShortcutConfirmationCardController.hpp"
#include "MorvaneApp/UI/Learning/ShortcutLearningManagerWindowController.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"
#include "MorvaneApp/UI/Teaching/GesturePracticePanelController.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Recognition/GestureCoachSuggestion.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace gallery {

using namespace morvane;
using namespace morvane::app;

inline QString t(const char* key) { return QString::fromStdString(L10n::tr(key)); }

inline void hover(QWidget* w) {
    QEnterEvent e(QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), w->mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(w, &e);
}

// A sheet: a page-coloured backdrop with a caption per row of controls.
class Sheet : public QWidget {
public:
    Sheet(int w, int h) { resize(w, h); }
    KitLabel* caption(const QString& text, int x, int y) {
        auto* l = createCleanLabel(text, 11, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
        l->setGeometry(x, y, width() - 2 * x, 16);
        return l;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
    }
};

using Builder = std::function<Sheet*()>;
using Scenes = std::vector<std::pair<const char*, Builder>>;

// A top-level panel drawn in the look of the sheet it lies on, each time the sheet is painted.
struct LivePicture : QWidget {
    QWidget* view;
    std::shared_ptr<void> keep;
    std::function<void()> restyle;
    LivePicture(QWidget* v, std::shared_ptr<void> k, QWidget* parent, std::function<void()> r = {})
        : QWidget(parent), view(v), keep(std::move(k)), restyle(std::move(r)) {
        resize(view->size());
    }
    void paintEvent(QPaintEvent*) override {
        KitAppearance::setOverride(view, KitAppearance::of(this));
        KitAppearance::broadcast(view);
        if (restyle) restyle();
        QImage image(view->size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(Qt::transparent);
        view->render(&image);
        QPainter(this).drawImage(QPointF(0, 0), image);
    }
};

// A window of its own, drawn in the look of the sheet it lies on.
struct WindowPicture : QWidget {
    QWidget* shown;
    WindowPicture(QWidget* window, QWidget* parent) : QWidget(parent), shown(window) { resize(window->size()); }
    void paintEvent(QPaintEvent*) override {
        KitAppearance::setOverride(shown, KitAppearance::of(this));
        KitAppearance::broadcast(shown);
        QImage image(shown->size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(Qt::transparent);
        shown->render(&image);
        QPainter(this).drawImage(QPointF(0, 0), image);
    }
};

// Over an application state whose configuration lives in memory, so the gallery touches no store.
struct GalleryRulesStore {
    AppConfig stored;
    platform::NotificationCenter notifications;
    std::shared_ptr<AppState> state;
};
std::vector<std::shared_ptr<GalleryRulesStore>>& galleryStores();
// A state's options over the store's configuration, kept in memory: reads and saves reach only it.
AppState::Options galleryStateOptions(GalleryRulesStore& store);
// Starts the store's state from `options` and keeps the store for the whole run.
void startGalleryState(const std::shared_ptr<GalleryRulesStore>& store, AppState::Options options);
GestureRule galleryRule(const char* name, const char* pattern, ActionModel action, bool enabled = true);

GestureCoachSuggestion gallerySuggestion(const char* direction, const char* key);

// The windows the pictures draw; they go before the application does.
std::vector<std::shared_ptr<GesturePracticePanelController>>& galleryPracticePanels();
std::vector<std::shared_ptr<OnboardingWindowController>>& galleryOnboardingWindows();
std::vector<std::shared_ptr<ShortcutConfirmationCardController>>& galleryCards();
std::vector<std::shared_ptr<ShortcutLearningManagerWindowController>>& galleryManagers();

// Each area's scenes, added in the order they are rendered.
void addKitScenes(Scenes& scenes);
void addStatusItemScenes(Scenes& scenes);
void addOverlaysScenes(Scenes& scenes);
void addSwitcherScenes(Scenes& scenes);
void addAISettingsScenes(Scenes& scenes);
void addRulesScenes(Scenes& scenes);
void addEditorScenes(Scenes& scenes);
void addSettingsWindowScenes(Scenes& scenes);
void addAIPanelsScenes(Scenes& scenes);
void addTeachingScenes(Scenes& scenes);
void addOnboardingScenes(Scenes& scenes);
void addLearningScenes(Scenes& scenes);
void addUpdateScenes(Scenes& scenes);
void addAlertsScenes(Scenes& scenes);
void addServicesScenes(Scenes& scenes);
void addFeaturePagesScenes(Scenes& scenes);
void addGeneralScenes(Scenes& scenes);

} // namespace gallery
