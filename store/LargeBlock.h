#pragma once
// Memory for large arrays: the contacts themselves and a sort's working
// arrays. From a few megabytes on it is mapped straight from the system, in
// small pages, so that it takes no room in the threads' heaps and is given
// back whole; smaller sizes come from the heap.
//
// Small pages on purpose: where the system must first find or clear a fresh
// huge page (a virtual machine whose host has taken its free memory back: up
// to 2 ms a page), a block of them filled by several threads costs several
// times as much, and threads filling neighbouring slots clear the same huge
// page at once, all but one in vain.
#include <cstddef>

namespace karvel {

// Room for at least `bytes` bytes, uninitialised; a mapped block is usable
// to the end of its last page, and `bytes` grows to say so. Throws
// std::bad_alloc.
void* AllocateLargeBlock(std::size_t& bytes);
// Gives back a block of AllocateLargeBlock; `bytes` as it said, or less by
// less than a page.
void FreeLargeBlock(void* block, std::size_t bytes);

// Maps the pages of [start, start + bytes) of a mapped block at once, as
// written. Threads that each map their own 2 MB-aligned part this way do not
// queue for the lock the system keeps per 2 MB of pages, as they do when
// their first writes land next to each other. A system without the call
// maps the pages on first write, as always.
void MapPagesNow(void* start, std::size_t bytes);
// The span of pages whose locks are shared.
constexpr std::size_t PageTableSpan = std::size_t{2} << 20;

// A block for one job, given back at its end.
class LargeBlock
{
public:
    explicit LargeBlock(std::size_t bytes) : size_(bytes), data_(AllocateLargeBlock(bytes)) {}
    ~LargeBlock() { FreeLargeBlock(data_, size_); }
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    void* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_ = 0;
    void* data_ = nullptr;
};

// A LargeBlock seen as an array of n objects of a trivial type.
template <class T> class LargeArray
{
public:
    explicit LargeArray(std::size_t n) : block_(n * sizeof(T)) {}
    T* data() const { return static_cast<T*>(block_.data()); }
    T& operator[](std::size_t i) const { return data()[i]; }

private:
    LargeBlock block_;
};

} // namespace karvel
