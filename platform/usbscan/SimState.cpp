// The simulator's state block: one named memory block per process, shared by
// every copy of this library in it, configured from the environment.
#include "SimState.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace tvx::usbscan::sim {
namespace {

std::string Env(const char* name) {
  char value[512];
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n && n < sizeof value ? std::string(value, n) : std::string();
}

DeviceKind KindByName(const std::string& name) {
  struct Entry {
    const char* name;
    DeviceKind kind;
  };
  static const Entry kKinds[] = {
      {"ptz8", DeviceKind::kPtz8},
      {"foreign", DeviceKind::kForeign},
      {"impostor", DeviceKind::kImpostor},
      {"none", DeviceKind::kNone},
  };
  for (const Entry& e : kKinds)
    if (_stricmp(e.name, name.c_str()) == 0) return e.kind;
  return DeviceKind::kNone;
}

// Film kinds by setting name; the APS adapter reports its cartridge's kind
// in the holder type bits (1 monochrome, 2 positive, 3 colour negative).
struct FilmName {
  const char* name;
  FilmKind kind;
  uint8_t apsType;
};
constexpr FilmName kFilmNames[] = {
    {"negative", FilmKind::kColourNegative, 3},
    {"positive", FilmKind::kPositive, 2},
    {"mono", FilmKind::kMonochrome, 1},
};

struct SceneName {
  const char* name;
  Scenes scenes;
};
constexpr SceneName kSceneNames[] = {
    {"mixed", Scenes::kMixed},
    {"chart", Scenes::kChart},
    {"photos", Scenes::kPhotos},
};

// Named holders: the device status bytes each puts in place. The APS
// adapter (state 1) takes its type bits from the film.
struct HolderName {
  const char* name;
  uint8_t state, frames;
};
constexpr HolderName kHolderNames[] = {
    {"strip", 2, 6},     // 35 mm strip holder, six frames
    {"slides", 3, 4},    // holder of four mounted slides
    {"aps", 1, 40},      // APS adapter with a 40-exposure film
    {"aps-empty", 1, 0}, // APS adapter without film
    {"none", 0xFF, 0},
};

constexpr unsigned long kSettingUpMaxMs = 600000;

unsigned long Number(const std::string& text, unsigned long fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 10);
  return end && *end == 0 ? v : fallback;
}

// Per-frame exposure, frames separated by ';': "EV" or "EV/R,G,B" (a cast in
// EV per channel), e.g. "-1/0.3,0,-0.3;0;1". Missing frames stay nominal;
// values are limited to ±4 EV.
void ParseExposure(const std::string& text, FilmSettings* film) {
  size_t start = 0;
  for (int frame = 0; frame < 6 && start < text.size(); ++frame) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    const char* p = item.c_str();
    char* next = nullptr;
    film->exposureEv[frame] = std::clamp(float(std::strtod(p, &next)), -4.0f, 4.0f);
    if (*next != '/') continue;
    p = next + 1;
    for (int c = 0; c < 3; ++c) {
      film->castEv[frame][c] = std::clamp(float(std::strtod(p, &next)), -4.0f, 4.0f);
      if (*next != ',') break;
      p = next + 1;
    }
  }
}

// "KIND@N": the Nth image READ meets the fault KIND ("vanish": the
// scanner is unplugged in its data phase; "medium-error"; "short-data": 100
// bytes of its data; "busy": BUSY to it and every command after). Anything
// else arms nothing.
void ParseReadFault(const std::string& text, ReadFaultPlan* plan) {
  struct Kind {
    const char* name;
    ReadFault fault;
  };
  static const Kind kKinds[] = {
      {"vanish", ReadFault::kVanish},
      {"medium-error", ReadFault::kMediumError},
      {"short-data", ReadFault::kShortData},
      {"busy", ReadFault::kBusyForEver},
  };
  *plan = ReadFaultPlan{};
  const size_t at = text.find('@');
  if (at == std::string::npos) return;
  const unsigned long n = std::strtoul(text.c_str() + at + 1, nullptr, 10);
  for (const Kind& k : kKinds)
    if (n > 0 && text.compare(0, at, k.name) == 0) *plan = ReadFaultPlan{k.fault, uint32_t(n), 0};
}

}  // namespace

void NewImageGeneration(SimState& state, DeviceState& device) {
  device.imageGeneration = ++state.generations;
}

