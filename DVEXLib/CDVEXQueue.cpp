#include "CDVEXQueue.h"

#include <algorithm>
#include <cstring>

#include "DVEXLib.h"

CDVEXQueue::~CDVEXQueue() { FreeOverflow(); }

void CDVEXQueue::FreeOverflow() {
    overflow_ = static_cast<uint8_t*>(DVEXFree(overflow_));
}

void CDVEXQueue::Reset() {
    FreeOverflow();
    head_ = tail_ = count_ = firstRow_ = 0;
    released_ = queued_ = pending_ = 0;
}

void CDVEXQueue::Setup(int32_t rowsPerBuffer, uint32_t bytesPerRow, int32_t channels,
                       int32_t totalRows) {
    Reset();
    rowsPerBuffer_ = rowsPerBuffer;
    bytesPerRow_ = bytesPerRow;
    channels_ = std::clamp(channels, 0, kChannels);
    totalRows_ = totalRows;
}

int32_t CDVEXQueue::Push(void* const* addresses) {
    if (count_ > kSlots - 1) return 0;
    if (overflow_) {
        // The caller's buffer replaces the overflow: the rows written so far
        // move into it, and it takes the overflow's place in the ring.
        int32_t rows = rowsPerBuffer_;
        if (queued_ > totalRows_) rows = rowsPerBuffer_ - (queued_ - totalRows_);
        if (rows > 0 && addresses[0])
            std::memcpy(addresses[0], overflow_, size_t(rows) * bytesPerRow_);
        FreeOverflow();
        tail_ = (tail_ + kSlots - 1) % kSlots;
        count_ -= 1;
        queued_ -= rowsPerBuffer_;
        pending_ -= rowsPerBuffer_;
    }
    for (int32_t k = 0; k < channels_; ++k) slots_[tail_][k] = addresses[k];
    tail_ = (tail_ + 1) % kSlots;
    count_ += 1;
    queued_ += rowsPerBuffer_;
    pending_ += rowsPerBuffer_;
    return 1;
}

int32_t CDVEXQueue::Pop(void** addresses) {
    if (overflow_ && head_ == overflowSlot_ && count_ > 0 &&
        std::min(rowsPerBuffer_, totalRows_ - firstRow_) <= released_ - firstRow_) {
        // The overflow is the library's own: it is dropped, never handed
        // out, and only once the engine has finished with its rows.
        FreeOverflow();
        firstRow_ += rowsPerBuffer_;
        count_ -= 1;
        head_ = (head_ + 1) % kSlots;
    }
    if (count_ == 0) return 0;
    const int32_t rows = std::min(rowsPerBuffer_, totalRows_ - firstRow_);
    if (rows > released_ - firstRow_) return 0;
    for (int32_t k = 0; k < channels_; ++k) addresses[k] = slots_[head_][k];
    firstRow_ += rows;
    count_ -= 1;
    head_ = (head_ + 1) % kSlots;
    return 1;
}

int32_t CDVEXQueue::RowAddresses(int32_t row, void** addresses) const {
    if (row < released_ || row >= queued_ || rowsPerBuffer_ <= 0) return 0;
    int32_t slot = head_ + (row - firstRow_) / rowsPerBuffer_;
    if (slot >= kSlots) slot -= kSlots;
    const size_t offset = size_t((row - firstRow_) % rowsPerBuffer_) * bytesPerRow_;
    for (int32_t k = 0; k < channels_; ++k)
        addresses[k] = static_cast<uint8_t*>(slots_[slot][k]) + offset;
    return 1;
}

void CDVEXQueue::Release(int32_t rows) {
    rows = std::min(rows, pending_);
    if (rows <= 0) return;
    released_ += rows;
    pending_ -= rows;
}

int32_t CDVEXQueue::MakeOverflow() {
    if (overflow_) return 0;
    const size_t bytes = size_t(rowsPerBuffer_) * bytesPerRow_;
    if (bytes == 0) return 0;
    uint8_t* buffer = static_cast<uint8_t*>(DVEXMalloc(bytes));
    if (!buffer) return 0;
    std::memset(buffer, 0, bytes);
    void* addresses[kChannels] = {};
    for (int32_t k = 0; k < channels_; ++k) addresses[k] = buffer + 2 * k;
    const int32_t slot = tail_;
    if (!Push(addresses)) {
        DVEXFree(buffer);
        return 0;
    }
    overflow_ = buffer;
    overflowSlot_ = slot;
    return 1;
}
