// The values of one frame's image correction (colour balance, brightness
// and contrast, levels, tone tables and curves, hue, saturation and
// lightness, unsharp mask, selective colour), their reset rules and their
// fixed 10,480-byte stored block; and the flag word of the automatic
// enhancement. The framework record CCorrection (app/imaging) adds the
// file I/O; the engine reads these values.
#pragma once

#include <cstddef>
#include <cstdint>

enum ToneChannel { kToneRed = 0, kToneGreen = 1, kToneBlue = 2, kToneMaster = 3 };

// Four tables of 256 levels (red, green, blue, master): the form of every
// tone table of the correction and of the engine's look-up table.
struct ToneLut {
  // Stands in a table prepared for clip marking where the output leaves
  // 0..255.
  static constexpr int32_t kClipMarker = INT32_MIN;

  int32_t table[4][256];

  void SetIdentity();
  void SetIdentity(int channel);
  // Every entry into 0..255.
  void Clamp();
  // Folds the master table into the three colour tables, the master
  // becoming identity. Without marking every table is first taken as
  // clamped; with marking an output outside 0..255 becomes the marker.
  void ComposeMaster(bool marking);
  // For one-channel images: master'[i] = master[(R[i] + G[i] + B[i]) / 3],
  // each of the three clamped into 0..255 before it is used; the colour
  // tables become identity.
  void FoldToGray();
};

// One channel's levels: input black and white, output black and white,
// gamma x 100.
struct LevelsChannel {
  int32_t inputBlack;
  int32_t inputWhite;
  int32_t outputBlack;
  int32_t outputWhite;
  int32_t gamma;
};

struct CorrectionLevels {
  LevelsChannel channel[4];  // red, green, blue, master
  void Reset();
  void Reset(int channel);
};

// A tone curve: up to 127 points, each the input level in the low 16 bits
// and the output level in the high 16 bits, in ascending input order.
struct CurvePoints {
  static constexpr int32_t kMaxPoints = 127;
  int32_t count;
  uint32_t points[128];
  // The two points (0, 0) and (255, 255).
  void Reset();
};

struct SelectiveColorGroup {
  int32_t cyan, magenta, yellow, black;  // percent
};

enum SelectiveColorGroupIndex {
  kGroupRed = 0, kGroupGreen, kGroupBlue, kGroupCyan, kGroupMagenta, kGroupYellow, kGroupCount
};

// The unsharp threshold a reset correction gets; the scanner's model
// capabilities set it once they are known (2 for every model of this
// suite, also before).
void SetDefaultUnsharpThreshold(int32_t threshold);
int32_t DefaultUnsharpThreshold();

class CorrectionSettings {
public:
  static constexpr size_t kBlockBytes = 10480;

  CorrectionSettings();

  // Everything to its neutral value.
  void Reset();
  // Everything of Reset but the unsharp words and the two reference widths.
  void ResetToneParts();
  // What acts on the colour channels separately, for monochrome film: the
  // colour balance, the red, green and blue levels, tables and curves, hue,
  // saturation and lightness. The master channel, contrast, brightness,
  // the unsharp words and selective colour stay.
  void ResetColorParts();
  // Curve counts into 0..127; balance, contrast, brightness, saturation and
  // lightness into -100..100; hue into -180..180. Levels, tables, unsharp
  // words and selective colour stay as they are.
  void Clamp();

  // The stored block, little-endian, fields in their fixed order; the two
  // reference widths are not stored.
  void Encode(uint8_t* block) const;
  // Takes every stored field from a whole block, then clamps.
  void Decode(const uint8_t* block);

  bool operator==(const CorrectionSettings& other) const;
  bool operator!=(const CorrectionSettings& other) const { return !(*this == other); }
  bool AllSelectiveColorZero() const;

  CorrectionLevels m_levels;
  ToneLut m_toneA;  // the tone curves the engine applies
  ToneLut m_toneB;  // the curve control's second set; stored, never applied
  CurvePoints m_curves[4];
  int32_t m_balanceRed = 0;
  int32_t m_balanceGreen = 0;
  int32_t m_balanceBlue = 0;
  int32_t m_contrast = 0;
  int32_t m_brightness = 0;
  int32_t m_hue = 0;
  int32_t m_saturation = 0;
  int32_t m_lightness = 0;
  int32_t m_unsharpAmount = 0;  // percent, 0 = off
  int32_t m_unsharpRadius = 10;  // tenths of a pixel
  int32_t m_unsharpThreshold = 2;
  int32_t m_unsharpMinimumLevel = 16;
  // The unsharp radius on previews is scaled by preview / output width: the
  // picture's width in the preview at hand and in the saved image (the
  // previews set them on their copy; they are not stored).
  int32_t m_previewReferenceWidth = 1800;
  int32_t m_outputReferenceWidth = 1800;
  SelectiveColorGroup m_selective[kGroupCount];
};

// The automatic enhancement flag word: 0x80000000 automatic, 0 none,
// otherwise one bit per group (colour 0x1..0x4, brightness and contrast
// 0x8..0x40, scene 0x80..0x1000).
constexpr uint32_t kEnhanceAutomatic = 0x80000000u;

struct EnhanceChoices {
  int32_t custom;              // 0 automatic, 1 a preset
  int32_t color;               // 0..2, -1 none
  int32_t brightnessContrast;  // 0..3, -1 none
  int32_t scene;               // 0..5, -1 none
};

// custom 0 gives the automatic word; otherwise the bit of each choice (a
// choice outside its group adds none).
uint32_t EncodeEnhanceFlags(int32_t custom, int32_t color, int32_t brightnessContrast, int32_t scene);
// A negative word gives {0, -1, -1, -1}; any other the lowest set bit of
// each group, -1 where none is set.
EnhanceChoices DecodeEnhanceFlags(uint32_t word);
