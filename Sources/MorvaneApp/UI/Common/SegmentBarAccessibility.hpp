#pragma once

namespace morvane::app {

class ModernFilterSegmentBar;

// A segment bar's painted segments as assistive technology sees them: the bar a page tab list
// named by its chosen segment, each segment a page tab named by its title, selected while it is
// the chosen one and pressed to choose it.
namespace SegmentBarAccessibility {
// Makes Qt describe every segment bar this way; once per process.
void install();
// Tells assistive technology that the bar's chosen segment changed.
void selectionChanged(ModernFilterSegmentBar* bar);
} // namespace SegmentBarAccessibility

} // namespace morvane::app
