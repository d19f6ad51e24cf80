#pragma once

// The whole-program benchmark's idle cases: what the program costs while nobody touches it, on
// the desktops a person has and with its windows left open.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace xvfbbench {

struct IdleCaseOptions {
    std::string binary;
    // Seconds after the start (and after a window was opened) before the measure begins.
    int warmupSeconds = 8;
    int seconds = 10;
    // Each case is measured again with this many extra small windows on the desktop.
    std::vector<int> windowCounts{0};
    // When set, a screenshot of each case is written there at the end of its measure.
    std::filesystem::path screenshots;
    // Only the cases of these numbers (from 1, in the order printed); every case when empty or 0.
    std::vector<int> onlyCases;
};

// Each case in an X session of its own (Xvfb, openbox, a private session bus, an editor in front),
// the program showing its windows on the server: with a tray (an XEmbed tray host started before
// it) and without one (its card in a window of its own); each with the settings window left open
// on its Home page; a new user's walkthrough waiting at each of its six steps (moved on with
// Return, as the primary button takes it); the settings window left open on each of its other
// pages (reached through its search field: Ctrl+F, the page's name, Return). Prints, per case and
// count of windows, the main thread's wake-ups per second, the whole process's, and its CPU per
// second, with the threads that woke.
void measureIdleCases(const IdleCaseOptions& options, const std::function<bool(const std::filesystem::path&)>& prepareHome);

} // namespace xvfbbench
