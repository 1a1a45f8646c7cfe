/*
 * Turns a scan action into the request by which the base library reads an image. The window is
 * chosen from the action code and the scanner's image ability; the caller hands it back with
 * gains, tone tables and focus, and the parameter block is filled from both. Nothing is kept
 * between calls, so window and block agree only when the caller uses the same action for each.
 */
#include "ReadPlan.h"

#include <cstring>

#include "ScanOptions.h"

namespace tvx::scanlib {
namespace {

int32_t ChannelCode(int channels) {
  switch (channels) {
    case 4: return TVX_CHANNELS_RGB_INFRARED;
    case 3: return TVX_CHANNELS_RGB;
    default: return TVX_CHANNELS_GREY;
  }
}

}  // namespace

int16_t IndexGap(const BaseImageAbility& ability, int16_t frameCount) {
  return frameCount == 6 ? ability.indexGapSixFrame : ability.indexGapOther;
}

ScanWindowRecord ScanWindow(const BaseImageAbility& ability, const TVXActionRecord& action,
                                 int16_t frameCount) {
  ScanWindowRecord w;
  const TVXScanParams* p = ScanParamsOf(action);
  // Without scan parameters the window keeps its defaults: zero size, but mode TVX_READ_FINAL, so
  // only the size tells that it is empty.
  if (!p) return w;
  switch (action.code) {
    case TVX_ACTION_FINAL_SCAN:
      w.mode = TVX_READ_FINAL;
      // One non-zero field is enough for the request to be taken literally: a resolution alone
      // gives a window of zero width and height.
      if (!p->originX && !p->originY && !p->width && !p->height && !p->resolution) {
        w.width = uint32_t(ability.full.pixelsPerLine);
        w.height = uint32_t(ability.full.lines);
        w.resolution = uint16_t(ability.full.resolution);
      } else {
        w.x = uint32_t(p->originX);
        w.y = uint32_t(p->originY);
        w.width = uint32_t(p->width);
        w.height = uint32_t(p->height);
        w.resolution = p->resolution;
      }
      break;
    case TVX_ACTION_PRESCAN:
      w.mode = TVX_READ_PRESCAN;
      w.width = uint32_t(ability.prescan.pixelsPerLine);
      w.height = uint32_t(ability.prescan.lines);
      w.resolution = uint16_t(ability.prescan.resolution);
      break;
    case TVX_ACTION_INDEX_SCAN:
      w.mode = TVX_READ_INDEX;
      w.width = uint32_t(ability.index.pixelsPerLine);
      // Each frame brings a gap, the last one too: 100 lines and a gap of 10 over 6 frames make
      // 660. A negative frame count is taken as 0, because the cast would turn it into a huge
      // height.
      w.height = uint32_t(ability.index.lines + IndexGap(ability, frameCount)) *
                 uint32_t(frameCount > 0 ? frameCount : 0);
      w.resolution = uint16_t(ability.index.resolution);
      break;
    default:
      break;
  }
  return w;
}

uint8_t ScanSamplingCode(const TVXActionRecord& action) {
  const TVXScanParams* p = ScanParamsOf(action);
  if (!p || !(p->optionFlags & TVX_OPTION_SAMPLE_COUNT)) return 1;
  return IsFinalScan(action) || RestorationOn(action) ? p->sampleCount : 1;
}

void FillImageReadParams(const TVXActionRecord& action, const ReadParamsInputs& in,
                         TVXImageReadParams* read) {
  // The action must carry scan parameters; there is no fallback here for one without them.
  const TVXScanParams& p = *ScanParamsOf(action);
  std::memset(read, 0, sizeof *read);
  read->filmFormatBit = p.filmFormatBit;
  read->filmKind = p.filmKind;
  read->frameNumber = p.frameNumber;
  std::memcpy(&read->reserved14, p.reserved10, sizeof read->reserved14);
  read->bytesPerSample = in.eightBit ? 1 : 2;
  read->reserved40 = p.reserved32;
  read->multiSampleCount = ScanSamplingCode(action);
  // An 8-bit read leaves the fourth factor and limit at the 0 set by memset; a 16-bit read fills
  // all four but leaves the tone tables cleared.
  if (in.eightBit) {
    for (int c = 0; c < 3; ++c) {
      read->toneTable[c] = in.tones[c];
      read->exposureFactor[c] = in.factorsA[c];
      read->exposureLimit[c] = in.factorsB[c];
    }
  } else {
    for (int c = 0; c < 4; ++c) {
      read->exposureFactor[c] = in.factorsA[c];
      read->exposureLimit[c] = in.factorsB[c];
    }
  }
  read->channelMode = ChannelCode(in.channels);
  read->focusPosition = in.focusPosition;
  read->x = int32_t(in.window.x);
  read->y = int32_t(in.window.y);
  read->width = int32_t(in.window.width);
  read->height = int32_t(in.window.height);
  read->resolution = in.window.resolution;
  read->readKind = in.window.mode;
  read->defectRemoval = in.defectRemovalAvailable && action.code != TVX_ACTION_INDEX_SCAN ? 1 : 0;
  read->reserved168 = 0;
}

}  // namespace tvx::scanlib
