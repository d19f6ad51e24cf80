/*
 * Stores the text as the focused widget's accessible description; without a widget it does
 * nothing.
 */
#include "MorvaneApp/UI/Common/ScreenReaderAnnouncement.hpp"

#include <QString>
#include <QWidget>

namespace morvane::app {

void announceToScreenReader(QWidget* focused, const QString& text) {
    if (focused) focused->setAccessibleDescription(text);
}

} // namespace morvane::app
