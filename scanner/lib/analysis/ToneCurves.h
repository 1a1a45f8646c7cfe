// The tone curves of the film kinds, the fixed output curve and their
// composition into the LUT set of a frame. The scanner library converts
// linear 16-bit samples into delivered pixels through these tables; they are
// built once per frame and applied by lookup only.
#pragma once

#include <cstdint>

#include "FrameAnalysisRecords.h"
#include "TVXTypes.h"

namespace tvx::analysis {

// The tone inputs of a frame.
struct ToneOptions {
  int32_t filmKind = 0;     // without the medium-format bit
  uint8_t noAnalysis = 0;   // 1 when exposure adjustment is off
  double exposure[3] = {1.0, 1.0, 1.0};  // default exposure values × exposure gains
  int32_t modelCode = TVX_MODEL_CODE_PTZ8;
};

// What BuildFrameToneTables needs to know of the scan, as the scanner
// library's option predicates decide it.
struct FrameToneScan {
  bool colourMatching = false;  // colour matching runs on this scan
  bool negativeFilm = false;    // a negative film kind
  bool monochromeFilm = false;  // not a colour film kind: one channel
};

// The fixed curve of a colour negative read without analysis: 8 knots from
// (25, 255 k) down to (255, 0) on the 8-bit scale, k the channel's contrast.
// -1 for a missing table or an unknown code.
int NegativeCurve(const ToneTableRef& table, double contrast);

// The output curve, 17 knots on a 4095 scale (a straight line for film kinds
// 6 and 10); entry 0 is 0. -1 for a missing table or an unknown code.
int OutputCurve(int32_t filmKind, const ToneTableRef& table);

// Fills the three tables of the set with the tone curve of the film kind:
// the positive curve (5, 9), the negative curve from the analysis or without
// it (6), the monochrome negative curve (10), and the straight lines of the
// extended kinds 256 and 512. Entries stay within each table's output range.
// -1 for a kind without a curve or a missing table. The analysis result is
// not changed.
int FilmToneCurve(const ToneOptions& options, const FrameAnalysisResult& result,
                  const ToneTableRef set[3]);

// The composed LUT set of a frame. With colour matching on a positive film
// each table only gets the output curve of its own codes. Otherwise the film
// tone curve is built into three 65,536-entry slices of the three-table block
// (codes of the set's first table) and each channel's table (the first only
// for monochrome film) becomes output curve[tone curve[v]]; workTable (65,536
// 16-bit entries) holds the output curve. 0, or -1 from FilmToneCurve or for a
// missing table.
int BuildFrameToneTables(const FrameToneScan& scan, const ToneOptions& options,
                         const FrameAnalysisResult& result, uint16_t* workTable,
                         uint16_t* threeTableBlock, const ToneTableRef set[3]);

}  // namespace tvx::analysis
