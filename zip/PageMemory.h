#pragma once
// Memory for the check's large buffers and lists, with its pages made present in one call when it is taken
// (up to 64 MiB), instead of one page fault at a time as each page is first touched: on some virtual machines
// a fault costs more than the work then done in the page. Its start is page aligned, as direct reads want.
#include <cstddef>
#include <new>
#include <utility>

namespace tarvo::zip {

// Throws std::bad_alloc when the system has no memory to give.
void *TakePages(size_t size);
void GivePagesBack(void *pages, size_t size);

// A buffer of pages (none for size 0), given back when it goes.
class PageBuffer {
public:
    PageBuffer() = default;
    explicit PageBuffer(size_t size) : data_(static_cast<char *>(TakePages(size))), size_(size) {}
    ~PageBuffer() { GivePagesBack(data_, size_); }
    PageBuffer(PageBuffer &&other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    PageBuffer &operator=(PageBuffer &&other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }

    char *data() const { return data_; }
    size_t size() const { return size_; }

private:
    char *data_ = nullptr;
    size_t size_ = 0;
};

// For a std::vector that is made once at its full size.
template <class T> struct PageAllocator {
    using value_type = T;
    PageAllocator() = default;
    template <class U> PageAllocator(const PageAllocator<U> &) {}
    T *allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(TakePages(n * sizeof(T)));
    }
    void deallocate(T *p, size_t n) { GivePagesBack(p, n * sizeof(T)); }
    template <class U> bool operator==(const PageAllocator<U> &) const { return true; }
};

} // namespace tarvo::zip
