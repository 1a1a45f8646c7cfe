// Interface of the transport library TVXIFLib6813: finds the scanner among
// the USB still-image devices and carries one command at a time to it.
//
// Exports, bound by name (the base library loads the library by file name);
// the caller removes the arguments:
//   TVXScsiLibInit, TVXScsiLibEnd, TVXScsiExecCommand,
//   TVXScsiGetTotalScanner, TVXScsiGetScannerInfo

#ifndef TVX_IF_LIB_H
#define TVX_IF_LIB_H

#include <cstddef>
#include <cstdint>

#include "TVXTypes.h"

// Data phase of a command.
enum TVXScsiDirection : int32_t {
    TVX_SCSI_NO_DATA = 0,         // the base library also uses 4 for no data
    TVX_SCSI_DATA_IN = 1,         // device to host
    TVX_SCSI_DATA_OUT = 2         // host to device
};

// Status byte values with which the transport reports its own failures.
enum : uint8_t {
    TVX_SCSI_STATUS_SHORT_READ = 157,
    TVX_SCSI_STATUS_SHORT_WRITE = 163,
    TVX_SCSI_STATUS_IO_FAILURE = 250
};

// Every command block travels as 10 bytes.
constexpr int32_t TVX_SCSI_COMMAND_LENGTH = 10;

// 40 bytes on i686: one command, filled by the base library for each
// command. The transport reads only the command block, the data buffer, the
// direction, the valid byte and the status pointer, and writes only the
// status byte; the reserved fields hold the values noted beside them.
struct TVXScsiRequest {
    const uint8_t* commandBlock;  // the 10-byte command block
    int32_t commandLength;        // always 10
    void* data;                   // caller's buffer or null
    int32_t dataLength;           // bytes to transfer
    int32_t direction;            // TVXScsiDirection; anything else: no data phase
    int32_t reserved20;           // 0
    uint8_t valid;                // 1; the transport refuses a request with 0
    uint8_t reserved25;           // 0
    uint8_t reserved26[2];
    uint8_t* status;              // where the transport stores the status byte
    int32_t reserved32;           // 21
    int32_t reserved36;           // 0
};
TVX_ASSERT_SIZE_32(TVXScsiRequest, 40);
TVX_ASSERT_OFFSET_32(TVXScsiRequest, commandBlock, 0);
TVX_ASSERT_OFFSET_32(TVXScsiRequest, commandLength, 4);
TVX_ASSERT_OFFSET_32(TVXScsiRequest, data, 8);
TVX_ASSERT_OFFSET_32(TVXScsiRequest, dataLength, 12);
TVX_ASSERT_OFFSET_32(TVXScsiRequest, direction, 16);
TVX_ASSERT_OFFSET_32(TVXScsiRequest, reserved20, 20);
TVX_ASSERT_OFFSET_32(TVXScsiRequest, valid, 24);
TVX_ASSERT_OFFSET_32(TVXScsiRequest, reserved25, 25);
TVX_ASSERT_OFFSET_32(TVXScsiRequest, status, 28);
TVX_ASSERT_OFFSET_32(TVXScsiRequest, reserved32, 32);
TVX_ASSERT_OFFSET_32(TVXScsiRequest, reserved36, 36);

extern "C" {

// 0, or -1 when the transport object cannot be created.
int32_t TVX_CDECL TVXScsiLibInit(void);
void TVX_CDECL TVXScsiLibEnd(void);
// 0 when the command went through (the device's status is in the status
// byte, whatever its value); -1 on a refused request or a transport failure.
int32_t TVX_CDECL TVXScsiExecCommand(int32_t index, const TVXScsiRequest* request);
// Number of scanners, 0 to 8.
int32_t TVX_CDECL TVXScsiGetTotalScanner(void);
// 0, or -1 with a zeroed record for an index beyond the list.
int32_t TVX_CDECL TVXScsiGetScannerInfo(int32_t index, TVXScannerInfo* info);

typedef int32_t (TVX_CDECL *PFN_TVXScsiLibInit)(void);
typedef void (TVX_CDECL *PFN_TVXScsiLibEnd)(void);
typedef int32_t (TVX_CDECL *PFN_TVXScsiExecCommand)(int32_t index, const TVXScsiRequest* request);
typedef int32_t (TVX_CDECL *PFN_TVXScsiGetTotalScanner)(void);
typedef int32_t (TVX_CDECL *PFN_TVXScsiGetScannerInfo)(int32_t index, TVXScannerInfo* info);

} // extern "C"

#endif // TVX_IF_LIB_H
