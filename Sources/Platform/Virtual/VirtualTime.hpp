#pragma once

namespace morvane::platform {

// Lets `seconds` pass for a caller that is waiting on the virtual desktop (an application that is
// slow to answer). On a virtual clock the clock is advanced, so tests never wait; on a real clock
// the calling thread sleeps.
void spendTime(double seconds);

} // namespace morvane::platform
