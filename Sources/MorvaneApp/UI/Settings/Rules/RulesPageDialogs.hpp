#pragma once

#include "MorvaneApp/AppState/Rules/TemplateImport.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneCore/Learning/GestureUsageOptimizer.hpp"
#include "Platform/Workspace.hpp"

#include <QCheckBox>
#include <QDialog>

#include <functional>
#include <unordered_set>
#include <vector>

namespace morvane::app {

// The template list of one profile: one check box per template (those already present disabled),
// Import Selected, Cancel and, after an import into this profile, Undo Last Import. A refused
// import or undo keeps the dialog open with the reason in red.
class TemplateImportDialog : public QDialog {
    Q_OBJECT
public:
    TemplateImportDialog(const AppProfile& profile, std::vector<TemplateImportRow> rows, bool offerUndo, QWidget* parent = nullptr);
    std::function<void(const std::vector<GestureRule>& ticked)> onImport;
    std::function<void()> onUndo;
    void showError(const QString& message);
    const std::vector<QCheckBox*>& choices() const { return choices_; }
    ModernGlassButton* importButton() const { return import_; }
    ModernGlassButton* undoButton() const { return undo_; }
    KitLabel* validationLabel() const { return validation_; }

private:
    std::vector<TemplateImportRow> rows_;
    std::vector<QCheckBox*> choices_;
    KitLabel* validation_;
    ModernGlassButton* import_;
    ModernGlassButton* undo_ = nullptr;
};

// Adds an application's own gestures: a running application from the list, or one chosen from
// the installed applications.
class AddProfileDialog : public QDialog {
    Q_OBJECT
public:
    AddProfileDialog(std::vector<platform::RunningApplication> running, QWidget* parent = nullptr);
    // The running applications it offers, by name: the regular ones with an identifier, never the
    // program itself (its own process, whatever identifier the desktop knows it by).
    static std::vector<platform::RunningApplication> offeredApplications(std::vector<platform::RunningApplication> running,
                                                                         platform::ProcessID ownProcess);
    std::function<void(const platform::RunningApplication&)> onAddRunning;
    std::function<void()> onChoose;
    GlassPopupButton* popUp() const { return popUp_; }

private:
    std::vector<platform::RunningApplication> running_;
    GlassPopupButton* popUp_;
};

// The ways to create a rule, as a small window of the kit: the program's icon beside the title and
// the informative text, and one button per way, the first (the default, which Return presses) at
// the right and Cancel (Escape, the close button) at the left. Answers once, as an alert numbers
// its buttons: 1000 for the first.
class CreateGestureChooserDialog : public QDialog {
    Q_OBJECT
public:
    CreateGestureChooserDialog(const QString& message, const QString& informative, const std::vector<QString>& buttons,
                               QWidget* parent = nullptr);
    std::function<void(int response)> onAnswer;
    const std::vector<ModernGlassButton*>& buttons() const { return buttons_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    std::vector<ModernGlassButton*> buttons_;
    int response_ = -1;
};

// The optimizer's advice: one check box per rule that goes without use, with its stroke, name and
// reason, all ticked; Disable Selected (counting the ticked rules, off while none is) answers the
// ticked rules and closes, Dismiss closes without a change.
class GestureOptimizerDialog : public QDialog {
    Q_OBJECT
public:
    GestureOptimizerDialog(std::vector<GestureOptimizationRecommendation> advice, const std::vector<std::string>& reasons,
                           QWidget* parent = nullptr);
    std::function<void(const std::unordered_set<UUID>& ticked)> onDisable;
    const std::vector<QCheckBox*>& choices() const { return choices_; }
    ModernGlassButton* disableButton() const { return disable_; }
    ModernGlassButton* dismissButton() const { return dismiss_; }

private:
    void countTicked();

    std::vector<GestureOptimizationRecommendation> advice_;
    std::vector<QCheckBox*> choices_;
    ModernGlassButton* disable_;
    ModernGlassButton* dismiss_;
};

} // namespace morvane::app
