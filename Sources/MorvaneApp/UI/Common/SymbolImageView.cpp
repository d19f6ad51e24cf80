#include "MorvaneApp/UI/Common/SymbolImageView.hpp"

#include "MorvaneApp/UI/Common/SymbolRegistry.hpp"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

#include <algorithm>

namespace morvane::app {

SymbolImageView::SymbolImageView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void SymbolImageView::setSymbol(const QString& name, double pointSize) {
    symbolName_ = name;
    pointSize_ = pointSize;
    update();
}

void SymbolImageView::setTint(std::optional<KitColor> tint) {
    tint_ = std::move(tint);
    update();
}

void SymbolImageView::paintEvent(QPaintEvent*) {
    if (symbolName_.isEmpty()) return;
    QPainter p(this);
    SymbolRegistry::drawCentred(p, symbolName_, pointSize_, QRectF(rect()), tint_.value_or(ModernTheme::label()).resolve(KitAppearance::of(this)),
                                devicePixelRatioF());
}

namespace ModernUI {

SymbolImageView* makeSymbolImageView(const QString& symbolName, double pointSize, KitColor tint, double slotSize, QWidget* parent) {
    auto* view = new SymbolImageView(parent);
    view->resize(int(slotSize), int(slotSize));
    configureSymbolImageView(view, symbolName, pointSize, std::move(tint));
    return view;
}

void configureSymbolImageView(SymbolImageView* view, const QString& symbolName, double pointSize, std::optional<KitColor> tint) {
    view->setSymbol(symbolName, pointSize);
    if (tint) view->setTint(std::move(tint));
}

void configurePlainTableView(QTableView* table, std::optional<int> rowHeight) {
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setAttribute(Qt::WA_TranslucentBackground);
    table->viewport()->setAutoFillBackground(false);
    table->setStyleSheet(QStringLiteral("QTableView{background:transparent;}"));
    if (rowHeight) table->verticalHeader()->setDefaultSectionSize(*rowHeight);
}

} // namespace ModernUI

} // namespace morvane::app
