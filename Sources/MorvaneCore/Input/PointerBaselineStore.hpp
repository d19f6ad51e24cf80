#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

namespace morvane {

// The accelerations external mice had before this process changed them, kept in a file that only
// the owner can read, so that a run that crashes or is killed while a mouse carries a changed
// value can be undone by the next start (the system keeps the changed value otherwise, and the
// next run would take it for the device's own).
class PointerBaselineStore {
public:
    explicit PointerBaselineStore(std::filesystem::path file);
    // Where the program keeps it.
    static std::filesystem::path defaultFile();

    // Replaces the stored baselines (atomically); false when the file cannot be written.
    bool save(const std::map<std::uint64_t, std::int64_t>& baselines) const;
    // Nothing when there is no file (the last run restored everything) or it cannot be read.
    std::optional<std::map<std::uint64_t, std::int64_t>> load() const;
    void clear() const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

} // namespace morvane
