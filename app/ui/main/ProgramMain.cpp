// The main scan program's one application object.
#include "ScanUtilityApp.h"

namespace {
CScanUtilityApp theApp;
}
