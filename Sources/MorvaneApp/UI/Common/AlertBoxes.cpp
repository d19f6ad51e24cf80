#include "MorvaneApp/UI/Common/AlertBoxes.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace morvane::app::AlertBoxes {
namespace {

// The text broken into lines of at most `width`, between words where it can, anywhere in a word
// longer than a line.
QString brokenIntoLines(const QString& text, const QFont& font, double width) {
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.push_back(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        if (paragraph.isEmpty()) lines.push_back({});
    }
    return lines.join(u'\n');
}

} // namespace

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
        // The box's text keeps to one line while the box is narrower than half the screen, which
        // would cut a longer one at the right: it comes in lines of the width.
        if (std::string_view(name) == "qt_msgbox_label" && width < natural) label->setText(brokenIntoLines(label->text(), label->font(), width));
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

QString buttonTitle(const QString& text) {
    QString title = text;
    return title.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void makeCancelTheDefault(QMessageBox& box, QAbstractButton* cancel, QAbstractButton* confirm) {
    if (auto* push = qobject_cast<QPushButton*>(cancel)) box.setDefaultButton(push);
    box.setEscapeButton(cancel);
    if (auto* push = qobject_cast<QPushButton*>(confirm)) push->setAutoDefault(false);
}

} // namespace morvane::app::AlertBoxes
