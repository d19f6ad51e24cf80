#pragma once

#include "MorvaneApp/AppState/Update/RemoteVersionPayload.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace morvane::app {

// The two builds a release lists: `primary` is `downloadUrl` (x86-64), `secondary` is
// `downloadUrlUniversal` (arm64); any other processor has no build.
enum class UpdateArchitecture { primary, secondary, unsupported };

struct UpdateInstallation {
    std::string version;
    std::int64_t build = 0;
    // The C library's version (major, minor, patch), against which `minOSVersion` is judged.
    std::array<int, 3> system{0, 0, 0};
    UpdateArchitecture architecture = UpdateArchitecture::primary;
    bool operator==(const UpdateInstallation&) const = default;
};

// `notConfigured`: the build names no update host, so it checks nothing and cannot update itself.
enum class UpdateFailure { network, invalidResponse, downloadOpenFailed, notConfigured };

struct UpdateCheckOutcome {
    enum class Kind { available, latest, requiresOS, noCompatibleBuild, failed, cancelled };
    Kind kind = Kind::cancelled;
    // available: the manifest and the validated download address.
    RemoteVersionPayload manifest;
    std::string url;
    // latest: the running version; requiresOS / noCompatibleBuild: the release's version.
    std::string version;
    // requiresOS: the manifest's minimum as written.
    std::string minimum;
    UpdateFailure failure = UpdateFailure::network;

    static UpdateCheckOutcome available(RemoteVersionPayload manifest, std::string url) {
        UpdateCheckOutcome o;
        o.kind = Kind::available;
        o.manifest = std::move(manifest);
        o.url = std::move(url);
        return o;
    }
    static UpdateCheckOutcome latest(std::string version) {
        UpdateCheckOutcome o;
        o.kind = Kind::latest;
        o.version = std::move(version);
        return o;
    }
    static UpdateCheckOutcome requiresOS(std::string version, std::string minimum) {
        UpdateCheckOutcome o;
        o.kind = Kind::requiresOS;
        o.version = std::move(version);
        o.minimum = std::move(minimum);
        return o;
    }
    static UpdateCheckOutcome noCompatibleBuild(std::string version) {
        UpdateCheckOutcome o;
        o.kind = Kind::noCompatibleBuild;
        o.version = std::move(version);
        return o;
    }
    static UpdateCheckOutcome failed(UpdateFailure failure) {
        UpdateCheckOutcome o;
        o.kind = Kind::failed;
        o.failure = failure;
        return o;
    }
    static UpdateCheckOutcome cancelled() { return {}; }

    bool operator==(const UpdateCheckOutcome&) const = default;
};

} // namespace morvane::app
