// Argument checks shared by the kernels: 16-byte alignment and the
// preconditions, each reported through LogMessage before the process ends.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "LumoKernelTable.h"

// The source name that a kernel's violation messages print.
#define LUMO_SOURCE(folder, name) "LumoLib/" #folder "/Lumo" #name

namespace lumo {

[[noreturn]] void AlignmentViolation(const char* argument, const char* source);
[[noreturn]] void ConditionViolation(const char* condition, const char* source);

inline bool IsAligned16(const void* p) {
  return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

inline void RequireAligned(const void* p, const char* argument, const char* source) {
  if (!IsAligned16(p)) {
    AlignmentViolation(argument, source);
  }
}

inline void Require(bool holds, const char* condition, const char* source) {
  if (!holds) {
    ConditionViolation(condition, source);
  }
}

struct ArrayArg {
  const void* address;
  const char* name;
};

// Checks the arrays in argument order; the first misaligned one is reported.
inline void RequireAligned(const char* source, std::initializer_list<ArrayArg> arrays) {
  for (const ArrayArg& a : arrays) {
    RequireAligned(a.address, a.name, source);
  }
}

// The flags argument combined with the library-wide word.
inline uint32_t CombinedFlags(uint32_t flags) { return flags | LumoDefaultFlags; }

inline bool Unchecked(uint32_t combined) { return (combined & kLumoUnchecked) != 0; }

// A kernel's entry check: unless the call is unchecked, every array it names
// starts on a 16-byte boundary.
inline void Enter(uint32_t flags, const char* source, std::initializer_list<ArrayArg> arrays) {
  if (!Unchecked(CombinedFlags(flags))) {
    RequireAligned(source, arrays);
  }
}

}  // namespace lumo
