/*
 * Reports a failed alignment or condition check and ends the process. Both reports name the
 * recorded call site first, if it has a name, then the failing argument or condition, and finish
 * in EndProcess, so neither returns to the kernel that called it.
 */
#include "LumoChecks.h"

#include <cstdio>
#include <cstdlib>

#include "LogMessage.h"

namespace lumo {

namespace {

[[noreturn]] void EndProcess() {
  std::fflush(stdout);
  std::exit(kLumoViolationExitStatus);
}

}  // namespace

void AlignmentViolation(const char* argument, const char* source) {
  if (LumoCallSite.name != nullptr) {
    LogMessage(3, "Alignment violation from line %d of %s\n", static_cast<int>(LumoCallSite.line),
               LumoCallSite.name);
  }
  LogMessage(3, "Alignment violation <%s> caught in %s. Exiting.\n", argument, source);
  EndProcess();
}

void ConditionViolation(const char* condition, const char* source) {
  if (LumoCallSite.name != nullptr) {
    LogMessage(3, "Necessary condition failed when called from line %d of %s\n",
               static_cast<int>(LumoCallSite.line), LumoCallSite.name);
  }
  LogMessage(3, "Required condition (%s) not true in %s. Exiting.\n", condition, source);
  EndProcess();
}

}  // namespace lumo
