#include "MorvaneApp/UI/Settings/Services/BackupCardView.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Settings/Services/ActivitySpinner.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace morvane::app {
namespace {

QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }

KitColor toneColor(BackupStatusTone tone) {
    switch (tone) {
    case BackupStatusTone::success: return ModernTheme::accentGreenText();
    case BackupStatusTone::info: return ModernTheme::accentBlueText();
    case BackupStatusTone::warning: return ModernTheme::accentOrangeText();
    case BackupStatusTone::neutral: return ModernTheme::secondaryLabel();
    case BackupStatusTone::error: return ModernTheme::accentRedText();
    }
    return ModernTheme::secondaryLabel();
}

ModernGlassButton* button(const QString& title, const char* symbol, const char* identifier, QWidget* parent) {
    auto* b = new ModernGlassButton(title, ModernGlassButtonKind::secondary, parent);
    b->setControlSize(KitControlSize::small);
    if (symbol) b->setLeadingSymbol(QString::fromLatin1(symbol), 12);
    b->setObjectName(QString::fromLatin1(identifier));
    return b;
}

} // namespace

BackupCardView::BackupCardView(std::weak_ptr<AppState> state, QWidget* parent)
    : BackupCardView(BackupCardConfiguration::over(std::move(state)), liveConfigurationTransferIO(), parent) {}

BackupCardView::BackupCardView(BackupCardConfiguration configuration, ConfigurationTransferIO io, QWidget* parent) : QWidget(parent) {
    build();
    controller_ = BackupCardController::create(std::move(configuration), std::move(io), host());
    refresh();
}

BackupCardView::~BackupCardView() {
    if (observedWindow_) observedWindow_->removeEventFilter(this);
    closeHandler_ = nullptr;
    // The card's transfer goes with it: an open panel or alert closes.
    auto controller = std::move(controller_);
    if (controller) controller->cancelTransfer();
}

