#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"
#include "Platform/Geometry.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// The home page's practice pad: a stroke drawn on it is recognised as the engine would and
// looked up among the global rules; nothing is run.
class HomeSandbox {
public:
    static constexpr std::string_view noPattern = "--";

    enum class Readout { waiting, unmatched, matched };
    struct Result {
        // "--" without a pattern.
        std::string pattern;
        std::optional<GestureRule> rule;
        Readout readout = Readout::waiting;
        bool operator==(const Result&) const = default;
    };

    HomeSandbox();
    // The segment length follows the minimum stroke distance, but at least 10.
    void applyConfiguration(const AppConfig& config);
    double minSegmentLength() const { return recognizer_.minSegmentLength; }
    // The whole stroke recognised afresh (canvas points, y down). A single point changes nothing.
    std::optional<Result> match(const std::vector<platform::Point>& points, const AppConfig& config);
    void reset();

    // The demonstration stroke of a hint chip's pattern for a canvas of the given size.
    static std::vector<platform::Point> demoPath(std::string_view pattern, double width, double height);

private:
    GestureRecognizer recognizer_;
    GestureRecognizer diagonalRecognizer_;
};

} // namespace morvane::app
