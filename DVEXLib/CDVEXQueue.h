// A ring of the caller's row buffers for one direction (input or output).
// Each slot holds the channel addresses of one buffer of R rows; the engine
// asks for rows by image row number and releases them when it no longer
// needs them, and the caller gets a buffer back once all its rows are
// released. The queue never copies rows, except out of the overflow buffer
// it makes itself when the caller has no output buffer at hand.
#pragma once

#include <cstdint>

#include "CDVEXObject.h"

class CDVEXQueue : public CDVEXObject {
 public:
    static constexpr int32_t kSlots = 100;
    static constexpr int32_t kChannels = 8;

    CDVEXQueue() = default;
    ~CDVEXQueue() override;

    void Reset();
    void Setup(int32_t rowsPerBuffer, uint32_t bytesPerRow, int32_t channels, int32_t totalRows);
    // 1 when the buffer was queued, 0 when all slots are taken.
    int32_t Push(void* const* addresses);
    // 1 and the oldest buffer's addresses once all its rows are released.
    int32_t Pop(void** addresses);
    // 1 and the channel addresses of one queued, unreleased row.
    int32_t RowAddresses(int32_t row, void** addresses) const;
    void Release(int32_t rows);
    // Queues a buffer of the queue's own with interleaved 16-bit channels.
    int32_t MakeOverflow();
    int32_t HasOverflow() const { return overflow_ != nullptr; }

    int32_t Count() const { return count_; }
    int32_t Released() const { return released_; }
    int32_t Queued() const { return queued_; }
    int32_t Pending() const { return pending_; }

 private:
    void FreeOverflow();

    void* slots_[kSlots][kChannels] = {};
    int32_t rowsPerBuffer_ = 0;
    uint32_t bytesPerRow_ = 0;
    int32_t channels_ = 0;
    int32_t totalRows_ = 0;
    int32_t head_ = 0;
    int32_t tail_ = 0;
    int32_t count_ = 0;
    int32_t firstRow_ = 0;
    int32_t released_ = 0;   // L
    int32_t queued_ = 0;     // Q
    int32_t pending_ = 0;    // P
    uint8_t* overflow_ = nullptr;
    int32_t overflowSlot_ = 0;
};
