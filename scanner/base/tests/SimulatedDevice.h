// A fixture for tests that talk to the simulated scanner through the
// library's code: the transport bound and started, one scanner listed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SimHooks.h"
#include "TVXTypes.h"

namespace tvx::base::testing {

namespace sim = tvx::usbscan::sim;

// Selects the simulated scanner with the given devices for this process.
void UseSimulatedDevices(const char* devices);

// The program's memory callbacks for a scanner object: zeroed heap blocks.
const TVXHostCallbacks& HeapHost();

class SimulatedDevice : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The command block taken `back` blocks before the last one.
  std::vector<uint8_t> Recent(int back = 0) const;
  uint32_t Commands() const { return sim::CommandCount(0); }
};

}  // namespace tvx::base::testing
