// The 32-bit libraries entered as a 32-bit Windows caller enters them: with a
// stack aligned to 4 bytes only. Every export that leads into SSE code must
// realign its stack itself; one that does not faults on its first aligned
// vector spill. Each test runs the same work through the DLL's exports twice,
// once with aligned calls and once with every call 4, 8 or 12 bytes off, and
// asks for the same bytes back. The canary proves the misaligned calls are
// misaligned: a planted export without the realignment must fault.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "DVEXLib.h"
#include "DvexTestRecords.h"
#include "MORVLib.h"
#include "MisalignedCall.h"
#include "ProcAddress.h"
#include "SyntheticFrame.h"

namespace {

// Hands out the stack offset of each call: 0 for aligned calls, else 4, 8
// and 12 in turn.
class Caller {
 public:
  explicit Caller(bool misaligned) : misaligned_(misaligned) {}
  template <typename R, typename... Params, typename... Args>
  R operator()(R (*function)(Params...), Args... args) {
    // The counter advances only for misaligned calls, so the offsets run 4, 8, 12, 4 and so on:
    // calls_ of 0, 1 and 2 give 4 * 1, 4 * 2 and 4 * 3. A misaligned caller never yields 0, which
    // would quietly turn the call into an aligned one.
    const uint32_t offset = misaligned_ ? 4 * (1 + calls_++ % 3) : 0;
    return stacktest::CallAt(offset, function, args...);
  }

 private:
  bool misaligned_;
  uint32_t calls_ = 0;
};

// ---------------------------------------------------------------------------
// Restoration library (MORVQNT003.dll)
// ---------------------------------------------------------------------------

// Planar 16-bit images behind the row callbacks.
struct Image {
  int32_t width = 0, height = 0, channels = 0;
  std::vector<uint16_t> samples;
  Image() = default;
  Image(int32_t w, int32_t h, int32_t c) : width(w), height(h), channels(c), samples(size_t(w) * h * c) {}
  // Planes follow one another, each stored row by row. In a 128 x 64 image, at(1, 2, 3) is sample
  // (1 * 64 + 2) * 128 + 3 = 8451. Indices are not checked, so callers must stay inside the image.
  uint16_t& at(int32_t c, int32_t y, int32_t x) { return samples[(size_t(c) * height + y) * width + x]; }
  // The descriptor carries this as the host pointer that the row callbacks cast back to an Image.
  // The image must therefore stay alive and in place for as long as the library may use the
  // descriptor. The last four values make the rectangle cover the full width and height.
  MORVImageDesc Whole() { return MORVImageDesc{this, width, height, channels, width, 0, 0, height}; }
};

// A frame with structure and noise, so that every method has work to do.
Image Frame(int32_t width, int32_t height, uint32_t seed, int32_t maxLevel) {
  // The seed alone decides the noise, so the aligned and misaligned runs are given identical
  // input. With maxLevel 255 the base is 31, the ramp across the width adds up to about 127, a
  // raised 16-pixel square adds 42 and the noise 0 to 7, which stays below the cap.
  Image image(width, height, 3);
  uint32_t state = seed;
  for (int32_t c = 0; c < 3; ++c) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // The unsigned multiplication is meant to wrap modulo 2^32. The noise is taken from the
        // top 12 bits, because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        // Adding c to the square's position inverts the checkerboard from one channel to the next,
        // so the channels differ in structure as well as in noise.
        const int32_t level = maxLevel / 8 + (maxLevel / 2) * x / width + (maxLevel / 6) * ((x / 16 + y / 16 + c) % 2);
        const int32_t noise = int32_t(state >> 20) % (maxLevel / 32 + 1);
        image.at(c, y, x) = uint16_t(std::min(level + noise, maxLevel));
      }
    }
  }
  return image;
}

// Packs just the requested rectangle into samples, without gaps: all its rows for channel 0, then
// channel 1 and so on. Right and bottom are exclusive. The rectangle is not clipped, so it must
// lie within the image. Returning 0 reports success.
int32_t __cdecl ReadRows(const MORVRect* rect, uint16_t* samples, void* host) {
  Image& image = *static_cast<Image*>(host);
  size_t k = 0;
  for (int32_t c = 0; c < image.channels; ++c)
    for (int32_t y = rect->top; y < rect->bottom; ++y)
      for (int32_t x = rect->left; x < rect->right; ++x) samples[k++] = image.at(c, y, x);
  return 0;
}

