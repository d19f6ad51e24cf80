#include "Platform/Host/PublishedPointer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace morvane::platform {
namespace {

// A value whose halves are written together: a reader that ever sees them differ was handed a
// value while it was being replaced.
struct Pair {
    explicit Pair(int v) : a(v), b(v) {}
    int a;
    int b;
};

TEST(PublishedPointerTest, ReadersAlwaysGetAWholeValueWhileWritersReplaceIt) {
    PublishedPointer<const Pair> published(std::make_shared<const Pair>(0));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};
    std::atomic<int> started{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            int last = 0;
            bool counted = false;
            while (!stop.load(std::memory_order_relaxed)) {
                const auto value = published.load();
                if (value->a != value->b || value->a < last) torn.fetch_add(1);
                last = value->a;
                reads.fetch_add(1, std::memory_order_relaxed);
                if (!counted) {
                    counted = true;
                    started.fetch_add(1);
                }
            }
        });
    }
    // On a loaded machine the writer could finish before a reader is ever scheduled, and the row
    // would test nothing: the writes begin once every reader has read.
    while (started.load() < 3) std::this_thread::yield();
    // One writer, its values rising: a reader also never goes back to an older one.
    std::weak_ptr<const Pair> first;
    for (int v = 1; v <= 20000; ++v) {
        auto previous = published.exchange(std::make_shared<const Pair>(v));
        ASSERT_EQ(previous->a, v - 1);
        if (v == 1) first = previous;
    }
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
    // What an exchange takes out lives only as long as its holders: nothing keeps the old values.
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(published.load()->a, 20000);
}

} // namespace
} // namespace morvane::platform
