// Fuzzing target: the defect-removal library's set-up record with the
// sample data that follows it, run through both passes as the scanner
// library drives them.
//
// Input: the 128-byte set-up record in its stored little-endian layout (a
// non-zero tone-table field points the channel at a table made from the
// sample bytes), then the samples, repeated to fill the image. Images of
// more than 256 x 256 pixels are only set up, not run, so that each input
// stays quick.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ByteOrder.h"
#include "CDVEXThreadQuentarPtz8.h"
#include "DVEXLib.h"

namespace {

constexpr uint64_t kLargestRunPixels = 256 * 256;
constexpr size_t kToneTableBytes = 32768;

DVEXInitRecord ReadRecord(tvx::ByteReader& r, const std::vector<uint8_t>& tables) {
  DVEXInitRecord record{};
  int32_t* const fields[] = {&record.inputFormat,      &record.outputFormat,
                             &record.bitsPerSample,    &record.topAligned,
                             &record.byteSwapped,      &record.inputInterleaved,
                             &record.outputInterleaved, &record.unused28,
                             &record.unused32,         &record.unused36,
                             &record.unused40};
  for (int32_t* field : fields) *field = r.LE32s();
  record.width = r.LE32();
  record.height = r.LE32();
  record.inputBufferRows = r.LE32();
  record.outputBufferRows = r.LE32();
  record.negativeFilm = r.LE32s();
  record.normaliseInfrared = r.LE32s();
  record.level = r.LE32s();
  record.statisticsPass = r.LE32s();
  record.afterStatistics = r.LE32s();
  record.frame = r.LE32();
  record.useToneTables = r.LE32s();
  for (int k = 0; k < 8; ++k)
    record.toneTables[k] = r.LE32() ? tables.data() + size_t(k) * kToneTableBytes : nullptr;
  record.resolution = r.LE16();
  record.bytesPerSample = r.LE16();
  record.recordSize = r.LE16();
  record.unused126 = r.LE16();
  return record;
}

// Fills `out` with the pattern, repeated; zeros when there is none.
void Repeat(const uint8_t* pattern, size_t length, std::vector<uint8_t>& out) {
  if (length == 0) return;
  for (size_t i = 0; i < out.size(); ++i) out[i] = pattern[i % length];
}

void Run(CDVEXThread& engine, const DVEXInitRecord& record, const DVEXResult& result,
         const uint8_t* samples, size_t sampleBytes) {
  const uint32_t inChannels = record.inputFormat == DVEX_INPUT_RGB_INFRARED ? 4 : 2;
  const uint32_t outChannels = record.outputFormat == DVEX_OUTPUT_RGB ? 3 : 1;
  const uint32_t bytes = record.bytesPerSample;
  const uint64_t inBuffers = (uint64_t(record.height) + record.inputBufferRows - 1) /
                             record.inputBufferRows;
  const uint64_t outBuffers = (uint64_t(record.height) + record.outputBufferRows - 1) /
                              record.outputBufferRows;
  // One block per channel: whole images of buffers, each buffer a window.
  std::vector<uint8_t> in[4], out[4];
  for (uint32_t k = 0; k < inChannels; ++k) {
    in[k].assign(size_t(inBuffers * result.inputBufferBytes), 0);
    Repeat(samples, sampleBytes, in[k]);
  }
  for (uint32_t k = 0; k < outChannels; ++k)
    out[k].assign(size_t(outBuffers * result.outputBufferBytes), 0);
  if (engine.Begin(result.minInputBuffers, result.minOutputBuffers) != 0) return;
  uint64_t nextIn = 0, nextOut = 0;
  const uint64_t calls = 8 * (uint64_t(record.height) + 64);
  for (uint64_t call = 0; call < calls; ++call) {
    void* table[8] = {};
    while (engine.NeedInputBuff() && nextIn < inBuffers) {
      for (uint32_t k = 0; k < inChannels; ++k)
        table[k] = record.inputInterleaved
                       ? in[0].data() + nextIn * result.inputBufferBytes + k * bytes
                       : in[k].data() + nextIn * result.inputBufferBytes;
      if (!engine.QueueInputBuff(table)) break;
      ++nextIn;
    }
    while (engine.NeedOutputBuff() && nextOut < outBuffers) {
      for (uint32_t k = 0; k < outChannels; ++k)
        table[k] = record.outputInterleaved
                       ? out[0].data() + nextOut * result.outputBufferBytes + k * bytes
                       : out[k].data() + nextOut * result.outputBufferBytes;
      if (!engine.QueueOutputBuff(table)) break;
      ++nextOut;
    }
    if (engine.Process() != 0) break;
    void* back[8];
    while (engine.DequeueOutputBuff(back)) {}
    while (engine.DequeueInputBuff(back)) {}
    if (engine.Complete()) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvx::ByteReader r(data, size);
  const size_t header = 128;
  const uint8_t* samples = size > header ? data + header : nullptr;
  const size_t sampleBytes = size > header ? size - header : 0;
  std::vector<uint8_t> tables(8 * kToneTableBytes, 0);
  Repeat(samples, sampleBytes, tables);
  const DVEXInitRecord record = ReadRecord(r, tables);

  std::unique_ptr<CDVEXThread> engine(new CDVEXThreadQuentarPtz8);
  if (!engine || !engine->Construct()) return 0;
  DVEXResult result{};
  result.size = DVEX_RESULT_SIZE;
  if (engine->SetUp(&record, &result) != 0) return 0;
  if (uint64_t(record.width) * record.height <= kLargestRunPixels)
    Run(*engine, record, result, samples, sampleBytes);
  engine->End();
  return 0;
}
