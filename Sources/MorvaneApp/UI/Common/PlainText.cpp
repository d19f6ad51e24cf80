#include "MorvaneApp/UI/Common/PlainText.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace morvane::app::PlainText {
namespace {

constexpr auto textLabelName = "qt_msgbox_label";
constexpr auto informativeLabelName = "qt_msgbox_informativelabel";

// Shows each widget's own tool tip through toolTip(): the filter sees the tip before the widget
// would show it as Qt reads it. A widget that shows tips of its own (none set with setToolTip)
// is left to do so.
class PlainToolTips final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        const QString tip = widget->toolTip();
        if (tip.isEmpty()) return false;
        const QString shown = PlainText::toolTip(tip);
        if (shown == tip) return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), shown, widget, QRect(), widget->toolTipDuration());
        event->accept();
        return true;
    }
};

} // namespace

QString cut(const QString& text, qsizetype limit) {
    limit = std::max<qsizetype>(limit, 1);
    if (text.size() <= limit) return text;
    qsizetype end = limit - 1;
    if (end > 0 && text.at(end - 1).isHighSurrogate()) --end;
    return text.left(end) + QChar(0x2026);
}

QString cut(std::string_view utf8, qsizetype limit) {
    // A character takes at most four bytes and one or two units: this many bytes hold more than
    // the cut keeps, and a character split at their end falls beyond it.
    const auto bytes = std::min(utf8.size(), static_cast<std::size_t>(std::max<qsizetype>(limit, 1)) * 4 + 4);
    return cut(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(bytes)), limit);
}

QString breakableWords(const QString& text, qsizetype run) {
    constexpr QChar zeroWidthSpace(0x200B);
    QString broken;
    broken.reserve(text.size());
    qsizetype inWord = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        inWord = c.isSpace() || c == zeroWidthSpace ? 0 : inWord + 1;
        broken.append(c);
        // Never between the halves of a character.
        if (inWord >= run && !c.isHighSurrogate() && i + 1 < text.size() && !text.at(i + 1).isSpace()) {
            broken.append(zeroWidthSpace);
            inWord = 0;
        }
    }
    return broken;
}

void setText(QLabel& label, const QString& text, qsizetype limit) {
    label.setTextFormat(Qt::PlainText);
    label.setText(cut(text, limit));
}

void setTexts(QMessageBox& box, const QString& text, const QString& informative, qsizetype limit) {
    // The format goes first: a label given markup in Qt's guessing mode parses it at once.
    box.setTextFormat(Qt::PlainText);
    box.setText(cut(text, lineLength));
    if (auto* label = box.findChild<QLabel*>(QString::fromLatin1(textLabelName))) label->setWordWrap(true);
    if (informative.isEmpty()) return box.setInformativeText({});
    // The box makes its informative label with the first such text.
    box.setInformativeText(QStringLiteral(" "));
    if (auto* label = box.findChild<QLabel*>(QString::fromLatin1(informativeLabelName))) label->setTextFormat(Qt::PlainText);
    box.setInformativeText(cut(informative, limit));
}

QString toolTip(const QString& text, qsizetype limit) {
    const QString shown = cut(text, limit);
    return Qt::mightBeRichText(shown) ? Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal) : shown;
}

void installPlainToolTips(QCoreApplication* application) {
    static const QString name = QStringLiteral("fenro.plainToolTips");
    if (!application || application->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* filter = new PlainToolTips(application);
    filter->setObjectName(name);
    application->installEventFilter(filter);
}

} // namespace morvane::app::PlainText
