#pragma once

#include <QGraphicsOpacityEffect>
#include <QPointer>

class QWidget;

namespace morvane::app {

// A widget and its children drawn at an opacity: Qt's opacity effect, painted the same way (the
// widget rendered into a transparent pixmap, laid down at the opacity), except that the pixmap is
// its own for the one paint. Qt's effect files every such pixmap in the application's pixmap cache,
// where a widget's is never looked up again, and the entry keeps that cache's trimming timer waking
// the idle program every 10-30 s until it is gone. Installs itself on `target`, which owns it.
class KitOpacityEffect final : public QGraphicsOpacityEffect {
public:
    KitOpacityEffect(QWidget* target, double opacity);

protected:
    void draw(QPainter* painter) override;

private:
    QPointer<QWidget> target_;
};

} // namespace morvane::app
