// What the scan tests share: a program's callback that records every call
// (and can cancel at a given one), scan parameter blocks as the programs
// fill them, the simulator's command log, and a fixture that opens scanner
// 0 in a strip holder and clears the data folder's scan files afterwards.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ScannerLibraryFixture.h"
#include "SimHooks.h"
#include "TVXLib.h"

namespace tvx::scanlib::testing {

namespace sim = tvx::usbscan::sim;

// FNV-1a over bytes: rows compared by their hashes.
inline uint64_t HashBytes(const void* data, size_t size, uint64_t hash = 1469598103934665603ull) {
  const auto* b = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
  return hash;
}

struct ScanRecorder {
  struct Block {
    int32_t state;
    uint8_t percent;
    int16_t total, current;
    uint8_t last;
    int32_t first, width, lines;
    uint8_t bytes, channels;
    uint64_t hash;
  };
  std::vector<Block> blocks;
  std::vector<int32_t> statusStates;   // calls without data
  int calls = 0;
  int cancelAt = 0;                    // answer non-zero at this call (1-based)
  size_t cancelAtBlock = 0;            // or at this data block (1-based)
  std::function<void(const TVXStatusRecord&)> onData;
  std::function<void(TVXFocusRecord&)> onFocus;  // a focus run's records
  std::function<void()> onStatus;                // calls without data

  static int32_t TVX_CDECL Callback(int32_t, void* record, intptr_t user) {
    auto* r = reinterpret_cast<ScanRecorder*>(user);
    ++r->calls;
    if (r->onFocus) {
      r->onFocus(*static_cast<TVXFocusRecord*>(record));
    } else {
      const auto* s = static_cast<const TVXStatusRecord*>(record);
      if (s->hasData && s->state != TVX_STATE_FOCUS) {
        const size_t bytes = size_t(s->pixelsPerLine) * s->lineCount * s->channels * s->bytesPerSample;
        r->blocks.push_back({s->state, s->percent, s->totalCount, s->currentCount, s->lastBlock, s->firstLine,
                             s->pixelsPerLine, s->lineCount, s->bytesPerSample, s->channels,
                             HashBytes(s->pixels, bytes)});
        if (r->onData) r->onData(*s);
      } else {
        r->statusStates.push_back(s->state);
        if (r->onStatus) r->onStatus();
      }
    }
    const bool blockReached = r->cancelAtBlock && r->blocks.size() == r->cancelAtBlock;
    return (r->cancelAt && r->calls == r->cancelAt) || blockReached ? 1 : 0;
  }
  TVXActionRecord Action(int32_t code, void* params) {
    return TVXActionRecord{code, params, Callback, reinterpret_cast<intptr_t>(this)};
  }
};

// A block as the programs fill it for a colour negative of the 35 mm strip.
inline TVXScanParams ScanParams(int32_t code, int16_t frame) {
  TVXScanParams p;
  std::memset(&p, 0, sizeof p);
  p.filmFormatBit = TVX_FORMAT_35MM;
  p.filmKind = TVX_FILM_COLOUR_NEGATIVE;
  p.frameNumber = frame;
  p.bytesPerSample = 1;
  if (code != TVX_ACTION_FINAL_SCAN) {
    p.width = 666;
    p.height = 990;
    p.resolution = 675;
  }
  p.sampleCount = 1;
  return p;
}

// The simulator's command blocks since `since` (its command count then),
// oldest first; at most the 64 it keeps.
inline std::vector<std::vector<uint8_t>> CommandsSince(uint32_t since) {
  const uint32_t count = sim::CommandCount(0) - since;
  std::vector<std::vector<uint8_t>> commands;
  for (int back = int(std::min<uint32_t>(count, 64)) - 1; back >= 0; --back) {
    std::vector<uint8_t> cdb(10);
    sim::RecentCommand(0, back, cdb.data());
    commands.push_back(cdb);
  }
  return commands;
}
inline bool IsImageRead(const std::vector<uint8_t>& cdb) { return cdb[0] == 0x28 && cdb[2] == 0x00; }
inline bool IsHolderMove(const std::vector<uint8_t>& cdb) { return cdb[0] == 0x2A && cdb[2] == 0x87; }
inline bool IsRelease(const std::vector<uint8_t>& cdb) { return cdb[0] == 0x31 && cdb[1] == 2; }

class ScanFixture : public ScannerLibrary {
 protected:
  void SetUp() override {
    ScannerLibrary::SetUp();
    // The 35 mm strip holder with six frames (the simulator's default is the
    // APS adapter).
    sim::SetHolder(0, 2, 6);
  }
  void TearDown() override {
    ScannerLibrary::TearDown();
    RemoveScanFiles();
  }
  void RemoveScanFiles() {
    const std::string store = folder_.Home() + "\\Prefs\\Simulation";
    for (int f = 0; f <= 64; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "\\Simu%02d.raw", f);
      DeleteFileA((store + name).c_str());
    }
    RemoveDirectoryA(store.c_str());
    const std::string profiles = folder_.Home() + "\\Profile";
    DeleteFileA((profiles + "\\QNTV88_2N.icc").c_str());
    DeleteFileA((profiles + "\\QNTV88_2P.icc").c_str());
    RemoveDirectoryA(profiles.c_str());
  }
  // The scanner profiles the build made, into the data folder.
  void CopyProfiles() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string bin(exe);
    bin.resize(bin.find_last_of('\\'));
    const std::string profiles = folder_.Home() + "\\Profile";
    CreateDirectoryA(profiles.c_str(), nullptr);
    for (const char* name : {"QNTV88_2N.icc", "QNTV88_2P.icc"})
      ASSERT_TRUE(CopyFileA((bin + "\\Profile\\" + name).c_str(), (profiles + "\\" + name).c_str(), FALSE)) << name;
  }
  std::string StoreFile(int frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "\\Simu%02d.raw", frame);
    return folder_.Home() + "\\Prefs\\Simulation" + name;
  }
  int32_t Run(ScanRecorder& program, int32_t code, void* params) {
    const TVXActionRecord action = program.Action(code, params);
    return lib_.action(0, &action);
  }
};

}  // namespace tvx::scanlib::testing
