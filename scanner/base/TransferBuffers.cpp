/*
 * Sizes and holds two sets of memory in file-level state: the global-memory blocks of an image
 * read, and the calibration channel blocks obtained through the host's callbacks. For a read, the
 * settings reached through Transfer must be filled in first, because AllocTransferBuffers derives
 * its sizes from them. Each allocator frees its earlier set before building a new one, and a
 * failure part-way frees what was already made. The two report differently: AllocTransferBuffers
 * returns 1 for success and 0 for failure, AllocChannelBuffers 0 and -1.
 */
#include "TransferBuffers.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "DeviceCodes.h"
#include "ModelOps.h"

namespace tvx::base {
namespace {

constexpr uint32_t kCeiling = 2097152;
constexpr uint32_t kRepeatInfraredCeiling = 1048576;
constexpr uint32_t kSmallTransferBytes = 40960;

TransferSettings g_settings;
TransferBufferSet g_buffers;

TVXHostCallbacks g_host = {};
TVXMemoryRequest g_channel[kChannelBuffers] = {};

uint8_t* Block(uint32_t bytes, bool zero) {
  auto* p = static_cast<uint8_t*>(GlobalBlock(int(bytes)));
  if (p && zero) std::memset(p, 0, bytes);
  return p;
}

// Records a device code and undoes a half-made set.
int FreeAndFail(int32_t code) {
  FreeTransferBuffers();
  if (code) SetLastDeviceCode(code);
  return 0;
}

}  // namespace

TransferSettings& Transfer() { return g_settings; }
const TransferBufferSet& TransferBuffers() { return g_buffers; }

uint32_t ReadBufferSize(const TransferSettings& s) {
  if (s.bytesPerLine <= 0) return 0;
  const uint64_t line = uint64_t(s.bytesPerLine);
  const bool repeatInfrared = s.irTwoBufferMode && s.repeatSampleMode;
  uint64_t ceiling = kCeiling;
  if (s.smallTransferMode) ceiling = kSmallTransferBytes / line * line;
  // Assigned last, so this ceiling wins when small transfers are also on.
  if (repeatInfrared) ceiling = kRepeatInfraredCeiling;
  const uint64_t unit = (repeatInfrared ? 16 : 32) * line;
  const uint64_t total = s.totalBytes < 0 ? 0 : uint64_t(s.totalBytes);
  const uint64_t limit = total < ceiling ? total : ceiling;
  // Whole units only, but at least one, even when the transfer or ceiling is smaller. With
  // 5000-byte lines in normal mode the unit is 160000: a 10000000-byte transfer is capped at
  // 2097152 and rounds down to 13 units, 2080000 bytes, while a 100000-byte one still gets 160000.
  const uint64_t size = std::max(unit, limit / unit * unit);
  return size > 0xFFFFFFFFu ? 0 : uint32_t(size);
}

int AllocTransferBuffers() {
  FreeTransferBuffers();
  const TransferSettings& s = g_settings;
  const uint32_t size = ReadBufferSize(s);
  if (!size) return 0;
  if (!(g_buffers.read = Block(size, false))) return FreeAndFail(kCodeOutOfMemory);
  if (s.irTwoBufferMode && !(g_buffers.secondRead = Block(size * 2, false)))
    return FreeAndFail(kCodeOutOfMemory);
  if (!(g_buffers.work = Block(kWorkBufferSize, true))) return FreeAndFail(kCodeNone);
  if (s.slotCount > 0) {
    g_buffers.slots = static_cast<LineSlot*>(GlobalBlock(int(sizeof(LineSlot) * s.slotCount)));
    if (!g_buffers.slots) return FreeAndFail(kCodeOutOfMemory);
    // Zeroed before any line is allocated, so that a failure in the loop leaves null lines, which
    // FreeGlobalBlock skips.
    std::memset(g_buffers.slots, 0, sizeof(LineSlot) * s.slotCount);
    g_buffers.slotCount = s.slotCount;
    for (int i = 0; i < s.slotCount; ++i) {
      LineSlot& slot = g_buffers.slots[i];
      if (!(slot.line = Block(uint32_t(s.bytesPerLine), false)))
        return FreeAndFail(kCodeOutOfMemory);
      // Closes the ring: with 3 slots, slot 2 points back to slot 0.
      slot.next = &g_buffers.slots[(i + 1) % s.slotCount];
    }
  }
  if (!(g_buffers.table = Block(kTableBufferSize, true))) return FreeAndFail(kCodeOutOfMemory2);
  for (uint8_t*& scratch : g_buffers.scratch)
    if (!(scratch = Block(kScratchBufferSize, false))) return FreeAndFail(kCodeOutOfMemory2);
  // Set only once every block exists; until then both sizes stay 0.
  g_buffers.readSize = size;
  g_buffers.readLines = size / uint32_t(s.bytesPerLine);
  return 1;
}

void FreeTransferBuffers() {
  FreeGlobalBlock(g_buffers.read);
  FreeGlobalBlock(g_buffers.secondRead);
  FreeGlobalBlock(g_buffers.work);
  if (g_buffers.slots) {
    // The lines go first, since their pointers live in the slot array.
    for (int i = 0; i < g_buffers.slotCount; ++i) FreeGlobalBlock(g_buffers.slots[i].line);
    FreeGlobalBlock(g_buffers.slots);
  }
  FreeGlobalBlock(g_buffers.table);
  for (uint8_t* scratch : g_buffers.scratch) FreeGlobalBlock(scratch);
  g_buffers = TransferBufferSet{};
}

void* GlobalBlock(int bytes) {
  if (bytes <= 0) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, SIZE_T(bytes));
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (!p) GlobalFree(h);
  return p;
}

void FreeGlobalBlock(const void* block) {
  if (!block) return;
  // The handle is recovered from the pointer, so callers keep only the pointer.
  HGLOBAL h = GlobalHandle(block);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

int AllocChannelBuffers(const TVXHostCallbacks* host) {
  // Must precede the change of g_host, so old blocks return through the callbacks that supplied
  // them.
  FreeChannelBuffers();
  g_host = host ? *host : TVXHostCallbacks{};
  uint32_t sizes[kChannelBuffers];
  CallChannelBufferSizes(sizes);
  for (int i = 0; i < kChannelBuffers; ++i) {
    g_channel[i] = TVXMemoryRequest{nullptr, sizes[i], 0};
    if (!sizes[i]) continue;
    if (!g_host.allocate || g_host.allocate(&g_channel[i]) != 0 || !g_channel[i].block) {
      // Cleared so that FreeChannelBuffers releases only the entries that succeeded.
      g_channel[i].block = nullptr;
      FreeChannelBuffers();
      return -1;
    }
    // Nothing may read what the program's allocator left there: planes that
    // no calibration or file has filled yet are zero.
    std::memset(g_channel[i].block, 0, sizes[i]);
  }
  return 0;
}

void FreeChannelBuffers() {
  for (TVXMemoryRequest& r : g_channel) {
    if (r.block && g_host.release) g_host.release(&r);
    r.block = nullptr;
  }
}

void* ChannelBuffer(int i) { return i >= 0 && i < kChannelBuffers ? g_channel[i].block : nullptr; }

}  // namespace tvx::base
