/*
 * Posts one fixed feedback submission to a local HTTPS server and checks how each reply, or
 * refusal to connect, comes back as a receipt or a typed error. The fixture's authority signs the
 * server's identity and its certificate also goes into the sender's options, so trust holds for
 * that server and fails for one signed elsewhere. The last test needs no server: it checks how
 * diagnostics text is joined and how a receipt id is read from a reply body.
 */
#include "MorvaneApp/AppState/Feedback/FeedbackSubmission.hpp"
#include "Support/LocalHttpsServer.hpp"
#include "Support/TestCertificateAuthority.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using morvane::testing::LocalHttpsServer;
using morvane::testing::TestCertificateAuthority;

UserFeedbackSubmission submission() {
    UserFeedbackSubmission s;
    s.category = "bug";
    s.message = "The stroke stops";
    s.contact = "ann@example.com";
    s.includeDiagnostics = false;
    s.appVersion = "1.2";
    s.osVersion = "Debian GNU/Linux 12 (bookworm); Linux 6.1.0";
    s.deviceModel = "ThinkPad";
    s.lang = "system";
    return s;
}

class FeedbackSenderTest : public ::testing::Test {
protected:
    FeedbackSenderOptions options(const LocalHttpsServer& s) {
        return {s.url("/api/feedback"), 10, authority.certificatePEM()};
    }
    // Must stay declared above the server: members are built in declaration order, and the
    // server's initializer asks the authority for its identity.
    TestCertificateAuthority authority;
    LocalHttpsServer server{authority.issueServerIdentity()};
};

TEST_F(FeedbackSenderTest, RepliesBecomeReceiptsOrFailures) {
    struct Case {
        LocalHttpsServer::Response response;
        std::optional<std::string> id;
    };
    // A success status without a usable string id still yields a receipt, "FB-OK"; an error status
    // fails even when its body carries an id.
    const std::vector<Case> cases{
        {{.status = 200, .body = R"({"id":"FB-123"})"}, "FB-123"},
        {{.status = 204}, "FB-OK"},
        {{.status = 200, .body = R"({"id":42})"}, "FB-OK"},
        {{.status = 500, .body = R"({"id":"FB-9"})"}, std::nullopt},
        {{.status = 404}, std::nullopt},
    };
    for (const auto& c : cases) {
        server.route("/api/feedback", c.response);
        const auto result = postFeedback(submission(), options(server));
        if (c.id) {
            ASSERT_TRUE(result) << c.response.status << " " << result.error().message;
            EXPECT_EQ(result->id, *c.id);
        } else {
            ASSERT_FALSE(result) << c.response.status;
            EXPECT_EQ(result.error().kind, FeedbackSendError::Kind::badServerResponse);
        }
    }
    // What was sent: the nine members, this build as the source, the diagnostics empty.
    const auto body = nlohmann::json::parse(server.requestBodies().front());
    EXPECT_EQ(body.size(), 9u);
    EXPECT_EQ(body["source"], "linux_app");
    EXPECT_EQ(body["diagnostics"], "");
    EXPECT_EQ(body["os_version"], "Debian GNU/Linux 12 (bookworm); Linux 6.1.0");
    EXPECT_EQ(body["lang"], "system");
}

TEST_F(FeedbackSenderTest, ACertificateTheAuthorityDidNotSignIsRefused) {
    TestCertificateAuthority stranger;
    LocalHttpsServer impostor{stranger.issueServerIdentity()};
    impostor.route("/api/feedback", {.status = 200, .body = R"({"id":"stolen"})"});
    // The options still carry the fixture authority's certificate, so the identity signed by the
    // stranger cannot be verified.
    const auto result = postFeedback(submission(), options(impostor));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, FeedbackSendError::Kind::transport);
    // No body arrived, so the refusal came before the feedback text left the sender.
    EXPECT_TRUE(impostor.requestBodies().empty());
    // Plain http is never used.
    EXPECT_EQ(postFeedback(submission(), {"http://127.0.0.1:1/api/feedback", 1, std::nullopt}).error().kind,
              FeedbackSendError::Kind::badURL);
}

TEST(FeedbackSubmissionTest, DiagnosticsParts) {
    EXPECT_EQ(UserFeedbackSubmission::joinDiagnostics("", "", "   \n"), "");
    EXPECT_EQ(UserFeedbackSubmission::joinDiagnostics("", "line", std::nullopt), "[Recent Sanitized Log Tail]\nline");
    // Parts are trimmed and joined by a blank line; a blank part, as in the first case, adds
    // nothing.
    EXPECT_EQ(UserFeedbackSubmission::joinDiagnostics("snap", "line", "  trace \n"), "snap\n\n[Recent Sanitized Log Tail]\nline\n\ntrace");
    EXPECT_EQ(feedbackReceiptID(""), "FB-OK");
    // An id that is present but empty is kept as it is; "FB-OK" replaces only a missing or
    // non-string one.
    EXPECT_EQ(feedbackReceiptID(R"({"id":""})"), "");
}

} // namespace
} // namespace morvane::app
