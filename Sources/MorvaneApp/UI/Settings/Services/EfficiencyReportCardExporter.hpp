#pragma once

#include "MorvaneApp/AppState/SettingsServices/EfficiencyReportData.hpp"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <optional>

class QWidget;

namespace morvane::app {

// Draws the efficiency report as a fixed 1200 × 675 card and exports it: PNG bytes, an image, the
// clipboard (image/png) or a PNG file chosen in a save dialog. Main thread.
namespace EfficiencyReportCardExporter {

constexpr int cardWidth = EfficiencyReport::cardWidth;
constexpr int cardHeight = EfficiencyReport::cardHeight;

// The card (one point is one pixel); the same data always gives the same image.
QImage renderImage(const EfficiencyReportData& data);
std::optional<QByteArray> renderPNGData(const EfficiencyReportData& data);
// Replaces the clipboard with the card as image/png (and as an image for programs that want one).
bool copyToPasteboard(const EfficiencyReportData& data);
// "Fenro_Report_yyyyMMdd.png" for today.
QString defaultFileName();
// A save dialog limited to PNG, window-modal on `window` (free-standing without one); the file is
// written atomically. The completion gets true only when the file was written.
void saveToFile(const EfficiencyReportData& data, QWidget* window, std::function<void(bool)> completion);

} // namespace EfficiencyReportCardExporter
} // namespace morvane::app
