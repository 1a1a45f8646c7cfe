// The one application object of the wizard's and the program's test
// programs: the program's own, whose start-up the tests do not run.
#include "EasyScanApp.h"

namespace {

class CEasyAppTestApp : public CEasyScanApp {};
CEasyAppTestApp theApp;

}  // namespace
