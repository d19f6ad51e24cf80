#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morvane::testing {

// Writes a small install tree at `root`: bin/fenro (a shell script that records its version in
// `$FENRO_TEST_LAUNCH_LOG` when set), lib/, share/ and the identity file for `version`.
void writeReleaseTree(const std::filesystem::path& root, const std::string& version, const std::string& id);

// A tar.gz whose entries are given one by one: (name, content, type 'f' file, 'd' folder, 'l'
// symlink to content, 'h' hard link to content), with `mode`.
struct RawArchiveEntry {
    std::string name;
    std::string content;
    char type = 'f';
    unsigned mode = 0644;
};
void writeRawArchive(const std::filesystem::path& archive, const std::vector<RawArchiveEntry>& entries);

} // namespace morvane::testing
