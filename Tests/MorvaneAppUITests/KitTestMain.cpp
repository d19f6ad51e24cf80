// The interface kit's tests run their widgets for real on Qt's offscreen platform, with the fonts
// pinned (DejaVu Sans, and Noto Sans CJK for the Chinese and Japanese glyphs) so that renders and
// text measures are the same on every machine.
#include "KitTestSupport.hpp"

#include "MorvaneApp/UI/Common/KeyboardRouting.hpp"
#include "MorvaneApp/UI/Common/ToggleAccessibility.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QApplication>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace morvane::app::testing {

QImage renderWidget(QWidget* widget, double scale, QColor backdrop) {
    QImage image(QSize(int(std::ceil(widget->width() * scale)), int(std::ceil(widget->height() * scale))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(backdrop);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor pixelAt(const QImage& image, QPointF point) {
    const double s = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * s), int(point.y() * s));
}

bool near(const QColor& a, const QColor& b, int t) {
    return std::abs(a.red() - b.red()) <= t && std::abs(a.green() - b.green()) <= t && std::abs(a.blue() - b.blue()) <= t;
}

bool clickAsThePointer(QWidget* control) {
    QWidget* top = control->window();
    const QPoint at = control->mapTo(top, control->rect().center());
    QWidget* found = top->childAt(at);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
    return found && (found == control || control->isAncestorOf(found));
}

QColor over(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)), float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)), 1.0f);
}

void unplugGeneralSettingsPages() {
    for (auto page : {SettingsSearchPage::mouseScroll, SettingsSearchPage::triggerFeedback, SettingsSearchPage::excludedApps, SettingsSearchPage::general})
        SettingsWindow::registerPageFactory(page, nullptr);
}

void releaseTestMouseButtons() {
    // A release of each held button, as the pointer would send it, to a widget that takes it.
    struct Sink : QWidget {
        void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    } sink;
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton})
        if (QTestPrivate::qtestMouseButtons.testFlag(button)) QTest::mouseRelease(&sink, button);
}

} // namespace morvane::app::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    morvane::LocalizationManager::shared().setLanguage(morvane::AppLanguage::en);
    QFont::insertSubstitutions(QStringLiteral("DejaVu Sans"), {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Symbola")});
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    // The application-wide rules the program's application object sets.
    morvane::app::installReturnPressesFocusedButton();
    morvane::app::ToggleAccessibility::install();
    return RUN_ALL_TESTS();
}
