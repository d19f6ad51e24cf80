/*
 * Writes the input of update tests: a small release tree on disk, and gzip-compressed tar archives
 * built entry by entry with libarchive. Archive entries come from memory, so the files, folders
 * and link targets they name need not exist.
 */
#include "Support/UpdateReleaseFixture.hpp"

#include "Platform/OnDemand/ArchiveOnDemand.hpp"

#include <fstream>
#include <sys/stat.h>

namespace morvane::testing {

void writeReleaseTree(const std::filesystem::path& root, const std::string& version, const std::string& id) {
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "lib");
    std::filesystem::create_directories(root / "share/applications");
    // The version is fixed in the script when the tree is written. The closing `exit 0` makes it
    // succeed even when the log variable is unset and the line before it fails.
    std::ofstream(root / "bin/fenro") << "#!/bin/sh\n"
                                         "[ -n \"$FENRO_TEST_LAUNCH_LOG\" ] && echo \"started " << version << "\" >> \"$FENRO_TEST_LAUNCH_LOG\"\n"
                                         "exit 0\n";
    ::chmod((root / "bin/fenro").c_str(), 0755);
    std::ofstream(root / "lib/libfenro-support.so") << "library of " << version << "\n";
    // The Exec placeholder is written as it stands, not replaced by a path.
    std::ofstream(root / "share/applications/fenro.desktop") << "[Desktop Entry]\nType=Application\nName=Fenro\nExec=@FENRO_EXECUTABLE@\n";
    std::ofstream(root / "fenro-release.json") << "{\"id\":\"" << id << "\",\"version\":\"" << version << "\",\"executable\":\"bin/fenro\"}";
}

void writeRawArchive(const std::filesystem::path& path, const std::vector<RawArchiveEntry>& entries) {
    archive* out = archive_write_new();
    // Filter and format have to be chosen before the archive is opened.
    archive_write_add_filter_gzip(out);
    archive_write_set_format_pax_restricted(out);
    archive_write_open_filename(out, path.c_str());
    for (const auto& raw : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, raw.name.c_str());
        // Keeps the permission bits with setuid, setgid and sticky, and drops file type bits:
        // 0100755 becomes 0755. The type comes from `raw.type` below.
        archive_entry_set_perm(entry, raw.mode & 07777);
        switch (raw.type) {
            case 'd': archive_entry_set_filetype(entry, AE_IFDIR); break;
            case 'l':
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, raw.content.c_str());
                break;
            // A hard link is a regular-file entry that names its target and has no data of its
            // own.
            case 'h':
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, raw.content.c_str());
                break;
            default:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The tar header records the size, so it must be known before the header is
                // written.
                archive_entry_set_size(entry, static_cast<la_int64_t>(raw.content.size()));
        }
        archive_write_header(out, entry);
        // For links the content is the target and already went out with the header; only files
        // have data to follow.
        if (raw.type == 'f' && !raw.content.empty()) archive_write_data(out, raw.content.data(), raw.content.size());
        archive_entry_free(entry);
    }
    // Closing writes the end-of-archive marker and flushes the gzip stream.
    archive_write_close(out);
    archive_write_free(out);
}

} // namespace morvane::testing