// Unpacks in the same plane, row, column order that ReadRows packs in; the two loops must change
// together or channels and rows would be mixed up.
int32_t __cdecl WriteRows(const MORVRect* rect, const uint16_t* samples, void* host) {
  Image& image = *static_cast<Image*>(host);
  size_t k = 0;
  for (int32_t c = 0; c < image.channels; ++c)
    for (int32_t y = rect->top; y < rect->bottom; ++y)
      for (int32_t x = rect->left; x < rect->right; ++x) image.at(c, y, x) = samples[k++];
  return 0;
}

// malloc may return null for a size of 0, which would look like a failure here, so an empty
// request is given one byte.
int32_t __cdecl Alloc(void** block, uint32_t size) {
  *block = std::malloc(size ? size : 1);
  return *block ? 0 : 1;
}

// Releases what Alloc obtained. Both functions live in this module, so a block goes back to the
// heap it came from even though the library asked for it.
int32_t __cdecl Free(void* block) {
  std::free(block);
  return 0;
}

// Grants the preferred amount in full and ignores the other two figures, so the grant depends on
// nothing but the library's own request.
int32_t __cdecl BandMemory(uint32_t, uint32_t preferred, uint32_t, uint32_t* granted) {
  *granted = preferred;
  return 0;
}

// The pointers stay null until Bind fills them, and are usable only while the DLL is loaded, so
// the module is kept in the same object.
struct MorvApi {
  tvx::Module module;
  PFN_MORVNew New = nullptr;
  PFN_MORVDelete Delete = nullptr;
  PFN_MORVInit Init = nullptr;
  PFN_MORVSetStatisticsImageInfo SetStatisticsImageInfo = nullptr;
  PFN_MORVBegin Begin = nullptr;
  PFN_MORVProcess Process = nullptr;
  PFN_MORVComplete Complete = nullptr;
  PFN_MORVEnd End = nullptr;
  PFN_MORVSetAvailableInputRow SetAvailableInputRow = nullptr;
  PFN_MORVUseDefaultParameters UseDefaultParameters = nullptr;
  PFN_MORVSetFloatParameter SetFloatParameter = nullptr;
  PFN_MORVGetCurrentInputRow GetCurrentInputRow = nullptr;
  PFN_MORVGetCurrentOutputRow GetCurrentOutputRow = nullptr;
  // The engine's tile transforms, exported beside the processing functions.
  using Transform = void(__cdecl*)(const float*, float*, float*);
  // Both are called with input, work area and output, in that order. The transform test passes 256
  // floats for a tile and 512 for the spectrum and the work area.
  Transform Forward = nullptr;
  Transform Inverse = nullptr;

  bool Bind() {
    if (!module.Load("MORVQNT003.dll")) return false;
    HMODULE m = module.get();
    New = tvx::ProcAddress<PFN_MORVNew>(m, "MORVNew");
    Delete = tvx::ProcAddress<PFN_MORVDelete>(m, "MORVDelete");
    Init = tvx::ProcAddress<PFN_MORVInit>(m, "MORVInit");
    SetStatisticsImageInfo = tvx::ProcAddress<PFN_MORVSetStatisticsImageInfo>(m, "MORVSetStatisticsImageInfo");
    Begin = tvx::ProcAddress<PFN_MORVBegin>(m, "MORVBegin");
    Process = tvx::ProcAddress<PFN_MORVProcess>(m, "MORVProcess");
    Complete = tvx::ProcAddress<PFN_MORVComplete>(m, "MORVComplete");
    End = tvx::ProcAddress<PFN_MORVEnd>(m, "MORVEnd");
    SetAvailableInputRow = tvx::ProcAddress<PFN_MORVSetAvailableInputRow>(m, "MORVSetAvailableInputRow");
    UseDefaultParameters = tvx::ProcAddress<PFN_MORVUseDefaultParameters>(m, "MORVUseDefaultParameters");
    SetFloatParameter = tvx::ProcAddress<PFN_MORVSetFloatParameter>(m, "MORVSetFloatParameter");
    GetCurrentInputRow = tvx::ProcAddress<PFN_MORVGetCurrentInputRow>(m, "MORVGetCurrentInputRow");
    GetCurrentOutputRow = tvx::ProcAddress<PFN_MORVGetCurrentOutputRow>(m, "MORVGetCurrentOutputRow");
    Forward = tvx::ProcAddress<Transform>(m, "Exported_Complex_2D_FLPT_FFT");
    Inverse = tvx::ProcAddress<Transform>(m, "Exported_Complex_2D_FLPT_IFFT");
    // A single missing export makes Bind fail, so the tests never call through a null pointer. A
    // newly added export needs its field, its lookup and a term in this condition.
    return New && Delete && Init && SetStatisticsImageInfo && Begin && Process && Complete && End &&
           SetAvailableInputRow && UseDefaultParameters && SetFloatParameter &&
           GetCurrentInputRow && GetCurrentOutputRow && Forward && Inverse;
  }
};

