#pragma once

#include <filesystem>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

namespace morvane::testing {

// Runs `body` on a thread of its own with a mount namespace of its own, where `folder` is a
// small tmpfs (a disk that fills at once); false when this process may not make one.
inline bool onSmallFileSystem(const std::filesystem::path& folder, const std::function<void()>& body, const char* size = "size=256k") {
    bool made = false;
    std::thread([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, size) != 0) return;
        made = true;
        body();
        ::umount2(folder.c_str(), MNT_DETACH);
    }).join();
    return made;
}

} // namespace morvane::testing
