#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"

#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Host/SystemLog.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>

namespace morvane {
namespace {

std::string trimmed(std::string_view text) {
    auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

LogIdentity::MachineFacts readMachineFacts() {
    namespace SystemInfo = platform::SystemInfo;
    LogIdentity::MachineFacts facts;
    facts.productName = SystemInfo::hardwareModel();
    facts.machineId = SystemInfo::machineIdentifier(ApplicationIdentity::machineApplicationId).value_or("");
    facts.hostName = SystemInfo::hostName();
    facts.osVersion = SystemInfo::osVersion();
    // Without a processor name (some ARM kernels), the architecture.
    facts.cpuBrand = SystemInfo::cpuBrand().value_or(SystemInfo::machineArchitecture());
    facts.physicalMemoryBytes = SystemInfo::physicalMemory();
    return facts;
}

} // namespace

std::string LogIdentity::version() {
#ifdef FENRO_VERSION
    return FENRO_VERSION;
#else
    return "dev";
#endif
}

std::string LogIdentity::buildNumber() {
#ifdef FENRO_BUILD_NUMBER
    return FENRO_BUILD_NUMBER;
#else
    return "0";
#endif
}

const LogIdentity::MachineFacts& LogIdentity::machineFacts() {
    static const MachineFacts facts = readMachineFacts();
    return facts;
}

FenroLogState::SystemLogMirror LogIdentity::liveSystemLogMirror() {
    return [](FenroLog::Level level, std::string_view category, std::string_view /*message*/) {
        using SystemLevel = platform::SystemLog::Level;
        // Debug lines stay out of the system log, which keeps that type off by default; warnings
        // are filed as errors.
        SystemLevel systemLevel;
        switch (level) {
        case FenroLog::Level::debug: return;
        case FenroLog::Level::info: systemLevel = SystemLevel::info; break;
        case FenroLog::Level::warning:
        case FenroLog::Level::error: systemLevel = SystemLevel::error; break;
        case FenroLog::Level::fault: systemLevel = SystemLevel::fault; break;
        default: return;
        }
        // The system log has no private marking and other users' tools can read it, so the message
        // itself (paths, window titles) stays out: the entry shows the category and that a message
        // was written, as a private argument would read there.
        platform::SystemLog::write(systemLevel, category, "<private>");
    };
}

// ---- FenroLog's identifiers ---------------------------------------------------------------------------

std::string FenroLog::sanitizedModelIdentifier(std::string_view productName) {
    std::string result;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(productName.data());
    int32_t length = static_cast<int32_t>(productName.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) c = 0xFFFD; // an invalid sequence reads as the replacement character
        int8_t type = u_charType(c);
        bool keep = u_isalpha(c) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
        if (!keep) {
            result += '_';
            continue;
        }
        char encoded[4];
        int32_t at = 0;
        U8_APPEND_UNSAFE(encoded, at, c);
        result.append(encoded, static_cast<std::size_t>(at));
    }
    // No model name (a virtual machine without DMI data): name the platform instead.
    return result.empty() ? "Linux" : result;
}

std::string FenroLog::shortMachineIdentifier(std::string_view machineId, std::string_view hostName) {
    std::string source = trimmed(machineId);
    if (source.empty()) source = "unknown-" + std::string(hostName);
    std::string result;
    for (char c : source) {
        if (c == '-') continue;
        result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (result.size() == 8) break;
    }
    return result;
}

const std::string& FenroLog::hardwareModelIdentifier() {
    static const std::string value = sanitizedModelIdentifier(LogIdentity::machineFacts().productName);
    return value;
}

const std::string& FenroLog::machineIdentifier() {
    static const std::string value =
        shortMachineIdentifier(LogIdentity::machineFacts().machineId, LogIdentity::machineFacts().hostName);
    return value;
}

std::string FenroLog::cpuBrand() {
    const std::string& brand = LogIdentity::machineFacts().cpuBrand;
    return brand.empty() ? "unknown" : brand;
}

} // namespace morvane
