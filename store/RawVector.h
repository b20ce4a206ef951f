#pragma once
// A vector whose new elements are left unwritten when it is sized, for
// arrays of numbers that are written in full right after, often by several
// threads: zeroing a few megabytes first would cost the calling thread
// milliseconds, most of it in mapping fresh pages that the writers would
// otherwise map in parallel. An explicit value (resize(n, 0)) is still
// written.
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace karvel {

template <class T> class RawAllocator : public std::allocator<T>
{
public:
    template <class U> struct rebind
    {
        using other = RawAllocator<U>;
    };

    RawAllocator() = default;
    template <class U> RawAllocator(const RawAllocator<U>&) noexcept {}

    template <class U> void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

template <class T> using RawVector = std::vector<T, RawAllocator<T>>;

} // namespace karvel
