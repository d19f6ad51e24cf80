#pragma once

#include "MorvaneCore/Foundation/Logging/FenroLogState.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// What the logger knows about the program and the machine: the product's reverse-domain identifier
// (queue label, system-log identity), the machine facts in file names and headers, and the live
// system-log mirror.
class LogIdentity {
public:
    LogIdentity() = delete;

    static constexpr std::string_view productIdentifier = "org.fenro.Fenro";

    // The program's version and build number: "dev" and "0" when the build did not stamp them.
    static std::string version();
    static std::string buildNumber();

    // The machine facts the logger shows, read once.
    struct MachineFacts {
        std::string productName; // hardware model
        std::string machineId;   // this program's identifier of the machine, never the raw machine id
        std::string hostName;
        std::string osVersion;   // human-readable operating-system version
        std::string cpuBrand;    // processor description
        std::uint64_t physicalMemoryBytes = 0;
        bool operator==(const MachineFacts&) const = default;
    };
    static const MachineFacts& machineFacts();

    // Mirrors a line to the system log with the product's identity and the level's priority.
    static FenroLogState::SystemLogMirror liveSystemLogMirror();
};

} // namespace morvane
