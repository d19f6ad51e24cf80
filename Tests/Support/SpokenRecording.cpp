/*
 * Makes speech recordings for tests: espeak-ng speaks into a scratch file beside the target,
 * WaveFileSource reads the samples back, and writeWave stores them again with silence on both
 * sides.
 */
#include "Support/SpokenRecording.hpp"

#include "Platform/Speech/WaveFileSource.hpp"

#include <cstdlib>
#include <fstream>

namespace morvane::testing {

void writeWave(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts what follows its own field: 36 header bytes plus two per sample, so
    // 16000 samples give 32036.
    u32(36 + static_cast<std::uint32_t>(samples.size() * 2));
    out.write("WAVEfmt ", 8);
    // A 16-byte format chunk: PCM, one channel, 16000 samples and 32000 bytes a second, 2 bytes a
    // frame, 16 bits a sample.
    u32(16), u16(1), u16(1), u32(16000), u32(32000), u16(2), u16(16);
    out.write("data", 4);
    u32(static_cast<std::uint32_t>(samples.size() * 2));
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

bool speakInto(const std::filesystem::path& path, const std::string& words, double quietSeconds) {
    const auto spoken = path.string() + ".espeak.wav";
    const std::string command = "espeak-ng -v en-us -s 140 -w '" + spoken + "' '" + words + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    const auto samples = platform::WaveFileSource::read(spoken);
    // Removed before the check below, so a failed read leaves no scratch file either.
    std::filesystem::remove(spoken);
    if (!samples) return false;
    // Half a second gives 8000 zero samples, used once before and once after the speech.
    const std::vector<std::int16_t> quiet(static_cast<std::size_t>(quietSeconds * 16000), 0);
    std::vector<std::int16_t> recording = quiet;
    recording.insert(recording.end(), samples->begin(), samples->end());
    recording.insert(recording.end(), quiet.begin(), quiet.end());
    writeWave(path, recording);
    return true;
}

} // namespace morvane::testing
