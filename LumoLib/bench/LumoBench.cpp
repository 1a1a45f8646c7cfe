// Throughput of the scalar and SSE forms of every kernel that has both, on
// arrays that fit in the processor's caches and on arrays that do not.
// Prints one table; not a test (figures depend on the machine).
//
//   lumo_bench [--quick]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Convolution/Median.h"
#include "General/DataMovement.h"
#include "Image/MinMaxFilters.h"
#include "LumoAlloc.h"
#include "LumoKernelTable.h"
#include "Mathematical/ElementWise.h"

namespace {

// An aligned float array owned for the run.
class Array {
 public:
  explicit Array(size_t n) : n_(n), p_(static_cast<float*>(LumoMalloc(n * sizeof(float)))) {
    // The size is the seed, so each run measures the same data, and arrays of equal size hold
    // equal values. The range from 0.05 to 1 keeps divisors and logarithm arguments away from 0.
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> dist(0.05f, 1.0f);
    for (size_t i = 0; i < n; ++i) p_[i] = dist(rng);
  }
  ~Array() { LumoFree(p_); }
  // The destructor frees the memory, so a copy sharing the pointer would free it twice.
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  float* get() const { return p_; }
  size_t size() const { return n_; }

 private:
  size_t n_;
  float* p_;
};

// The working set that the kernels of one data size share. Results go to d, and t is the work area
// handed to the window filters. Seven arrays of 8 Mi floats come to 224 MiB for the large set.
struct Buffers {
  explicit Buffers(size_t n) : p(n), q(n), r(n), a(n), b(n), d(n), t(n) {}
  Array p, q, r, a, b, d, t;
};

// One kernel: runs a form over an element count (or an image of w x h).
struct Kernel {
  const char* name;
  int slot;
  bool image;  // two-dimensional: runs on w x h
  // Takes the form as an untyped entry, so the scalar and the SSE form of a kernel go through the
  // same call with the same arguments. Element kernels ignore w and h, image kernels ignore n.
  std::function<void(LumoKernelEntry, Buffers&, int32_t n, int32_t w, int32_t h)> run;
};

template <class Fn>
Fn As(LumoKernelEntry e) {
  // An entry has to be cast back to its true function type before the call; a mismatch compiles
  // but is undefined behaviour. The type named at each use must therefore fit the slot it is
  // paired with.
  return reinterpret_cast<Fn>(e);
}

// Builds the table that main walks, in printing order. The three helpers cover groups of kernels
// with a common signature; the others spell out their own call. A new kernel needs a slot, the
// matching function type and arguments that suit data between 0.05 and 1.
std::vector<Kernel> Kernels() {
  using B = Buffers&;
  auto vv = [](const char* name, int slot) {
    return Kernel{name, slot, false, [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
                    As<LumoVcVcFn>(f)(x.p.get(), x.q.get(), x.d.get(), n, 0);
                  }};
  };
  auto filter = [](const char* name, int slot) {
    return Kernel{name, slot, true, [](LumoKernelEntry f, B x, int32_t, int32_t w, int32_t h) {
                    // The work area is passed with its size in bytes, four for each float: 128 x
                    // 64 gives 32768. Each array in Buffers has at least w x h elements, so t is
                    // large enough.
                    As<LumoWindowFilterFn>(f)(x.p.get(), w, h, x.d.get(), x.t.get(),
                                              uint32_t(w) * uint32_t(h) * 4u, 0);
                  }};
  };
  auto median = [](const char* name, int slot) {
    return Kernel{name, slot, true, [](LumoKernelEntry f, B x, int32_t, int32_t w, int32_t h) {
                    As<LumoMedianFilterFn>(f)(x.p.get(), w, h, x.d.get(), 0);
                  }};
  };
  return {
      vv("LumoVcAdd", kLumoSlotVcAdd),
      vv("LumoVcSub", kLumoSlotVcSub),
      vv("LumoVcSubAbs", kLumoSlotVcSubAbs),
      vv("LumoVcMult", kLumoSlotVcMult),
      vv("LumoVcDiv", kLumoSlotVcDiv),
      vv("LumoVcMax", kLumoSlotVcMax),
      vv("LumoVcMin", kLumoSlotVcMin),
      {"LumoVcAddVcSub", kLumoSlotVcAddVcSub, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVc3Fn>(f)(x.p.get(), x.q.get(), x.r.get(), x.d.get(), n, 0);
       }},
      {"LumoVcSubVcAdd", kLumoSlotVcSubVcAdd, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVc3Fn>(f)(x.p.get(), x.q.get(), x.r.get(), x.d.get(), n, 0);
       }},
      {"LumoVcMultVcMultVcAdd", kLumoSlotVcMultVcMultVcAdd, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVc4Fn>(f)(x.p.get(), x.q.get(), x.a.get(), x.b.get(), x.d.get(), n, 0);
       }},
      {"LumoVcDivZeroCh", kLumoSlotVcDivZeroCh, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVcVcScFn>(f)(x.p.get(), x.q.get(), 1.0f, x.d.get(), n, 0);
       }},
      {"LumoVcAddScMult", kLumoSlotVcAddScMult, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVcVcScFn>(f)(x.p.get(), x.q.get(), 0.5f, x.d.get(), n, 0);
       }},
      {"LumoScAdd", kLumoSlotScAdd, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVcScFn>(f)(x.p.get(), 0.5f, x.d.get(), n, 0);
       }},
      {"LumoScMult", kLumoSlotScMult, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVcScFn>(f)(x.p.get(), 0.5f, x.d.get(), n, 0);
       }},
      {"LumoScMultScAdd", kLumoSlotScMultScAdd, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVcScScFn>(f)(x.p.get(), 0.5f, 0.25f, x.d.get(), n, 0);
       }},
      {"LumoScMultVcAdd", kLumoSlotScMultVcAdd, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoScMultVcAddFn>(f)(x.p.get(), 0.5f, x.r.get(), x.d.get(), n, 0);
       }},
      {"LumoScDivClip", kLumoSlotScDivClip, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoScDivClipFn>(f)(x.p.get(), 0.3f, 0.0f, 1.0f, x.d.get(), n, 0);
       }},
      {"LumoClip", kLumoSlotClip, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         // Both 0.2 and 0.8 lie inside the data range, so the input has values below, between and
         // above them.
         As<LumoVcScScFn>(f)(x.p.get(), 0.2f, 0.8f, x.d.get(), n, 0);
       }},
      {"LumoMaskedBlendClip", kLumoSlotMaskedBlendClip, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoMaskedBlendClipFn>(f)(x.p.get(), x.q.get(), x.r.get(), x.d.get(), 0.0f, 1.0f, n,
                                      0);
       }},
      {"LumoSqRoot", kLumoSlotSqRoot, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVcFn>(f)(x.p.get(), x.d.get(), n, 0);
       }},
      {"LumoSum", kLumoSlotSum, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         // A reduction delivers a single value, which lands in d[0].
         As<LumoReduceFn>(f)(x.p.get(), x.d.get(), n, 0);
       }},
      {"LumoSumOfSq", kLumoSlotSumOfSq, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoReduceFn>(f)(x.p.get(), x.d.get(), n, 0);
       }},
      {"LumoMinMax", kLumoSlotMinMax, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         // The two results take d[0] and d[1], so no extra variables are needed.
         As<LumoMinMaxFn>(f)(x.p.get(), x.d.get(), x.d.get() + 1, n, 0);
       }},
      {"LumoFill", kLumoSlotFill, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoFillFn>(f)(x.d.get(), 0.5f, n, 0);
       }},
      {"LumoClear", kLumoSlotClear, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         // Works on d because the kernel changes its array in place; the later kernels still need
         // the values in p.
         As<LumoInPlaceFn>(f)(x.d.get(), n, 0);
       }},
      {"LumoMove", kLumoSlotMove, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVcFn>(f)(x.p.get(), x.d.get(), n, 0);
       }},
      {"LumoLookUp", kLumoSlotLookUp, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         // p holds values in [0.05, 1): indexes below 1024 of table a.
         As<LumoLookUpFn>(f)(x.p.get(), x.d.get(), n, 1023.0f, x.a.get(), 1024, 0);
       }},
      {"LumoConv2", kLumoSlotConv2, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVcScScFn>(f)(x.p.get(), -0.5f, 1.5f, x.d.get(), n, 0);
       }},
      // p holds values in [0.05, 1): positive logarithm arguments, and
      // exponents that keep the powers in range.
      {"LumoLogBase", kLumoSlotLogBase, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVcScFn>(f)(x.p.get(), 10.0f, x.d.get(), n, 0);
       }},
      {"LumoScPowVc", kLumoSlotScPowVc, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVcScFn>(f)(x.p.get(), 10.0f, x.d.get(), n, 0);
       }},
      {"LumoVcPowSc", kLumoSlotVcPowSc, false,
       [](LumoKernelEntry f, B x, int32_t n, int32_t, int32_t) {
         As<LumoVcScFn>(f)(x.p.get(), 2.2f, x.d.get(), n, 0);
       }},
      filter("Lumo2DMin17x17", kLumoSlot2DMin17x17),
      filter("Lumo2DMax19x19", kLumoSlot2DMax19x19),
      filter("Lumo2DMax17x17", kLumoSlot2DMax17x17),
      filter("Lumo2DMin19x19", kLumoSlot2DMin19x19),
      median("LumoMed5x5", kLumoSlotMed5x5),
      median("LumoCenterWeightedMed5x5", kLumoSlotCenterWeightedMed5x5),
  };
}