MORVSettings BaseSettings(int32_t pass, int32_t bits) {
  // Everything starts at zero, so each pass sets only the images and options it uses on top of
  // these common values.
  MORVSettings s{};
  s.length = MORV_SETTINGS_SIZE;
  s.colourLayout = 1;
  s.mustBeOne = 1;
  s.bitsPerSample = bits;
  s.resolution = 2820;
  s.readRowsProc = ReadRows;
  s.writeRowsProc = WriteRows;
  s.allocProc = Alloc;
  s.freeProc = Free;
  s.bandMemoryProc = BandMemory;
  s.passSelector = pass;
  return s;
}

// A pass to its end, asking where it stands between slices.
int32_t RunPass(Caller& call, const MorvApi& api, MORVHandle h, std::vector<int32_t>& rows) {
  int32_t word = 0;
  int32_t result = call(api.Begin, h, &word);
  uint32_t percent = 0;
  // An error stops the loop before Complete is asked again, and the slice limit keeps a pass that
  // never completes from hanging the test.
  for (int i = 0; result == 0 && i < 100000 && !call(api.Complete, h); ++i) {
    result = call(api.Process, h, 50, &percent, &word);
    rows.push_back(call(api.GetCurrentInputRow, h));
    rows.push_back(call(api.GetCurrentOutputRow, h));
  }
  int32_t endWord = 0;
  // End is called even after a failed Begin or Process, but the earlier error takes precedence
  // over End's own result.
  const int32_t end = call(api.End, h, &endWord);
  return result != 0 ? result : end;
}

// A statistics pass over one frame and a processing pass over another:
// faded-colour restoration, grain reduction and levelling at 16 bits, or
// shadow/highlight at 8 bits. Returns the output samples; failures are test
// failures. (The rows reported between slices are asked for, not compared:
// how far a time slice gets depends on the clock.)
std::vector<uint16_t> Restore(Caller& call, const MorvApi& api, bool shadow) {
  const int32_t bits = shadow ? 8 : 16;
  const int32_t maxLevel = (1 << bits) - 1;
  // Statistics variant 0 wants at least 512 x 512 pixels.
  Image statsInput = shadow ? Frame(256, 192, 7, maxLevel) : Frame(512, 512, 7, maxLevel);
  Image input = Frame(128, 64, 11, maxLevel);
  std::vector<int32_t> rows;
  MORVHandle h = call(api.New, int32_t(MORV_TYPE_PTZ8));
  EXPECT_NE(h, nullptr);
  // EXPECT_NE does not leave the function, and the fatal ASSERT form cannot be used where a value
  // is returned. The empty vector then fails the size checks in the test.
  if (!h) return {};

  MORVSettings s = BaseSettings(MORV_PASS_STATISTICS, bits);
  s.lastAvailableInputRow = statsInput.height - 1;
  s.statisticsInput = statsInput.Whole();
  s.statisticsVariant = shadow ? 2 : 0;
  s.zelOn = shadow;
  s.zelSB = 160;
  s.zelGT = 128;
  MORVSetupInfo info{MORV_SETUP_INFO_SIZE, 0, 0, 0};
  int32_t word = 0;
  EXPECT_EQ(call(api.Init, h, &s, &info, &word), 0);
  // Init reports how large the statistics image must be, so it can only be allocated now, and it
  // is registered before the pass begins.
  Image statistics(info.statisticsWidth, info.statisticsHeight, 1);
  MORVImageDesc desc = statistics.Whole();
  EXPECT_EQ(call(api.SetStatisticsImageInfo, h, &desc), 0);
  EXPECT_EQ(RunPass(call, api, h, rows), 0);

  // The margin image leaves 24 pixels on every side of the input: 176 x 112 for a 128 x 64 frame.
  // Its descriptor marks columns 24 to 152 and rows 24 to 88, the area the input itself takes up.
  Image margin(input.width + 48, input.height + 48, 3);
  Image output(input.width, input.height, 3);
  MORVSettings p = BaseSettings(MORV_PASS_PROCESSING, bits);
  // Only rows up to 32 of 64 are declared available at first; SetAvailableInputRow raises this to
  // 63 before the pass runs, so that export is exercised with a real change.
  p.lastAvailableInputRow = input.height / 2;
  p.processingInput = input.Whole();
  p.processingMargin = MORVImageDesc{&margin, margin.width, margin.height, 3,
                                     input.width + 24, 24, 24, input.height + 24};
  // The same image the statistics pass was given becomes an input here, which ties the second pass
  // to the first: a difference in the statistics can show up in the output too.
  p.processingStatistics = statistics.Whole();
  p.processingOutput = output.Whole();
  if (shadow) {
    p.zelOn = 1;
    p.zelSB = 160;
    p.zelGT = 128;
  } else {
    p.kapOn = 1;
    p.kapAmount = 50;
    p.pyxOn = 1;
    p.pyxLevel = 80;
    p.levellingOn = 1;
  }
  EXPECT_EQ(call(api.Init, h, &p, &info, &word), 0);
  EXPECT_EQ(call(api.UseDefaultParameters, h), 0);
  // Set after the defaults so that they cannot replace it. The float travels as its bit pattern:
  // Word turns 1.25f into 0x3FA00000, with no conversion to an integer.
  EXPECT_EQ(call(api.SetFloatParameter, h, int32_t(MORV_PARAMETER_GAIN_2), 1.25f), 0);
  EXPECT_EQ(call(api.SetAvailableInputRow, h, input.height - 1, &word), 0);
  EXPECT_EQ(RunPass(call, api, h, rows), 0);
  call(api.Delete, h);
  // Each slice adds two entries, so an empty list would mean that neither pass ever reached
  // Process.
  EXPECT_FALSE(rows.empty());
  return output.samples;
}

