#pragma once

namespace morvane {

// The edge or corner a window is resized from.
enum class WindowResizeAnchor { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight };

} // namespace morvane