// Best elements per second over a few timed runs of at least minSeconds.
double Throughput(const Kernel& k, LumoKernelEntry form, Buffers& x, int32_t n, int32_t w,
                  int32_t h, double minSeconds) {
  using Clock = std::chrono::steady_clock;
  // The rate counts pixels for an image kernel, w x h, and array elements otherwise.
  const double elements = k.image ? double(w) * h : double(n);
  // This untimed call brings code and data into the caches, as far as they fit, so the first timed
  // run does not pay for it.
  k.run(form, x, n, w, h);  // warm up
  double best = 0.0;
  // The fastest of three runs is kept, since interruptions by other work can only slow a run down.
  for (int rep = 0; rep < 3; ++rep) {
    long calls = 0;
    const auto start = Clock::now();
    double elapsed = 0.0;
    // The call comes before the time check, so a kernel slower than minSeconds is still measured,
    // by one call. Short kernels repeat until the time is long enough to measure well. The clock
    // is read after each call, and that small cost is part of the result.
    do {
      k.run(form, x, n, w, h);
      ++calls;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minSeconds);
    // For example, 1000 calls on 4096 elements in 0.05 s give 81.92 million elements per second.
    const double rate = elements * calls / elapsed;
    if (rate > best) best = rate;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is looked at; any other text there runs the full measurement.
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  // A kernel needs two forms x two data sizes x three runs, so at least 0.6 s in full mode and
  // 0.06 s in quick mode.
  const double minSeconds = quick ? 0.005 : 0.05;
  // In cache: 4096 floats per array (16 KiB), images of 128 x 64. Out of
  // cache: 8 Mi floats per array (32 MiB), images of 2048 x 2048.
  const int32_t smallN = 4096, largeN = quick ? (1 << 18) : (1 << 23);
  // These 8192 pixels, not smallN, set the size of the small arrays, so the element kernels use
  // only the first half of each.
  const int32_t smallW = 128, smallH = 64;
  // Either mode has fewer pixels here than largeN: 4 Mi against 8 Mi, or 131072 against 262144.
  // The large arrays therefore take their size from largeN.
  const int32_t largeW = quick ? 512 : 2048, largeH = quick ? 256 : 2048;
  // Arrays big enough for both the element kernels and the images.
  Buffers small(smallW * smallH), large(largeN > largeW * largeH ? largeN : largeW * largeH);

  std::printf("%-26s %-9s %14s %14s %7s\n", "kernel", "data", "scalar Mel/s", "SSE Mel/s",
              "ratio");
  // The temporary table lives until the loop ends, so the reference k stays valid throughout.
  for (const Kernel& k : Kernels()) {
    const LumoKernelEntry scalar = LumoScalarForm(k.slot);
    const LumoKernelEntry sse = LumoSSEForm(k.slot);
    // A ratio needs both forms, so a kernel lacking either gets no row.
    if (scalar == nullptr || sse == nullptr) continue;
    // Ties a row label to its buffers and sizes. The buffers are held by reference, so the arrays
    // are not duplicated and must outlive the rows.
    struct Run {
      const char* label;
      Buffers& x;
      int32_t n, w, h;
    };
    const Run runs[] = {{"in cache", small, smallN, smallW, smallH},
                        {"memory", large, largeN, largeW, largeH}};
    for (const Run& r : runs) {
      // Both forms run on the same buffers, one after the other. Dividing by 1e6 turns the rate
      // into the millions of elements per second of the column heading.
      const double s = Throughput(k, scalar, r.x, r.n, r.w, r.h, minSeconds) / 1e6;
      const double v = Throughput(k, sse, r.x, r.n, r.w, r.h, minSeconds) / 1e6;
      // The last column is SSE over scalar: 500 and 1500 print 3.00, and a value below 1 means the
      // SSE form is slower.
      std::printf("%-26s %-9s %14.1f %14.1f %7.2f\n", k.name, r.label, s, v, v / s);
      // Shows each row as soon as it is measured, even when the output goes to a pipe or file and
      // would otherwise be held in a buffer.
      std::fflush(stdout);
    }
  }
  return 0;
}
