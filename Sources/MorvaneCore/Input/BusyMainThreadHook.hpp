#pragma once

namespace morvane {

// Installs the end-to-end rows' way to keep the main thread busy (BusyMainThreadHook.cpp), when
// the environment asks for it; nothing otherwise. Main thread, once.
void installBusyMainThreadHookForTests();

} // namespace morvane
