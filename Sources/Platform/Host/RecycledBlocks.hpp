#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace morvane::platform {

// Heap blocks of one size kept for reuse instead of going back to the allocator, for objects made
// and dropped at every click (a timer's state): taking one is a pop from a list of the calling
// thread's, giving one back a push onto a list any thread can give to, taken over whole by the
// next thread that runs out. No lock either way; at most `kept` blocks of a size wait.
template <std::size_t Size, std::size_t Align>
class RecycledBlocks {
    struct Free {
        Free* next;
    };
    static_assert(Size >= sizeof(Free) && Align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

public:
    static constexpr std::size_t kept = 64;

    static void* take() {
        Local& own = local;
        if (!own.gone) {
            (void)&flush; // has this thread's list handed back at its end
            if (!own.head) own.head = given.exchange(nullptr, std::memory_order_acquire);
            if (Free* block = own.head) {
                own.head = block->next;
                waiting.fetch_sub(1, std::memory_order_relaxed);
                return block;
            }
        }
        return ::operator new(Size);
    }

    static void give(void* block) noexcept {
        if (waiting.fetch_add(1, std::memory_order_relaxed) >= kept) {
            waiting.fetch_sub(1, std::memory_order_relaxed);
            ::operator delete(block);
            return;
        }
        push(static_cast<Free*>(block), static_cast<Free*>(block));
    }

private:
    // Only its own thread touches a thread's list; plain data, so it is still there for the
    // blocks given back by other thread-local objects' destructors at the thread's end.
    struct Local {
        Free* head = nullptr;
        bool gone = false;
    };
    struct Flush {
        ~Flush() {
            Local& own = local;
            own.gone = true;
            if (!own.head) return;
            Free* last = own.head;
            while (last->next) last = last->next;
            push(own.head, last);
            own.head = nullptr;
        }
    };

    // Pushes the chain first...last. Blocks are only ever taken as a whole list (an exchange),
    // never one by one, so a push cannot be fooled by a block taken and given back meanwhile.
    static void push(Free* first, Free* last) noexcept {
        last->next = given.load(std::memory_order_relaxed);
        while (!given.compare_exchange_weak(last->next, first, std::memory_order_release, std::memory_order_relaxed)) {
        }
    }

    static inline std::atomic<Free*> given{nullptr};
    static inline std::atomic<std::size_t> waiting{0};
    static inline thread_local Local local{};
    static inline thread_local Flush flush{};
};

// An allocator of single objects from `RecycledBlocks` (arrays go to the heap as usual), for
// `std::allocate_shared`, whose object and count then live in one recycled block.
template <class T>
struct RecyclingAllocator {
    using value_type = T;
    RecyclingAllocator() = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count != 1) return static_cast<T*>(::operator new(count * sizeof(T)));
        return static_cast<T*>(RecycledBlocks<sizeof(T), alignof(T)>::take());
    }
    void deallocate(T* block, std::size_t count) noexcept {
        if (count != 1) {
            ::operator delete(block);
            return;
        }
        RecycledBlocks<sizeof(T), alignof(T)>::give(block);
    }
    template <class U>
    bool operator==(const RecyclingAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace morvane::platform
