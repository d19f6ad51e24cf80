#pragma once

#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"

#include <vector>
#include <QAbstractButton>
#include <QComboBox>

#include <optional>

namespace morvane::app {

enum class ModernGlassButtonKind { primary, secondary, destructive };
enum class KitControlSize { mini, small, regular, large };

// The look of a glass button as a value: fill, border, shadow and text colour.
struct GlassButtonColors {
    QColor fill;
    QColor border;
    double borderWidth = 0.5;
    double shadowOpacity = 0;
    QColor text;
};
GlassButtonColors glassButtonColors(ModernGlassButtonKind kind, bool emphasizedSelection, const std::optional<KitColor>& customTint,
                                    const Appearance& appearance);
FontSpec glassButtonFont(KitControlSize size);
// The display size of a leading symbol of natural size (w, h) at the requested point size.
QSizeF leadingSymbolDisplaySize(double requestedSize, QSizeF natural);

// The kit's push button: a rounded glass look of one of three kinds, an optional leading symbol.
class ModernGlassButton : public QAbstractButton {
    Q_OBJECT
public:
    ModernGlassButton(const QString& title, ModernGlassButtonKind kind, QWidget* parent = nullptr);
    ModernGlassButtonKind kind() const { return kind_; }
    void setKind(ModernGlassButtonKind kind);
    void setCustomTintColor(std::optional<KitColor> tint);
    std::optional<KitColor> customTintColor() const { return customTint_; }
    void setEmphasizedSelection(bool emphasized);
    bool isEmphasizedSelection() const { return emphasized_; }
    void setControlSize(KitControlSize size);
    KitControlSize controlSize() const { return controlSize_; }
    void setLeadingSymbol(const QString& name, double symbolSize = 14);
    QString leadingSymbol() const { return symbol_; }
    QSizeF leadingSymbolImageSize() const { return symbolImageSize_; }
    double leadingSymbolSize() const { return leadingSymbolSize_; }
    // Disabled buttons draw at alpha 0.45 with unchanged colours.
    double contentAlpha() const { return isEnabled() ? 1.0 : 0.45; }
    GlassButtonColors colors() const;
    double measuredContentWidth() const;
    int repaintRequests() const { return repaints_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void requestRepaint();
    ModernGlassButtonKind kind_;
    std::optional<KitColor> customTint_;
    bool emphasized_ = false;
    KitControlSize controlSize_ = KitControlSize::regular;
    QString symbol_;
    QSizeF symbolImageSize_;
    double leadingSymbolSize_ = 14;
    int repaints_ = 0;
};

// Resizes any button to the width its title needs and answers that width; a glass button is
// padded by at least 20.
double fitWidthToTitle(QAbstractButton* button, double minWidth, double horizontalPadding);

// Widths of the columns of a button grid that share `total` (gaps already taken out): each column
// gets what its widest title needs and the rest is shared out evenly, in whole points, the last
// column taking what rounding leaves; when the titles need more than there is, the columns are
// equal and only then are the longest titles cut.
std::vector<double> columnWidthsForTitles(const std::vector<double>& neededWidths, double total);

// A pop-up menu button in the glass look with a drawn up-and-down chevron at its right end.
class GlassPopupButton : public QComboBox {
    Q_OBJECT
public:
    explicit GlassPopupButton(QWidget* parent = nullptr);
    // The chevron's frame and the title's rectangle for the current size.
    QRectF chevronFrame() const;
    QRectF titleRect() const;
    // The room the current item's icon takes before its title (none without an icon).
    double leadingIconWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A pop-up button changes its value only through its list: the arrow keys (and Home, End,
    // Page Up, Page Down) open the list at the current item, and the wheel scrolls the page
    // under it, so neither stores a choice the person did not make.
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

// A rounded button showing one of two titles by its expanded flag.
class ModernDisclosurePillButton : public QAbstractButton {
    Q_OBJECT
public:
    ModernDisclosurePillButton(const QString& expandTitle, const QString& collapseTitle, QWidget* parent = nullptr);
    bool isExpandedState() const { return expanded_; }
    void setExpandedState(bool expanded);
    void updateTitles(const QString& expand, const QString& collapse);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTitle();
    bool expanded_ = false;
    QString expandTitle_;
    QString collapseTitle_;
};

} // namespace morvane::app
