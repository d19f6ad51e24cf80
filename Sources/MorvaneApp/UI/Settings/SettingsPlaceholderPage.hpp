#pragma once

#include "MorvaneApp/AppState/Settings/SettingsSearchCatalogue.hpp"

#include <QWidget>

namespace morvane::app {

// The page shown for a sidebar entry whose page is not part of the program yet: its symbol and
// its title, nothing else.
class SettingsPlaceholderPage : public QWidget {
public:
    explicit SettingsPlaceholderPage(SettingsSearchPage page, QWidget* parent = nullptr);
    SettingsSearchPage page() const { return page_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SettingsSearchPage page_;
    QWidget* icon_;
    QWidget* title_;
};

} // namespace morvane::app
