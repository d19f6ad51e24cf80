#include "MorvaneApp/UI/Update/UpdateAlerts.hpp"

#include "MorvaneApp/UI/Common/AlertBoxes.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/KitPalette.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>

#include <memory>
#include <vector>

namespace morvane::app {

void applyUpdateAlertPalette(QWidget* box) { KitPalette::apply(box); }

namespace {

// A message box that takes the theme's colours again whenever its appearance changes.
class UpdateAlertBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override {
        if (event->type() == KitAppearance::changeEventType()) applyUpdateAlertPalette(this);
        return QMessageBox::event(event);
    }
    void showEvent(QShowEvent* event) override {
        applyUpdateAlertPalette(this);
        QMessageBox::showEvent(event);
    }
};

} // namespace

QMessageBox* makeUpdateAlertBox(const UpdateCheckOutcome& outcome, QWidget* parent) {
    const auto content = makeUpdateAlert(outcome);
    if (!content) return nullptr;
    auto* box = new UpdateAlertBox(parent);
    box->setObjectName("update.alert");
    applyUpdateAlertPalette(box);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(PlainText::cut(content->message, PlainText::lineLength));
    PlainText::setTexts(*box, QString::fromStdString(content->message), QString::fromStdString(content->informativeText));
    // Room for a sentence or two on a line, whatever the style's default width.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) informative->setMinimumWidth(360);
    std::vector<QAbstractButton*> buttons;
    for (std::size_t i = 0; i < content->buttons.size(); ++i) {
        // One role for all, so the buttons keep their order; Return and Escape are set below.
        buttons.push_back(box->addButton(AlertBoxes::buttonTitle(QString::fromStdString(content->buttons[i])), QMessageBox::ActionRole));
        buttons.back()->setObjectName(QStringLiteral("update.alert.button.%1").arg(i));
    }
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    box->setEscapeButton(content->escapeButton ? buttons[*content->escapeButton] : buttons.back());
    if (content->releaseNotes) {
        auto* notes = new QTextEdit(box);
        notes->setObjectName("update.alert.notes");
        notes->setReadOnly(true);
        notes->setPlainText(QString::fromStdString(*content->releaseNotes));
        notes->setFixedSize(460, 150);
        QFont font = notes->font();
        font.setPointSizeF(12);
        notes->setFont(font);
        notes->setFrameShape(QFrame::StyledPanel);
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
            // Under the texts, above the buttons.
            const int row = grid->rowCount() - 1;
            auto* buttonBox = grid->itemAtPosition(row, 0) ? grid->itemAtPosition(row, 0)->widget() : nullptr;
            if (buttonBox) grid->removeWidget(buttonBox);
            grid->addWidget(notes, row, 0, 1, grid->columnCount());
            if (buttonBox) grid->addWidget(buttonBox, row + 1, 0, 1, grid->columnCount());
        }
    }
    return box;
}

void presentUpdateAlert(const UpdateCheckOutcome& outcome, std::function<void(std::optional<std::size_t>)> answered) {
    QMessageBox* box = makeUpdateAlertBox(outcome);
    if (!box) {
        if (answered) answered(std::nullopt);
        return;
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    auto shared = std::make_shared<std::function<void(std::optional<std::size_t>)>>(std::move(answered));
    QObject::connect(box, &QDialog::finished, box, [box, shared](int) {
        std::optional<std::size_t> pressed;
        const auto buttons = box->buttons();
        if (auto* clicked = box->clickedButton()) {
            for (std::size_t i = 0;; ++i) {
                const QString name = QStringLiteral("update.alert.button.%1").arg(i);
                auto* button = box->findChild<QAbstractButton*>(name);
                if (!button) break;
                if (button == clicked) {
                    pressed = i;
                    break;
                }
            }
        }
        if (*shared) std::exchange(*shared, nullptr)(pressed);
    });
    // Quitting answers what is still open, as a close.
    if (auto* application = QCoreApplication::instance()) QObject::connect(application, &QCoreApplication::aboutToQuit, box, &QDialog::reject);
    // show(), not open(): open() makes the box window-modal, and a box without a parent window
    // then holds nothing, so the person could go on using the program as if nothing were asked.
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace morvane::app
