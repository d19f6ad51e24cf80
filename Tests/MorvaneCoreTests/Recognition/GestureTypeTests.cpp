#include "MorvaneCore/Configuration/GestureType.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace morvane {
namespace {

using json = nlohmann::json;
using GT = GestureType;

std::vector<GT> everyValue() {
    std::vector<GT> all{GT::mouseStroke(" u↘ "), GT::trackpadTap(0), GT::trackpadTap(7), GT::shortcut("⌘⇧K")};
    for (StrokeDirection d : StrokeDirection::allCases()) all.push_back(GT::trackpadSwipe(3, d));
    for (auto f : {GT::TipTapFinger::leftFirstRightTap, GT::TipTapFinger::rightFirstLeftTap}) all.push_back(GT::trackpadTipTap(f));
    for (auto p : {GT::PinchDirection::pinchIn, GT::PinchDirection::pinchOut}) all.push_back(GT::trackpadPinch(p));
    for (auto c : {GT::ScreenCorner::topLeft, GT::ScreenCorner::topRight, GT::ScreenCorner::bottomLeft, GT::ScreenCorner::bottomRight})
        all.push_back(GT::cornerTrigger(c));
    return all;
}

TEST(GestureTypeTest, EncodesTheExactStoredForm) {
    EXPECT_EQ(json(GT::mouseStroke("UR")).dump(), R"({"mouseStroke":{"pattern":"UR"}})");
    EXPECT_EQ(json(GT::trackpadSwipe(3, StrokeDirection::upLeft)).dump(),
              "{\"trackpadSwipe\":{\"direction\":\"↖\",\"fingers\":3}}"); // nlohmann sorts keys
    EXPECT_EQ(json(GT::trackpadTap(2)).dump(), R"({"trackpadTap":{"fingers":2}})");
    EXPECT_EQ(json(GT::trackpadTipTap(GT::TipTapFinger::rightFirstLeftTap)).dump(),
              R"({"trackpadTipTap":{"leadFinger":"rightFirstLeftTap"}})");
    EXPECT_EQ(json(GT::trackpadPinch(GT::PinchDirection::pinchOut)).dump(), R"({"trackpadPinch":{"direction":"pinchOut"}})");
    EXPECT_EQ(json(GT::cornerTrigger(GT::ScreenCorner::bottomRight)).dump(), R"({"cornerTrigger":{"corner":"bottomRight"}})");
    EXPECT_EQ(json(GT::shortcut("cmd+k")).dump(), R"({"shortcut":{"shortcutString":"cmd+k"}})");
}

TEST(GestureTypeTest, EveryValueRoundTrips) {
    for (const GT& v : everyValue()) {
        auto decoded = GT::decode(json(v));
        ASSERT_TRUE(decoded) << json(v).dump();
        EXPECT_EQ(*decoded, v);
        EXPECT_EQ(json(v).get<GT>(), v);
    }
}

TEST(GestureTypeTest, ExtraMembersAreIgnored) {
    auto v = GT::decode(json::parse(R"({"legacy":1,"trackpadTap":{"fingers":4,"note":"x"}})"));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, GT::trackpadTap(4));
}

TEST(GestureTypeTest, MalformedFormsFail) {
    using Kind = GestureTypeDecodingError::Kind;
    struct Case { const char* text; Kind kind; const char* description; };
    const char* const invalidKeys = "Invalid number of keys found, expected one.";
    const Case cases[] = {
        {R"({})", Kind::typeMismatch, invalidKeys},
        {R"({"legacy":{}})", Kind::typeMismatch, invalidKeys},
        {R"({"mouseStroke":{"pattern":"U"},"shortcut":{"shortcutString":"x"}})", Kind::typeMismatch, invalidKeys},
        {R"("mouseStroke")", Kind::typeMismatch, nullptr},
        {R"({"mouseStroke":"U"})", Kind::typeMismatch, nullptr},
        {R"({"mouseStroke":{}})", Kind::keyNotFound, nullptr},
        {R"({"mouseStroke":{"pattern":1}})", Kind::typeMismatch, nullptr},
        {R"({"trackpadSwipe":{"direction":"U"}})", Kind::keyNotFound, nullptr},
        {R"({"trackpadSwipe":{"fingers":3}})", Kind::keyNotFound, nullptr},
        {R"({"trackpadSwipe":{"fingers":"3","direction":"U"}})", Kind::typeMismatch, nullptr},
        {R"({"trackpadSwipe":{"fingers":true,"direction":"U"}})", Kind::typeMismatch, nullptr},
        {R"({"trackpadSwipe":{"fingers":3.5,"direction":"U"}})", Kind::dataCorrupted, nullptr},
        {R"({"trackpadSwipe":{"fingers":3,"direction":"↑"}})", Kind::dataCorrupted, nullptr},
        {R"({"trackpadSwipe":{"fingers":3,"direction":"up"}})", Kind::dataCorrupted, nullptr},
        {R"({"trackpadTipTap":{"leadFinger":"LeftFirstRightTap"}})", Kind::dataCorrupted, nullptr},
        {R"({"trackpadPinch":{"direction":"in"}})", Kind::dataCorrupted, nullptr},
        {R"({"cornerTrigger":{"corner":"TopLeft"}})", Kind::dataCorrupted, nullptr},
        {R"({"cornerTrigger":{"corner":null}})", Kind::typeMismatch, nullptr},
        {R"({"shortcut":{}})", Kind::keyNotFound, nullptr},
    };
    for (const Case& c : cases) {
        auto v = GT::decode(json::parse(c.text));
        ASSERT_FALSE(v) << c.text;
        EXPECT_EQ(v.error().kind, c.kind) << c.text;
        if (c.description) {
            EXPECT_STREQ(v.error().what(), c.description) << c.text;
        }
        EXPECT_THROW(json::parse(c.text).get<GT>(), nlohmann::json::exception) << c.text;
    }
}

