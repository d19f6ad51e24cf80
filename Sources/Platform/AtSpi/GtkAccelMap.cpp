#include "Platform/AtSpi/GtkAccelMap.hpp"

#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

namespace morvane::platform::atspi {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view actionsPrefix = "<Actions>/";
// A map file lists a few hundred lines; anything far larger is no map file.
constexpr std::size_t fileSizeLimit = 1u << 20;
constexpr std::size_t cacheLimit = 32;

std::string lower(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string_view skipBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// A double-quoted text at the start of `text` (after blanks), its backslash escapes undone; the
// rest of the line after it.
std::optional<std::string> quoted(std::string_view& text) {
    text = skipBlanks(text);
    if (text.empty() || text.front() != '"') return std::nullopt;
    std::string value;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            value += text[++i];
        } else if (c == '"') {
            text.remove_prefix(i + 1);
            return value;
        } else {
            value += c;
        }
    }
    return std::nullopt;
}

bool usableName(std::string_view name) { return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos; }

std::string firstLineOf(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

AcceleratorsByAction parseAccelMap(std::string_view text) {
    AcceleratorsByAction accelerators;
    std::set<std::string> setByPerson; // lines not commented out: what the person chose wins
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = skipBlanks(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const bool isDefault = line.starts_with(';');
        if (isDefault) line = skipBlanks(line.substr(1));
        if (!line.starts_with("(gtk_accel_path")) continue;
        line.remove_prefix(std::string_view("(gtk_accel_path").size());
        const auto path = quoted(line);
        const auto accelerator = path ? quoted(line) : std::nullopt;
        if (!accelerator || !skipBlanks(line).starts_with(')') || !path->starts_with(actionsPrefix)) continue;
        std::string action = path->substr(actionsPrefix.size());
        if (action.empty()) continue;
        if (isDefault && setByPerson.contains(action)) continue;
        if (!isDefault) setByPerson.insert(action);
        if (accelerator->empty()) {
            accelerators.erase(action);
        } else {
            accelerators.insert_or_assign(std::move(action), *accelerator);
        }
    }
    return accelerators;
}

std::vector<fs::path> accelMapFiles(const fs::path& configHome, const std::vector<std::string>& names) {
    std::set<std::string> wanted;
    for (const auto& name : names) {
        if (usableName(name)) wanted.insert(lower(name));
        // An application id ("org.xfce.mousepad"): its last part names the folder.
        if (const auto dot = name.rfind('.'); dot != std::string::npos && usableName(name.substr(dot + 1))) wanted.insert(lower(name.substr(dot + 1)));
    }
    std::vector<fs::path> files;
    if (wanted.empty()) return files;
    std::error_code error;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(configHome, error), end; !error && it != end; it.increment(error)) {
        if (wanted.contains(lower(it->path().filename().string())) && it->is_directory(error)) folders.push_back(it->path());
    }
    std::ranges::sort(folders);
    for (const auto& folder : folders) {
        for (const char* name : {"accels.scm", "accels"}) {
            const auto file = folder / name;
            if (fs::is_regular_file(file, error)) files.push_back(file);
        }
    }
    return files;
}

namespace {

struct CachedFile {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    double modified = 0;
    std::uint64_t size = 0;
    std::shared_ptr<const AcceleratorsByAction> accelerators;
};

std::mutex cacheMutex;
std::map<fs::path, CachedFile>& cache() {
    static auto* files = new std::map<fs::path, CachedFile>();
    return *files;
}

} // namespace

std::shared_ptr<const AcceleratorsByAction> acceleratorsOfMapFile(const fs::path& file) {
    // Opened once, the link at its name not followed and a FIFO not waited for; what is read is
    // what was checked, whatever the name holds by then.
    auto opened = Files::openRegular(file, fileSizeLimit, Files::Links::refuse);
    if (!opened) return nullptr;
    const FileStatus& status = opened->status;
    {
        std::scoped_lock lock(cacheMutex);
        if (const auto it = cache().find(file); it != cache().end() && it->second.device == status.device &&
                                                it->second.inode == status.inode && it->second.modified == status.modificationDate &&
                                                it->second.size == status.size)
            return it->second.accelerators;
    }
    const auto text = Files::readOpened(opened->descriptor, file, fileSizeLimit);
    if (!text) return nullptr;
    auto accelerators = std::make_shared<const AcceleratorsByAction>(parseAccelMap(*text));
    std::scoped_lock lock(cacheMutex);
    if (cache().size() >= cacheLimit) cache().clear();
    cache()[file] = CachedFile{status.device, status.inode, status.modificationDate, status.size, accelerators};
    return accelerators;
}

std::shared_ptr<const AcceleratorsByAction> acceleratorsOfProcess(int pid) {
    if (pid <= 0) return nullptr;
    const fs::path process = fs::path("/proc") / std::to_string(pid);
    std::vector<std::string> names;
    std::error_code error;
    if (const auto executable = fs::read_symlink(process / "exe", error); !error) names.push_back(executable.filename().string());
    if (const auto command = firstLineOf(process / "comm"); !command.empty()) names.push_back(command);
    for (const auto& file : accelMapFiles(SystemInfo::configHome(), names)) {
        if (auto accelerators = acceleratorsOfMapFile(file); accelerators && !accelerators->empty()) return accelerators;
    }
    return nullptr;
}

} // namespace morvane::platform::atspi
