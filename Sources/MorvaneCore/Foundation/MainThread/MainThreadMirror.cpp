#include "MorvaneCore/Foundation/MainThread/MainThreadMirror.hpp"

#include <atomic>

namespace morvane {

namespace {
std::atomic<MainThreadMirror*> installedMirror{nullptr};
} // namespace

MainThreadMirror* MainThreadMirror::installed() { return installedMirror.load(std::memory_order_acquire); }

void MainThreadMirror::install(MainThreadMirror* mirror) { installedMirror.store(mirror, std::memory_order_release); }

} // namespace morvane
