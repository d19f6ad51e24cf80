// A right press held still with the hold-for-menu setting on, made as a mouse makes it (device
// events of the server's own pointer, not of the device every client's posts share): the
// application gets its click while the button is still held, so that its menu opens before the
// release, and the release itself reaches nothing. A quick click is still handed back once, a
// stroke still reaches nothing, and no button is left down at the server.
#include "Support/DeviceInjector.hpp"
#include "FenroOnXvfbFixture.hpp"

namespace morvane {
namespace {

using namespace onxvfb;

class HoldForMenuOnXvfbTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        FenroOnXvfbTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(startFenro([](AppConfig& config) { config.general.holdRightClickForImmediateMenu = true; }));
        mouse_ = std::make_unique<testing::DeviceInjector>(session_->user());
        ASSERT_TRUE(mouse_->ready());
    }
    void press(int x, int y) {
        mouse_->move(x, y);
        mouse_->sync();
        std::this_thread::sleep_for(30ms);
        mouse_->button(rightButton, true);
        mouse_->sync();
    }
    void release() {
        mouse_->button(rightButton, false);
        mouse_->sync();
    }
    // The buttons the server holds down, as the pointer's state mask says.
    std::uint16_t serverButtons() const {
        xcb_connection_t* c = session_->user();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        const std::uint16_t mask = reply ? reply->mask & 0x1F00 : 0xFFFF;
        std::free(reply);
        return mask;
    }
    std::size_t rightLines() const { return buttonLines(client_, rightButton).size(); }

    std::unique_ptr<testing::DeviceInjector> mouse_;
};

TEST_F(HoldForMenuOnXvfbTest, AHeldRightPressClicksWhileHeldAndItsReleaseReachesNothing) {
    // A sanitizer's build answers a few times slower, so the person holds the button longer there.
    for (const auto held : {600ms * (testing::slowBuildFactor > 1 ? 3 : 1), 1500ms * (testing::slowBuildFactor > 1 ? 3 : 1)}) {
        const std::size_t before = rightLines();
        press(320, 310);
        // The click comes while the button is still down: press and release both, at the press.
        // The button stays down until it came (the release waits for it); the sanitizer's build on
        // a loaded machine may take longer than the person's hold to get there, which a person
        // never meets, so there it is given a few seconds more.
        const auto clickWithin = testing::slowBuildFactor > 1 ? held + 4s : held;
        EXPECT_TRUE(testing::eventually([&] { return rightLines() == before + 2; }, clickWithin))
            << "held " << held.count() << " ms\n" << allLines(client_) << fenro_->log();
        std::this_thread::sleep_for(held);
        release();
        std::this_thread::sleep_for(300ms);
        const auto lines = buttonLines(client_, rightButton);
        ASSERT_EQ(lines.size(), before + 2) << "held " << held.count() << " ms: the release reaches nothing\n" << allLines(client_);
        EXPECT_TRUE(lines[before].starts_with("button press 3 ")) << lines[before];
        EXPECT_TRUE(lines[before + 1].starts_with("button release 3 ")) << lines[before + 1];
        const auto at = [](const std::string& line) { return line.substr(line.find(" x="), line.find(" state=") - line.find(" x=")); };
        EXPECT_EQ(at(lines[before]), at(lines[before + 1])) << "both where the press was";
        EXPECT_TRUE(testing::eventually([&] { return serverButtons() == 0; }, 1s)) << "no button left down";
    }

    // A quick click: handed back once, after its release.
    const std::size_t before = rightLines();
    press(330, 310);
    std::this_thread::sleep_for(40ms);
    release();
    EXPECT_TRUE(testing::eventually([&] { return rightLines() == before + 2; }, 2s)) << allLines(client_);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(rightLines(), before + 2);

    // A stroke, however long it takes, reaches the client as its rule's chord and no button.
    const std::size_t keysBefore = X11TestSession::linesStartingWith(client_, "key press ").size();
    press(300, 300);
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(8ms);
        mouse_->move(300 + 200 * i / 20, 300);
        mouse_->sync();
    }
    std::this_thread::sleep_for(400ms);
    release();
    EXPECT_TRUE(testing::eventually(
        [&] { return X11TestSession::linesStartingWith(client_, "key press ").size() > keysBefore; }, 3s))
        << allLines(client_) << fenro_->log();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(rightLines(), before + 2) << allLines(client_);
    EXPECT_EQ(serverButtons(), 0);
}

} // namespace
} // namespace morvane
