/*
 * Builds the logger's shared state on the first fenroLogState() call and routes file work onto its
 * serial queue; also makes the rules that frame reports.
 */
#include "MorvaneCore/Foundation/Logging/FenroLogState.hpp"

#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"

#include <syslog.h>

namespace morvane {
namespace {

std::string repeated(std::string_view piece, int count) {
    std::string text;
    // The size is in bytes: the heavy rule's character takes three in UTF-8, so 59 of them reserve
    // 177.
    text.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

} // namespace

std::string heavyRule() { return repeated("\u2550", 59); }
std::string lightRule() { return repeated("\u2500", 57); }

// Members initialise in declaration order, so isTestProcess and logDirectory must stay declared
// ahead of flightRecorder and fileWriter, which read them.
FenroLogState::FenroLogState()
    : isTestProcess(RuntimeStorage::isTestProcess()),
      logDirectory(RuntimeStorage::stateDirectory()),
      flightRecorder(!isTestProcess),
      systemLogMirror(LogIdentity::liveSystemLogMirror()),
      fileWriter(logDirectory),
      fileQueue(std::string(LogIdentity::productIdentifier) + ".logger", fileWriterIdleSeconds) {}

void FenroLogState::onFileQueue(std::function<void()> work) {
    if (isTestProcess) fileQueue.sync(work);
    else fileQueue.async(std::move(work));
}

FenroLogState& fenroLogState() {
    static FenroLogState* state = new FenroLogState(); // lives to process end
    return *state;
}

} // namespace morvane
