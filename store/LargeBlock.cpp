#include "store/LargeBlock.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace karvel {
namespace {

// From this size on the block is mapped from the system.
constexpr std::size_t MappedBytes = std::size_t{1} << 20;
constexpr std::size_t HugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t bytes, std::size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

} // namespace

LargeBlock::LargeBlock(std::size_t bytes) : size_(bytes)
{
    if (bytes < MappedBytes) {
        data_ = ::operator new(bytes == 0 ? 1 : bytes);
        return;
    }
    if (bytes > SIZE_MAX - 2 * HugePage)
        throw std::bad_alloc();
    // A start on a huge-page boundary lets every 2 MiB be one huge page; the
    // ends of the larger mapping are given back.
    const std::size_t size = RoundUp(bytes, HugePage);
    void* mapped = ::mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = RoundUp(at, HugePage);
    if (start > at)
        ::munmap(mapped, start - at);
    const std::uintptr_t end = start + size;
    if (at + size + HugePage > end)
        ::munmap(reinterpret_cast<void*>(end), at + size + HugePage - end);
    // Only a hint: without huge pages the block still works.
    ::madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
    data_ = reinterpret_cast<void*>(start);
    mapped_ = size;
}

LargeBlock::~LargeBlock()
{
    if (mapped_)
        ::munmap(data_, mapped_);
    else
        ::operator delete(data_);
}

} // namespace karvel
