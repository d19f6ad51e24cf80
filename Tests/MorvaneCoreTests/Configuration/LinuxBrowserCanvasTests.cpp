#include "MorvaneCore/Configuration/BuiltInAppCatalogs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace morvane {
namespace {

// A right-button drag on a web canvas passes through in the browsers of this desktop, known by the
// identifier a running browser has here (the identity table's, else its desktop entry id); the
// other system's browsers, which no Linux program is known by, are not listed.
TEST(LinuxBrowserCanvasTests, TheBrowsersOfThisDesktopPassACanvasDragThrough) {
    const struct {
        const char* identifier;
        bool browser;
    } cases[] = {
        {"org.mozilla.firefox", true},
        {"org.mozilla.firefoxdeveloperedition", true},
        {"com.google.Chrome", true},
        {"org.chromium.Chromium", true},
        {"com.microsoft.edgemac", true},
        {"com.brave.Browser", true},
        {"org.gnome.Epiphany", true},
        {"org.kde.falkon", true},
        {"librewolf", true},
        {"io.gitlab.librewolf-community", true},
        {"one.ablaze.floorp", true},
        {"com.apple.Safari", false},
        {"com.apple.SafariTechnologyPreview", false},
        {"company.thebrowser.Browser", false},
        {"com.kagi.kagimacos", false},
        {"org.gnome.Nautilus", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(WebCanvasBypassCatalog::isBrowserBundle(std::string(c.identifier)), c.browser);
        EXPECT_EQ(WebCanvasBypassCatalog::shouldBypassRightClickGesture(std::string(c.identifier), "Board – Excalidraw", true,
                                                                       WebCanvasBypassCatalog::defaultKeywords()),
                  c.browser);
    }
}

// The answers kept between presses follow the identifier asked about, whatever was asked before.
TEST(LinuxBrowserCanvasTests, RepeatedQuestionsFollowTheIdentifier) {
    const struct {
        const char* identifier;
        bool browser;
    } cases[] = {
        {"org.mozilla.firefox", true},      {"org.mozilla.firefo", false},  {"ORG.MOZILLA.FIREFOX", true},
        {"org.mozilla.firefox ", false},    {"com.google.Chrome.app.docs", true}, {"com.google.Chrom", false},
        {"org.gnome.Nautilus", false},      {"librewolf", true},
    };
    constexpr std::size_t count = std::size(cases);
    for (std::size_t round = 1; round <= 3; ++round) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto& c = cases[(i * round + round) % count];
            SCOPED_TRACE(c.identifier);
            EXPECT_EQ(WebCanvasBypassCatalog::isBrowserBundle(std::string(c.identifier)), c.browser);
            EXPECT_EQ(WebCanvasBypassCatalog::isBrowserBundle(std::string(c.identifier)), c.browser);
        }
    }
}

} // namespace
} // namespace morvane
