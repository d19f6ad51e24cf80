#include "InstructionCounts.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <chrono>
#include <thread>
#include <vector>

namespace xvfbbench {

namespace fs = std::filesystem;

namespace {

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string InstructionCounts::wrapperFor(const std::string& binary) const {
    if (!run("command -v valgrind") || !run("command -v callgrind_control")) return {};
    std::error_code error;
    fs::create_directories(folder_, error);
    const fs::path script = folder_ / "fenro-under-callgrind";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nexec valgrind --tool=callgrind --separate-threads=yes --dump-instr=no --callgrind-out-file="
            << quoted((folder_ / "counts.%p").string()) << " " << quoted(binary) << " \"$@\"\n";
        if (!out) return {};
    }
    if (::chmod(script.c_str(), 0755) != 0) return {};
    return script.string();
}

bool InstructionCounts::zero(pid_t pid) const { return run("callgrind_control -z " + std::to_string(pid)); }

std::map<int, long long> InstructionCounts::read(pid_t pid) const {
    // One file a thread: "counts.<pid>.<dump>-<thread>", each with its "summary:" line; those of an
    // earlier dump go first.
    const std::string prefix = "counts." + std::to_string(pid) + ".";
    std::error_code error;
    std::vector<fs::path> earlier;
    for (const auto& entry : fs::directory_iterator(folder_, error)) {
        if (entry.path().filename().string().starts_with(prefix)) earlier.push_back(entry.path());
    }
    for (const auto& path : earlier) fs::remove(path, error);
    std::map<int, long long> out;
    if (!run("callgrind_control -d " + std::to_string(pid))) return out;
    // The files are written as the program gets to the request: read once two looks in a row find
    // the same threads with their totals.
    std::size_t lastCount = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        out.clear();
        for (const auto& entry : fs::directory_iterator(folder_, error)) {
            const std::string name = entry.path().filename().string();
            const auto dash = name.rfind('-');
            if (!name.starts_with(prefix) || dash == std::string::npos) continue;
            std::ifstream in(entry.path());
            // The dump's own sum: a file's "totals:" also carries costs from before a zeroing.
            for (std::string line; std::getline(in, line);) {
                if (!line.starts_with("summary:")) continue;
                out[std::atoi(name.c_str() + dash + 1)] = std::atoll(line.c_str() + 8);
                break;
            }
        }
        if (!out.empty() && out.size() == lastCount) break;
        lastCount = out.size();
    }
    return out;
}

} // namespace xvfbbench
