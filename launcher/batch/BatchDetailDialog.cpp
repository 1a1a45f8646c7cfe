// Stand-in until the detail settings dialog is built: "Batch Scan Setup"
// then changes nothing.
#include "BatchDialogs.h"

#include <windows.h>

namespace launcher {

int RunBatchDetailDialog(CWnd*, CFilmFrame*) { return IDCANCEL; }

}  // namespace launcher
