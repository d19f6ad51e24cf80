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
    // Only the case of this number (1 to 5, in the order printed), when above 0.
    int onlyCase = 0;
};

// Each case in an X session of its own (Xvfb, openbox, a private session bus, an editor in front),
// the program showing its windows on the server: with a tray (an XEmbed tray host started before
// it) and without one (its card in a window of its own); each with the settings window left open
// on its Home page; and a new user's walkthrough waiting at its first step. Prints, per case and
// count of windows, the main thread's wake-ups per second, the whole process's, and its CPU per
// second, with the threads that woke.
void measureIdleCases(const IdleCaseOptions& options, const std::function<bool(const std::filesystem::path&)>& prepareHome);

} // namespace xvfbbench
