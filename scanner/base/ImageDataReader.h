// The image data reader: hands the image-read action one requested line at a
// time, whatever form the device sends it in. It fetches device data in
// chunks, merges the infrared channel, takes grey from green, crops or
// resamples the lines and fills with 0xFF when the data ends early. Its state
// is process-wide and belongs to one read.
#pragma once

#include <cstdint>

namespace tvx::base {

// Copies `bytes` of processed data (one requested line, as the action asks)
// to `destination`. 1 when the request is satisfied (also when nothing was
// left to deliver: the destination is then left as it was); 0 on failure
// with the device code set.
int ReadDeviceData(int index, uint8_t* destination, uint32_t bytes);

// Forgets the leftover data, the counts and the end-of-data flag of the
// previous read; SendWindow and StartScan call it.
void ResetImageDataReader();

}  // namespace tvx::base
