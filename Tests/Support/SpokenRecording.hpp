#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane::testing {

// Writes 16-bit PCM mono samples at 16 kHz as a WAVE file.
void writeWave(const std::filesystem::path& path, const std::vector<std::int16_t>& samples);

// Speaks `words` with espeak-ng (US English) into a 16 kHz mono recording at `path`, with
// `quietSeconds` of silence before and after, as a microphone hears a person in a quiet room.
// False when espeak-ng is missing (scripts/setup --tests installs it).
bool speakInto(const std::filesystem::path& path, const std::string& words, double quietSeconds = 0.5);

} // namespace morvane::testing
