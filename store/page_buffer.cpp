// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/page_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace line_table_detail {

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t(2) << 20;

size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Fresh pages, on a huge-page boundary when there are enough of them to
// fill one (only whole aligned blocks can be huge pages).
void* map_pages(size_t bytes)
{
    constexpr int prot = PROT_READ | PROT_WRITE;
    constexpr int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (bytes < kHugePage) {
        void* p = ::mmap(nullptr, bytes, prot, flags, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    void* p = ::mmap(nullptr, bytes + kHugePage, prot, flags, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = round_up(at, kHugePage);
    if (aligned > at)
        ::munmap(p, aligned - at);
    const std::uintptr_t end = at + bytes + kHugePage;
    if (end > aligned + bytes)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    return reinterpret_cast<void*>(aligned);
}

} // namespace

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0))
{
}

namespace {

void free_pages(void* data, size_t capacity)
{
    if (!data)
        return;
#ifdef KUKU_PLAIN
    (void)capacity;
    std::free(data);
#else
    ::munmap(data, capacity);
#endif
}

} // namespace

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept
{
    if (this != &other) {
        free_pages(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

PageBuffer::~PageBuffer() { free_pages(data_, capacity_); }

void PageBuffer::reserve(size_t bytes)
{
    if (bytes <= capacity_)
        return;
#ifdef KUKU_PLAIN
    { // the plain twin: a heap block that realloc grows, copying as it must
        size_t size = std::max(bytes, capacity_ + capacity_ / 2);
        void* p = std::realloc(data_, size);
        if (!p) {
            size = bytes;
            p = std::realloc(data_, size);
        }
        if (!p)
            throw std::bad_alloc();
        data_ = p;
        capacity_ = size;
        return;
    }
#endif
    size_t want = round_up(std::max({bytes, capacity_ + capacity_ / 2, kPage}), kPage);
    if (want >= kHugePage)
        want = round_up(want, kHugePage);
    auto grow_to = [&](size_t size) -> void* {
        if (!data_)
            return map_pages(size);
        // The pages move to a larger range; nothing is copied.
        void* moved = ::mremap(data_, capacity_, size, MREMAP_MAYMOVE);
        return moved == MAP_FAILED ? nullptr : moved;
    };
    void* p = grow_to(want);
    // Under a limit on address space (a container, ulimit -v) the room to
    // grow into may be refused where the bytes asked for still fit.
    const size_t exact = round_up(bytes, kPage);
    if (!p && exact < want) {
        want = exact;
        p = grow_to(want);
    }
    if (!p)
        throw std::bad_alloc();
    data_ = p;
    capacity_ = want;
}

void PageBuffer::advise_huge(size_t bytes)
{
#ifdef KUKU_PLAIN
    // Advice about pages means nothing to a heap block.
    (void)bytes;
    return;
#endif
    bytes = std::min(bytes, capacity_) / kPage * kPage;
    if (bytes >= kHugePage)
        ::madvise(data_, bytes, MADV_HUGEPAGE); // advice only: fine if refused
}

void PageBuffer::release_after(size_t bytes)
{
#ifdef KUKU_PLAIN
    // Advice about pages means nothing to a heap block.
    (void)bytes;
    return;
#endif
    const size_t from = round_up(bytes, kPage);
    if (from < capacity_)
        ::madvise(static_cast<char*>(data_) + from, capacity_ - from, MADV_DONTNEED);
}

void PageBuffer::populate(size_t from, size_t to)
{
#ifdef KUKU_PLAIN
    (void)from;
    (void)to;
    return;
#endif
#ifdef MADV_POPULATE_WRITE
    from = from / kPage * kPage;
    to = std::min(round_up(to, kPage), capacity_);
    if (from < to)
        ::madvise(static_cast<char*>(data_) + from, to - from, MADV_POPULATE_WRITE); // older kernels refuse it
#else
    (void)from;
    (void)to;
#endif
}

} // namespace line_table_detail
