// The one application object of a test program of the easy-mode windows
// that needs nothing of the program's own.
#include "CWinApp.h"

namespace {

class CEasyWindowTestApp : public CWinApp {};
CEasyWindowTestApp theApp;

}  // namespace