class StackAlignment : public ::testing::Test {
 protected:
  // The library is loaded once and shared by the tests of this fixture; each run creates and
  // deletes its own engine handle.
  static void SetUpTestSuite() {
    morv_ = new MorvApi;
    ASSERT_TRUE(morv_->Bind()) << "MORVQNT003.dll and its exports";
  }
  static void TearDownTestSuite() {
    delete morv_;
    morv_ = nullptr;
  }
  static MorvApi* morv_;
};
MorvApi* StackAlignment::morv_ = nullptr;

TEST_F(StackAlignment, RestorationPassesGiveTheSameFrames) {
  for (bool shadow : {false, true}) {
    Caller aligned(false), misaligned(true);
    const std::vector<uint16_t> expected = Restore(aligned, *morv_, shadow);
    const std::vector<uint16_t> got = Restore(misaligned, *morv_, shadow);
    // 3 channels of 128 x 64 make 24576 samples. The two size checks are fatal because the loop
    // below indexes both vectors.
    ASSERT_EQ(expected.size(), 3u * 128 * 64) << shadow;
    ASSERT_EQ(got.size(), expected.size());
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != expected[i];
    EXPECT_EQ(differ, 0u) << (shadow ? "shadow/highlight" : "colour and grain")
                          << ": samples that differ";
    // Output images start out zeroed, so two runs that wrote nothing would compare equal. This
    // check rejects such an empty match.
    EXPECT_NE(std::count(expected.begin(), expected.end(), uint16_t(0)), std::ptrdiff_t(expected.size()));
  }
}

TEST_F(StackAlignment, TileTransformsGiveTheSameSpectra) {
  std::vector<float> tile(256), work(512), spectrum[2], back[2];
  for (int i = 0; i < 256; ++i) tile[i] = float((i * 37) % 101) - 50.0f;
  for (int k = 0; k < 2; ++k) {
    // The first round is aligned and the second misaligned. With a fresh Caller, the second round
    // enters Forward at offset 4 and Inverse at offset 8.
    Caller call(k == 1);
    spectrum[k].assign(512, 0.0f);
    back[k].assign(256, 0.0f);
    call(morv_->Forward, tile.data(), work.data(), spectrum[k].data());
    call(morv_->Inverse, static_cast<const float*>(spectrum[k].data()), work.data(), back[k].data());
  }
  // Exact equality is intended for these floats: the same code on the same input must give the
  // same values, wherever the stack lies.
  EXPECT_TRUE(spectrum[1] == spectrum[0]);
  EXPECT_TRUE(back[1] == back[0]);
  // Shows that the transforms did real work, since untouched buffers would be equal zeros. tile[5]
  // is 185 % 101 - 50 = 34, and the inverse must bring it back to within 0.001.
  EXPECT_NEAR(back[0][5], tile[5], 1e-3);
}

