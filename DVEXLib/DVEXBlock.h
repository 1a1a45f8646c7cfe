// Owner of one block of the library's heap.
#pragma once

#include <cstddef>

#include "DVEXLib.h"

template <typename T>
class DVEXBlock {
 public:
    DVEXBlock() = default;
    DVEXBlock(const DVEXBlock&) = delete;
    DVEXBlock& operator=(const DVEXBlock&) = delete;
    ~DVEXBlock() { Reset(); }

    // Replaces the block by count zeroed elements; false when memory fails
    // (the owner then holds nothing).
    bool Allocate(size_t count) {
        Reset();
        if (count == 0 || count > size_t(-1) / sizeof(T)) return false;
        data_ = static_cast<T*>(DVEXMalloc(count * sizeof(T)));
        if (!data_) return false;
        for (size_t i = 0; i < count; ++i) data_[i] = T{};
        count_ = count;
        return true;
    }
    void Reset() {
        data_ = static_cast<T*>(DVEXFree(data_));
        count_ = 0;
    }
    void Swap(DVEXBlock& other) {
        T* data = data_;
        size_t count = count_;
        data_ = other.data_;
        count_ = other.count_;
        other.data_ = data;
        other.count_ = count;
    }
    T* Get() const { return data_; }
    size_t Count() const { return count_; }
    T& operator[](size_t i) const { return data_[i]; }

 private:
    T* data_ = nullptr;
    size_t count_ = 0;
};
