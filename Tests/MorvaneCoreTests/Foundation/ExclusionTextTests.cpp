#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <initializer_list>
#include <string>

namespace morvane {
namespace {

std::string icuLowered(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// Identifiers of every shape lowered as the root locale lowers them, ASCII ones by the short way.
TEST(ExclusionTextTest, LoweredAsTheRootLocaleLowers) {
    for (const std::string& text : std::initializer_list<std::string>{"", "org.Mozilla.Firefox", "ABCXYZ@[`{~", "already lower 0123", "Fenro-X11-Fixture",
                                   std::string("A\0Z", 3), "ÉCOLE", "İstanbul", "ΣΑΣ", "Straße", "mixed Ä and A"}) {
        EXPECT_EQ(ExclusionText::lowercased(text), icuLowered(text)) << text;
    }
    EXPECT_EQ(ExclusionText::lowercased("Org.GNOME.Epiphany"), "org.gnome.epiphany");
}

} // namespace
} // namespace morvane
