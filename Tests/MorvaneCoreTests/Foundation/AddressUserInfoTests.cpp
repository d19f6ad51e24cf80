// A name and password written into an address are secrets: no log line carries them.
#include "MorvaneCoreTests/Foundation/FenroLogTestSupport.hpp"

#include "MorvaneCore/Foundation/Logging/LogSanitizer.hpp"
#include "MorvaneCore/Foundation/Text/AddressText.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(AddressUserInfo, TheUserInformationOfAnAddressIsTakenOutAndTheRestKeptAsWritten) {
    struct Case {
        std::string address;
        std::string expected;
    };
    for (const auto& c : std::vector<Case>{
             {"https://user:secret@host/v1", "https://host/v1"},
             {"https://user:secret@host", "https://host"},
             {"HTTP://ann:p%40ss@proxy.example:8080/", "HTTP://proxy.example:8080/"},
             {"socks5h://a:b@c@[::1]:1080", "socks5h://[::1]:1080"},
             {"ann:proxy-secret@proxy.example:3128", "proxy.example:3128"},
             {"https://host/v1?user=a@b#c@d", "https://host/v1?user=a@b#c@d"},
             {"https://api.example.com/v1", "https://api.example.com/v1"},
             {"", ""},
         }) {
        EXPECT_EQ(AddressText::withoutUserInfo(c.address), c.expected) << c.address;
    }
}

TEST(AddressUserInfo, EveryAddressInATextLosesItsUserInformation) {
    struct Case {
        std::string text;
        std::string expected;
    };
    for (const auto& c : std::vector<Case>{
             {"request to https://user:secret@host/v1 failed (proxy http://ann:pw@proxy:8080)",
              "request to https://host/v1 failed (proxy http://proxy:8080)"},
             {"\"https://k:s@a.example\",'ftp://u@b.example/x'", "\"https://a.example\",'ftp://b.example/x'"},
             {"mail ann@example.com about mailto:ann@example.com", "mail ann@example.com about mailto:ann@example.com"},
             {"no address here: a://", "no address here: a://"},
             {"://user:pw@nohost", "://user:pw@nohost"},
         }) {
        EXPECT_EQ(AddressText::withoutUserInfoInText(c.text), c.expected) << c.text;
    }
}

class AddressUserInfoLog : public testing::FenroLogTest {};

TEST_F(AddressUserInfoLog, NoLogLineNorExportedTailCarriesTheUserInformation) {
    FenroLog::warning("AI", "Request to https://user:secret-9931@host.example/v1 failed");
    const std::string file = readFile(FenroLog::currentFileURL());
    EXPECT_NE(file.find("https://host.example/v1"), std::string::npos) << file;
    EXPECT_EQ(file.find("secret-9931"), std::string::npos) << file;
    for (const auto& entry : FenroLog::snapshotFlightRecorder(10)) EXPECT_EQ(entry.find("secret-9931"), std::string::npos) << entry;
    for (const auto& line : mirrored()) EXPECT_EQ(line.message.find("secret-9931"), std::string::npos) << line.message;
    // Lines an earlier version wrote lose it when they leave the machine.
    EXPECT_EQ(LogSanitizer("/home/alice", "alice").sanitize("proxy http://ann:pw-77@proxy:8080 in /home/alice/x"), "proxy http://proxy:8080 in ~/x");
}

} // namespace
} // namespace morvane
