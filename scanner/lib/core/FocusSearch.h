// The automatic focus's search: a coarse pass over the whole focus range in
// steps of 10, a fine pass of 50 single steps around the sharpest coarse
// position, and one more strip at the best position. The lens is always
// driven the same way through a pass (descending scanner positions on 35 mm
// holders, whose focus runs opposite to the program's), so that the
// mechanism's play does not shift one measurement against the next.
#pragma once

#include <cstdint>

namespace tvx::scanlib {

class FocusSearchPorts {
 public:
  virtual ~FocusSearchPorts() = default;
  // Reads one focus strip at a scanner position with a sample count and
  // measures its sharpness: 0 or the read's error.
  virtual int32_t ReadStrip(int16_t position, int samples, uint32_t* measure) = 0;
  // Tells the program (the focus status record with this percent): 8 when it
  // cancels, else 0.
  virtual int32_t Report(uint8_t percent, bool last) = 0;
  // The pause between the passes (6 ticks).
  virtual void Pause() = 0;
};

struct FocusSearchSettings {
  int16_t range = 0;            // the scanner's focus range; the search covers ±range/2
  bool fewSamples = false;      // the scanner's sample byte: fewer samples a fine strip
  bool mediumFormat = false;    // scanner positions follow the search's positions
  bool reportEachStrip = true;  // the models that show every strip to the program
};

// Runs the coarse and fine passes and the final strip: 0 and the best
// scanner position, or a read error, or 8.
int32_t SearchFocus(const FocusSearchSettings& settings, FocusSearchPorts& ports, int16_t* best);

}  // namespace tvx::scanlib
