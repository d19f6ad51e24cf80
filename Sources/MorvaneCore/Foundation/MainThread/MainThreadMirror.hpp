#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morvane {

// The few answers of the main thread's snapshot cache that code far below it reads off the main
// thread (the main display's top, a process's bundle identifier). The cache installs itself here
// when it is made, so these readers need not know it; before then nothing is mirrored, which reads
// the same as a cache not filled yet.
class MainThreadMirror {
public:
    // Null until the cache was made.
    static MainThreadMirror* installed();

    virtual bool hasInitializedSnapshot() const = 0;
    // The interface y of the main display's top edge; none before the displays were read.
    virtual std::optional<double> mainDisplayTop() const = 0;
    // The bundle identifier of the process, none when the process or its identifier is unknown.
    // A miss off the main thread asks for one refresh of the process table, as a snapshot read does.
    virtual std::optional<std::string> bundleIdentifierOf(std::int32_t pid) = 0;

protected:
    MainThreadMirror() = default;
    ~MainThreadMirror() = default;
    static void install(MainThreadMirror* mirror);
};

} // namespace morvane
