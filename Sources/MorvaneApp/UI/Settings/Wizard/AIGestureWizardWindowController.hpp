/*
 * Declares the dialog that shows the wizard and holds its model. A caller constructs it with the
 * model's options, puts it on screen with present(), and reads or drives the wizard through
 * model() and the two forwarding calls beside it. Widget members start out null, and the accessors
 * hand out those same pointers without checking or transferring them.
 */
#pragma once

#include "MorvaneApp/AppState/Wizard/AIGestureWizardModel.hpp"

#include <QDialog>
#include <QPointer>

#include <memory>

// Forward declarations are enough because this header only stores and returns pointers to these
// types. Code that calls a method on a returned widget has to include that widget's own header.
class QPlainTextEdit;
class QTimer;

namespace morvane::app {

class EditorSegmentedControl;
class GlassPopupButton;
class GlassTextField;
class KitLabel;
class ModernCardBox;
class ModernGlassButton;
class ModernStrokePill;
class ShortcutRecorderField;
class SymbolImageView;

// The AI gesture wizard's window: 620 × 590, laid out by hand in the window's own coordinates
// (origin bottom left), one step page at a time in its content card. Everything it decides comes
// from its model; the window mirrors the controls into it and shows what it answers. Window-modal
// over the settings window; closing either closes it.
class AIGestureWizardWindowController : public QDialog {
    Q_OBJECT
public:
    static constexpr double contentWidth = 620;
    static constexpr double contentHeight = 590;

    // The parent is defaulted, so options alone can construct a window; explicit stops an options
    // value from converting into one silently.
    explicit AIGestureWizardWindowController(AIGestureWizardModel::Options options, QWidget* parent = nullptr);
    ~AIGestureWizardWindowController() override;

    // Shows the window over the parent window (or on its own without one).
    void present(QWidget* parentWindow);
    std::string draftIntentText() const { return model_->draftIntentText(); }
    // Asks the model to close; this call does not itself hide or delete the dialog.
    void closeWizard() { model_->closeWizard(); }
    // The window's constness does not reach the model: a const window still hands out a model that
    // can be changed. The pointer is dereferenced unchecked, so model_ has to be set first.
    AIGestureWizardModel& model() const { return *model_; }

    // ---- For the tests and the gallery --------------------------------------------------------
    KitLabel* stepLabel() const { return stepLabel_; }
    KitLabel* assistantLabel() const { return assistantLabel_; }
    ModernGlassButton* backButton() const { return backButton_; }
    ModernGlassButton* nextButton() const { return nextButton_; }
    ModernGlassButton* cancelButton() const { return cancelButton_; }
    GlassTextField* intentField() const { return intentField_; }
    GlassTextField* nameField() const { return nameField_; }
    EditorSegmentedControl* categoryControl() const { return categorySegment_; }
    GlassPopupButton* aiPopUp() const { return aiPopUp_; }
    GlassPopupButton* windowPopUp() const { return windowPopUp_; }
    GlassPopupButton* systemPopUp() const { return systemPopUp_; }
    ShortcutRecorderField* shortcutField() const { return shortcutField_; }
    GlassTextField* scriptField() const { return scriptField_; }
    GlassTextField* customPromptField() const { return customPromptField_; }
    ModernStrokePill* patternPill() const { return patternPill_; }
    KitLabel* conflictLabel() const { return conflictLabel_; }
    QPlainTextEdit* reviewCommand() const { return reviewCommand_; }
    // Returns the member itself, not a copy, so the reference ends with the window and refilling
    // the vector invalidates iterators into it.
    const std::vector<KitLabel*>& reviewValues() const { return reviewValues_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildInterface();
    void layoutFooterButtons();
    void layoutAssistantCard();
    void showStep();
    void settleFocusOnNewStep();
    void refresh();
    void resetStepControls();
    void buildIntentPage();
    void buildActionPage();
    void buildStrokePage();
    void buildReviewPage();
    void updateCategoryControls();
    void handleCategoryChanged(int segment);
    // The container's height is needed because y counts up from the bottom while Qt counts down
    // from the top. The Qt top edge is containerHeight - y - h: a control 30 high at y 20 in a
    // container of 590 has its top at 540.
    void place(QWidget* widget, double x, double y, double w, double h, double containerHeight);

    // Shared ownership: another holder of the pointer can keep the model alive after the window is
    // gone.
    std::shared_ptr<AIGestureWizardModel> model_;
    // Turns null by itself when the parent widget is destroyed, so test it before each use.
    QPointer<QWidget> parentWindow_;
    bool closing_ = false;

    // These plain pointers delete nothing when the window goes; the widgets' lifetime rests on
    // their Qt parents. A null value means the widget has not been assigned yet.
    KitLabel* stepLabel_ = nullptr;
    ModernCardBox* assistantBox_ = nullptr;
    SymbolImageView* assistantIcon_ = nullptr;
    KitLabel* assistantLabel_ = nullptr;
    ModernCardBox* contentBox_ = nullptr;
    QWidget* contentHostView_ = nullptr;
    QWidget* page_ = nullptr;
    ModernGlassButton* backButton_ = nullptr;
    ModernGlassButton* nextButton_ = nullptr;
    ModernGlassButton* cancelButton_ = nullptr;
    QWidget* spinner_ = nullptr;
    GlassTextField* intentField_ = nullptr;
    GlassTextField* nameField_ = nullptr;
    EditorSegmentedControl* categorySegment_ = nullptr;
    GlassPopupButton* aiPopUp_ = nullptr;
    GlassPopupButton* windowPopUp_ = nullptr;
    GlassPopupButton* systemPopUp_ = nullptr;
    ShortcutRecorderField* shortcutField_ = nullptr;
    GlassTextField* scriptField_ = nullptr;
    GlassTextField* customPromptField_ = nullptr;
    KitLabel* customPromptLabel_ = nullptr;
    ModernStrokePill* patternPill_ = nullptr;
    KitLabel* conflictLabel_ = nullptr;
    QPlainTextEdit* reviewCommand_ = nullptr;
    std::vector<KitLabel*> reviewValues_;
};

} // namespace morvane::app
