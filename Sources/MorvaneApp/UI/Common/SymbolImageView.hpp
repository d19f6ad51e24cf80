#pragma once

#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include <QWidget>

#include <optional>

class QTableView;

namespace morvane::app {

// A symbol image in a square slot: centred, only ever scaled down, tinted.
class SymbolImageView : public QWidget {
    Q_OBJECT
public:
    explicit SymbolImageView(QWidget* parent = nullptr);
    QString symbolName() const { return symbolName_; }
    double pointSize() const { return pointSize_; }
    std::optional<KitColor> tint() const { return tint_; }
    void setSymbol(const QString& name, double pointSize);
    void setTint(std::optional<KitColor> tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    double pointSize_ = 13;
    std::optional<KitColor> tint_;
};

namespace ModernUI {
SymbolImageView* makeSymbolImageView(const QString& symbolName, double pointSize, KitColor tint, double slotSize, QWidget* parent = nullptr);
// The same set-up on an existing view; without a tint the view keeps its own.
void configureSymbolImageView(SymbolImageView* view, const QString& symbolName, double pointSize, std::optional<KitColor> tint);
// The plain table look: no grid, no headers, no background, the row height when given.
void configurePlainTableView(QTableView* table, std::optional<int> rowHeight);
} // namespace ModernUI

} // namespace morvane::app