TEST(GestureTypeTest, ErrorsNameThePathOfTheFailingValue) {
    const auto badDirection = GT::decode(json::parse(R"({"trackpadSwipe":{"fingers":3,"direction":"up"}})"));
    ASSERT_FALSE(badDirection);
    EXPECT_EQ(badDirection.error().codingPath, "trackpadSwipe.direction");
    const auto twoCases = GT::decode(json::parse(R"({"trackpadTap":{"fingers":1},"trackpadPinch":{"direction":"pinchIn"}})"));
    ASSERT_FALSE(twoCases);
    EXPECT_EQ(twoCases.error().codingPath, "");
}

TEST(GestureTypeTest, EqualityAndHashSeparateCasesAndPayloads) {
    const auto up = GT::trackpadSwipe(3, StrokeDirection::up);
    const auto down = GT::trackpadSwipe(3, StrokeDirection::down);
    EXPECT_NE(up, down);
    EXPECT_NE(std::hash<GT>()(up), std::hash<GT>()(down));
    EXPECT_NE(GT::trackpadTap(3), up);
    EXPECT_EQ(std::hash<GT>()(GT::mouseStroke("U")), std::hash<GT>()(GT::mouseStroke("U")));
}

TEST(GestureTypeTest, CompactTriggersAndEditorList) {
    EXPECT_EQ(GT::mouseStroke("u↘").compactTrigger(), "u↘");
    EXPECT_EQ(GT::trackpadSwipe(4, StrokeDirection::left).compactTrigger(), "4←");
    EXPECT_EQ(GT::trackpadSwipe(2, StrokeDirection::downRight).compactTrigger(), "2↘");
    EXPECT_EQ(GT::trackpadPinch(GT::PinchDirection::pinchIn).compactTrigger(), "↘↙");
    EXPECT_EQ(GT::trackpadPinch(GT::PinchDirection::pinchOut).compactTrigger(), "↖↗");
    EXPECT_EQ(GT::trackpadTap(2).compactTrigger(), "…");
    EXPECT_EQ(GT::cornerTrigger(GT::ScreenCorner::topLeft).compactTrigger(), "…");

    const auto& list = GT::editableTrackpadTriggers();
    ASSERT_EQ(list.size(), 14u);
    EXPECT_EQ(list.front(), GT::trackpadSwipe(2, StrokeDirection::up));
    EXPECT_EQ(list[11], GT::trackpadSwipe(4, StrokeDirection::right));
    EXPECT_EQ(list.back(), GT::trackpadPinch(GT::PinchDirection::pinchOut));
}

TEST(GestureTypeTest, DisplayNames) {
    EXPECT_EQ(GT::mouseStroke("u↘").displayName(), L10n::tr("gesture_type.mouse_stroke", "u↘")); // stored text, not arrows
    EXPECT_EQ(GT::trackpadSwipe(3, StrokeDirection::left).displayName(),
              L10n::tr("gesture_type.trackpad_swipe", 3, L10n::tr("direction.left")));
    EXPECT_EQ(GT::trackpadTap(7).displayName(), L10n::tr("gesture_type.trackpad_tap", 7));
    EXPECT_EQ(GT::trackpadTipTap(GT::TipTapFinger::rightFirstLeftTap).displayName(), L10n::tr("gesture_type.tiptap_right_left"));
    EXPECT_EQ(GT::trackpadPinch(GT::PinchDirection::pinchIn).displayName(), L10n::tr("gesture_type.pinch_in"));
    EXPECT_EQ(GT::cornerTrigger(GT::ScreenCorner::bottomLeft).displayName(), L10n::tr("gesture_type.corner_bottom_left"));
    EXPECT_EQ(GT::shortcut("⌘K").displayName(), L10n::tr("gesture_type.shortcut", "⌘K"));
}

TEST(GestureTypeTest, RawStringsAreCaseSensitive) {
    EXPECT_EQ(gestureScreenCornerFromString("topLeft"), GT::ScreenCorner::topLeft);
    EXPECT_FALSE(gestureScreenCornerFromString("TopLeft"));
    EXPECT_EQ(toString(GT::PinchDirection::pinchOut), "pinchOut");
    EXPECT_EQ(tipTapFingerFromString("rightFirstLeftTap"), GT::TipTapFinger::rightFirstLeftTap);
}

} // namespace
} // namespace morvane
