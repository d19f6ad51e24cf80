#include "MorvaneApp/AppState/Editor/StrokePreview.hpp"

#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvane::app::StrokePreview {

using platform::Point;

namespace {
struct Box {
    double minX, maxX, minY, maxY;
};
Box boxOf(const std::vector<Point>& points) {
    Box b{points[0].x, points[0].x, points[0].y, points[0].y};
    for (const auto& p : points) {
        b.minX = std::min(b.minX, p.x);
        b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}
} // namespace

std::vector<Point> fittedDisplayPoints(const std::vector<Point>& points, const platform::Rect& bounds) {
    if (points.size() < 2 || bounds.size.width <= 36 || bounds.size.height <= 36) return points;
    const auto [minX, maxX, minY, maxY] = boxOf(points);
    const auto safe = bounds.grown(-10);
    // Both corners inside (the far edges count as inside: a stroke exactly 10 from the edge stays).
    const auto inside = [&](double x, double y) {
        return x >= safe.minX() && x <= safe.maxX() && y >= safe.minY() && y <= safe.maxY();
    };
    if (inside(minX, minY) && inside(maxX, maxY)) return points;
    const auto fit = bounds.grown(-16);
    const double extentW = std::max(maxX - minX, 1.0);
    const double extentH = std::max(maxY - minY, 1.0);
    const double scale = std::min({fit.size.width / extentW, fit.size.height / extentH, 1.0});
    double originX = 0, originY = 0;
    if (scale < 1) {
        originX = fit.minX() + fit.size.width / 2 - extentW * scale / 2;
        originY = fit.minY() + fit.size.height / 2 - extentH * scale / 2;
    } else {
        const double boxW = maxX - minX, boxH = maxY - minY;
        originX = std::max(fit.minX(), minX);
        if (originX + boxW > fit.maxX()) originX = fit.maxX() - boxW;
        originY = std::max(fit.minY(), minY);
        if (originY + boxH > fit.maxY()) originY = fit.maxY() - boxH;
    }
    std::vector<Point> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back({(p.x - minX) * scale + originX, (p.y - minY) * scale + originY});
    return out;
}

std::vector<Point> strokePreviewPoints(std::string_view pattern, double width, double height) {
    if (pattern.empty() || !GesturePattern::isValid(pattern)) return {};
    const double w = std::max(width, 180.0), h = std::max(height, 54.0);
    const Point centre{w / 2, h / 2};
    if (pattern == GesturePattern::circleToken) {
        const double radius = 0.34 * std::min(w, h);
        std::vector<Point> circle;
        for (int k = 0; k <= 24; ++k) {
            const double angle = double(k) / 24 * 2 * std::numbers::pi - std::numbers::pi / 2;
            circle.push_back({std::cos(angle) * radius + centre.x, std::sin(angle) * radius + centre.y});
        }
        return circle;
    }
    std::vector<Point> path{{0, 0}};
    Point at{0, 0};
    const auto step = [&](double dx, double dy) {
        at = {at.x + dx, at.y + dy};
        path.push_back(at);
    };
    // Byte by byte: the letters are one byte, the diagonal arrows three (U+2196 to U+2199).
    for (std::size_t i = 0; i < pattern.size();) {
        const auto rest = pattern.substr(i);
        if (rest.starts_with("↖")) step(-0.78, -0.78), i += 3;
        else if (rest.starts_with("↗")) step(0.78, -0.78), i += 3;
        else if (rest.starts_with("↙")) step(-0.78, 0.78), i += 3;
        else if (rest.starts_with("↘")) step(0.78, 0.78), i += 3;
        else {
            switch (pattern[i]) {
            case 'U': step(0, -1); break;
            case 'D': step(0, 1); break;
            case 'L': step(-1, 0); break;
            case 'R': step(1, 0); break;
            default: break;
            }
            ++i;
        }
    }
    if (path.size() < 2) return {};
    const auto [minX, maxX, minY, maxY] = boxOf(path);
    const double rangeX = maxX - minX, rangeY = maxY - minY;
    const double spanX = std::max(rangeX, 0.001), spanY = std::max(rangeY, 0.001);
    const double availableW = std::min(w - 72, 260.0);
    const double availableH = std::max(h - 34, 32.0);
    double scale = 0;
    if (rangeX < 0.01) scale = std::min(availableH / spanY, 96.0);
    else if (rangeY < 0.01) scale = std::min(availableW / spanX, 130.0);
    else scale = std::min(availableW / spanX, availableH / spanY);
    const Point boxCentre{(minX + maxX) / 2, (minY + maxY) / 2};
    std::vector<Point> out;
    out.reserve(path.size());
    for (const auto& p : path) out.push_back({(p.x - boxCentre.x) * scale + centre.x, (p.y - boxCentre.y) * scale + centre.y});
    return out;
}

} // namespace morvane::app::StrokePreview
