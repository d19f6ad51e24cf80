#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

bool same(const UpdateManifestResponse& a, const UpdateManifestResponse& b) {
    return a.transportFailed == b.transportFailed && a.status == b.status && a.finalURL == b.finalURL && a.body == b.body;
}

// What the child writes is what the running program reads back: bodies of any bytes (line breaks,
// NUL, a heading-like text), with and without the final address.
TEST(UpdateManifestFetcher, AnswersSurviveTheTripFromTheChild) {
    const std::string binary("{\"v\":1}\n\nlength 3\n\0\xff", 21);
    const UpdateManifestResponse cases[] = {
        {.transportFailed = true},
        {.status = 0},
        {.status = 200, .finalURL = "https://www.fenro.app/update.json?t=1", .body = "{\"version\":\"2.0.0\"}"},
        {.status = 404, .finalURL = "https://www.fenro.app/x", .body = ""},
        {.status = 200, .finalURL = std::nullopt, .body = binary},
        {.status = 200, .body = std::string(1'000'001, 'x')},
    };
    for (const auto& response : cases) {
        const auto decoded = UpdateManifestFetcher::decode(UpdateManifestFetcher::encode(response));
        ASSERT_TRUE(decoded) << response.status;
        EXPECT_TRUE(same(*decoded, response)) << response.status << " " << response.body.size();
    }
    // An address with a line break is never sent as one (it could forge the lines after it).
    const auto forged = UpdateManifestFetcher::decode(
        UpdateManifestFetcher::encode({.status = 200, .finalURL = "https://a\nstatus 500", .body = "b"}));
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 200);
    EXPECT_FALSE(forged->finalURL);
}

// Anything else on the child's output is no answer (the caller takes it for a transport failure).
TEST(UpdateManifestFetcher, RefusesWhatIsNotAWholeAnswer) {
    const std::string whole = UpdateManifestFetcher::encode({.status = 200, .finalURL = "https://www.fenro.app/u", .body = "abc"});
    ASSERT_TRUE(UpdateManifestFetcher::decode(whole));
    const std::string broken[] = {
        "",
        "--fetch-update-manifest https://www.fenro.app/u\n",
        whole.substr(0, whole.size() - 1),                      // cut short
        whole + "d",                                            // more than announced
        "fenro-update-manifest 2\ntransport-failed 0\nstatus 200\nlength 0\n\n",
        "fenro-update-manifest 1\nstatus 200\nlength 0\n\n",     // no transport line
        "fenro-update-manifest 1\ntransport-failed 0\nlength 0\n\n", // no status
        "fenro-update-manifest 1\ntransport-failed 0\nstatus 200\n\n", // no length
        "fenro-update-manifest 1\ntransport-failed 2\nstatus 200\nlength 0\n\n",
        "fenro-update-manifest 1\ntransport-failed 0\nstatus 2x\nlength 0\n\n",
        "fenro-update-manifest 1\ntransport-failed 0\nstatus 200\nlength -1\n\n",
        "fenro-update-manifest 1\ntransport-failed 0\nstatus 200\nextra 1\nlength 0\n\n",
        "fenro-update-manifest 1\ntransport-failed 0\nstatus 200\nlength 0\n", // heading never ends
    };
    for (const auto& text : broken) EXPECT_FALSE(UpdateManifestFetcher::decode(text)) << text;
}

} // namespace
} // namespace morvane::app