// ---------------------------------------------------------------------------
// Defect removal (DVEXQNT005.dll)
// ---------------------------------------------------------------------------

#define DVEX_RUN_EXPORTS(X)                                                                  \
  X(DVEXLoad) X(DVEXUnload) X(DVEXNew) X(DVEXDelete) X(DVEXUseDefaultParameters)            \
  X(DVEXSetIntParameter) X(DVEXGetIntParameter) X(DVEXInit) X(DVEXBegin) X(DVEXNeedInputBuff) \
  X(DVEXQueueInputBuff) X(DVEXNeedOutputBuff) X(DVEXQueueOutputBuff) X(DVEXProcess)          \
  X(DVEXDequeueInputBuff) X(DVEXDequeueOutputBuff) X(DVEXComplete) X(DVEXEnd)               \
  X(DVEXGetDefectPercent) X(DVEXGetCurrentInputRow) X(DVEXGetCurrentOutputRow)

struct DvexApi {
  tvx::Module module;
// Each listed name serves as the field's name, as the suffix of its PFN_ type and, in Bind, as the
// export's string, so one entry in the list adds both the declaration and the lookup.
#define DVEX_DECLARE(name) PFN_##name name = nullptr;
  DVEX_RUN_EXPORTS(DVEX_DECLARE)
#undef DVEX_DECLARE
  bool Bind() {
    if (!module.Load("DVEXQNT005.dll")) return false;
    bool all = true;
#define DVEX_BIND(name) \
  name = tvx::ProcAddress<PFN_##name>(module.get(), #name); \
  all = all && name != nullptr;
    DVEX_RUN_EXPORTS(DVEX_BIND)
#undef DVEX_BIND
    return all;
  }
};

// One run of a dusty RGBI frame, driven as the scanner library drives it:
// buffers queued as the engine asks, Process, finished buffers taken back.
// Returns the corrected frame, the rows reported and the defect percentage.
std::vector<int32_t> RemoveDefects(Caller& call, const DvexApi& api, const SyntheticFrame& frame) {
  // On return this holds the output samples first, then a pair of rows for each Process call, then
  // the defect percentage. Unlike the restoration test, the rows are part of the comparison.
  std::vector<int32_t> trace;
  EXPECT_EQ(call(api.DVEXLoad), 0);
  DVEXHandle engine = call(api.DVEXNew, int32_t(DVEX_BUILD_PTZ8));
  EXPECT_NE(engine, nullptr);
  if (!engine) return trace;
  EXPECT_EQ(call(api.DVEXUseDefaultParameters, engine), 0);
  DVEXInitRecord r = ValidRecord();
  r.topAligned = 0;
  r.negativeFilm = 0;
  r.width = uint32_t(frame.width);
  r.height = uint32_t(frame.height);
  DVEXResult result{};
  result.size = DVEX_RESULT_SIZE;
  EXPECT_EQ(call(api.DVEXInit, engine, static_cast<const DVEXInitRecord*>(&r), &result), 0);
  // The buffer counts come from the result that Init filled in, so Init has to succeed first.
  EXPECT_EQ(call(api.DVEXBegin, engine, uint32_t(result.minInputBuffers), uint32_t(result.minOutputBuffers)), 0);

  std::vector<uint16_t> output(size_t(frame.width) * frame.height * 3);
  // The queue call takes non-const pointers, hence the cast. Both runs read this same frame, so
  // their comparison relies on its staying unchanged.
  uint8_t* in = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(frame.dirty.data()));
  uint8_t* out = reinterpret_cast<uint8_t*>(output.data());
  auto channels = [](uint8_t* base, int32_t count, void** table) {
    // Samples are interleaved 16-bit words, so channel k starts 2 * k bytes into the buffer. For
    // the three output channels the offsets are 0, 2 and 4, and the remaining five entries are
    // null.
    for (int32_t k = 0; k < 8; ++k) table[k] = k < count ? base + 2 * k : nullptr;
  };
  // These count the buffers accepted so far. Buffer n starts n times the buffer size into the
  // frame, so successive buffers walk down it.
  uint32_t nextIn = 0, nextOut = 0;
  bool completed = false;
  for (int guard = 0; guard < 100000 && !completed; ++guard) {
    void* table[8];
    while (call(api.DVEXNeedInputBuff, engine)) {
      channels(in + size_t(nextIn) * result.inputBufferBytes, 4, table);
      // A refused buffer is not counted, so the same one is offered again in the next round.
      if (!call(api.DVEXQueueInputBuff, engine, static_cast<void* const*>(table))) break;
      ++nextIn;
    }
    while (call(api.DVEXNeedOutputBuff, engine)) {
      channels(out + size_t(nextOut) * result.outputBufferBytes, 3, table);
      if (!call(api.DVEXQueueOutputBuff, engine, static_cast<void* const*>(table))) break;
      ++nextOut;
    }
    const int32_t code = call(api.DVEXProcess, engine);
    EXPECT_EQ(code, 0);
    if (code != 0) break;
    trace.push_back(call(api.DVEXGetCurrentInputRow, engine));
    trace.push_back(call(api.DVEXGetCurrentOutputRow, engine));
    void* back[8];
    // The returned pointers are ignored, because the buffers are parts of the frame and output
    // arrays; dequeuing only takes them back from the engine.
    while (call(api.DVEXDequeueOutputBuff, engine, static_cast<void**>(back))) {}
    while (call(api.DVEXDequeueInputBuff, engine, static_cast<void**>(back))) {}
    completed = call(api.DVEXComplete, engine) != 0;
  }
  EXPECT_TRUE(completed);
  EXPECT_EQ(call(api.DVEXEnd, engine), 0);
  // Read after End but before Delete, while the handle still exists.
  trace.push_back(call(api.DVEXGetDefectPercent, engine));
  EXPECT_EQ(call(api.DVEXDelete, engine), 0);
  EXPECT_EQ(call(api.DVEXUnload), 0);
  trace.insert(trace.begin(), output.begin(), output.end());
  return trace;
}

