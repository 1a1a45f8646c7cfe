// The launcher's one application object.
#include "LauncherApp.h"

namespace {
CLauncherApp theApp;
}
