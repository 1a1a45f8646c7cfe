// Answers the size of each shared record as this DLL was compiled, and runs a
// callback the way a library runs its caller's action callback.
#include <cstring>

#include "RecordList.h"

extern "C" {

int32_t TVX_CDECL ProbeRecordSize(const char* name) {
#define TVX_PROBE_SIZE(type) \
  if (std::strcmp(name, #type) == 0) return int32_t(sizeof(type));
  TVX_INTERFACE_RECORDS(TVX_PROBE_SIZE)
#undef TVX_PROBE_SIZE
  return -1;
}

// Calls the action's callback once with a status record describing one block
// of rows and returns what the callback answered, or 8 (cancelled) when the
// answer was non-zero, as a scan action does.
int32_t TVX_CDECL ProbeRunAction(const TVXActionRecord* action) {
  if (!action || !action->callback) return TVX_ERR_PARAMETER;
  static uint16_t rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
  TVXStatusRecord status{};
  status.state = 2;
  status.percent = 50;
  status.hasData = 1;
  status.firstLine = 7;
  status.pixels = rows;
  status.pixelsPerLine = 1;
  status.lineCount = 2;
  status.bytesPerSample = 2;
  status.channels = 3;
  return action->callback(0, &status, action->userValue) != 0 ? TVX_CANCELLED : TVX_SUCCESS;
}

}  // extern "C"
