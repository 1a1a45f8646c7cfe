// Transfer buffer sizes from the window set-up's figures, the buffers
// themselves, and the calibration channel buffers through the program's
// allocation callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>

#include "DeviceCodes.h"
#include "ModelOps.h"
#include "TransferBuffers.h"

namespace tvx::base {
namespace {

TEST(TransferBuffers, ReadBufferHoldsWholeUnitsOfLines) {
  struct Case {
    int32_t line;
    int64_t total;
    bool ir, repeat, small;
    uint32_t size;
  };
  const Case cases[] = {
      {1000, 100000, false, false, false, 96000},        // three 32-line units
      {1000, 10000, false, false, false, 32000},         // at least one unit
      {1000, 5000000, false, false, false, 2080000},     // the 2 MB ceiling, whole units
      {1000, 2097152, false, false, false, 2080000},     // T at the ceiling
      {1000, 5000000, true, true, false, 1040000},       // 1 MB, 16-line units
      {1000, 100000, true, true, false, 96000},          // six 16-line units
      {1000, 100000, true, false, false, 96000},         // infrared alone: 32-line units
      {1000, 5000000, false, false, true, 32000},        // 40 lines fit 40,960: one unit
      {100, 5000000, false, false, true, 38400},         // 409 lines of 100, cut to 12 units
      {50000, 5000000, false, false, true, 1600000},     // no line fits 40,960: one unit
      {0, 100000, false, false, false, 0},               // no line, no buffer
  };
  for (const Case& c : cases) {
    TransferSettings s;
    s.bytesPerLine = c.line;
    s.totalBytes = c.total;
    s.irTwoBufferMode = c.ir;
    s.repeatSampleMode = c.repeat;
    s.smallTransferMode = c.small;
    EXPECT_EQ(ReadBufferSize(s), c.size) << c.line << " x " << c.total;
  }
}

TEST(TransferBuffers, AllocatesTheSetAndFreesIt) {
  TransferSettings& s = Transfer();
  s = TransferSettings{};
  s.bytesPerLine = 1000;
  s.totalBytes = 100000;
  s.slotCount = 5;
  s.irTwoBufferMode = true;
  ASSERT_EQ(AllocTransferBuffers(), 1);
  const TransferBufferSet& b = TransferBuffers();
  EXPECT_EQ(b.readSize, 96000u);
  EXPECT_EQ(b.readLines, 96u);
  EXPECT_NE(b.secondRead, nullptr);
  ASSERT_EQ(b.slotCount, 5);
  // The slots form a ring in slot order.
  const LineSlot* slot = &b.slots[0];
  for (int i = 1; i <= 5; ++i) {
    slot = slot->next;
    EXPECT_EQ(slot, &b.slots[i % 5]);
    EXPECT_NE(slot->line, nullptr);
  }
  EXPECT_EQ(b.work[kWorkBufferSize - 1], 0);
  EXPECT_EQ(b.table[kTableBufferSize - 1], 0);
  b.read[95999] = 1;  // the whole size is there
  b.secondRead[2 * 96000 - 1] = 1;
  FreeTransferBuffers();
  EXPECT_EQ(TransferBuffers().read, nullptr);
  EXPECT_EQ(TransferBuffers().readSize, 0u);
  FreeTransferBuffers();  // nothing allocated: harmless

  s.bytesPerLine = 0;
  SetLastDeviceCode(0);
  EXPECT_EQ(AllocTransferBuffers(), 0);
  EXPECT_EQ(LastDeviceCode(), 0);
  s = TransferSettings{};
}

struct Host {
  static int failAt;  // the allocation (1-based) that fails; 0 none
  static int calls;
  static std::set<void*> live;
  static int32_t TVX_CDECL Allocate(TVXMemoryRequest* r) {
    ++calls;
    if (calls == failAt) {
      r->block = nullptr;
      r->hostWord = 0;
      return -1;
    }
    r->block = std::malloc(r->size);
    std::memset(r->block, 0xAB, r->size);  // what a program's allocator may leave
    r->hostWord = 0;
    live.insert(r->block);
    return 0;
  }
  static void TVX_CDECL Release(TVXMemoryRequest* r) {
    live.erase(r->block);
    std::free(r->block);
  }
  static void* TVX_CDECL Module() { return nullptr; }
};
int Host::failAt = 0;
int Host::calls = 0;
std::set<void*> Host::live;

TEST(ChannelBuffers, ComeFromTheProgramAndGoBack) {
  FillModelOps();
  const TVXHostCallbacks host{Host::Allocate, Host::Release, Host::Module};
  Host::calls = 0;
  Host::failAt = 0;
  ASSERT_EQ(AllocChannelBuffers(&host), 0);
  EXPECT_EQ(Host::live.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NE(ChannelBuffer(i), nullptr);
  // The buffers come zeroed, so unfilled calibration planes read as 0.
  for (int i = 0; i < 4; ++i) {
    const uint8_t* b = static_cast<const uint8_t*>(ChannelBuffer(i));
    const uint32_t size = i == 0 ? 216000 : i == 3 ? 32400 : 43200;
    EXPECT_EQ(std::count(b, b + size, 0), std::ptrdiff_t(size)) << i;
  }
  static_cast<uint8_t*>(ChannelBuffer(0))[215999] = 1;
  static_cast<uint8_t*>(ChannelBuffer(3))[32399] = 1;
  FreeChannelBuffers();
  EXPECT_TRUE(Host::live.empty());
  EXPECT_EQ(ChannelBuffer(0), nullptr);

  // The third allocation fails: the first two go back, the answer is -1.
  Host::calls = 0;
  Host::failAt = 3;
  EXPECT_EQ(AllocChannelBuffers(&host), -1);
  EXPECT_TRUE(Host::live.empty());
  EXPECT_EQ(ChannelBuffer(0), nullptr);
  ClearModelOps();
}

}  // namespace
}  // namespace tvx::base
