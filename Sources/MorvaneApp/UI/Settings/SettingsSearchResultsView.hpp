#pragma once

#include "MorvaneApp/AppState/Settings/SettingsSearchCatalogue.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;

namespace morvane::app {

class KitLabel;
class ModernGlassButton;
class SettingsSearchResultsView;

// One hit: the page's symbol, the setting's title and its place in the window.
class SettingsSearchResultCell : public QWidget {
public:
    explicit SettingsSearchResultCell(QWidget* parent = nullptr);
    void configure(const SettingsSearchEntry& entry);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QString titleText() const;
    QString pathText() const;
    std::function<bool()> onPress;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class SymbolImageView* symbol_;
    KitLabel* title_;
    KitLabel* path_;
    bool selected_ = false;
};

// The list of hits that takes the navigation's place in the sidebar while a query is typed: a
// count line and one row per hit, or an empty state with a button that ends the search.
class SettingsSearchResultsView : public QWidget {
public:
    explicit SettingsSearchResultsView(QWidget* parent = nullptr);

    std::function<void(const SettingsSearchEntry&)> onActivate;
    std::function<void()> onCancel;

    void update(const std::string& query, const std::vector<SettingsSearchEntry>& entries);
    void moveSelection(int delta);
    void activateSelection();
    std::optional<int> selectedRow() const { return selected_; }
    const std::vector<SettingsSearchEntry>& entries() const { return entries_; }
    const std::string& query() const { return query_; }
    QWidget* table() const { return table_; }
    SettingsSearchResultCell* cell(int row) const;
    KitLabel* countLabel() const { return countLabel_; }
    KitLabel* emptyTitle() const { return emptyTitle_; }
    ModernGlassButton* clearButton() const { return clearButton_; }
    // Called for VoiceOver-style announcements of the selected hit while the focus is in the field.
    std::function<void(const QString& text)> announce;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layOut();
    void select(int row);
    void scrollRowIntoView(int row);

    QScrollArea* scroll_;
    QWidget* table_;
    KitLabel* countLabel_;
    KitLabel* emptyTitle_;
    KitLabel* emptyHint_;
    ModernGlassButton* clearButton_;
    std::vector<SettingsSearchResultCell*> cells_;
    std::string query_;
    std::vector<SettingsSearchEntry> entries_;
    std::optional<int> selected_;
};

// The outline drawn over a revealed setting; it lets every click through.
class SettingsSearchHighlight : public QWidget {
public:
    explicit SettingsSearchHighlight(QWidget* target);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A page whose collapsed sections can hold search targets: asked to open the one holding the
// target before the reveal looks at it.
class SettingsSearchRevealPreparing {
public:
    virtual ~SettingsSearchRevealPreparing() = default;
    virtual void prepareToRevealSearchTarget(QWidget* target) = 0;
};

// Scrolls the page to the view whose object name is the anchor and outlines it for 1.6 seconds
// (a page entry: scrolls to the top). False when there is an anchor that no visible view carries.
bool revealSettingsSearchTarget(const std::optional<std::string>& anchorID, QWidget* page);
// The highlight the last reveal added, while it lives.
SettingsSearchHighlight* activeSettingsSearchHighlight();
inline constexpr double settingsSearchHighlightDuration = 1.6;
// The first view of a depth-first walk (the view itself first) named `anchor`.
QWidget* settingsSearchAnchorView(const QString& anchor, QWidget* root);

} // namespace morvane::app
