/*
 * Fills a combo box with the system actions and marks those that an availability function gives a
 * reason against. The reason is stored on the item, and the pop-up's own tool tip is then kept in
 * step with the current item.
 */
#include "MorvaneApp/UI/Common/SystemActionItems.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"

#include <QStandardItemModel>

namespace morvane::app {

SystemActionAvailability liveSystemActionAvailability() {
    return [](SystemActionType type) { return SystemCommands::unavailableReason(type); };
}

void markItemUnavailable(QComboBox* popup, int index, const QString& name, const std::string& reason) {
    if (!popup || index < 0 || index >= popup->count()) return;
    popup->setItemText(index, QString::fromStdString(L10n::tr("action.unavailable.menu_item", name.toStdString())));
    popup->setItemData(index, QString::fromStdString(reason), Qt::ToolTipRole);
    popup->setItemData(index, QString::fromStdString(reason), Qt::AccessibleDescriptionRole);
    // Only a standard item model, which a combo box has by default, lets the item be disabled
    // here; with another model the item gets its text and reason but keeps its flags.
    if (auto* items = qobject_cast<QStandardItemModel*>(popup->model())) {
        if (auto* item = items->item(index)) item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
}

void fillSystemActionPopup(QComboBox* popup, const SystemActionAvailability& availability) {
    if (!popup) return;
    for (const auto type : allSystemActionTypes()) {
        const QString name = QString::fromStdString(displayName(type));
        popup->addItem(name);
        // An empty function counts every action as available.
        const auto reason = availability ? availability(type) : std::nullopt;
        if (reason) markItemUnavailable(popup, popup->count() - 1, name, *reason);
    }
    // Comes after the loop: the first item added becomes current before its reason is stored.
    showCurrentItemReason(popup);
}

void showCurrentItemReason(QComboBox* popup) {
    if (!popup) return;
    QObject::connect(popup, &QComboBox::currentIndexChanged, popup,
                     [popup](int index) { popup->setToolTip(popup->itemData(index, Qt::ToolTipRole).toString()); });
    // The signal tells only of later changes, so the present item is read once here. With no
    // current item the tool tip becomes empty.
    popup->setToolTip(popup->itemData(popup->currentIndex(), Qt::ToolTipRole).toString());
}

} // namespace morvane::app