void Configure(SimState& state) {
  std::memset(&state.devices, 0, sizeof state.devices);
  std::memset(&state.handles, 0, sizeof state.handles);
  std::memset(&state.faults, 0, sizeof state.faults);
  ParseReadFault(Env("QS_SIMULATED_FAULT"), &state.readFault);
  std::memset(&state.firmware, 0, sizeof state.firmware);
  std::memset(state.windowLog.taken, 0, sizeof state.windowLog.taken);
  // A real scanner corrects shading and honours the window's exposure;
  // "0" keeps the raw sensor data of a fixed exposure, for tests that
  // compare with it.
  state.deviceModel.shading = Env("QS_SIMULATED_SHADING") != "0";
  state.deviceModel.exposureTime = Env("QS_SIMULATED_EXPOSURE_TIME") != "0";
  const std::string sequential = Env("QS_SIMULATED_LINE_SEQUENTIAL");
  state.deviceModel.lineSequential = sequential == "blue" ? 2 : sequential == "red" || sequential == "1" ? 1 : 0;
  // Until the host sends tables the device delivers its raw sensor data.
  for (CorrectionTables& tables : state.correction) {
    tables.taken = 0;
    std::memset(tables.values, 0, sizeof tables.values);
  }
  for (ToneTables& tables : state.tone) tables.taken = 0;
  state.firmware.downloadSwitch = Env("QS_SIMULATED_DOWNLOAD") == "0" ? 0 : 1;

  std::string devices = Env("QS_SIMULATED_DEVICES");
  if (devices.empty()) devices = "ptz8";
  size_t start = 0;
  for (int n = 0; n < kDeviceFiles && start <= devices.size(); ++n) {
    size_t comma = devices.find(',', start);
    if (comma == std::string::npos) comma = devices.size();
    state.devices[n].kind = KindByName(devices.substr(start, comma - start));
    start = comma + 1;
  }
  for (DeviceState& d : state.devices) {
    d.sense[0] = 0x70;
    d.sense[7] = kSenseSize - 8;
  }

  std::string revision = Env("QS_SIMULATED_REVISION");
  if (revision.size() != 4) revision = "1.00";
  std::memcpy(state.revision, revision.data(), 4);

  std::string pacing = Env("QS_SIMULATED_PACING_MS");
  state.pacingMs = pacing.empty() ? 0 : uint32_t(std::strtoul(pacing.c_str(), nullptr, 10));
  if (state.pacingMs > 10000) state.pacingMs = 10000;

  // The film: kind, fading, dust and hairs, what its frames show, and the
  // seed of its pictures.
  state.film.kind = FilmKind::kColourNegative;
  uint8_t apsType = 3;
  const std::string film = Env("QS_SIMULATED_FILM");
  for (const FilmName& f : kFilmNames) {
    if (_stricmp(f.name, film.c_str()) == 0) {
      state.film.kind = f.kind;
      apsType = f.apsType;
    }
  }
  state.film.fadingPercent = uint8_t(std::min<unsigned long>(Number(Env("QS_SIMULATED_FADING"), 0), 100));
  state.film.defects = Env("QS_SIMULATED_DEFECTS") != "0";
  state.film.scenes = Scenes::kMixed;
  const std::string scenes = Env("QS_SIMULATED_SCENES");
  for (const SceneName& n : kSceneNames)
    if (_stricmp(n.name, scenes.c_str()) == 0) state.film.scenes = n.scenes;
  state.film.seed = Number(Env("QS_SIMULATED_FILM_SEED"), kDefaultFilmSeed);
  std::memset(state.film.exposureEv, 0, sizeof state.film.exposureEv);
  std::memset(state.film.castEv, 0, sizeof state.film.castEv);
  ParseExposure(Env("QS_SIMULATED_EXPOSURE"), &state.film);
  state.film.baseDensity =
      std::clamp(float(std::strtod(Env("QS_SIMULATED_BASE_DENSITY").c_str(), nullptr)), 0.0f, 3.0f);

  // "1" paces data phases at a USB 2.0 bulk rate; a larger number is a rate
  // in MB/s.
  const unsigned long pace = Number(Env("QS_SIMULATED_USB_PACE"), 0);
  state.paceBytesPerSecond = pace == 1 ? kUsbPaceBytesPerSecond
                                       : uint32_t(std::min<unsigned long>(pace, 4000) * 1000000);

  // A holder by name, or "TYPE,FRAMES" (the APS adapter with these type
  // bits and frames); anything else leaves the scanner without a holder.
  std::string holder = Env("QS_SIMULATED_HOLDER");
  if (holder.empty()) holder = "1,6";
  unsigned type = 0, frames = 0;
  uint8_t holderState = 0xFF;
  if (std::sscanf(holder.c_str(), "%u,%u", &type, &frames) == 2) {
    holderState = 1;
  } else {
    for (const HolderName& h : kHolderNames)
      if (_stricmp(h.name, holder.c_str()) == 0) {
        holderState = h.state;
        frames = h.frames;
        type = h.state == 1 ? apsType : 0;
      }
  }
  const long bestFocus = std::strtol(Env("QS_SIMULATED_BEST_FOCUS").c_str(), nullptr, 10);
  // Milliseconds the scanner spends setting itself up from now on.
  const unsigned long settingUp =
      std::min<unsigned long>(Number(Env("QS_SIMULATED_SETTING_UP"), 0), kSettingUpMaxMs);
  for (DeviceState& d : state.devices) {
    d.holderState = holderState;
    d.holderType = uint8_t(type & 3);
    d.frameCount = holderState == 0xFF ? 0 : uint8_t(std::min(frames, 255u));
    d.lastPositionType = 0xFF;
    d.bestFocus = int16_t(std::clamp(bestFocus, -190L, 190L));
    d.focusPosition = d.bestFocus;
    d.settingUpUntil = settingUp ? GetTickCount64() + settingUp : 0;
    NewImageGeneration(state, d);
  }

  if (Env("QS_SIMULATED_BUTTON") == "1")
    for (DeviceState& d : state.devices) d.buttonPending = d.kind == DeviceKind::kPtz8;
}

