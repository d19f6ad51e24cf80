/*
 * Creates the one shared instance on first use, whichever thread asks.
 */
#include "MorvaneCore/Input/ClickHandBackThread.hpp"

namespace morvane {

ClickHandBackThread& ClickHandBackThread::shared() {
    static ClickHandBackThread thread;
    return thread;
}

} // namespace morvane
