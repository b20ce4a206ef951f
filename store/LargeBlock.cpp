/*
 * Takes small blocks from the heap and large ones from mmap. No mark is kept in a block: its size
 * alone tells FreeLargeBlock which way to give it back.
 */
#include "store/LargeBlock.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace karvel {
namespace {

// From this size on a block is mapped from the system.
constexpr std::size_t MappedBytes = std::size_t{4} << 20;
constexpr std::size_t PageBytes = 4096;

std::size_t MappedSize(std::size_t bytes)
{
    // Rounds up to whole pages: 4194305 bytes become 1025 pages, 4198400 bytes.
    return (bytes + PageBytes - 1) / PageBytes * PageBytes;
}

} // namespace

void* AllocateLargeBlock(std::size_t& bytes)
{
    if (bytes < MappedBytes)
        return ::operator new(bytes == 0 ? 1 : bytes);
    // Keeps the rounding up in MappedSize from overflowing.
    if (bytes > SIZE_MAX - PageBytes)
        throw std::bad_alloc();
    const std::size_t size = MappedSize(bytes);
    void* mapped =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    bytes = size;
    return mapped;
}

void MapPagesNow(void* start, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    // madvise wants a start on a page boundary; the end may lie inside a page.
    const auto from = reinterpret_cast<std::uintptr_t>(start) / PageBytes * PageBytes;
    const auto to = reinterpret_cast<std::uintptr_t>(start) + bytes;
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)bytes;
#endif
}

void FreeLargeBlock(void* block, std::size_t bytes)
{
    if (!block)
        return;
    if (bytes < MappedBytes)
        ::operator delete(block);
    else
        ::munmap(block, MappedSize(bytes));
}

} // namespace karvel
