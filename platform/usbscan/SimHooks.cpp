// Test hooks: each takes the state lock and changes the fault plan or a
// device of the process's simulator.
#include "SimHooks.h"

#include <algorithm>
#include <cstring>

namespace tvx::usbscan::sim {
namespace {

// Runs `change` on the state under its lock; nothing when there is none.
template <typename Change>
void WithState(Change change) {
  // With no state the change never runs, so hooks that return something set a default before
  // calling this, and the caller gets that default.
  if (SimState* s = State()) {
    StateLock lock(s);
    change(*s);
  }
}

// Guards the per-device array indexing below. A setter given a number outside 0 to kDeviceFiles -
// 1 changes nothing, and a getter returns its default.
bool ValidDevice(int device) { return device >= 0 && device < kDeviceFiles; }

}  // namespace

void Reset() {
  WithState([](SimState& s) { Configure(s); });
}

void ClearFaults() {
  WithState([](SimState& s) {
    // Zeroing the block clears the armed flags, busyCount and rawCount together, which is what
    // empties the raw answer queue.
    std::memset(&s.faults, 0, sizeof s.faults);
    // The read fault lives outside `faults`, so the memset does not reach it. Its readsTaken count
    // is left running, since InjectImageReadFault arms relative to it.
    s.readFault.kind = ReadFault::kNone;
  });
}

void InjectImageReadFault(ReadFault kind, uint32_t reads) {
  WithState([&](SimState& s) {
    s.readFault.kind = reads ? kind : ReadFault::kNone;
    // The trigger is stored as an absolute read number: with readsTaken at 5, `reads` 1 gives 6
    // and `reads` 3 gives 8. With `reads` 0 the kind is kNone.
    s.readFault.atRead = s.readFault.readsTaken + reads;
  });
}

void InjectSense(uint8_t key, uint8_t code, uint8_t qualifier) {
  WithState([&](SimState& s) {
    s.faults.senseArmed = 1;
    s.faults.senseKey = key;
    s.faults.senseCode = code;
    s.faults.senseQualifier = qualifier;
  });
}

void InjectBusy(uint32_t count) {
  // The count replaces what was left of an earlier one rather than adding to it, so 0 ends the
  // busy answers.
  WithState([&](SimState& s) { s.faults.busyCount = count; });
}

void InjectStatus(uint8_t status) {
  WithState([&](SimState& s) {
    s.faults.statusArmed = 1;
    s.faults.status = status;
  });
}

void InjectShortData(uint32_t length) {
  WithState([&](SimState& s) {
    // A separate flag is needed because a length of 0 is a valid fault, the phase that delivers
    // nothing.
    s.faults.shortArmed = 1;
    s.faults.shortLength = length;
  });
}

void InjectShortWrite(uint32_t length) {
  WithState([&](SimState& s) {
    s.faults.shortWriteArmed = 1;
    s.faults.shortWriteLength = length;
  });
}

void InjectVanish(Phase phase) {
  WithState([&](SimState& s) {
    s.faults.vanishArmed = 1;
    s.faults.vanishPhase = phase;
  });
}

void InjectSendRefusal(uint8_t dataType) {
  WithState([&](SimState& s) {
    s.faults.refuseSendArmed = 1;
    s.faults.refuseSendType = dataType;
  });
}

bool QueueRawAnswer(const RawAnswer& answer) {
  bool queued = false;
  WithState([&](SimState& s) {
    // rawCount is both the fill level and the next free slot, so the check keeps the write inside
    // the array. The result is also false when there is no state.
    if (s.faults.rawCount < uint32_t(kRawAnswers)) {
      s.faults.raw[s.faults.rawCount++] = answer;
      queued = true;
    }
  });
  return queued;
}

void Reattach(int device) {
  WithState([&](SimState& s) {
    if (ValidDevice(device)) s.devices[device].vanished = 0;
  });
}

void SetButton(int device, uint8_t state) {
  WithState([&](SimState& s) {
    if (ValidDevice(device)) s.devices[device].buttonPending = state;
  });
}

uint8_t Button(int device) {
  uint8_t state = 0;
  WithState([&](SimState& s) {
    if (ValidDevice(device)) state = s.devices[device].buttonPending;
  });
  return state;
}

// Runs `change` on one device with the state lock held, and skips it for a device number out of
// range. It leaves the image generation alone, so it suits only fields the image data does not
// depend on.
template <typename Change>
void WithDevice(int device, Change change) {
  WithState([&](SimState& s) {
    if (ValidDevice(device)) change(s.devices[device]);
  });
}

// The same for a change of what the image data shows.
template <typename Change>
void WithDeviceImage(int device, Change change) {
  WithState([&](SimState& s) {
    if (!ValidDevice(device)) return;
    change(s.devices[device]);
    // MakeImagePiece compares this generation with that of its cached batch, so without a new one
    // a READ could still get lines made before the change. Both steps share one hold of the lock,
    // so no piece is taken between them.
    NewImageGeneration(s, s.devices[device]);
  });
}

void SetHolder(int device, uint8_t state, uint8_t frames) {
  WithDeviceImage(device, [&](DeviceState& d) {
    // The state picks the film's holder kind and the index pitch. The frame position stays as it
    // was, unlike in SwapHolder.
    d.holderState = state;
    d.frameCount = frames;
  });
}

void SwapHolder(int device, uint8_t state, uint8_t frames) {
  WithDeviceImage(device, [&](DeviceState& d) {
    d.holderState = state;
    d.frameCount = frames;
    // ImageFrame reads position 0 as frame 1, so image data after a swap starts from the first
    // frame.
    d.holderPosition = 0;
    d.changeReport = 1;
  });
}

void SetSettingUp(int device, uint32_t milliseconds) {
  // The duration becomes a deadline on the tick clock: 500 ms asked for at tick 10000 gives 10500.
  // 0 is kept as it is, to mean no set-up.
  const uint64_t until = milliseconds ? GetTickCount64() + milliseconds : 0;
  WithDevice(device, [&](DeviceState& d) { d.settingUpUntil = until; });
}

void SetHolderType(int device, uint8_t type) {
  // Only the low two bits are kept, so 7 is stored as 3.
  WithDeviceImage(device, [&](DeviceState& d) { d.holderType = uint8_t(type & 3); });
}

void SetFilm(const FilmSettings& film) {
  WithState([&](SimState& s) {
    s.film = film;
    // Limited after the whole copy, so 150 is stored as 100 and Film() returns the limited value.
    s.film.fadingPercent = std::min<uint8_t>(film.fadingPercent, 100);
    // All devices share these film settings, so each one's cached image data is out of date.
    for (DeviceState& d : s.devices) NewImageGeneration(s, d);
  });
}

FilmSettings Film() {
  FilmSettings film{};
  WithState([&](SimState& s) { film = s.film; });
  return film;
}

void SetBestFocus(int device, int16_t position) {
  // FocusBlur uses the distance from this position: a focus 20 steps away blurs by 20 x 0.025 =
  // 0.5 CCD pixels.
  WithDeviceImage(device, [&](DeviceState& d) { d.bestFocus = position; });
}

void SetDeviceModel(const DeviceModel& model) {
  WithState([&](SimState& s) {
    s.deviceModel = model;
    // What made lines show changes.
    for (DeviceState& d : s.devices) NewImageGeneration(s, d);
  });
}
DeviceModel GetDeviceModel() {
  DeviceModel model{};
  WithState([&](SimState& s) { model = s.deviceModel; });
  return model;
}

void SetUsbPace(uint32_t bytesPerSecond) {
  WithState([&](SimState& s) { s.paceBytesPerSecond = bytesPerSecond; });
}
void SetSetupNeeded(int device, uint8_t needed) {
  WithDevice(device, [&](DeviceState& d) { d.setupNeeded = needed; });
}
void SetDeviceCondition(int device, uint8_t condition) {
  WithDevice(device, [&](DeviceState& d) { d.deviceCondition = condition; });
}
void SetDownloadSwitch(uint8_t value) {
  WithState([&](SimState& s) { s.firmware.downloadSwitch = value; });
}
FirmwareSummary Firmware() {
  FirmwareSummary f{};
  WithState([&](SimState& s) {
    // The values are matched by position, so their order must stay that of FirmwareSummary's
    // fields.
    f = FirmwareSummary{s.firmware.received, s.firmware.sum, s.firmware.pieces, s.firmware.installed,
                        s.firmware.refused};
  });
  return f;
}

void SetDoorOpen(int device, uint8_t open) {
  WithDevice(device, [&](DeviceState& d) { d.doorOpen = open ? 1 : 0; });
}

void SetMoving(int device, uint32_t polls) {
  WithDevice(device, [&](DeviceState& d) { d.moveBusy = polls; });
}
DeviceState Snapshot(int device) {
  DeviceState copy{};
  WithDevice(device, [&](DeviceState& d) { copy = d; });
  return copy;
}

uint32_t WindowsTaken(int device) {
  uint32_t taken = 0;
  WithState([&](SimState& s) {
    if (ValidDevice(device)) taken = s.windowLog.taken[device];
  });
  return taken;
}

std::vector<WindowRecord> WindowsSince(int device, uint32_t from, bool* complete) {
  std::vector<WindowRecord> windows;
  bool whole = true;
  WithState([&](SimState& s) {
    if (!ValidDevice(device)) return;
    const uint32_t taken = s.windowLog.taken[device];
    // Keeps the unsigned subtraction below from wrapping: `from` 9 with 5 taken gives first = 5,
    // an empty list that still counts as complete.
    uint32_t first = std::min(from, taken);
    if (taken - first > uint32_t(kWindowsKept)) {
      // With kWindowsKept + 3 windows taken and `from` 0, first becomes 3: windows 0 to 2 have
      // been overwritten.
      first = taken - kWindowsKept;
      whole = false;
    }
    windows.reserve(taken - first);
    // Window number n sits in ring slot n % kWindowsKept, so counting up returns the oldest first
    // even where the ring wraps.
    for (uint32_t n = first; n < taken; ++n) windows.push_back(s.windowLog.windows[device][n % kWindowsKept]);
  });
  if (complete) *complete = whole;
  return windows;
}

uint8_t HolderPosition(int device) {
  uint8_t position = 0;
  WithState([&](SimState& s) {
    if (ValidDevice(device)) position = s.devices[device].holderPosition;
  });
  return position;
}

uint32_t CommandCount(int device) {
  uint32_t count = 0;
  WithState([&](SimState& s) {
    if (ValidDevice(device)) count = s.devices[device].commandCount;
  });
  return count;
}

void LastCommand(int device, uint8_t out[kCommandBlockSize]) {
  // Cleared first, so a bad device number or a missing state yields zeros, not the caller's old
  // bytes.
  std::memset(out, 0, kCommandBlockSize);
  WithState([&](SimState& s) {
    if (ValidDevice(device)) std::memcpy(out, s.devices[device].lastCommand, kCommandBlockSize);
  });
}

uint32_t LastCommandLength(int device) {
  uint32_t length = 0;
  WithState([&](SimState& s) {
    if (ValidDevice(device)) length = s.devices[device].lastCommandLength;
  });
  return length;
}

void RecentCommand(int device, int back, uint8_t out[kCommandBlockSize]) {
  std::memset(out, 0, kCommandBlockSize);
  WithState([&](SimState& s) {
    if (!ValidDevice(device) || back < 0 || back >= kHistory) return;
    const DeviceState& d = s.devices[device];
    // Must come before the index below, where a `back` beyond the blocks taken would wrap the
    // subtraction.
    if (uint32_t(back) >= d.commandCount) return;
    // With 5 blocks taken, `back` 0 reads entry 4 % kHistory and `back` 4 reads entry 0.
    std::memcpy(out, d.history[(d.commandCount - 1 - back) % kHistory], kCommandBlockSize);
  });
}

uint32_t LastDataOut(int device, uint8_t out[kDataOutKept]) {
  std::memset(out, 0, kDataOutKept);
  uint32_t length = 0;
  WithState([&](SimState& s) {
    if (!ValidDevice(device)) return;
    length = s.devices[device].lastDataOutLength;
    // The whole kept buffer is copied whatever the length. The length is returned as stored, not
    // limited to kDataOutKept here, so check it before using it to index `out`.
    std::memcpy(out, s.devices[device].lastDataOut, kDataOutKept);
  });
  return length;
}

bool Reserved(int device) {
  bool reserved = false;
  // The range check must stay first, as it stops the array from being indexed with a bad number.
  WithState([&](SimState& s) { reserved = ValidDevice(device) && s.devices[device].reserved; });
  return reserved;
}

int OpenHandles() {
  int count = 0;
  WithState([&](SimState& s) {
    // Sums the flags, so the count is right only while inUse holds 0 or 1.
    for (const HandleState& h : s.handles) count += h.inUse;
  });
  return count;
}

}  // namespace tvx::usbscan::sim
