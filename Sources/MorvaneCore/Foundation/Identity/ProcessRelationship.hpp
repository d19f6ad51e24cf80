#pragma once

#include "Platform/Identifiers.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace morvane {

// Which processes belong to the same application family.
namespace ProcessRelationship {

// What the ancestry walk needs to know of one process.
struct ProcessFacts {
    platform::ProcessID parent = 0;
    // The executable's name.
    std::string name;
    // The process leads its session (its session id is its own pid).
    bool sessionLeader = false;
    // Started as a login shell (its first argument begins with "-").
    bool loginShell = false;
    bool operator==(const ProcessFacts&) const = default;
};

// The process table the walk reads; replaceable in tests.
struct ProcessTable {
    std::function<std::optional<ProcessFacts>(platform::ProcessID)> facts;
    platform::ProcessID ownPid = 0;
    // The installed workspace's processes; on the real desktop also the system's process table.
    static ProcessTable live();
};

// How many parents the walk climbs in each direction.
inline constexpr int maxGenerations = 6;

// The identifier of the application a bundle identifier belongs to: web-app shims, helper
// processes and product variants fold into their parent application's identifier; every other
// identifier comes back unchanged, letter case included.
std::string canonicalBundleId(std::string_view bundleIdentifier);

// Equal, or equal after folding, or one folds to the other.
bool isBundleRelated(std::string_view a, std::string_view b);
// Equal paths, or one lies inside the other.
bool isBundlePathNestedOrEqual(std::string_view a, std::string_view b);

// The parent of a process; none for a pid below 1 or an unknown process.
std::optional<platform::ProcessID> parentPID(platform::ProcessID pid, const ProcessTable& table = ProcessTable::live());
// Whether `ancestor` is one of the first 6 parents of `pid`. The walk stops at the session's root
// processes (session leaders, systemd, display managers, login shells): everything in a session
// descends from them, so descent through them relates nothing.
bool isProcessDescendant(platform::ProcessID pid, platform::ProcessID ancestor, const ProcessTable& table = ProcessTable::live());
// A process that starts everything of a session below it.
bool isSessionRoot(platform::ProcessID pid, const ProcessFacts& facts);

// The same process; one descending from the other (never our own children as us); the same
// canonical bundle identifier; or one application's bundle nested in the other's. Off the main
// thread, once the main thread's snapshot exists, the bundle test reads only that snapshot.
bool isRelated(platform::ProcessID a, platform::ProcessID b);
bool isRelated(platform::ProcessID a, platform::ProcessID b, const ProcessTable& table);

// Whether processes are of one process's family (isRelated), each asked once: a desktop lists
// many windows of few processes, and each answer walks the process table. Lives for one look
// through a window list.
class Family {
public:
    explicit Family(platform::ProcessID pid) : pid_(pid) {}
    bool operator()(platform::ProcessID other);

private:
    platform::ProcessID pid_;
    std::unordered_map<platform::ProcessID, bool> known_;
};

} // namespace ProcessRelationship

} // namespace morvane
