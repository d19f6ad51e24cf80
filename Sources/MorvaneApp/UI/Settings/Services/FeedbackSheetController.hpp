#pragma once

#include "MorvaneApp/AppState/Feedback/FeedbackSubmission.hpp"
#include "MorvaneApp/AppState/SettingsServices/ExternalLinkRouter.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <QDialog>
#include <QPointer>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QPlainTextEdit;

namespace morvane::platform {
class UserDefaults;
}

namespace morvane::app {

class ActivitySpinner;
class AppState;
class ModernCardBox;
class EditorSegmentedControl;
class GlassTextField;
class KitLabel;
class ModernGlassButton;
class ModernHairlineDivider;

// The application's feedback form: a category, the message, an optional contact and whether the
// diagnostic summary goes along, sent to the build's feedback address; the support address can be
// copied or opened as a mail draft. An unsent form is kept as a draft in the user defaults
// ("fenro.feedback.sheet.draft.v1") and survives a failed send. Main thread.
class FeedbackSheetController : public QDialog {
public:
    static constexpr std::string_view draftKey = "fenro.feedback.sheet.draft.v1";
    using Submit = std::function<void(UserFeedbackSubmission, std::function<void(std::expected<UserFeedbackReceipt, FeedbackSendError>)>)>;

    explicit FeedbackSheetController(platform::UserDefaults& draftDefaults, QWidget* parent = nullptr);
    ~FeedbackSheetController() override;
    static FeedbackSheetController& shared();
    static std::string supportEmail();

    // Attached to `window` when it is shown and carries no other sheet, else stand-alone, centred.
    void present(QWidget* window, std::weak_ptr<AppState> state, const std::string& initialCategory,
                 const std::optional<std::string>& prefillMessage = std::nullopt,
                 const std::optional<std::string>& extraDiagnostics = std::nullopt);
    void dismissSheet();

    // Replaces the built-in sender (tests, the gallery).
    Submit submitHandler;
    std::function<void(const std::string& url)> openMailFallbackHandler;
    ExternalLinkRouter* externalLinkRouter = &ExternalLinkRouter::shared();
    // A test process shows no sheet on another window.
    bool isTestProcess = false;

    // The form's actions.
    void submitClicked();
    void copyEmailClicked();
    void openMailAppClicked();

    // Reading (tests, the gallery).
    bool isSubmitting() const { return isSubmitting_; }
    bool isSubmittedSuccess() const { return isSubmittedSuccess_; }
    QString statusText() const;
    QString submitTitle() const;
    QPlainTextEdit* messageView() const { return message_; }
    GlassTextField* contactField() const { return contact_; }
    std::string selectedCategory() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Draft {
        std::string category, message, contact;
        bool includeDiagnostics = true;
    };
    void buildInterface();
    void applyLocalizedTexts();
    std::optional<Draft> loadDraft() const;
    void persistDraft();
    void removeDraft();
    void showStatus(const QString& text, int tone);
    void setFormEnabled(bool enabled);
    void updateSubmitButtonTitle();
    void relayout();
    // The editor's and the field's text colours for the sheet's appearance.
    void applyAppearanceColours();
    void submit();
    void selectCategory(const std::string& key);

    platform::UserDefaults& draftDefaults_;
    std::weak_ptr<AppState> state_;
    std::optional<std::string> pendingExtraDiagnostics_;
    bool isSubmitting_ = false;
    bool isSubmittedSuccess_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::TimerHandle copyReset_;

    KitLabel* title_ = nullptr;
    KitLabel* subtitle_ = nullptr;
    KitLabel* categoryLabel_ = nullptr;
    EditorSegmentedControl* category_ = nullptr;
    KitLabel* messageLabel_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    KitLabel* contactLabel_ = nullptr;
    GlassTextField* contact_ = nullptr;
    QCheckBox* includeDiagnostics_ = nullptr;
    KitLabel* includeDiagnosticsLabel_ = nullptr;
    ModernCardBox* editorCard_ = nullptr;
    KitLabel* status_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;
    ModernHairlineDivider* divider_ = nullptr;
    ModernGlassButton* copyEmail_ = nullptr;
    ModernGlassButton* mailto_ = nullptr;
    ModernGlassButton* cancel_ = nullptr;
    ModernGlassButton* submit_ = nullptr;
};

} // namespace morvane::app
