#pragma once

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"

#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// What the strip reads of a settings page's edit session, and the two things it asks of it.
class SettingsEditSession;

struct SaveFeedbackSource {
    struct State {
        std::size_t drafts = 0;
        std::size_t queued = 0;
        bool inFlight = false;
        std::size_t jobs = 0;
        std::map<std::string, std::string> failures; // settings key → message
        std::vector<std::string> pendingChangeDescriptions;
        std::optional<std::string> privacyPauseMessage;
    };
    std::function<State()> state;
    std::function<void()> retryFailed;
    std::function<void()> discardFailed;

    // The strip of a settings page's edit session (held weakly: a gone session shows nothing).
    static SaveFeedbackSource of(const std::shared_ptr<SettingsEditSession>& session);
};

// What the strip shows for a state (and its failure latch), as a value.
struct SaveFeedbackPresentation {
    bool visible = false;
    QString text;
    enum class Tone { secondary, failure, warning } tone = Tone::warning;
    QString retryTitle;
    bool retryEnabled = false;
    bool discardEnabled = false;
};
SaveFeedbackPresentation presentSaveFeedback(const SaveFeedbackSource::State& state, bool& wasShowingFailure);

// The strip a settings page keeps at its bottom edge for changes that did not go through: the
// first failure, what remains pending, a privacy pause notice, with Retry and Discard.
class SettingsSaveFeedback : public QWidget {
    Q_OBJECT
public:
    SettingsSaveFeedback(SaveFeedbackSource session, const QString& identifierPrefix, QWidget* parent = nullptr);
    void refresh();
    // Lays the strip out in `container` (an unflipped page root) at `width`; answers the space
    // the page keeps free at its bottom (0 when hidden).
    double layout(QWidget* container, double width);
    // The strip's width on a page: its content column's, but never more than the page shows of
    // it (a window narrower than the column scrolls its content sideways; the strip stays put),
    // 24 points in from each edge.
    static double visibleWidth(double pageWidth, double columnWidth);
    KitLabel* message() const { return message_; }
    ModernGlassButton* retryButton() const { return retry_; }
    ModernGlassButton* discardButton() const { return discard_; }
    SaveFeedbackPresentation presentation() const { return presentation_; }

private:
    SaveFeedbackSource session_;
    KitLabel* message_;
    ModernOverlayScrollView* scroll_;
    QWidget* document_;
    ModernGlassButton* retry_;
    ModernGlassButton* discard_;
    bool wasShowingFailure_ = false;
    SaveFeedbackPresentation presentation_;
};

} // namespace morvane::app
