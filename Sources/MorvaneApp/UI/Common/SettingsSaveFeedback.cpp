#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"

#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {
QString localized(const char* key) { return QString::fromStdString(L10n::tr(key)); }
} // namespace

SaveFeedbackSource SaveFeedbackSource::of(const std::shared_ptr<SettingsEditSession>& session) {
    SaveFeedbackSource source;
    std::weak_ptr<SettingsEditSession> weak = session;
    source.state = [weak] {
        State state;
        auto edits = weak.lock();
        if (!edits) return state;
        state.drafts = edits->drafts().size();
        state.queued = edits->queued().size();
        state.inFlight = edits->inFlight().has_value();
        state.jobs = edits->jobs().size();
        for (const auto& [key, message] : edits->failures()) state.failures.emplace(key, message);
        state.pendingChangeDescriptions = edits->pendingChangeDescriptions();
        state.privacyPauseMessage = edits->privacyPauseMessage();
        return state;
    };
    source.retryFailed = [weak] {
        if (auto edits = weak.lock()) edits->retryFailed();
    };
    source.discardFailed = [weak] {
        if (auto edits = weak.lock()) edits->discardFailed();
    };
    return source;
}

SaveFeedbackPresentation presentSaveFeedback(const SaveFeedbackSource::State& s, bool& wasShowingFailure) {
    const bool busy = s.inFlight || s.queued > 0 || s.jobs > 0;
    const bool failing = !s.failures.empty();
    const bool paused = s.privacyPauseMessage.has_value();
    if (s.drafts == 0) wasShowingFailure = false;
    else if (failing) wasShowingFailure = true;
    SaveFeedbackPresentation p;
    if (!paused && !wasShowingFailure) return p;
    p.visible = true;
    if (busy) {
        p.text = localized("settings.save.working");
    } else if (failing) {
        // The failure whose key sorts first (the map is ordered by key).
        const auto drafts = static_cast<std::int64_t>(s.drafts);
        p.text = QString::fromStdString(s.failures.begin()->second) + QLatin1Char(' ') +
                 QString::fromStdString(L10n::tr(L10n::countKey("settings.save.pending", drafts), drafts));
    }
    if (!s.pendingChangeDescriptions.empty()) {
        QStringList lines;
        for (const auto& d : s.pendingChangeDescriptions) lines << QString::fromStdString(d);
        p.text += QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    }
    if (paused) p.text += QLatin1Char('\n') + QString::fromStdString(*s.privacyPauseMessage);
    p.tone = busy ? SaveFeedbackPresentation::Tone::secondary
                  : (failing ? SaveFeedbackPresentation::Tone::failure : SaveFeedbackPresentation::Tone::warning);
    p.retryTitle = (s.drafts == 0 && paused) ? localized("settings.save.off") : localized("settings.save.retry");
    p.retryEnabled = !busy && (s.drafts > 0 || paused);
    p.discardEnabled = !busy && s.drafts > 0;
    return p;
}

SettingsSaveFeedback::SettingsSaveFeedback(SaveFeedbackSource session, const QString& prefix, QWidget* parent)
    : QWidget(parent), session_(std::move(session)) {
    setAttribute(Qt::WA_TranslucentBackground);
    scroll_ = new ModernOverlayScrollView(this);
    document_ = new QWidget();
    document_->setAttribute(Qt::WA_TranslucentBackground);
    document_->setObjectName("saveFeedbackDocument");
    document_->setStyleSheet(QStringLiteral("QWidget#saveFeedbackDocument{background:transparent;}"));
    scroll_->setWidget(document_);
    message_ = ModernUI::makeWrappingLabel(QString(), 12, FontWeight::regular, ModernTheme::accentRedText(), Qt::AlignLeft, document_);
    message_->setObjectName(prefix + QStringLiteral(".saveStatus"));
    retry_ = new ModernGlassButton(localized("settings.save.retry"), ModernGlassButtonKind::primary, this);
    retry_->setObjectName(prefix + QStringLiteral(".retryChanges"));
    discard_ = new ModernGlassButton(localized("settings.save.discard"), ModernGlassButtonKind::secondary, this);
    discard_->setObjectName(prefix + QStringLiteral(".discardChanges"));
    connect(retry_, &QAbstractButton::clicked, this, [this] {
        if (session_.retryFailed) session_.retryFailed();
    });
    connect(discard_, &QAbstractButton::clicked, this, [this] {
        wasShowingFailure_ = false;
        if (session_.discardFailed) session_.discardFailed();
    });
    refresh();
}

void SettingsSaveFeedback::refresh() {
    const auto state = session_.state ? session_.state() : SaveFeedbackSource::State{};
    presentation_ = presentSaveFeedback(state, wasShowingFailure_);
    if (!presentation_.visible) {
        hide();
        message_->setText(QString());
        message_->setToolTip(QString());
        return;
    }
    show();
    message_->setText(presentation_.text);
    switch (presentation_.tone) {
    case SaveFeedbackPresentation::Tone::secondary: message_->setColor(ModernTheme::secondaryLabel()); break;
    case SaveFeedbackPresentation::Tone::failure: message_->setColor(ModernTheme::accentRedText()); break;
    case SaveFeedbackPresentation::Tone::warning: message_->setColor(ModernTheme::accentOrangeText()); break;
    }
    retry_->setText(presentation_.retryTitle);
    retry_->setEnabled(presentation_.retryEnabled);
    discard_->setEnabled(presentation_.discardEnabled);
    message_->setToolTip(presentation_.text);
}

double SettingsSaveFeedback::visibleWidth(double pageWidth, double columnWidth) {
    return std::max(std::min(columnWidth, pageWidth - 48), 1.0);
}

double SettingsSaveFeedback::layout(QWidget* container, double w) {
    refresh();
    if (!presentation_.visible) return 0;
    if (parentWidget() != container) setParent(container), show();
    const auto& m = TextMeasurer::qt();
    const double TW = std::max(w - 18, 80.0);
    const double TH = ModernUI::measuredWrappedHeight(m, message_->text(), message_->font(), TW) + 4;
    double R = fitWidthToTitle(retry_, 120, 32);
    double D = fitWidthToTitle(discard_, 120, 32);
    if (w < 12 + R + D) {
        R = fitWidthToTitle(retry_, 88, 20);
        D = fitWidthToTitle(discard_, 88, 20);
    }
    // Too narrow for both side by side: Retry above Discard, the strip a row taller.
    const bool stacked = w < 12 + R + D;
    const double buttons = stacked ? 34 : 0;
    const double SH = std::min(std::max(container->height() * 0.35, 70.0), TH);
    const double H = 42 + buttons + SH;
    // y = 12 above the container's bottom edge (the designs' unflipped page root).
    setGeometry(flippedToQt(QRectF((container->width() - w) * 0.5, 12, w, H), container->height()).toRect());
    scroll_->setGeometry(flippedToQt(QRectF(0, 40 + buttons, w, SH), H).toRect());
    const double DW = std::max(double(scroll_->viewport()->width()), TW);
    document_->resize(int(DW), int(TH));
    message_->setGeometry(QRectF(0, 0, std::max(DW - 18, 80.0), TH).toRect());
    retry_->setGeometry(flippedToQt(QRectF(0, 2 + buttons, std::min(R, w), 30), H).toRect());
    discard_->setGeometry(flippedToQt(stacked ? QRectF(0, 2, std::min(D, w), 30) : QRectF(R + 12, 2, D, 30), H).toRect());
    return H + 24;
}

} // namespace morvane::app
