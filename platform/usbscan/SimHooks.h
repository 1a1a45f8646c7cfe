// Test hooks of the simulated scanner. They act on the process's simulator,
// whichever module's copy of this library answers the device files, so a
// test can arm a fault in the device behind a transport DLL it loaded.
#pragma once

#include <cstdint>
#include <vector>

#include "SimState.h"

namespace tvx::usbscan::sim {

// Re-reads the environment settings; forgets open handles, faults and device
// state. Tests call it after changing the environment.
void Reset();

// Disarms every fault and drops queued raw answers.
void ClearFaults();
// The next command block gets CHECK CONDITION with this sense.
void InjectSense(uint8_t key, uint8_t code, uint8_t qualifier);
// The next `count` command blocks get BUSY.
void InjectBusy(uint32_t count);
// The next command block gets this status byte, whatever it means.
void InjectStatus(uint8_t status);
// The next data-in phase delivers only `length` bytes (0: none).
void InjectShortData(uint32_t length);
// The next write to a device file takes only `length` bytes.
void InjectShortWrite(uint32_t length);
// The device behind the next command block is unplugged at `phase`
// (kCommand: the command block cannot be written; kDataIn or kDataOut: the
// data phase fails; kStatus: the status byte cannot be read).
void InjectVanish(Phase phase);
// The next SEND(10) of this data type is taken and then refused (CHECK
// CONDITION, hardware error); the device keeps nothing of it.
void InjectSendRefusal(uint8_t dataType);
// The image READ(10) `reads` image READs from now (1: the next) meets the
// fault, as QS_SIMULATED_FAULT arms it for a whole run.
void InjectImageReadFault(ReadFault kind, uint32_t reads);
// Queues a whole answer for a coming command block; false when the queue is
// full.
bool QueueRawAnswer(const RawAnswer& answer);

// Plugs a vanished device in again.
void Reattach(int device);
// Sets the push-button state byte of a device (1: a press is pending).
void SetButton(int device, uint8_t state);
uint8_t Button(int device);
// The holder: its state byte, its frames, and the frame it was moved to.
// State 1 is the APS adapter (frames: the exposures on its film, 0 without
// film), 2 the 35 mm strip holder (six frames), 3 the holder of four
// mounted slides, 0xFF no holder. The state decides the shape of the film
// the image data shows.
void SetHolder(int device, uint8_t state, uint8_t frames);
uint8_t HolderPosition(int device);
// Holder type (device status byte 3 bits 0-1; with the APS adapter the
// cartridge's film: 1 monochrome, 2 positive, 0 and 3 colour negative), the
// set-up request (status byte 4) and the calibration condition reported in
// the exposure data (byte 4).
void SetHolderType(int device, uint8_t type);
void SetSetupNeeded(int device, uint8_t needed);
void SetDeviceCondition(int device, uint8_t condition);
// The holder swapped by hand (SetHolder's arguments): the device reports
// "film or holder changed" once, at the next TEST UNIT READY.
void SwapHolder(int device, uint8_t state, uint8_t frames);
// For the next `milliseconds` (0 ends it) the device sets itself up: TEST
// UNIT READY answers "becoming ready"; other commands are answered.
void SetSettingUp(int device, uint32_t milliseconds);
// Opens (1) or closes (0) the front door: meanwhile every TEST UNIT READY
// answers "close the front door" (vendor sense 0x80/2).
void SetDoorOpen(int device, uint8_t open);
// The next `polls` TEST UNIT READYs answer BUSY, as while the film moves
// (0 ends it); other commands are answered.
void SetMoving(int device, uint32_t polls);
// The firmware download switch (firmware information byte 0), and a copy
// of the download's state (without the image).
void SetDownloadSwitch(uint8_t value);
struct FirmwareSummary {
  uint32_t received, sum, pieces, installed, refused;
};
FirmwareSummary Firmware();
// A copy of a device's whole state (zeros for a device number out of range).
DeviceState Snapshot(int device);

// The film every holder carries (all devices).
void SetFilm(const FilmSettings& film);
FilmSettings Film();
// The focus position that gives a sharp picture; away from it the image
// data blurs in proportion to the distance.
void SetBestFocus(int device, int16_t position);
// How closely the device follows a real one (see DeviceModel), all devices.
void SetDeviceModel(const DeviceModel& model);
DeviceModel GetDeviceModel();
// Data phases move no faster than this many bytes per second (0: at once).
void SetUsbPace(uint32_t bytesPerSecond);

// Command blocks taken by a device, and the last one.
uint32_t CommandCount(int device);
void LastCommand(int device, uint8_t out[kCommandBlockSize]);
uint32_t LastCommandLength(int device);
// The command block taken `back` blocks before the last one (0: the last).
void RecentCommand(int device, int back, uint8_t out[kCommandBlockSize]);
// The last data-out phase: its length, and up to kDataOutKept of its bytes.
uint32_t LastDataOut(int device, uint8_t out[kDataOutKept]);
bool Reserved(int device);
// Windows a device has taken (SET WINDOW) since the simulator was last
// configured, a count that only grows until then; and the windows from
// number `from` on, oldest first, of which the device keeps the last
// kWindowsKept (`complete` false when some of those asked for are gone).
uint32_t WindowsTaken(int device);
std::vector<WindowRecord> WindowsSince(int device, uint32_t from, bool* complete = nullptr);
// Device files open at the moment.
int OpenHandles();

}  // namespace tvx::usbscan::sim
