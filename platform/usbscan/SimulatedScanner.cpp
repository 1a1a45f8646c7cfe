// The device files of the simulated scanner. A command travels as the real
// one does: the command block is written, the data phase read or written,
// and one status byte read back. The device decides its answer when it takes
// the command block (through the command tables), then the armed faults bend
// that answer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "SimCommands.h"
#include "SimDeviceFiles.h"
#include "SimState.h"

namespace tvx::usbscan::sim {
namespace {

// Simulated handles have bit 0 set; real handles are multiples of 4, so the
// two can never be mistaken for one another.
constexpr uintptr_t kHandleBase = 0x51A0001;
constexpr uintptr_t kHandleStep = 0x10;

HANDLE HandleValue(int slot) { return reinterpret_cast<HANDLE>(kHandleBase + slot * kHandleStep); }

int SlotOf(HANDLE h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v < kHandleBase || (v - kHandleBase) % kHandleStep) return -1;
  uintptr_t slot = (v - kHandleBase) / kHandleStep;
  return slot < uintptr_t(kHandles) ? int(slot) : -1;
}

// "\\.\UsbScan" and a decimal number 0 to 50, any case; -1 otherwise.
int DeviceNumber(const char* path) {
  static const char kPrefix[] = "\\\\.\\UsbScan";
  const size_t prefix = sizeof kPrefix - 1;
  if (!path || _strnicmp(path, kPrefix, prefix) != 0) return -1;
  const char* digits = path + prefix;
  if (!*digits || std::strlen(digits) > 2) return -1;
  int n = 0;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    n = n * 10 + (*p - '0');
  }
  return n < kDeviceFiles ? n : -1;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The open handle of a slot, or null (with the last error set).
HandleState* Lookup(SimState* s, HANDLE h) {
  int slot = SlotOf(h);
  if (slot < 0 || !s->handles[slot].inUse) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &s->handles[slot];
}

// The device unplugs itself: every later transfer fails.
BOOL Vanish(DeviceState& device) {
  device.vanished = 1;
  return Fail(ERROR_DEVICE_NOT_CONNECTED);
}

bool VanishesAt(FaultPlan& f, Phase phase) {
  if (!f.vanishArmed || f.vanishPhase != phase) return false;
  f.vanishArmed = 0;
  return true;
}

int64_t Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// A data phase to hold back to the bus's pace once the state is unlocked:
// its first `bytes` must not have moved before bytes / rate seconds after
// the phase began.
struct PaceWait {
  int64_t start = 0;
  uint64_t bytes = 0;
  uint32_t rate = 0;
};

void Pace(const PaceWait& wait) {
  if (!wait.rate || !wait.bytes) return;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const int64_t due = wait.start + int64_t(wait.bytes * uint64_t(frequency.QuadPart) / wait.rate);
  for (int64_t now = Now(); now < due; now = Now())
    Sleep(DWORD(std::max<int64_t>(1, (due - now) * 1000 / frequency.QuadPart)));
}

// Counts the image READs; the one the read fault names gets its fault.
void ArmReadFault(ReadFaultPlan& plan, const uint8_t* cdb, FaultPlan& f) {
  if (cdb[0] != kRead10 || cdb[2] != kReadImageData) return;
  if (++plan.readsTaken != plan.atRead) return;
  switch (plan.kind) {
    case ReadFault::kVanish:
      f.vanishArmed = 1;
      f.vanishPhase = Phase::kDataIn;
      break;
    case ReadFault::kMediumError:
      f.senseArmed = 1;
      f.senseKey = 3;
      f.senseCode = 0x11;
      f.senseQualifier = 0;
      break;
    case ReadFault::kShortData:
      f.shortArmed = 1;
      f.shortLength = 100;
      break;
    case ReadFault::kBusyForEver: f.busyCount = UINT32_MAX; break;
    case ReadFault::kNone: break;
  }
}

// The device takes a command block and decides its answer.
void TakeCommand(SimState* s, HandleState& hs, DeviceState& device, const uint8_t* block,
                 DWORD size) {
  std::memset(hs.cdb, 0, sizeof hs.cdb);
  std::memcpy(hs.cdb, block, std::min<DWORD>(size, kCommandBlockSize));
  std::memcpy(device.lastCommand, hs.cdb, sizeof hs.cdb);
  device.lastCommandLength = size;
  std::memcpy(device.history[device.commandCount % kHistory], hs.cdb, sizeof hs.cdb);
  ++device.commandCount;
  hs.dataDone = 0;
  hs.rawAnswer = 0;
  hs.hasStatus = 1;
  hs.phaseStart = Now();
  FaultPlan& f = s->faults;
  ArmReadFault(s->readFault, hs.cdb, f);

  if (f.rawCount) {
    const RawAnswer& raw = f.raw[0];
    hs.rawAnswer = 1;
    hs.dataLength = std::min<uint32_t>(raw.dataLength, kRawAnswerData);
    std::memcpy(hs.rawData, raw.data, hs.dataLength);
    hs.hasStatus = raw.hasStatus;
    hs.status = raw.status;
    std::memmove(&f.raw[0], &f.raw[1], sizeof(RawAnswer) * (kRawAnswers - 1));
    --f.rawCount;
    const CommandRow* row = FindCommand(hs.cdb[0]);
    hs.phase = row && row->consume ? Phase::kDataOut : hs.dataLength ? Phase::kDataIn : Phase::kStatus;
    if (hs.phase == Phase::kDataOut) hs.dataLength = ~0u;
    return;
  }

  Answer answer{};
  const CommandRow* row = FindCommand(hs.cdb[0]);
  // A block shorter than 6 bytes is not a command the device can parse.
  if (!row || size < 6)
    answer = Answer{CheckCondition(device, kSenseIllegalRequest, kAscInvalidOpcode, 0), 0, 0};
  else
    answer = row->begin(device, hs.cdb);

  // Faults bend the answer; a failed data-in phase carries zeros.
  bool zeroData = answer.status != kGood;
  if (f.senseArmed) {
    f.senseArmed = 0;
    answer.status = CheckCondition(device, f.senseKey, f.senseCode, f.senseQualifier);
    zeroData = true;
  } else if (f.busyCount) {
    --f.busyCount;
    answer.status = kBusy;
    zeroData = true;
  } else if (f.statusArmed) {
    f.statusArmed = 0;
    answer.status = f.status;
    zeroData = true;
  }
  if (answer.dataIn && f.shortArmed) {
    f.shortArmed = 0;
    answer.dataIn = std::min(answer.dataIn, f.shortLength);
  }
  hs.status = answer.status;
  if (answer.dataIn) {
    hs.phase = Phase::kDataIn;
    hs.dataLength = answer.dataIn;
    hs.rawAnswer = zeroData ? 2 : 0;
  } else if (answer.dataOut) {
    hs.phase = Phase::kDataOut;
    hs.dataLength = answer.dataOut;
    hs.rawAnswer = zeroData ? 2 : 0;
  } else {
    hs.phase = Phase::kStatus;
    hs.dataLength = 0;
  }
}

}  // namespace

