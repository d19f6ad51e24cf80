// The look over a composition's hooks: what it reports for each kind of hook, and what an inert
// hook answers when it is called.
#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane {
namespace {

// Polymorphic yet not abstract, so a shared_ptr<Base> can hold the plain base or an
// Implementation, and the two can be told apart at run time.
struct Base {
    virtual ~Base() = default;
};
struct Implementation : Base {};

// Holds one field for each case the look can meet: set, empty, inert, answered on purpose, a real
// implementation, the plain base form and a null pointer.
struct SampleEnvironment {
    std::function<void()> requiredSet = [] {};
    std::function<void()> requiredEmpty;
    std::function<bool(int)> requiredInert = inertHook<bool(int)>("nothing to ask here");
    std::function<bool()> requiredAnswer = inertAnswer<bool()>(true, "always so here");
    std::function<int()> optionalEmpty;
    std::function<int()> optionalInert = inertHook<int()>("no count here");
    std::function<int()> optionalSet = [] { return 3; };
    std::shared_ptr<Base> implemented = std::make_shared<Implementation>();
    std::shared_ptr<Base> baseForm = std::make_shared<Base>();
    std::shared_ptr<Base> missing;
    bool flag = true;

    // The order of these calls matters, since the findings are compared as a list in the order
    // they were reported.
    void auditHooks(HookAudit& audit) const {
        audit.required("requiredSet", requiredSet);
        audit.required("requiredEmpty", requiredEmpty);
        audit.required("requiredInert", requiredInert);
        audit.required("requiredAnswer", requiredAnswer);
        audit.optional("optionalEmpty", optionalEmpty);
        audit.optional("optionalInert", optionalInert);
        audit.optional("optionalSet", optionalSet);
        audit.implemented("implemented", implemented);
        audit.implemented("baseForm", baseForm);
        audit.implemented("missing", missing);
        // A plain value counts as visited but brings no finding.
        audit.value("flag");
    }
};

TEST(HookAudit, ReportsUnsetStandInAndInertHooksAndNothingElse) {
    HookAudit audit;
    audit.enter("Sample");
    SampleEnvironment{}.auditHooks(audit);
    // An inert or answered hook is reported with its reason; an empty hook, a null pointer and the
    // base form carry an empty text. optionalEmpty is absent, because an optional hook may stay
    // unset.
    const std::vector<HookFinding> expected = {
        {"Sample.requiredEmpty", ""},
        {"Sample.requiredInert", "nothing to ask here"},
        {"Sample.requiredAnswer", "always so here"},
        {"Sample.optionalInert", "no count here"},
        {"Sample.baseForm", ""},
        {"Sample.missing", ""},
    };
    EXPECT_EQ(audit.findings(), expected);
    // Four required, three optional, three implemented and one value make 11, whether or not they
    // were reported.
    EXPECT_EQ(audit.visited(), 11u);
    // The count starts again with the next environment; the findings add up.
    audit.enter("Next");
    audit.required("empty", std::function<void()>{});
    EXPECT_EQ(audit.visited(), 1u);
    ASSERT_EQ(audit.findings().size(), expected.size() + 1);
    EXPECT_EQ(audit.findings().back().name, "Next.empty");
    EXPECT_TRUE(audit.findings().back().unset());
}

TEST(InertHook, AnswersTheNeutralValueOfItsResult) {
    EXPECT_FALSE(inertHook<bool(int)>("r")(7));
    EXPECT_EQ(inertHook<int()>("r")(), 0);
    // The argument holds a value, yet the answer is the empty optional: nothing of the argument
    // passes into it.
    EXPECT_EQ(inertHook<std::optional<std::uint32_t>(std::optional<int>)>("r")(std::optional(1)), std::nullopt);
    EXPECT_EQ(inertHook<std::string(const std::string&)>("r")("x"), "");
    // FAIL returns without a value, so it needs a lambda that returns void. It would fail the test
    // if the hook called its argument.
    inertHook<void(std::function<void()>)>("r")([] { FAIL() << "an inert hook runs nothing it is handed"; });
}

TEST(InertHook, AnAnswerOnPurposeIsTheValueItWasGiven) {
    EXPECT_TRUE(inertAnswer<bool()>(true, "r")());
    EXPECT_EQ(inertAnswer<std::int32_t(int)>(1, "r")(7), 1);
}

} // namespace
} // namespace morvane
