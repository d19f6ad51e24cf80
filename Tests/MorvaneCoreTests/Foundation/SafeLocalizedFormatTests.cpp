/*
 * Pins how printf-like templates, which may come with too few arguments, are turned into text. A
 * conversion whose argument is not there has its percent sign doubled and so ends up as plain
 * text, while the others are filled in. The tables check the escaping and the finished text
 * separately, and the last test checks the argument numbering that decides which conversions are
 * covered.
 */
#include "MorvaneCore/Foundation/Localization/SafeLocalizedFormat.hpp"

#include "MorvaneCore/Foundation/Localization/FormatConversion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(SafeLocalizedFormatTests, SanitizesConversionsThatWouldReadPastTheArguments) {
    // Here count is the number of arguments at hand, and indices start at 1. In "%d of %d" with
    // one argument the second conversion would need index 2, so it is escaped. In "%*d" the star
    // takes index 1 and leaves the value without one. C's printf would read the "% o" of "50% off"
    // as a conversion; here it stays text.
    const struct {
        const char* templateText;
        std::size_t count;
        const char* expected;
    } cases[] = {
        {"100%", 1, "100%%"},
        {"50% off", 1, "50%% off"},
        {"%d of %d", 1, "%d of %%d"},
        {"%2$@ %1$@", 2, "%2$@ %1$@"},
        {"%*d", 1, "%%*d"},
        {"%5.2f", 1, "%5.2f"},
        {"%n", 1, "%%n"},
        {"%0$@", 1, "%%0$@"},
        {"%", 1, "%%"},
        {"5%%", 1, "5%%"},
        {"no conversions", 0, "no conversions"},
        {"%3$@ and %@", 2, "%%3$@ and %@"},
        {"%99999999999999999999$@", 1, "%99999999999999999999$@"},  // too large: no position, index 1
        {"%.*f", 1, "%%.*f"},
        {"%12", 1, "%%12"},
        {"进度 %d%", 1, "进度 %d%%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeLocalizedFormat::sanitizeTemplate(c.templateText, c.count), c.expected) << c.templateText;
    }
}

TEST(SafeLocalizedFormatTests, FormatsOverTheGivenArgumentsOnly) {
    using Args = std::vector<LocalizedArgument>;
    // A star takes an argument of its own: "%*d" with 4 and 9 prints 9 in a field four wide.
    const struct {
        const char* templateText;
        Args args;
        const char* expected;
    } cases[] = {
        {"Hold %@ (or %@)", {std::string("Right Mouse"), std::string("Side")}, "Hold Right Mouse (or Side)"},
        {"Use gesture %1$@ for \"%2$@\"", {std::string("LR"), std::string("Back")}, "Use gesture LR for \"Back\""},
        {"%2$@ / %1$@", {std::string("a"), std::string("b")}, "b / a"},
        {"%d of %d", {std::int64_t{3}}, "3 of %d"},
        {"%ld rules", {std::int64_t{-12}}, "-12 rules"},
        {"%@ hrs", {2.5}, "2.5 hrs"},
        {"%@ items", {std::int64_t{7}}, "7 items"},
        {"Last 30 Days (100% Local) %@", {std::string("x")}, "Last 30 Days (100% Local) x"},
        {"%d%% done", {std::int64_t{40}}, "40% done"},
        {"%.1f%%", {99.44}, "99.4%"},
        {"%05d|%-4d|%x", {std::int64_t{42}, std::int64_t{7}, std::int64_t{255}}, "00042|7   |ff"},
        {"%*d", {std::int64_t{4}, std::int64_t{9}}, "   9"},
        {"%s and %@", {std::string("%d"), std::string("%@")}, "%d and %@"},  // arguments are never formats
        {"plain", {std::string("unused")}, "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeLocalizedFormat::format(c.templateText, c.args), c.expected) << c.templateText;
    }
    // With no arguments the template comes back as it is, so even the doubled percent sign stays
    // doubled.
    EXPECT_EQ(SafeLocalizedFormat::format("100%% %@", {}), "100%% %@");
}

// Pairs are taken from the left: of three signs in a row the first two become one and the third
// stays, which leaves two.
TEST(SafeLocalizedFormatTests, UnescapesDoubledPercentSignsOnly) {
    EXPECT_EQ(SafeLocalizedFormat::unescapePercents("5%% and 100% and %%%"), "5% and 100% and %%");
}

TEST(SafeLocalizedFormatTests, AssignsArgumentIndicesLikePrintf) {
    // The stars take indices 1 and 2, so the first value is 3 and the next plain conversion 4. An
    // explicit position is used as written, and neither "%%" nor "%n" gives an entry.
    const auto conversions = formatConversions("%*.*f %@ %3$ld %% %n");
    ASSERT_EQ(conversions.size(), 3u);
    EXPECT_EQ(conversions[0].widthIndex, 1u);
    EXPECT_EQ(conversions[0].precisionIndex, 2u);
    EXPECT_EQ(conversions[0].valueIndex, 3u);
    EXPECT_EQ(conversions[1].valueIndex, 4u);
    EXPECT_EQ(conversions[2].valueIndex, 3u);
    EXPECT_EQ(conversions[2].length, "l");
}

} // namespace
} // namespace morvane