void BackupCardView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new ModernCardBox(QRectF(), ModernTheme::cardCornerRadius, this);
    card_->setObjectName(QStringLiteral("general.backup.card"));
    outer->addWidget(card_);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    title_ = createCleanLabel(loc("general.backup.title"), 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, card_);
    subtitle_ = ModernUI::makeWrappingLabel(loc("general.backup.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                            Qt::AlignLeft, card_);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    // Two rows of two, so that no title is cut at the card's narrowest.
    auto* buttons = new QGridLayout;
    buttons->setHorizontalSpacing(8);
    buttons->setVerticalSpacing(8);
    export_ = button(loc("general.backup.btn_export"), "square.and.arrow.up", "general.backup.export", card_);
    import_ = button(loc("general.backup.btn_import"), "square.and.arrow.down", "general.backup.import", card_);
    sync_ = button(loc("general.backup.btn_sync"), "arrow.triangle.2.circlepath", "general.backup.sync", card_);
    restore_ = button(loc("general.backup.btn_restore"), "arrow.counterclockwise", "general.backup.restore", card_);
    buttons->addWidget(export_, 0, 0);
    buttons->addWidget(import_, 0, 1);
    buttons->addWidget(sync_, 1, 0);
    buttons->addWidget(restore_, 1, 1);
    buttons->setColumnStretch(2, 1);
    column->addLayout(buttons);
    auto* progress = new QHBoxLayout;
    progress->setSpacing(8);
    spinner_ = new ActivitySpinner(card_);
    spinner_->setFixedSize(16, 16);
    status_ = ModernUI::makeWrappingLabel({}, 12, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, card_);
    status_->setObjectName(QStringLiteral("general.backup.status"));
    progress->addWidget(spinner_, 0, Qt::AlignTop);
    progress->addWidget(status_, 1);
    column->addLayout(progress);
    auto* recovery = new QHBoxLayout;
    recovery->setSpacing(8);
    cancel_ = button(loc("action.cancel"), nullptr, "general.backup.cloud_cancel", card_);
    retry_ = button(loc("general.backup.btn_retry"), "arrow.clockwise", "general.backup.cloud_retry", card_);
    settings_ = button(loc("general.backup.btn_open_icloud_settings"), "gearshape", "general.backup.cloud_settings", card_);
    for (auto* b : {cancel_, retry_, settings_}) recovery->addWidget(b);
    recovery->addStretch(1);
    column->addLayout(recovery);
    meta_ = ModernUI::makeWrappingLabel({}, 11, FontWeight::regular, ModernTheme::tertiaryLabel(), Qt::AlignLeft, card_);
    meta_->setObjectName(QStringLiteral("general.backup.last_sync"));
    column->addWidget(meta_);
    column->addStretch(1);

    connect(export_, &QAbstractButton::clicked, this, [this] { controller_->exportConfigClicked(); });
    connect(import_, &QAbstractButton::clicked, this, [this] { controller_->importConfigClicked(); });
    connect(sync_, &QAbstractButton::clicked, this, [this] { controller_->syncConfigClicked(); });
    connect(restore_, &QAbstractButton::clicked, this, [this] { controller_->restoreConfigClicked(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { controller_->cancelCloudSyncClicked(); });
    connect(retry_, &QAbstractButton::clicked, this, [this] { controller_->retryCloudSyncClicked(); });
    connect(settings_, &QAbstractButton::clicked, this, [this] { controller_->openCloudSettingsClicked(); });
}

BackupCardHost BackupCardView::host() {
    BackupCardHost host;
    QPointer<BackupCardView> self(this);
    host.window = [self]() -> HostWindowID { return self && self->window() != self.data() ? HostWindows::id(self->window()) : 0; };
    host.isWindowVisible = [](HostWindowID id) {
        const QWidget* w = HostWindows::widget(id);
        return w && w->isVisible() && !w->isMinimized();
    };
    host.observeWindowWillClose = [self](HostWindowID id, std::function<void()> handler) -> std::function<void()> {
        if (!self) return {};
        if (self->observedWindow_) self->observedWindow_->removeEventFilter(self);
        self->observedWindow_ = HostWindows::widget(id);
        self->closeHandler_ = std::move(handler);
        if (self->observedWindow_) self->observedWindow_->installEventFilter(self);
        return [self] {
            if (!self) return;
            if (self->observedWindow_) self->observedWindow_->removeEventFilter(self);
            self->observedWindow_ = nullptr;
            self->closeHandler_ = nullptr;
        };
    };
    host.rebuildPage = [self] {
        if (self && self->onConfigurationReplaced) self->onConfigurationReplaced();
    };
    host.changed = [self] {
        if (self && self->controller_) self->refresh();
    };
    return host;
}

bool BackupCardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == observedWindow_ && event->type() == QEvent::Close) {
        if (auto handler = closeHandler_) handler();
    }
    return QWidget::eventFilter(watched, event);
}

void BackupCardView::refresh() {
    const auto& s = controller_->state();
    for (auto* b : {export_, import_, sync_, restore_}) b->setEnabled(s.transferButtonsEnabled);
    status_->setText(QString::fromStdString(s.statusText));
    status_->setToolTip(QString::fromStdString(s.statusText));
    status_->setColor(toneColor(s.statusTone));
    status_->setVisible(!s.statusHidden);
    spinner_->setVisible(s.spinnerVisible);
    cancel_->setVisible(s.cancelVisible);
    retry_->setVisible(s.retryVisible);
    settings_->setText(QString::fromStdString(s.settingsTitle));
    settings_->setVisible(s.settingsVisible);
    meta_->setText(QString::fromStdString(s.metaText));
    meta_->setVisible(!s.metaHidden);
    updateGeometry();
}

void BackupCardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    controller_->viewWillAppear();
}

void BackupCardView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    controller_->viewWillDisappear();
}

} // namespace morvane::app
