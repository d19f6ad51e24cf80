#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace morvane {

// The last few answers to a question whose answer depends on its key alone, for a question asked
// again and again about the same few keys (at every press, say). Meant to be kept per thread
// (`thread_local`), so it takes no lock; a new answer takes the place of the oldest.
template <typename Key, typename Answer, std::size_t Size = 4>
class RecentAnswers {
public:
    // The answer kept for a key equal to `probe` (anything the key compares equal to), if any.
    template <typename Probe>
    const Answer* find(const Probe& probe) const {
        for (std::size_t i = 0; i < used_; ++i) {
            if (entries_[i].key == probe) return &entries_[i].answer;
        }
        return nullptr;
    }

    void remember(Key key, Answer answer) {
        entries_[next_] = Entry{std::move(key), std::move(answer)};
        next_ = (next_ + 1) % Size;
        if (used_ < Size) ++used_;
    }

private:
    struct Entry {
        Key key{};
        Answer answer{};
    };
    std::array<Entry, Size> entries_{};
    std::size_t next_ = 0;
    std::size_t used_ = 0;
};

} // namespace morvane
