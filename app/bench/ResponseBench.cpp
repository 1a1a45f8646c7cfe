// Starts QS_Varo88_2.exe (beside this program) against the simulated
// scanner on a fresh data folder, waits for its main window, then sends it
// WM_NULL from this process every 20 ms for a while and prints how long the
// round trips took: the median, the 99th percentile and the worst, in
// milliseconds. The simulator's pace comes from the environment
// (QS_SIMULATED_USB_PACE=1 paces it like the device).
//
// Usage: app_response_bench [seconds]   (default 20)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchDataFolder.h"
#include "UiDriver.h"

namespace {

constexpr int kTabControlId = 2350;
constexpr DWORD kPeriodMs = 20;

std::string ProgramFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
  return double(to.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  SetEnvironmentVariableA("QS_SIMULATED_SCANNER", "1");
  DataFolder data;

  const std::string program = ProgramFolder() + "QS_Varo88_2.exe";
  std::string commandLine = "\"" + program + "\"";
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                      &process)) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    return 1;
  }
  tvx::uitest::WindowQuery query;
  query.processId = process.dwProcessId;
  query.controlId = kTabControlId;
  HWND main = tvx::uitest::WaitForTopWindow(query, 120000);
  int result = 0;
  if (!main) {
    std::fprintf(stderr, "the main window did not open\n");
    result = 1;
  } else {
    Sleep(1000);  // past the start-up's first holder round
    LARGE_INTEGER frequency, begin, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    std::vector<double> trips;
    int unanswered = 0;
    for (;;) {
      LARGE_INTEGER sent, answered;
      QueryPerformanceCounter(&sent);
      DWORD_PTR ignored = 0;
      if (!SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored)) ++unanswered;
      QueryPerformanceCounter(&answered);
      trips.push_back(Milliseconds(sent, answered, frequency));
      QueryPerformanceCounter(&now);
      if (Milliseconds(begin, now, frequency) >= seconds * 1000.0) break;
      const double spent = Milliseconds(sent, now, frequency);
      if (spent < kPeriodMs) Sleep(DWORD(kPeriodMs - spent));
    }
    std::sort(trips.begin(), trips.end());
    auto at = [&](double fraction) { return trips[std::min(trips.size() - 1, size_t(fraction * double(trips.size())))]; };
    char pace[32] = "";
    GetEnvironmentVariableA("QS_SIMULATED_USB_PACE", pace, sizeof pace);
    std::printf("main window response over %d s (%zu round trips, pace %s): median %.2f ms, 99th percentile %.2f ms, "
                "worst %.2f ms, unanswered %d\n",
                seconds, trips.size(), pace[0] ? pace : "unset", at(0.5), at(0.99), trips.back(), unanswered);
    PostMessageA(main, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    result = 1;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}