bool IsSimulatedHandle(HANDLE h) {
  SimState* s = SlotOf(h) >= 0 ? State() : nullptr;
  if (!s) return false;
  StateLock lock(s);
  return s->handles[SlotOf(h)].inUse != 0;
}

HANDLE Open(const char* path, DWORD access, DWORD share) {
  SimState* s = State();
  int n = DeviceNumber(path);
  if (!s || n < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  StateLock lock(s);
  DeviceState& device = s->devices[n];
  if (device.kind == DeviceKind::kNone || device.vanished) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // A device file opened without sharing admits no second opener, and the
  // other way round.
  const bool exclusive = (share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == 0;
  int free = -1;
  for (int i = 0; i < kHandles; ++i) {
    const HandleState& hs = s->handles[i];
    if (!hs.inUse) {
      if (free < 0) free = i;
    } else if (hs.device == n && (exclusive || hs.exclusive)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }
  if (free < 0 || !(access & (GENERIC_READ | GENERIC_WRITE))) {
    SetLastError(free < 0 ? ERROR_TOO_MANY_OPEN_FILES : ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HandleState& hs = s->handles[free];
  std::memset(&hs, 0, sizeof hs);
  hs.inUse = 1;
  hs.device = uint8_t(n);
  hs.exclusive = exclusive;
  hs.phase = Phase::kCommand;
  return HandleValue(free);
}

BOOL Control(HANDLE h, DWORD code, void* out, DWORD outSize, DWORD* returned) {
  SimState* s = State();
  if (returned) *returned = 0;
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  StateLock lock(s);
  HandleState* hs = Lookup(s, h);
  if (!hs) return FALSE;
  DeviceState& device = s->devices[hs->device];
  if (device.vanished) return Fail(ERROR_DEVICE_NOT_CONNECTED);
  if (code != 0x80002018) return Fail(ERROR_INVALID_FUNCTION);
  if (!out || outSize < 8) return Fail(ERROR_INSUFFICIENT_BUFFER);
  const bool scannerIds = device.kind != DeviceKind::kForeign;
  uint8_t* p = static_cast<uint8_t*>(out);
  const uint16_t words[4] = {scannerIds ? kScannerVendorId : kForeignVendorId,
                             scannerIds ? kScannerProductId : kForeignProductId, 0x0100, 0x0409};
  for (int i = 0; i < 4; ++i) {
    p[2 * i] = uint8_t(words[i]);
    p[2 * i + 1] = uint8_t(words[i] >> 8);
  }
  if (returned) *returned = 8;
  return TRUE;
}

BOOL Write(HANDLE h, const void* data, DWORD size, DWORD* written) {
  SimState* s = State();
  if (written) *written = 0;
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  DWORD pacing = 0;
  PaceWait wait;
  {
    StateLock lock(s);
    HandleState* hs = Lookup(s, h);
    if (!hs) return FALSE;
    DeviceState& device = s->devices[hs->device];
    if (device.vanished) return Fail(ERROR_DEVICE_NOT_CONNECTED);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A short write: the device takes only part of what was written, and
    // what it took is lost to the exchange.
    if (s->faults.shortWriteArmed && s->faults.shortWriteLength < size) {
      s->faults.shortWriteArmed = 0;
      if (written) *written = s->faults.shortWriteLength;
      return TRUE;
    }
    if (hs->phase == Phase::kDataOut) {
      if (VanishesAt(s->faults, Phase::kDataOut)) return Vanish(device);
      device.lastDataOutLength = size;
      std::memcpy(device.lastDataOut, bytes, std::min<DWORD>(size, kDataOutKept));
      const CommandRow* row = FindCommand(hs->cdb[0]);
      uint8_t status = hs->status;
      if (hs->rawAnswer == 0 && row && row->consume)
        status = row->consume(device, hs->cdb, bytes, size);
      if (hs->rawAnswer != 1) hs->status = status;
      hs->phase = Phase::kStatus;
      wait = PaceWait{hs->phaseStart, size, s->paceBytesPerSecond};
    } else {
      // Anything written outside a data-out phase starts a new command.
      if (VanishesAt(s->faults, Phase::kCommand)) return Vanish(device);
      TakeCommand(s, *hs, device, bytes, size);
      pacing = s->pacingMs;
    }
    if (written) *written = size;
  }
  Pace(wait);
  if (pacing) Sleep(pacing);
  return TRUE;
}

namespace {

// Image data comes back as a piece to make once the lock is let go.
BOOL ReadLocked(SimState* s, HANDLE h, void* data, DWORD size, DWORD* read, PaceWait* wait,
                ImagePiece* piece, bool* makePiece) {
  StateLock lock(s);
  HandleState* hs = Lookup(s, h);
  if (!hs) return FALSE;
  DeviceState& device = s->devices[hs->device];
  if (device.vanished) return Fail(ERROR_DEVICE_NOT_CONNECTED);
  auto* out = static_cast<uint8_t*>(data);
  switch (hs->phase) {
    case Phase::kDataIn: {
      if (VanishesAt(s->faults, Phase::kDataIn)) return Vanish(device);
      const uint32_t n = std::min<uint32_t>(size, hs->dataLength - hs->dataDone);
      if (hs->rawAnswer == 1) {
        std::memcpy(out, hs->rawData + hs->dataDone, n);
      } else if (hs->rawAnswer == 2) {
        std::memset(out, 0, n);
      } else if (TakeImagePiece(*s, hs->device, hs->cdb, hs->dataDone, n, piece)) {
        *makePiece = true;
      } else {
        const CommandRow* row = FindCommand(hs->cdb[0]);
        if (row && row->produce) row->produce(device, hs->cdb, hs->dataDone, out, n);
        else std::memset(out, 0, n);
      }
      hs->dataDone += n;
      if (hs->dataDone >= hs->dataLength) hs->phase = Phase::kStatus;
      if (read) *read = n;
      *wait = PaceWait{hs->phaseStart, hs->dataDone, s->paceBytesPerSecond};
      return TRUE;
    }
    case Phase::kStatus:
      if (VanishesAt(s->faults, Phase::kStatus)) return Vanish(device);
      hs->phase = Phase::kCommand;
      if (hs->hasStatus && size) {
        out[0] = hs->status;
        if (read) *read = 1;
      }
      return TRUE;
    default:
      // Nothing to read: the device waits for a command or for data.
      return TRUE;
  }
}

}  // namespace

BOOL Read(HANDLE h, void* data, DWORD size, DWORD* read) {
  SimState* s = State();
  if (read) *read = 0;
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  PaceWait wait;
  ImagePiece piece;
  bool makePiece = false;
  const BOOL ok = ReadLocked(s, h, data, size, read, &wait, &piece, &makePiece);
  if (makePiece) MakeImagePiece(piece, static_cast<uint8_t*>(data));
  // The bus's pace is kept outside the lock: other device files go on.
  Pace(wait);
  return ok;
}

BOOL Close(HANDLE h) {
  SimState* s = State();
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  StateLock lock(s);
  HandleState* hs = Lookup(s, h);
  if (!hs) return FALSE;
  hs->inUse = 0;
  return TRUE;
}

}  // namespace tvx::usbscan::sim
