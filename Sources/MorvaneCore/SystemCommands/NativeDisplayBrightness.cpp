#include "MorvaneCore/SystemCommands/NativeDisplayBrightness.hpp"

#include "Platform/Brightness.hpp"
#include "Platform/DisplayControl/DrmConnectors.hpp"
#include "Platform/DisplayControl/I2CDevice.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Platform.hpp"

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace morvane::NativeDisplayBrightness {

namespace {

constexpr std::uint8_t destination = 0x6E;
constexpr std::uint16_t ddcAddress = 0x37;

class I2CDDCBus final : public DDCBus {
public:
    explicit I2CDDCBus(std::unique_ptr<platform::I2CDevice> device) : device_(std::move(device)) {}
    bool write(std::span<const std::uint8_t> message) override { return device_->write(message); }
    std::optional<std::vector<std::uint8_t>> read(std::size_t length) override { return device_->read(length); }

private:
    std::unique_ptr<platform::I2CDevice> device_;
};

// The buses of the port the desktop says the display hangs on, those this user may open.
std::vector<std::shared_ptr<DDCBus>> liveBuses(const BrightnessDisplay& display) {
    const auto services = platform::services();
    if (!services->displays) return {};
    const auto connector = services->displays->connectorName(display.id);
    if (!connector) return {};
    std::vector<std::shared_ptr<DDCBus>> buses;
    for (const auto& node : platform::DrmConnectors::i2cDevices("/sys", *connector)) {
        if (auto device = platform::I2CDevice::open(node, ddcAddress)) buses.push_back(std::make_shared<I2CDDCBus>(std::move(device)));
    }
    return buses;
}

std::mutex& finderMutex() {
    static std::mutex m;
    return m;
}

BusFinder& finder() {
    static BusFinder f = liveBuses;
    return f;
}

std::uint8_t checksum(std::span<const std::uint8_t> bytes, std::uint8_t seed) {
    std::uint8_t c = seed;
    for (const auto b : bytes) c ^= b;
    return c;
}

} // namespace

bool isCurrent(const BrightnessDisplay& display) {
    const auto services = platform::services();
    if (!services->displays || !services->displays->isOnline(display.id)) return false;
    const auto uuid = services->displays->displayUUID(display.id);
    return uuid && *uuid == display.identity;
}

void setBusFinder(BusFinder f) {
    std::lock_guard guard(finderMutex());
    finder() = std::move(f);
}

std::vector<std::uint8_t> ddcMessage(std::optional<std::uint16_t> value) {
    std::vector<std::uint8_t> m;
    if (value) {
        m = {0x51, 0x84, 0x03, 0x10, static_cast<std::uint8_t>(*value >> 8), static_cast<std::uint8_t>(*value & 0xFF)};
    } else {
        m = {0x51, 0x82, 0x01, 0x10};
    }
    m.push_back(checksum(m, destination));
    return m;
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> parseVCPReply(std::span<const std::uint8_t> r) {
    if (r.size() != 11) return std::nullopt;
    if (r[0] != 0x6E || r[1] != 0x88 || r[2] != 0x02 || r[3] != 0x00 || r[4] != 0x10) return std::nullopt;
    if (checksum(r, 0x50) != 0) return std::nullopt;
    const std::uint16_t maximum = static_cast<std::uint16_t>(r[6] << 8 | r[7]);
    const std::uint16_t current = static_cast<std::uint16_t>(r[8] << 8 | r[9]);
    if (maximum == 0 || current > maximum) return std::nullopt;
    return std::pair{maximum, current};
}

std::optional<DisplayBrightnessAccess> ddcAccess(const BrightnessDisplay& display, std::vector<std::shared_ptr<DDCBus>> buses,
                                                 std::function<void(int)> pause, std::function<bool()> current) {
    if (buses.empty() || buses.size() > 16) return std::nullopt;
    if (!pause) pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    if (!current) current = [display] { return isCurrent(display); };
    struct State {
        std::vector<std::shared_ptr<DDCBus>> buses;
        std::optional<std::size_t> rememberedBus;
        std::optional<std::uint16_t> maximum;
        std::function<void(int)> pause;
        std::mutex mutex;
    };
    auto state = std::make_shared<State>();
    state->buses = std::move(buses);
    state->pause = std::move(pause);
    const auto transaction = [state](const std::vector<std::uint8_t>& message, bool expectReply)
        -> std::optional<std::vector<std::uint8_t>> {
        std::vector<std::size_t> order;
        if (state->rememberedBus) order.push_back(*state->rememberedBus);
        else for (std::size_t i = 0; i < state->buses.size(); ++i) order.push_back(i);
        for (const auto index : order) {
            auto& bus = *state->buses[index];
            if (!bus.write(message)) continue;
            std::vector<std::uint8_t> reply;
            if (expectReply) {
                // The monitor needs 50 ms before its reply can be read.
                state->pause(50);
                auto bytes = bus.read(11);
                if (!bytes || !parseVCPReply(*bytes)) continue;
                reply = std::move(*bytes);
            }
            state->rememberedBus = index;
            state->pause(50);
            return reply;
        }
        return std::nullopt;
    };
    DisplayBrightnessAccess access;
    access.read = [state, transaction, current]() -> std::optional<double> {
        std::lock_guard guard(state->mutex);
        if (!current()) return std::nullopt;
        const auto get = ddcMessage(std::nullopt);
        auto reply = transaction(get, true);
        if (!reply) {
            state->pause(20);
            reply = transaction(get, true);
        }
        if (!reply) {
            state->pause(20);
            return std::nullopt;
        }
        const auto [maximum, value] = *parseVCPReply(*reply);
        state->maximum = maximum;
        return static_cast<double>(value) / static_cast<double>(maximum);
    };
    access.write = [state, transaction, current](double level) {
        std::lock_guard guard(state->mutex);
        if (!current()) return false;
        if (!state->maximum) return false;
        if (!std::isfinite(level) || level < 0 || level > 1) return false;
        const auto v = static_cast<std::uint16_t>(std::round(level * *state->maximum));
        return transaction(ddcMessage(v), false).has_value();
    };
    return access;
}

std::optional<DisplayBrightnessAccess> access(const BrightnessDisplay& display) {
    if (!isCurrent(display)) return std::nullopt;
    const auto services = platform::services();
    // The platform's own control first: a probe read within 0...1 means it drives this display.
    if (const auto brightness = services->brightness) {
        const auto probe = brightness->brightness(display.id);
        if (probe && std::isfinite(*probe) && *probe >= 0 && *probe <= 1) {
            const std::weak_ptr<platform::Brightness> weak = brightness;
            DisplayBrightnessAccess a;
            a.read = [weak, display]() -> std::optional<double> {
                const auto b = weak.lock();
                if (!b || !isCurrent(display)) return std::nullopt;
                return b->brightness(display.id);
            };
            a.write = [weak, display](double level) {
                const auto b = weak.lock();
                return b && isCurrent(display) && b->setBrightness(display.id, level);
            };
            return a;
        }
    }
    // A built-in panel is never driven over DDC/CI.
    if (services->displays && services->displays->isBuiltIn(display.id)) return std::nullopt;
    BusFinder f;
    {
        std::lock_guard guard(finderMutex());
        f = finder();
    }
    if (!f) return std::nullopt;
    return ddcAccess(display, f(display));
}

} // namespace morvane::NativeDisplayBrightness
