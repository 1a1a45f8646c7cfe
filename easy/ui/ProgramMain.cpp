// The easy-mode program's one application object.
#include "EasyScanApp.h"

namespace {
CEasyScanApp theApp;
}
