/*
 * Caps Qt's global thread pool at one thread that expires after 500 idle milliseconds.
 */
#include "MorvaneApp/QtDrawingHelpers.hpp"

#include <QThreadPool>

namespace morvane::app {

void limitQtDrawingHelpers() {
    auto* pool = QThreadPool::globalInstance();
    if (!pool) return;
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(500);
}

} // namespace morvane::app
