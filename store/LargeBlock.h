#pragma once
// Memory for a large working array that lives for one job: straight from the
// system rather than from the heap, so that it takes no room in the threads'
// heaps and is given back whole at the end. Small sizes come from the heap.
#include <cstddef>

namespace karvel {

class LargeBlock
{
public:
    // Room for `bytes` bytes, uninitialised. Throws std::bad_alloc.
    explicit LargeBlock(std::size_t bytes);
    ~LargeBlock();
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    void* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0; // 0 for heap memory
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
