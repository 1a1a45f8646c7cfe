// Buffers of the command layer: the transfer buffers of an image read (fixed
// global memory, sized from the window set-up) and the four calibration
// channel buffers (from the program, through its allocation callbacks).
#pragma once

#include <cstddef>
#include <cstdint>

#include "TVXTypes.h"

namespace tvx::base {

// Inputs set by the window set-up.
struct TransferSettings {
  int32_t bytesPerLine = 0;     // L
  int64_t totalBytes = 0;       // T, the whole transfer
  int32_t slotCount = 0;        // line slots
  bool irTwoBufferMode = false; // infrared channel on a 16-bit device
  bool repeatSampleMode = false;
  bool smallTransferMode = false;
};
TransferSettings& Transfer();

// The read buffer's size for the settings; 0 when a line has no bytes.
uint32_t ReadBufferSize(const TransferSettings& s);

struct LineSlot {
  uint8_t* line;
  LineSlot* next;  // ring in slot order
};

// What AllocTransferBuffers made; all null (and sizes 0) when nothing is.
struct TransferBufferSet {
  uint8_t* read = nullptr;
  uint8_t* secondRead = nullptr;
  uint8_t* work = nullptr;
  LineSlot* slots = nullptr;    // slotCount records
  int32_t slotCount = 0;
  uint8_t* table = nullptr;
  uint8_t* scratch[2] = {};
  uint32_t readSize = 0;
  uint32_t readLines = 0;
};
const TransferBufferSet& TransferBuffers();

constexpr uint32_t kWorkBufferSize = 524288;
constexpr uint32_t kTableBufferSize = 65536;
constexpr uint32_t kScratchBufferSize = 131072;

int AllocTransferBuffers();
void FreeTransferBuffers();

// Fixed global memory, locked; null on failure.
void* GlobalBlock(int bytes);
void FreeGlobalBlock(const void* block);

// Calibration channel buffers through the program's callbacks.
int AllocChannelBuffers(const TVXHostCallbacks* host);
void FreeChannelBuffers();
void* ChannelBuffer(int i);

}  // namespace tvx::base
