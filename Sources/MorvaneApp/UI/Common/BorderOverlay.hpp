#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace morvane::app {

// A rounded border drawn over a container's content that never takes clicks: width, colour and
// radius come from its owner at each paint, so they follow the appearance.
class BorderOverlay : public QWidget {
public:
    struct Look {
        std::function<double()> width;
        std::function<QColor()> color;
        std::function<double()> radius;
    };
    BorderOverlay(QWidget* owner, Look look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

} // namespace morvane::app
