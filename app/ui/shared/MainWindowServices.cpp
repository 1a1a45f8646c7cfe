/*
 * Keeps one unowned pointer to the main window's services, null until set.
 */
#include "MainWindowServices.h"

namespace {

CMainWindowServices* g_services = nullptr;

}  // namespace

CMainWindowServices* GetMainWindowServices() { return g_services; }

void SetMainWindowServices(CMainWindowServices* services) { g_services = services; }
