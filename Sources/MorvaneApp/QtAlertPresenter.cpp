#include "MorvaneApp/QtAlertPresenter.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace morvane::app {

bool QtAlertPresenter::hasKeyWindow() const { return QApplication::activeWindow() != nullptr; }

void QtAlertPresenter::present(const Alert& alert, bool asSheet, Completion completion) {
    const bool sheet = asSheet && hasKeyWindow();
    record(sheet ? "sheet" : "window", alert.message);
    auto* box = new QMessageBox(sheet ? QApplication::activeWindow() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(sheet ? Qt::WindowModal : Qt::ApplicationModal);
    box->setIcon(alert.style == Style::informational ? QMessageBox::Information
                 : alert.style == Style::warning      ? QMessageBox::Warning
                                                      : QMessageBox::Critical);
    box->setText(QString::fromStdString(alert.message));
    box->setInformativeText(QString::fromStdString(alert.informativeText));
    std::vector<QAbstractButton*> buttons;
    for (const auto& title : alert.buttons) {
        buttons.push_back(box->addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
    }
    auto shared = std::make_shared<Completion>(std::move(completion));
    QObject::connect(box, &QMessageBox::buttonClicked, box, [shared, buttons](QAbstractButton* clicked) {
        int response = firstButton;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i] == clicked) response = firstButton + static_cast<int>(i);
        }
        if (*shared) std::exchange(*shared, nullptr)(response);
    });
    box->open();
}

} // namespace morvane::app
