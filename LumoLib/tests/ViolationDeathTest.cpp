// Argument violations: the message through LogMessage at level 3, then the
// process ends with a non-zero status.
#include <functional>
#include <string>

#include "Convolution/Median.h"
#include "General/DataMovement.h"
#include "Image/MinMaxFilters.h"
#include "Image/Pyramid.h"
#include "LumoTestSupport.h"
#include "Mathematical/Histogram.h"

using lumo_test::Floats;

namespace violation_death_test {
namespace {

// Provokes argument violations and checks both the report and the exit status. A table pairs each
// offending call with its kernel set and the expected message; the death test runs every entry in
// a child process, since a reported violation ends the process. Two further calls check the
// call-site line that precedes the report. The last test runs in the test process itself and shows
// calls that complete when the unchecked bit is set.
struct Violation {
  std::string name;
  int set;                      // kernel set installed for the call
  std::function<void()> call;   // the offending call
  std::string message;          // regular expression for the report
};

// The stored calls refer to the caller's three buffers, so the returned list must not outlive
// them. The misaligned pointer is captured by value because that local is gone by the time a call
// runs.
std::vector<Violation> Violations(Floats& a, Floats& b, Floats& c) {
  // One float, 4 bytes, past the start of the buffer.
  float* misaligned = a.data() + 1;
  const char* align = "ERROR   : Alignment violation <%s> caught in LumoLib/%s\\. Exiting\\.";
  auto alignMessage = [align](const char* arg, const char* source) {
    char text[256];
    std::snprintf(text, sizeof text, align, arg, source);
    return std::string(text);
  };
  // The condition goes into a regular expression as it stands, so callers escape its parentheses,
  // stars and other special characters themselves.
  auto condition = [](const char* cond, const char* source) {
    return std::string("ERROR   : Required condition \\(") + cond + "\\) not true in LumoLib/" +
           source + "\\. Exiting\\.";
  };
  std::vector<Violation> v;
  for (int set : lumo_test::EngineSets()) {
    v.push_back({"VcAdd misaligned d", set,
                 [&, misaligned] {
                   LumoKernel<kLumoSlotVcAdd>()(b.data(), c.data(), misaligned, 8, 1);
                 },
                 alignMessage("d", "Mathematical/LumoVcAdd")});
    v.push_back({"VcDivZeroCh misaligned q", set,
                 [&, misaligned] {
                   LumoKernel<kLumoSlotVcDivZeroCh>()(b.data(), misaligned, 1.0f, c.data(), 8, 1);
                 },
                 alignMessage("q", "Mathematical/LumoVcDivZeroCh")});
    v.push_back({"2DMin17x17 width 18", set,
                 [&] {
                   // 18 & 3 is 2, so the width breaks the rule; the 4096 scratch bytes exceed the
                   // 18 * 16 * 4 = 1152 of a float image this size.
                   LumoKernel<kLumoSlot2DMin17x17>()(a.data(), 18, 16, b.data(), c.data(), 4096, 1);
                 },
                 condition("\\(width & 3\\) == 0", "Image/Lumo2DMin17x17")});
    v.push_back({"HistN misaligned d", set,
                 [&, misaligned] {
                   LumoKernel<kLumoSlotHistN>()(b.data(), misaligned, 4, 4, 0);
                 },
                 alignMessage("d", "Mathematical/LumoHistN")});
    v.push_back({"Med5x5 misaligned pOut", set,
                 [&, misaligned] {
                   LumoKernel<kLumoSlotMed5x5>()(b.data(), 8, 8, misaligned, 1);
                 },
                 alignMessage("pOut", "Convolution/LumoMed5x5")});
    v.push_back({"UCInterleaveRGB misaligned g", set,
                 [&] {
                   auto* bytes = reinterpret_cast<uint8_t*>(a.data());
                   // Only green is off: 65 is one byte past a multiple of 16, while 128 and 256
                   // are multiples of it.
                   LumoKernel<kLumoSlotUCInterleaveRGB>()(bytes, bytes + 65, bytes + 128, 4,
                                                          bytes + 256, 0);
                 },
                 alignMessage("g", "Conversion/LumoUCInterleaveRGB")});
  }
  // The scratch size is checked by the scalar form too, which does not use it.
  v.push_back({"Max19x19 scratch one byte short", 0,
               [&] {
                 // 1599 bytes against the 1600 that 20 * 20 floats need, which pins the exact
                 // limit of the check.
                 LumoKernel<kLumoSlot2DMax19x19>()(a.data(), 20, 20, b.data(), c.data(),
                                                   20 * 20 * 4 - 1, 1);
               },
               condition("\\(unsigned int\\)temp_bytes >= width\\*height\\*sizeof\\(float\\)",
                         "Image/Lumo2DMax19x19")});
  // SSE forms without a flags word ignore the unchecked bit.
  v.push_back({"Min17x17 SSE unchecked misaligned src", 2,
               [&, misaligned] {
                 // The scratch size, 16 * 16 * 4 = 1024 bytes, is exactly one float image, which
                 // leaves the source pointer as the argument to report.
                 Lumo2DMin17x17SSE(misaligned, 16, 16, b.data(), c.data(), 1024, kLumoUnchecked);
               },
               alignMessage("src", "Image/Lumo2DMin17x17")});
  v.push_back({"Fill SSE unchecked misaligned d", 2,
               [&, misaligned] {
                 LumoKernel<kLumoSlotFill>()(misaligned, 1.0f, 8, kLumoUnchecked);
               },
               alignMessage("d", "General/LumoFill")});
  // Size checks of the pyramid kernels that the unchecked bit does not skip.
  v.push_back({"Blur3Decimate odd height, unchecked", 0,
               [&] {
                 // Width 8 halves to 4 as required, so the odd height 3 is what the report must
                 // name.
                 LumoKernel<kLumoSlotBlur3Decimate>()(a.data(), 8, 3, b.data(), 4, 1,
                                                      kLumoUnchecked);
               },
               condition("!\\(hs & 0x1\\)", "Image/LumoBlur3Decimate")});
  v.push_back({"2DUndecimate wd not 2 ws", 0,
               [&] {
                 // The heights agree, 2 * 2 = 4, but 2 * 4 is 8 and not the 9 passed as
                 // destination width.
                 LumoKernel<kLumoSlot2DUndecimate>()(a.data(), 4, 2, b.data(), 9, 4,
                                                     kLumoUnchecked);
               },
               condition("2\\*ws == wd", "Image/Lumo2DUndecimate")});
  return v;
}

TEST(ViolationDeathTest, ReportsAndEndsTheProcessWithFailureStatus) {
  Floats a(4096), b(4096), c(4096);
  for (const Violation& v : Violations(a, b, c)) {
    // Names the entry and its kernel set in a failure, since all entries share one assertion.
    SCOPED_TRACE(v.name + " with kernel set " + std::to_string(v.set));
    auto offend = [&v] {
      // Runs inside the child process, so the chosen kernel set does not carry over to the parent
      // or to the next entry.
      SelectKernelSet(v.set);
      // EXPECT_EXIT matches its pattern against stderr only, so the redirection has to come before
      // the call that ends the process.
      lumo_test::StdoutToStderr();
      v.call();
    };
    EXPECT_EXIT(offend(),
        ::testing::ExitedWithCode(kLumoViolationExitStatus), v.message);
  }
}

TEST(ViolationDeathTest, CallSiteLinePrecedesTheReport) {
  Floats a(64), b(64);
  auto misaligned = [&] {
    // Set just before the kernel call, because the report takes its file name and line from here;
    // the child process keeps the change to itself.
    LumoCallSite = {"GrainPyramid.cpp", 42};
    lumo_test::StdoutToStderr();
    // Two floats, 8 bytes, off the buffer start; the report names this first argument as p.
    LumoKernel<kLumoSlotVcSub>()(a.data() + 2, b.data(), b.data(), 4, 1);
  };
  auto oddWidth = [&] {
    LumoCallSite = {"GrainPyramid.cpp", 7};
    lumo_test::StdoutToStderr();
    LumoKernel<kLumoSlot2DDecimate>()(a.data(), 3, 2, b.data(), 1, 1, 0);
  };
  EXPECT_EXIT(misaligned(),
      ::testing::ExitedWithCode(kLumoViolationExitStatus),
      "ERROR   : Alignment violation from line 42 of GrainPyramid\\.cpp\n"
      "ERROR   : Alignment violation <p> caught in LumoLib/Mathematical/LumoVcSub\\. Exiting\\.");
  // The leading line is worded by the kind of violation: a failed condition says "Necessary
  // condition failed when called from", a misaligned pointer "Alignment violation from".
  EXPECT_EXIT(oddWidth(),
      ::testing::ExitedWithCode(kLumoViolationExitStatus),
      "ERROR   : Necessary condition failed when called from line 7 of GrainPyramid\\.cpp\n"
      "ERROR   : Required condition \\(!\\(w & 0x1\\)\\) not true in "
      "LumoLib/Image/Lumo2DDecimate\\. Exiting\\.");
}

// The same calls with the unchecked bit, where the kernel honours it, run.
TEST(Violations, UncheckedBitRunsTheComputation) {
  Floats a(64, 1.0f), b(64, 2.0f), d(64);
  // The output starts at d[1], so the eight sums 1 + 2 = 3 land in d[1] to d[8].
  LumoKernel<kLumoSlotVcAdd>()(a.data(), b.data(), d.data() + 1, 8, kLumoUnchecked);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(d[i], 3.0f);
  // The scalar fill honours the bit, unlike the SSE fill in the table above, which still reports
  // the same kind of pointer.
  LumoFillScalar(d.data() + 1, 5.0f, 8, kLumoUnchecked);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(d[i], 5.0f);
  // The engine's direct call: scalar filter, no scratch at all.
  Floats img(20 * 20, 3.0f);
  Lumo2DMax19x19Scalar(img.data() + 1, 20, 20, img.data() + 1, nullptr, 0, kLumoUnchecked);
  EXPECT_EQ(img[1], 3.0f);
}

}  // namespace
}  // namespace violation_death_test
