/*
 * Keeps contacts in raw memory, where only the first size_ slots hold live objects, so contacts
 * are built with placement new and destroyed by hand. Growing and reordering follow one path:
 * allocate a block, move the contacts across in slices shared among the pool's threads, pass the
 * old block to Discard, then switch the members over. Single insertions and removals shift
 * contacts within the block and rely on room reserved beforehand.
 */
#include "store/ContactArray.h"

#include "store/LargeBlock.h"
#include "store/ParallelRun.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace karvel {
namespace {

// Below this many contacts one thread moves them all.
constexpr std::size_t ParallelThreshold = 32768;

// A block for at least `capacity` contacts; a mapped block is used to its
// end, so `capacity` may grow.
Contact* AllocateBlock(std::size_t& capacity)
{
    // Without this check the multiplication could wrap round and yield a block far too small.
    if (capacity > SIZE_MAX / sizeof(Contact))
        throw std::bad_alloc();
    std::size_t bytes = capacity * sizeof(Contact);
    void* block = AllocateLargeBlock(bytes);
    capacity = bytes / sizeof(Contact);
    return static_cast<Contact*>(block);
}

void FreeBlock(Contact* block, std::size_t capacity)
{
    FreeLargeBlock(block, capacity * sizeof(Contact));
}

int Workers(std::size_t n)
{
    return WorkerCount(static_cast<long long>(n), static_cast<long long>(ParallelThreshold));
}

// Calls work(first, last) on slices of [0, n), on several threads when n is large.
template <class Work> void Share(WorkerPool& pool, std::size_t n, const Work& work)
{
    const int workers = Workers(n);
    RunAll(pool, workers, [&](int w) {
        // Multiplying before dividing makes neighbouring slices meet exactly: 100000 contacts on
        // three workers split at 33333 and 66666.
        work(n * static_cast<std::size_t>(w) / static_cast<std::size_t>(workers),
             n * static_cast<std::size_t>(w + 1) / static_cast<std::size_t>(workers));
    });
}

void DestroyAll(WorkerPool& pool, Contact* block, std::size_t n)
{
    Share(pool, n, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            block[i].~Contact();
    });
}

} // namespace

ContactArray::~ContactArray()
{
    DestroyAll(pool_, data_, size_);
    FreeBlock(data_, capacity_);
}

void ContactArray::MoveTo(Contact* block, std::size_t capacity)
{
    Contact* const from = data_;
    Share(pool_, size_, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            new (block + i) Contact(std::move(from[i]));
    });
    // The moved-from contacts are still objects and need destroying; this call takes the old
    // capacity, so capacity_ changes only afterwards.
    Discard(from, size_, capacity_);
    data_ = block;
    capacity_ = capacity;
}

void ContactArray::Discard(Contact* block, std::size_t n, std::size_t capacity)
{
    // Either number can make a block large: ten contacts in a block of 40000 slots still go to the
    // release thread.
    if (n < ParallelThreshold && capacity < ParallelThreshold) {
        DestroyAll(pool_, block, n);
        FreeBlock(block, capacity);
        return;
    }
    // Captured by value, so the task does not depend on the array, which has moved on to another
    // block by then.
    release_.Later([block, n, capacity] {
        for (std::size_t i = 0; i < n; ++i)
            block[i].~Contact();
        FreeBlock(block, capacity);
    });
}

void ContactArray::reserve(std::size_t n)
{
    if (n <= capacity_)
        return;
    std::size_t capacity = n;
    Contact* block = AllocateBlock(capacity);
    MoveTo(block, capacity);
}

void ContactArray::push_back(Contact&& c)
{
    new (data_ + size_) Contact(std::move(c));
    ++size_;
}

Contact& ContactArray::emplace_back()
{
    Contact* c = new (data_ + size_) Contact();
    ++size_;
    return *c;
}

void ContactArray::insert(std::size_t i, Contact&& c)
{
    if (i == size_) {
        push_back(std::move(c));
        return;
    }
    // The slot past the end holds no object, so it is constructed, while the others are assigned.
    // Inserting at 1 among four: contact 3 is built in slot 4, 1 and 2 move to 2 and 3, then slot
    // 1 is assigned.
    new (data_ + size_) Contact(std::move(data_[size_ - 1]));
    std::move_backward(data_ + i, data_ + size_ - 1, data_ + size_);
    data_[i] = std::move(c);
    ++size_;
}

void ContactArray::pop_back()
{
    --size_;
    data_[size_].~Contact();
}

void ContactArray::erase(std::size_t i)
{
    // Closes the gap by assignment, leaving a moved-from contact last for pop_back to destroy.
    std::move(data_ + i + 1, data_ + size_, data_ + i);
    pop_back();
}

void ContactArray::clear()
{
    // The block and its capacity stay for reuse.
    DestroyAll(pool_, data_, size_);
    size_ = 0;
}

void ContactArray::Gather(std::span<const std::uint32_t> order)
{
    // The new block is never smaller than the old, even when the order names few contacts.
    std::size_t capacity = std::max(capacity_, order.size());
    Contact* block = AllocateBlock(capacity);
    Contact* const from = data_;
    const std::uint32_t* const source = order.data();
    const std::size_t n = order.size();
    // Each thread writes its own slice of the new block in order and reads
    // the old one wherever the order says; the reads are fetched ahead.
    Share(pool_, n, [&](std::size_t first, std::size_t last) {
        constexpr std::size_t ahead = 8;
        for (std::size_t k = first; k < last; ++k) {
            if (k + ahead < last) {
                const char* next = reinterpret_cast<const char*>(from + source[k + ahead]);
                for (std::size_t line = 0; line < sizeof(Contact); line += 64)
                    __builtin_prefetch(next + line);
            }
            // A repeated index would move from the same contact twice, possibly on two threads at
            // once.
            new (block + k) Contact(std::move(from[source[k]]));
        }
    });
    // Runs over the old size_, so contacts the order left out are destroyed along with the
    // moved-from ones.
    Discard(from, size_, capacity_);
    data_ = block;
    size_ = n;
    capacity_ = capacity;
}

} // namespace karvel
