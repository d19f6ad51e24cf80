/*
 * Drives the virtual audio device through direct calls and system keys, and checks that changes
 * are announced once the main loop runs.
 */
#include "Platform/Virtual/VirtualAudioOutput.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

class AudioOutputTest : public testing::VirtualTimeTest {};

TEST_F(AudioOutputTest, VolumeAndMuteKeysActLikeTheSystemsAndAreAnnounced) {
    auto audio = std::make_shared<VirtualAudioOutput>();
    int announced = 0;
    audio->addChangeHandler([&] { ++announced; });

    // Values above the range are clamped and still succeed.
    EXPECT_TRUE(audio->setVolume(1.7));
    EXPECT_EQ(audio->volume(), 1.0);
    EXPECT_TRUE(audio->setMuted(true));
    EXPECT_TRUE(audio->receiveSystemKey(SystemKey::soundDown, true));
    EXPECT_TRUE(audio->receiveSystemKey(SystemKey::soundDown, false));
    // One press lowers the volume by a sixteenth, and the release does not step again.
    EXPECT_EQ(audio->volume(), 15.0 / 16.0);
    EXPECT_EQ(audio->isMuted(), false); // a volume key unmutes
    EXPECT_TRUE(audio->receiveSystemKey(SystemKey::mute, true));
    EXPECT_EQ(audio->isMuted(), true);
    EXPECT_TRUE(audio->receiveSystemKey(SystemKey::play, true));
    EXPECT_FALSE(audio->receiveSystemKey(SystemKey::brightnessUp, true));
    // Both soundDown events, mute and play are recorded; the refused brightness key is not.
    EXPECT_EQ(audio->receivedKeys().size(), 4u);
    EXPECT_EQ(audio->receivedKeys().back(), (VirtualAudioOutput::ReceivedKey{SystemKey::play, true}));

    EXPECT_EQ(announced, 0); // announcements come on the main loop
    loop().runUntilIdle();
    // Two setters and two effective key presses make four; the release and the play key announce
    // nothing.
    EXPECT_EQ(announced, 4);

    audio->setHasDevice(false);
    EXPECT_FALSE(audio->volume());
    EXPECT_FALSE(audio->setVolume(0.2));
}

} // namespace
} // namespace morvane::platform