namespace {

// This module's view of the block; null until the first use.
std::atomic<SimState*> g_view{nullptr};

// The block's name: one per process, so two processes (and two test runs
// side by side) each have their own scanner.
void BlockName(char (&name)[64]) {
  std::snprintf(name, sizeof name, "QSSimulatedScanner-%lu", GetCurrentProcessId());
}

// A view of the block, made and configured by the first module of the
// process that asks, or null. Exactly one handle to the block stays open for
// the life of the process, kept by the module that made it: the block
// outlives every module that uses it, and a module loaded and freed again
// and again (the transport, once a start of the library) opens no further
// handle each time.
SimState* MapBlock() {
  char name[64];
  BlockName(name);
  HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
  bool keep = false;
  if (!mapping) {
    mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                 sizeof(SimState), name);
    if (!mapping) return nullptr;
    keep = GetLastError() != ERROR_ALREADY_EXISTS;
  }
  auto* s = static_cast<SimState*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!keep) CloseHandle(mapping);
  if (!s) return nullptr;
  // A fresh block is zero; the first module to get here configures it.
  if (keep && InterlockedCompareExchange(&s->lock, 1, 0) == 0) {
    Configure(*s);
    s->size = sizeof(SimState);
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&s->magic), LONG(kStateMagic));
    InterlockedExchange(&s->lock, 0);
  }
  // Another module may still be configuring the block.
  while (*reinterpret_cast<volatile uint32_t*>(&s->magic) != kStateMagic) Sleep(1);
  return s;
}

// Gives the view back when a library that carries the simulator is freed;
// the program's own view lasts as long as the process.
struct ViewRelease {
  ~ViewRelease() {
    if (reinterpret_cast<HMODULE>(&__ImageBase) == GetModuleHandleA(nullptr)) return;
    if (SimState* view = g_view.exchange(nullptr)) UnmapViewOfFile(view);
  }
} g_viewRelease;

}  // namespace

SimState* State() {
  // No function-local static: its first-use guard would make the thread
  // runtime of every freshly loaded copy of this library keep a record (an
  // event and a thread handle) of the calling thread after the copy is freed.
  SimState* s = g_view.load(std::memory_order_acquire);
  if (!s) {
    SimState* made = MapBlock();
    if (!made) return nullptr;
    if (g_view.compare_exchange_strong(s, made, std::memory_order_acq_rel)) {
      s = made;
    } else {
      UnmapViewOfFile(made);  // another thread of this module was first
    }
  }
  // A copy built with another layout must not touch the block.
  return s->size == sizeof(SimState) ? s : nullptr;
}

StateLock::StateLock(SimState* s) : state_(s) {
  while (InterlockedCompareExchange(&state_->lock, 1, 0) != 0) Sleep(0);
}
StateLock::~StateLock() { InterlockedExchange(&state_->lock, 0); }

}  // namespace tvx::usbscan::sim
