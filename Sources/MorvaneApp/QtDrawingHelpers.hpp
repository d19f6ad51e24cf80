#pragma once

namespace morvane::app {

// Qt's raster engine splits every fill taller than about a hundred lines over its global pool, as
// many threads as there are cores, while the main thread waits for them; the first frames of the
// card and the walkthrough started five to fifteen of them, each kept for seconds after. This lets
// one helper do that work (the main thread waits either way) and go half a second after its last
// fill. Call once, with the application object made.
void limitQtDrawingHelpers();

} // namespace morvane::app
