#pragma once

#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include <QScrollArea>
#include <QWidget>

#include <optional>

namespace morvane::app {

// A rounded surface filled with the theme's card background, or an override fill.
class LiquidGlassSurfaceView : public QWidget {
    Q_OBJECT
public:
    LiquidGlassSurfaceView(QRectF frame, double cornerRadius, QWidget* parent = nullptr);
    double cornerRadius() const { return cornerRadius_; }
    std::optional<KitColor> overrideFillColor() const { return overrideFill_; }
    void setOverrideFillColor(std::optional<KitColor> color);
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cornerRadius_;
    std::optional<KitColor> overrideFill_;
};

// The card every page section sits in: its glass surface, a hairline border (0.75 with a semantic
// colour, 1 with increased contrast), content laid out from the top.
class ModernCardBox : public QWidget {
    Q_OBJECT
public:
    ModernCardBox(QRectF frame, double cornerRadius, QWidget* parent = nullptr);
    LiquidGlassSurfaceView* glassSurface() const { return surface_; }
    std::optional<KitColor> semanticBorderColor() const { return semanticBorder_; }
    virtual void setSemanticBorderColor(std::optional<KitColor> color);
    std::optional<KitColor> semanticFillColor() const { return semanticFill_; }
    virtual void setSemanticFillColor(std::optional<KitColor> color);
    virtual void refreshSemanticColors();
    double borderWidth() const;
    QColor borderColor() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    double cornerRadius_;
    LiquidGlassSurfaceView* surface_;
    QWidget* border_ = nullptr;
    std::optional<KitColor> semanticBorder_;
    std::optional<KitColor> semanticFill_;
};
// Qt lays out from the top already: the flipped card is the card.
using FlippedModernCardBox = ModernCardBox;
using FlippedDocumentView = QWidget;

// How far a chip's symbol sits from its edges.
QPointF iconChipImageInset(double width, double height, double symbolSize);

// A small rounded chip holding a symbol on a faint wash of its tint.
class ModernIconChipView : public QWidget {
    Q_OBJECT
public:
    ModernIconChipView(const QString& iconName, KitColor tint, double chipSize, double symbolSize, QWidget* parent = nullptr);
    KitColor tintColor() const { return tint_; }
    QColor washColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    KitColor tint_;
    double symbolSize_;
};

class ModernHairlineDivider : public QWidget {
    Q_OBJECT
public:
    explicit ModernHairlineDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(-1, 1); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An empty backdrop that draws nothing.
class GlassAmbientBackdropView : public QWidget {
    Q_OBJECT
public:
    explicit GlassAmbientBackdropView(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
};

// A page's scroll view: vertical only, no frame, no background, thin scroll bars shown while
// needed.
class ModernOverlayScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit ModernOverlayScrollView(QWidget* parent = nullptr);

protected:
    // A page lays its document out with a frame at (0, 0): the document goes back to where the bars
    // say it is scrolled, so a relayout after a click never shows the top under bars left at the
    // bottom.
    bool eventFilter(QObject* watched, QEvent* event) override;
};
namespace ModernUI {
ModernOverlayScrollView* makeOverlayScrollView(QWidget* parent = nullptr);
// A page's document inside its scroll view: named, at its first size, laid out by the page (the
// view does not resize it) and transparent, so the page's own backdrop shows through.
QWidget* makeScrolledDocument(QScrollArea* scrollView, const QString& objectName, QSize size);
void configureOverlayScrollView(QScrollArea* scrollView);
// The kit's thin, translucent scroll bars on any scrolling view (a text view's too).
void styleThinScrollBars(QAbstractScrollArea* scrollView);
// A page whose column keeps a least width, in a page narrower than the column and its margins
// (24 each side): the scroll view scrolls sideways too, and the column starts at the left margin
// of a document that wide. Answers whether it does; otherwise the bar across stays off.
bool scrollColumnSidewaysWhenNarrower(QScrollArea* scrollView, double pageWidth, double columnWidth);
} // namespace ModernUI

// Hosts a table inside a page that scrolls as a whole: it never scrolls and hands the wheel on.
class NonScrollingTableScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit NonScrollingTableScrollView(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace morvane::app