TEST_F(StackAlignment, DefectRemovalGivesTheSameFrame) {
  DvexApi api;
  ASSERT_TRUE(api.Bind()) << "DVEXQNT005.dll and its exports";
  SyntheticFrame::Options options;
  options.width = 128;
  options.height = 96;
  options.specks = 12;
  options.scratches = 1;
  const SyntheticFrame frame = SyntheticFrame::Make(options);
  Caller aligned(false), misaligned(true);
  const std::vector<int32_t> expected = RemoveDefects(aligned, api, frame);
  const std::vector<int32_t> got = RemoveDefects(misaligned, api, frame);
  // The samples alone number 36864, and a run that got an engine also appends at least the
  // percentage. An empty trace from a failed DVEXNew is thus rejected, even if both runs failed
  // alike.
  ASSERT_GT(expected.size(), size_t(128) * 96 * 3);
  EXPECT_TRUE(got == expected);
}

// ---------------------------------------------------------------------------
// The canary
// ---------------------------------------------------------------------------

using CanaryDot = int32_t(__cdecl*)(const float*, const float*);

// Runs in the death test's child process. The parent looks for the word "fault" on stderr and for
// exit code 3, so the text is flushed before the process ends.
LONG WINAPI ReportFault(EXCEPTION_POINTERS* e) {
  std::fprintf(stderr, "fault 0x%08lx\n", e->ExceptionRecord->ExceptionCode);
  std::fflush(stderr);
  ExitProcess(3);
}

TEST(StackCanary, AnExportWithoutRealignmentFaultsOnAMisalignedStack) {
  tvx::Module canary;
  ASSERT_TRUE(canary.Load("StackCanary.dll"));
  const auto dot = tvx::ProcAddress<CanaryDot>(canary.get(), "CanaryDot");
  ASSERT_NE(dot, nullptr);
  static const float a[4] = {1, 2, 3, 4}, b[4] = {1, 1, 1, 1};
  // The products sum to 1 + 2 + 3 + 4 = 10, and SumLanes adds 0.25 to each of the four lanes,
  // giving 11. This aligned call shows that the export works, so the fault below can be put down
  // to the offset.
  EXPECT_EQ(stacktest::CallAt(0, dot, a, b), 11);
  // The filter is installed inside the statement, so it affects only the child process. If the
  // call came back, the child would print "returned" and exit with 0, failing the test on both the
  // code and the message.
  EXPECT_EXIT(
      {
        SetUnhandledExceptionFilter(ReportFault);
        stacktest::CallAt(4, dot, a, b);
        std::fprintf(stderr, "returned\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "fault");
}

}  // namespace
