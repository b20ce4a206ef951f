#include "store/LargeBlock.h"

#include <new>
#include <sys/mman.h>

namespace karvel {
namespace {

// From this size on the block is mapped from the system.
constexpr std::size_t MappedBytes = std::size_t{1} << 20;
constexpr std::size_t PageBytes = 4096;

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
    // Small pages: huge ones are cleared by the thread that first touches
    // them and, where the kernel compacts memory to find them, stall it; in
    // the window, measured, the sorts took longer with them.
    const std::size_t size = RoundUp(bytes, PageBytes);
    if (size < bytes)
        throw std::bad_alloc();
    void* mapped =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    data_ = mapped;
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
