// Starting and ending the library, and opening and closing a scanner,
// again and again: nothing of a cycle stays open in the process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "ScannerLibraryFixture.h"

namespace tvx::scanlib::testing {
namespace {

// The handle values open now, probed value by value as HandleCount does.
std::set<uintptr_t> OpenHandleValues() {
  constexpr uintptr_t kPastHighest = 1024 * 4;
  std::set<uintptr_t> values;
  uintptr_t highest = 0;
  for (uintptr_t value = 4; value < highest + kPastHighest; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      values.insert(value);
      highest = value;
    }
  }
  return values;
}

// The kind of object a handle refers to ("Event", "Thread", "Section" ...),
// for the message of a failure.
std::string KindOf(uintptr_t value) {
  struct Unicode {
    USHORT length, maximumLength;
    PWSTR buffer;
  };
  using QueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<QueryObject>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
  if (!query) return "?";
  alignas(8) unsigned char buffer[1024] = {};
  constexpr int kTypeInformation = 2;
  if (query(reinterpret_cast<HANDLE>(value), kTypeInformation, buffer, sizeof buffer, nullptr) < 0)
    return "?";
  const Unicode& name = *reinterpret_cast<const Unicode*>(buffer);
  std::string kind;
  for (USHORT i = 0; i < name.length / 2; ++i) kind += char(name.buffer[i]);
  if (kind == "Thread" && GetThreadId(reinterpret_cast<HANDLE>(value)) == GetCurrentThreadId())
    kind += " (this thread)";
  return kind;
}

// "Event 2, Thread 2" for the handles open after and not before.
std::string NewHandles(const std::set<uintptr_t>& before, const std::set<uintptr_t>& after) {
  std::map<std::string, int> kinds;
  for (uintptr_t value : after)
    if (!before.count(value)) ++kinds[KindOf(value)];
  std::ostringstream text;
  for (const auto& [kind, count] : kinds) text << kind << ' ' << count << ", ";
  return text.str();
}

using LifecycleHandles = ScannerLibrary;

// Runs `cycle` twice (what is made once a process, such as the simulated
// scanner's shared block, the preferences file and the system's caches,
// exists before the count is taken), then six times more, and expects the
// process to hold no more handles than before those six. The count is the
// whole process's: the system may open or close one or two meanwhile; one
// handle kept a cycle would be six.
template <typename Cycle>
void ExpectNoHandleKeptPerCycle(Cycle cycle) {
  for (int n = 0; n < 2; ++n) ASSERT_NO_FATAL_FAILURE(cycle());
  const std::set<uintptr_t> before = OpenHandleValues();
  constexpr size_t kCycles = 6;
  for (size_t n = 0; n < kCycles; ++n) ASSERT_NO_FATAL_FAILURE(cycle()) << n;
  const std::set<uintptr_t> after = OpenHandleValues();
  const size_t grown = after.size() > before.size() ? after.size() - before.size() : 0;
  EXPECT_LE(grown, 2u) << before.size() << " handles before " << kCycles << " cycles, "
                       << after.size() << " after; new: " << NewHandles(before, after);
}

TEST_F(LifecycleHandles, StartEndCyclesLeaveNoHandleBehind) {
  // Each start loads the transport afresh and finds the scanner through it.
  ExpectNoHandleKeptPerCycle([this] {
    ASSERT_EQ(lib_.libInit(), 0);
    ASSERT_EQ(lib_.totalScanner(), 1);
    lib_.libEnd();
  });
}

// Opening a scanner binds the restoration and defect-removal libraries,
// which are freed again at closing: none may leave a handle behind (a
// first-use guard in a freshly loaded library leaves its thread runtime's
// record of the calling thread, an event and a thread handle).
TEST_F(LifecycleHandles, StartOpenCloseEndCyclesLeaveNoHandleBehind) {
  ExpectNoHandleKeptPerCycle([this] {
    ASSERT_EQ(lib_.libInit(), 0);
    ASSERT_EQ(lib_.totalScanner(), 1);
    ASSERT_EQ(lib_.newScanner(0, &TestHost::Callbacks()), 0);
    ASSERT_EQ(lib_.deleteScanner(0), 0);
    lib_.libEnd();
  });
  EXPECT_EQ(TestHost::Live(), 0u);
}

}  // namespace
}  // namespace tvx::scanlib::testing
