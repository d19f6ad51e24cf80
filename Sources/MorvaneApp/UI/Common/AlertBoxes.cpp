#include "MorvaneApp/UI/Common/AlertBoxes.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace morvane::app::AlertBoxes {

void fitToTexts(QMessageBox& box) {
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() - 160 : textWidth;
    QLabel* widest = nullptr;
    int widestWidth = 0;
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
        if (!label || label->text().isEmpty()) continue;
        const QFontMetricsF metrics(label->font());
        double natural = 0;
        for (const QString& line : label->text().split(u'\n')) natural = std::max(natural, metrics.horizontalAdvance(line));
        const int width = std::max(0, std::min({int(std::ceil(natural)) + 1, textWidth, room}));
        label->setMinimumWidth(width);
        if (!widest || width > widestWidth) widest = label, widestWidth = width;
    }
    // The title bar shows the window's title in the desktop's title font, which a program cannot
    // read: the application font in bold stands for it, with the bar's own chrome beside it.
    const QString title = box.windowTitle();
    if (title.isEmpty() || !widest) return;
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int titleNeeds = int(std::ceil(QFontMetricsF(titleFont).horizontalAdvance(title))) + titleBarChrome;
    // The icon's column and the margins take about this much beside the texts.
    const int besideTexts = box.icon() == QMessageBox::NoIcon ? 48 : 110;
    const int labelNeeds = std::min(titleNeeds - besideTexts, std::max(room, 0));
    if (labelNeeds > widestWidth) widest->setMinimumWidth(labelNeeds);
}

void makeCancelTheDefault(QMessageBox& box, QAbstractButton* cancel, QAbstractButton* confirm) {
    if (auto* push = qobject_cast<QPushButton*>(cancel)) box.setDefaultButton(push);
    box.setEscapeButton(cancel);
    if (auto* push = qobject_cast<QPushButton*>(confirm)) push->setAutoDefault(false);
}

} // namespace morvane::app::AlertBoxes
