// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for the line table's arrays, mapped straight from the system so
// that it grows without copying (the pages move, not the bytes), keeps its
// pages from one load to the next, and asks for huge pages where it is large.
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>

namespace line_table_detail {

// Storage for one of the table's arrays, mapped straight from the system so
// that it grows without copying (the pages move, not the bytes), keeps its
// pages from one load to the next, and asks for huge pages where it is
// large: most of a first load is spent faulting fresh memory in.
class PageBuffer {
public:
    PageBuffer() = default;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    ~PageBuffer();

    void* data() const { return data_; }
    size_t capacity() const { return capacity_; }
    // Room for at least bytes, contents kept; grows at least by half.
    void reserve(size_t bytes);
    // Huge pages for the whole 2 MiB blocks among the first bytes.
    void advise_huge(size_t bytes);
    // Hands the pages past the first bytes back to the system; they read
    // as zeros when next touched.
    void release_after(size_t bytes);
    // Faults the pages of bytes [from, to) in with one call, before they
    // are written: a page fault a page is dear on a virtual machine, and
    // small arrays get no huge pages.
    void populate(size_t from, size_t to);

private:
    void* data_ = nullptr;
    size_t capacity_ = 0;
};

// A growable array of plain values (elements past size() are not set).
template <typename T> class PodArray {
public:
    PodArray() = default;
    PodArray(const PodArray& other) { *this = other; }
    PodArray& operator=(const PodArray& other)
    {
        if (this != &other) {
            resize(other.size_);
            if (size_)
                std::memcpy(data(), other.data(), size_ * sizeof(T));
        }
        return *this;
    }
    PodArray(PodArray&& other) noexcept : buf_(std::move(other.buf_)), size_(std::exchange(other.size_, 0)) { }
    PodArray& operator=(PodArray&& other) noexcept
    {
        buf_ = std::move(other.buf_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    T* data() { return static_cast<T*>(buf_.data()); }
    const T* data() const { return static_cast<const T*>(buf_.data()); }
    size_t size() const { return size_; }
    size_t capacity() const { return buf_.capacity() / sizeof(T); }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    void reserve(size_t n)
    {
        if (n * sizeof(T) > buf_.capacity())
            buf_.reserve(n * sizeof(T));
    }
    void resize(size_t n)
    {
        reserve(n);
        size_ = n;
    }
    void push_back(T v)
    {
        if (size_ == capacity())
            buf_.reserve((size_ + 1) * sizeof(T));
        data()[size_++] = v;
    }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    void advise_huge(size_t n) { buf_.advise_huge(n * sizeof(T)); }
    void populate(size_t from, size_t to) { buf_.populate(from * sizeof(T), to * sizeof(T)); }
    // Gives back the pages past size(): those of a longer load before, and
    // the rest of a huge page that the last element lies in.
    void trim() { buf_.release_after(size_ * sizeof(T)); }

private:
    PageBuffer buf_;
    size_t size_ = 0;
};

} // namespace line_table_detail
