// The per-line arithmetic of an image read: the tone tables sent for 8-bit
// reads, the digital gains and the multi-sample average.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::base {

constexpr int kToneEntries = 260;
constexpr size_t kToneTableBytes = kToneEntries * 2;  // 520, sent with SEND 0x81

// 260 device entries from a program table of 256 entries (sizeCode other
// than 4) or 65,536 entries (sizeCode 4), 8-bit values. Entries 256-259 are
// 0xFF00.
void BuildToneEntries(const uint8_t* table, int32_t sizeCode, uint16_t out[kToneEntries]);
// The entries as they go over the wire, least significant byte first.
void EncodeToneEntries(const uint16_t entries[kToneEntries], uint8_t out[kToneTableBytes]);

// The command layer's gain rule: trunc(gain × s + 0.5) clamped to the sample
// range; gains of 1.0 or below leave the sample as it is.
uint16_t GainedSample(uint16_t sample, double gain, bool sixteenBit);
// Applies each channel's gain (channels 1 to 4 per pixel) to a line, for
// channels whose gain is not exactly 1.0.
void ApplyGains(void* line, uint32_t pixels, int channels, int bytesPerSample,
                const double gains[4]);

// Multi-sampling: the sums of n deliveries of a line in 32-bit counters,
// then sum / n, truncated.
void AccumulateSamples(uint32_t* sums, const void* line, size_t samples, int bytesPerSample);
void AverageSamples(const uint32_t* sums, size_t samples, uint32_t n, void* line,
                    int bytesPerSample);

}  // namespace tvx::base
