/*
 * Captures regions of a virtual desktop and checks the size, colours and encoding of what comes
 * back. The fixture sets up two displays of different scale and one coloured window; each encoded
 * result that is checked for pixels goes through a real JPEG decoder, and its colours are compared
 * with a tolerance. The synchronous, plain and callback forms are exercised, and a capture service
 * that blocks on a promise stands in to show the time-out.
 */
#include "MorvaneCore/Foundation/Screen/ScreenCaptureHelper.hpp"
#include "Platform/Host/Base64.hpp"
#include "Platform/Platform.hpp"
#include "Platform/ScreenCapture.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Platform/Virtual/VirtualScreenCapture.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <jpeglib.h>

namespace morvane {
namespace {

using platform::CapturedImage;
using platform::Rect;

struct DecodedJPEG {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    // Colour at a pixel as 0xRRGGBB.
    std::uint32_t at(int x, int y) const {
        // Rows follow one another without padding, three bytes a pixel. The coordinates are not
        // checked, so a caller asserts the size first.
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];
    }
};

// Takes complete JPEG data. The standard error manager ends the process on a fatal decoding error,
// so broken data stops the test program rather than failing one test.
DecodedJPEG decode(const std::vector<std::uint8_t>& data) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), data.size());
    jpeg_read_header(&info, TRUE);
    // Reading the header sets a default output colour space, so this must come after it and before
    // decompression starts.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is settled by jpeg_start_decompress and may not be read before it.
    DecodedJPEG out{static_cast<int>(info.output_width), static_cast<int>(info.output_height), {}};
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    // jpeg_read_scanlines moves output_scanline on by the rows it read, which both ends the loop
    // and places the next row.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// Near enough after JPEG's lossy round trip.
bool close(std::uint32_t actual, std::uint32_t expected) {
    // Each channel may differ by up to 12: 0x20 against 0x2C passes, 0x2D does not. The casts to
    // int come before the subtraction, so that a negative difference does not wrap.
    for (int shift : {16, 8, 0}) {
        if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 12)
            return false;
    }
    return true;
}

class ScreenCaptureHelperTest : public testing::VirtualTimeTest {
protected:
    // The displays, the window and the permission are in place before the desktop is installed as
    // the platform.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        main = desktop->addDisplay({.bounds = {{0, 0}, {1000, 800}}, .backingScale = 2.0, .name = "Main"});
        right = desktop->addDisplay({.bounds = {{1000, 0}, {800, 600}}, .backingScale = 1.0, .name = "Right"});
        // Colours are given here with a trailing alpha byte, which the checks on the decoded image
        // leave out.
        desktop->virtualScreenCapture()->setBackground(main, 0x2040A0FF);
        desktop->virtualScreenCapture()->setBackground(right, 0x10C010FF);
        const auto app = desktop->addApplication({.bundleIdentifier = "com.example.paint", .name = "Paint"});
        desktop->addWindow({.ownerPid = app, .frame = {{100, 100}, {50, 40}}, .colour = 0xE02020FF});
        desktop->virtualPermissions()->grant(platform::PermissionKind::screenCapture);
        desktop->install();
    }
    void TearDown() override {
        // Takes the virtual desktop out of the process-wide platform, so that a later test does
        // not meet it.
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create();
    platform::DisplayID main = 0, right = 0;
};

TEST_F(ScreenCaptureHelperTest, AKnownRegionDecodesToItsSizeAndColours) {
    const Rect rect{{80.5, 90}, {100, 60}};
    auto region = ScreenCaptureHelper::captureRegionSync(rect, 4096);
    ASSERT_TRUE(region);
    // The result reports the rectangle as asked for, with its fraction, not the widened one that
    // was captured.
    EXPECT_EQ(region->quartzRect, rect);
    EXPECT_EQ(region->nsImage.pointSize, rect.size);
    // The integral rectangle (80, 90, 101, 60) at the main display's scale of 2.
    ASSERT_TRUE(region->cgImage);
    EXPECT_EQ(region->cgImage->width, 202);
    EXPECT_EQ(region->cgImage->height, 120);
    EXPECT_EQ(platform::Base64::decode(region->base64), region->data);

    const DecodedJPEG jpeg = decode(region->data);
    ASSERT_EQ(jpeg.width, 202);
    ASSERT_EQ(jpeg.height, 120);
    EXPECT_TRUE(close(jpeg.at(10, 10), 0x2040A0)) << std::hex << jpeg.at(10, 10);   // background
    // Pixel (60, 40) at scale 2 is 30 and 20 points from the corner (80, 90).
    EXPECT_TRUE(close(jpeg.at(60, 40), 0xE02020)) << std::hex << jpeg.at(60, 40);   // the window at (110, 110)
    // This pixel is at (175, 145), past the window's far corner at (150, 140), so it shows the
    // background again.
    EXPECT_TRUE(close(jpeg.at(190, 110), 0x2040A0)) << std::hex << jpeg.at(190, 110);
}

