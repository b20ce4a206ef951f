#pragma once
// The contacts of the list, side by side in one block of memory. It behaves
// like a vector of contacts, with two things a vector cannot do: several
// threads may build contacts at once in the room after the last one, which
// the array then takes over in order (Adopt); and a new order is made by
// moving every contact once into a new block, shared among threads
// (Gather). Large blocks come straight from the system, and go back to it
// on the release thread: a block the array has done with, and the contacts
// still in it, are freed there while the program goes on.
#include "store/BackgroundRelease.h"
#include "store/Contact.h"
#include "store/WorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace karvel {

class ContactArray
{
public:
    // Large moves are shared among the pool's threads; large blocks are
    // given back by `release`.
    ContactArray(WorkerPool& pool, BackgroundRelease& release) : pool_(pool), release_(release) {}
    ~ContactArray();
    ContactArray(const ContactArray&) = delete;
    ContactArray& operator=(const ContactArray&) = delete;

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    Contact& operator[](std::size_t i) { return data_[i]; }
    const Contact& operator[](std::size_t i) const { return data_[i]; }
    Contact* data() { return data_; }
    const Contact* data() const { return data_; }

    // Room for at least n contacts; may move them into a new block. Throws
    // std::bad_alloc, leaving the array as it was.
    void reserve(std::size_t n);
    // These need room for one more (reserve first); moves never throw.
    void push_back(Contact&& c);
    Contact& emplace_back();
    void insert(std::size_t i, Contact&& c);
    void pop_back();
    void erase(std::size_t i);
    void clear();

    // The room after the last contact: capacity() - size() slots holding no
    // contact. Whoever constructs contacts there (with placement new, on any
    // thread) hands them over with Adopt, in order, or destroys them.
    Contact* Room() { return data_ + size_; }
    // The first n slots of the room hold contacts now; they join the array.
    void Adopt(std::size_t n) { size_ += n; }

    // Exchanges the contacts of two arrays; each keeps its own pool.
    void swap(ContactArray& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    // New position k holds the contact that was at from[k]; the indexes in
    // `from` must be distinct and below size(). Contacts it does not name are
    // dropped. Throws std::bad_alloc before anything moved when the new block
    // cannot be had.
    void Gather(std::span<const std::uint32_t> from);

private:
    // Moves every contact into a new block of `capacity` slots.
    void MoveTo(Contact* block, std::size_t capacity);
    // Destroys the first n contacts of a block the array no longer uses and
    // gives the block back; a large one on the release thread.
    void Discard(Contact* block, std::size_t n, std::size_t capacity);

    WorkerPool& pool_;
    BackgroundRelease& release_;
    Contact* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace karvel
