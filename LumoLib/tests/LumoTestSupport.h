// Helpers shared by the kernel tests: aligned buffers, kernel-set scopes,
// random data, and running a kernel with its messages on stderr (where death
// tests look for them).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <array>
#include <vector>

#include "KernelSetSelection.h"
#include "LumoAlloc.h"
#include "LumoKernelTable.h"

#ifdef _WIN32
#include <io.h>
#define LUMO_TEST_DUP2 _dup2
#define LUMO_TEST_FILENO _fileno
#else
#include <unistd.h>
#define LUMO_TEST_DUP2 dup2
#define LUMO_TEST_FILENO fileno
#endif

namespace lumo_test {

struct LumoDeleter {
  void operator()(void* p) const { LumoFree(p); }
};

// A 32-byte aligned array of T with n elements (plus a little slack so that
// tests can shift the start for misalignment).
template <class T>
class Buffer {
 public:
  explicit Buffer(size_t n, T fill = T()) : n_(n), block_(LumoMalloc((n + 8) * sizeof(T))) {
    for (size_t i = 0; i < n + 8; ++i) data()[i] = fill;
  }
  T* data() { return static_cast<T*>(block_.get()); }
  const T* data() const { return static_cast<const T*>(block_.get()); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  size_t size() const { return n_; }
  std::vector<T> Copy() const { return std::vector<T>(data(), data() + n_); }

 private:
  size_t n_;
  std::unique_ptr<void, LumoDeleter> block_;
};

using Floats = Buffer<float>;

// Installs a kernel set for one test and returns the table to the scalar set.
class KernelSet {
 public:
  explicit KernelSet(int set) { SelectKernelSet(set); }
  ~KernelSet() { SelectKernelSet(0); }
  KernelSet(const KernelSet&) = delete;
  KernelSet& operator=(const KernelSet&) = delete;
};

// The two sets the engine installs: 0 (scalar) and 2 (SSE).
// By value: a function-local static in an inline function trips the i686
// linker's COMDAT size check across translation units.
inline std::array<int, 2> EngineSets() { return {0, 2}; }

inline void FillUniform(float* p, size_t n, std::mt19937& rng, float lo = -10.0f,
                        float hi = 10.0f) {
  std::uniform_real_distribution<float> dist(lo, hi);
  for (size_t i = 0; i < n; ++i) p[i] = dist(rng);
}

// Inside a death test: sends what the kernel writes to stdout to stderr.
inline void StdoutToStderr() {
  std::fflush(stdout);
  LUMO_TEST_DUP2(LUMO_TEST_FILENO(stderr), LUMO_TEST_FILENO(stdout));
}

template <int Slot>
typename LumoSlotSig<Slot>::Fn ScalarOf() {
  return reinterpret_cast<typename LumoSlotSig<Slot>::Fn>(LumoScalarForm(Slot));
}

template <int Slot>
typename LumoSlotSig<Slot>::Fn SSEOf() {
  return reinterpret_cast<typename LumoSlotSig<Slot>::Fn>(LumoSSEForm(Slot));
}

}  // namespace lumo_test