TEST_F(ScreenCaptureHelperTest, TheEncodedImageIsBoundedByTheMaximumDimension) {
    // 1000 × 500 points at scale 2: 2000 × 1000 pixels.
    const Rect rect{{0, 0}, {1000, 500}};
    struct Case {
        double maxDimension;
        int width, height;
    };
    // With a limit of 1024 the longer side of 2000 shrinks to 1024 and the other in proportion,
    // 1000 × 0.512 = 512. A limit above the size enlarges nothing, and zero or a negative one
    // means no limit.
    for (const Case c : {Case{1024, 1024, 512}, Case{4096, 2000, 1000}, Case{0, 2000, 1000}, Case{-5, 2000, 1000}}) {
        auto region = ScreenCaptureHelper::capture(rect, c.maxDimension);
        ASSERT_TRUE(region) << c.maxDimension;
        const DecodedJPEG jpeg = decode(region->data);
        EXPECT_EQ(jpeg.width, c.width) << c.maxDimension;
        EXPECT_EQ(jpeg.height, c.height) << c.maxDimension;
        // The limit applies to the encoded data alone; cgImage keeps its full size.
        EXPECT_EQ(region->cgImage->width, 2000);
    }
}

TEST_F(ScreenCaptureHelperTest, SizeAndDisplayRules) {
    // A side of 5 points is too small however long the other is; 6 by 6 is enough.
    EXPECT_FALSE(ScreenCaptureHelper::capture(Rect{{0, 0}, {5, 100}}, 512));
    EXPECT_TRUE(ScreenCaptureHelper::capture(Rect{{0, 0}, {6, 6}}, 512));

    // Spanning both displays: cut to the first one it meets, at that display's scale.
    auto spanning = ScreenCaptureHelper::capture(Rect{{950, 10}, {100, 20}}, 4096);
    ASSERT_TRUE(spanning);
    // The main display ends at x = 1000, so 50 of the 100 points remain, which are 100 pixels at
    // scale 2.
    EXPECT_EQ(spanning->cgImage->width, 100);
    EXPECT_EQ(spanning->cgImage->height, 40);
    EXPECT_EQ(spanning->quartzRect, (Rect{{950, 10}, {100, 20}}));

    // Outside every display the whole-rectangle capture is tried and finds nothing.
    EXPECT_FALSE(ScreenCaptureHelper::capture(Rect{{5000, 5000}, {50, 50}}, 512));
}

TEST_F(ScreenCaptureHelperTest, AsynchronousFormsDeliverTheSameCapture) {
    std::promise<std::optional<std::pair<std::vector<std::uint8_t>, std::string>>> delivered;
    ScreenCaptureHelper::captureRect(Rect{{1100, 100}, {40, 30}}, 4096,
                                     [&](auto result) { delivered.set_value(std::move(result)); });
    // This thread blocks without running its loop, so the delivery must not depend on it. The wait
    // also keeps the promise alive until the callback has used it.
    auto result = delivered.get_future().get();
    ASSERT_TRUE(result);
    const DecodedJPEG jpeg = decode(result->first);
    EXPECT_EQ(jpeg.width, 40);
    EXPECT_TRUE(close(jpeg.at(20, 15), 0x10C010));
    EXPECT_EQ(platform::Base64::encode(result->first), result->second);
}

// A capture service that does not answer until released.
class StalledCapture final : public platform::ScreenCapture {
public:
    std::optional<CapturedImage> captureRegion(Rect) override {
        // A promise gives out its future once, so this service can take a single capture; a second
        // call would throw.
        released.get_future().wait();
        return std::nullopt;
    }
    std::promise<void> released;
};

TEST_F(ScreenCaptureHelperTest, TheSynchronousFormGivesUpAfterItsTimeOut) {
    auto stalled = std::make_shared<StalledCapture>();
    platform::Services services = desktop->services();
    services.screenCapture = stalled;
    services.displays = nullptr;
    platform::install(services);
    EXPECT_FALSE(ScreenCaptureHelper::captureRegionSync(Rect{{0, 0}, {50, 50}}, 512, 0.05));
    // Must come after the call has given up: it lets the capture that is still waiting end.
    stalled->released.set_value();
}

} // namespace
} // namespace morvane
