/*
 * Converts the preferences block to its stored bytes and back, checks the file's bytes, and does
 * the lookups and updates that scans make in the block. Storing means EncodePrefsBlock and then
 * SealPrefsFile; loading means PrefsFileAcceptable first, because DecodePrefsBlock does not look
 * at the check. RecordStatisticsConditions writes the film kinds and frames that StatisticsMatch
 * and FrameMarked compare later. Frames outside the tables are turned away before they index an
 * array.
 */
#include "ScannerPrefsBlock.h"

#include <cstring>

#include "ByteOrder.h"
#include "Crc32.h"
#include "ScanOptions.h"

namespace tvx::scanlib {
namespace {

// No scan of this scanner is wider or longer than this many pixels (5400
// dots per inch over the longest frame of the largest holder).
constexpr int32_t kLargestStoredSide = 65535;

// ---------------------------------------------------------------------------
// The stored form: one list of fields per record, walked by a writer and by
// a reader, so that the two can never disagree.
// ---------------------------------------------------------------------------

class FieldWriter {
 public:
  explicit FieldWriter(std::vector<uint8_t>& out) : w_(out) {}
  void operator()(uint8_t v) { w_.U8(v); }
  void operator()(int16_t v) { w_.LE16(uint16_t(v)); }
  void operator()(uint16_t v) { w_.LE16(v); }
  void operator()(int32_t v) { w_.LE32(uint32_t(v)); }
  // Nested arrays peel off one dimension per call, so a table of 42 entries of 168 bytes ends at
  // the single-byte overload.
  template <typename T, size_t N>
  void operator()(const T (&a)[N]) {
    for (const T& v : a) (*this)(v);
  }

 private:
  ByteWriter w_;
};

class FieldReader {
 public:
  FieldReader(const uint8_t* data, size_t size) : r_(data, size) {}
  void operator()(uint8_t& v) { v = r_.U8(); }
  void operator()(int16_t& v) { v = r_.LE16s(); }
  void operator()(uint16_t& v) { v = r_.LE16(); }
  void operator()(int32_t& v) { v = r_.LE32s(); }
  template <typename T, size_t N>
  void operator()(T (&a)[N]) {
    for (T& v : a) (*this)(v);
  }

 private:
  ByteReader r_;
};

// Each takes its record const (writing) or not (reading).
template <typename Visit, typename Record>
void VisitExposure(Visit& v, Record& e) {
  v(e.exposureRegion);
  v(e.exposureLockFrame);
  v(e.exposureLock);
  v(e.exposureMeasured);
  v(e.exposureAreaFlag);
  v(e.reserved21);
}

template <typename Visit, typename Record>
void VisitSize(Visit& v, Record& s) {
  v(s.width);
  v(s.height);
}

template <typename Visit, typename Record>
void VisitStatistics(Visit& v, Record& r) {
  v(r.filmFormat);
  v(r.filmKind);
  v(r.frame);
  VisitExposure(v, r.exposure);
  v(r.focusPosition);
  v(r.resolution);
  v(r.samplingCode);
  v(r.exposureFlag);
  v(r.defectRemoval);
  v(r.fadedColour);
  v(r.grainReduction);
  v(r.colourMatching);
  v(r.reserved46);
  v(r.frameKind);
  v(r.frameFocus);
  v(r.reserved90);
  v(r.frameSampling);
  v(r.frameDefectRemoval);
  v(r.reserved118);
  // The visitors take only numbers and arrays of them, so arrays of structures need a loop of
  // their own.
  for (auto& size : r.statisticsSize) VisitSize(v, size);
  for (auto& size : r.shadowPrescanSize) VisitSize(v, size);
  v(r.frameAnalysis);
  v(r.statisticsRegion);
}

template <typename Visit, typename Record>
void VisitRawStore(Visit& v, Record& r) {
  // This order puts the exposure, validity and defect-removal bytes at 38, 39 and 40 of the
  // record, where PrefsFileAcceptable reads them by number.
  v(r.width);
  v(r.lines);
  v(r.filmKind);
  VisitExposure(v, r.exposure);
  v(r.focusPosition);
  v(r.exposureFlag);
  v(r.valid);
  v(r.defectRemoval);
  v(r.reserved41);
}

template <typename Visit, typename Block>
void VisitBlock(Visit& v, Block& b) {
  // The order of these calls is the file layout. Moving a field shifts the offsets 14, 20824 and
  // 21140 that the file check relies on, and makes existing files decode wrongly.
  v(b.focusPosition);
  v(b.focusMeasured);
  v(b.reserved21);
  v(b.analysis1);
  v(b.analysis2);
  v(b.analysis3);
  v(b.defectStatisticsKind);
  v(b.scratchRest);
  VisitStatistics(v, b.recordA);
  VisitStatistics(v, b.recordB);
  for (auto& record : b.rawStore) VisitRawStore(v, record);
  v(b.filmBase);
  v(b.lastFocus);
  v(b.reserved21140);
}

size_t EntryIndex(int kindIndex, int frame) {
  // Kind index 2 and frame 3 give 2 * 7 + 3 = 17. The range is not tested here; AnalysisEntry does
  // that first.
  return size_t(kindIndex) * kStoredFrames + size_t(frame);
}

bool IsStoredKind(int kindIndex) { return kindIndex >= 0 && kindIndex < kStoredKinds; }

// The focus a scan runs at: the default focus when the program asks for it,
// else the frame's stored position.
int16_t FocusOfScan(const ScannerPrefsBlock& block, const TVXScanParams& p) {
  return p.manualFocus ? kDefaultFocus : StoredFocus(block, p.frameNumber);
}

}  // namespace

uint8_t SamplingCode(const TVXScanParams& p) {
  return (p.optionFlags & TVX_OPTION_SAMPLE_COUNT) ? p.sampleCount : 1;
}

ExposureConditions ExposureConditionsOf(const TVXScanParams& p) {
  ExposureConditions e{};
  std::memcpy(e.exposureRegion, p.exposureRegion, sizeof e.exposureRegion);
  e.exposureLockFrame = p.exposureLockFrame;
  e.exposureLock = p.exposureLock;
  e.exposureMeasured = p.exposureMeasured;
  e.exposureAreaFlag = p.exposureAreaFlag;
  std::memcpy(e.reserved21, p.reserved105, sizeof e.reserved21);
  return e;
}

std::vector<uint8_t> EncodePrefsBlock(const ScannerPrefsBlock& block) {
  std::vector<uint8_t> bytes;
  bytes.reserve(kPrefsBlockSize);
  FieldWriter writer(bytes);
  VisitBlock(writer, block);
  return bytes;
}

void DecodePrefsBlock(const uint8_t* bytes, size_t size, ScannerPrefsBlock* block) {
  // What the file does not hold keeps the defaults.
  std::vector<uint8_t> whole(kPrefsBlockSize, 0);
  // The zero padding gives the reader a full block however short the file is, so fields past its
  // end become 0 instead of keeping what the caller's block held. Null or empty input decodes to
  // all defaults.
  if (bytes && size) std::memcpy(whole.data(), bytes, size < kPrefsBlockSize ? size : kPrefsBlockSize);
  FieldReader reader(whole.data(), whole.size());
  VisitBlock(reader, *block);
  // A raw-data store record is replayed as its file's rows: one whose
  // validity byte or size no scan can give (a damaged file) says the store
  // holds nothing, so the frame is scanned again.
  for (RawStoreRecord& r : block->rawStore) {
    if (r.valid == 0) continue;
    // A record marked valid with 3000 pixels but 0 lines is dropped here; one with validity 0 was
    // passed over above, whatever its size says.
    if (r.valid != 1 || r.width <= 0 || r.lines <= 0 || r.width > kLargestStoredSide ||
        r.lines > kLargestStoredSide) {
      r.width = r.lines = r.filmKind = 0;
      r.valid = 0;
    }
  }
}

void SealPrefsFile(std::vector<uint8_t>* bytes) {
  if (bytes->size() < kPrefsBlockSize) return;
  // Has to be the last step before writing. The block carries the last four bytes as a reserved
  // field, so after a decode they still hold the old file's check, and a changed block stored with
  // it would be refused.
  StoreLE32(bytes->data() + kPrefsCheckOffset, Crc32(bytes->data(), kPrefsCheckOffset));
}

bool PrefsFileAcceptable(const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0) return false;
  if (size >= kPrefsBlockSize) {
    const uint32_t check = LoadLE32(bytes + kPrefsCheckOffset);
    // A check other than 0 decides alone, without the flag tests below. A CRC that happens to come
    // out as 0 reads as no check and goes on to them.
    if (check != 0) return check == Crc32(bytes, kPrefsCheckOffset);
  }
  // No check: the flags as this library writes them, as far as the file
  // goes (a shorter file leaves the rest at the defaults).
  auto flag = [&](size_t at) { return at >= size || bytes[at] <= 1; };
  constexpr size_t kFocusMeasured = 14;
  for (int f = 0; f < kStoredFrames; ++f)
    if (!flag(kFocusMeasured + f)) return false;
  constexpr size_t kRawStore = 20824, kRawStoreBytes = 44;
  for (int f = 0; f < kStoredFrames; ++f) {
    // Frame 2 starts at 20824 + 44 * 2 = 20912, so its three flags are at 20950 to 20952.
    const size_t record = kRawStore + kRawStoreBytes * f;
    for (size_t at : {record + 38, record + 39, record + 40})
      if (!flag(at)) return false;
  }
  return true;
}

void ResetPrefsBlock(ScannerPrefsBlock* block) { *block = ScannerPrefsBlock{}; }

void ClearScratchArea(ScannerPrefsBlock* block) {
  // Decoding fills this area from the file too, so clearing it at an opening has to come after
  // DecodePrefsBlock.
  std::memset(block->defectStatisticsKind, 0, sizeof block->defectStatisticsKind);
  std::memset(block->scratchRest, 0, sizeof block->scratchRest);
}

void ResetFrameData(ScannerPrefsBlock* block) {
  // The positions themselves stay, so StoredFocus still returns the old value; only this flag
  // tells that it was not measured on the present film.
  std::memset(block->focusMeasured, 0, sizeof block->focusMeasured);
  std::memset(block->analysis1, 0, sizeof block->analysis1);
  std::memset(block->analysis3, 0, sizeof block->analysis3);
  ClearScratchArea(block);
  // Zeroed film kinds make both StatisticsMatch and FrameMarked answer false for either record.
  block->recordA = RestorationStatistics{};
  block->recordB = RestorationStatistics{};
  for (RawStoreRecord& r : block->rawStore) r = RawStoreRecord{};
  std::memset(block->filmBase, 0, sizeof block->filmBase);
}

uint8_t* AnalysisEntry(ScannerPrefsBlock* block, AnalysisTable table, int kindIndex, int frame) {
  if (!IsStoredKind(kindIndex) || !IsStoredFrame(frame)) return nullptr;
  const size_t i = EntryIndex(kindIndex, frame);
  switch (table) {
    // Entries of this table are 168 bytes long, those of the other two 128, and the returned
    // pointer does not carry the length.
    case AnalysisTable::kPrescan: return block->analysis1[i];
    case AnalysisTable::kReference: return block->analysis2[i];
    case AnalysisTable::kFrame: return block->analysis3[i];
  }
  return nullptr;
}

const uint8_t* AnalysisEntry(const ScannerPrefsBlock& block, AnalysisTable table, int kindIndex,
                             int frame) {
  // Casting const away does no harm: the other overload only works out an address, and the result
  // is const again.
  return AnalysisEntry(const_cast<ScannerPrefsBlock*>(&block), table, kindIndex, frame);
}

bool EntryMeasured(const uint8_t* entry) {
  if (!entry) return false;
  return LoadLEDouble(entry) != 0.0;
}

bool IsStoredFrame(int frame) { return frame >= 0 && frame < kStoredFrames; }

int16_t StoredFocus(const ScannerPrefsBlock& block, int frame) {
  return IsStoredFrame(frame) ? block.focusPosition[frame] : kDefaultFocus;
}

RestorationStatistics& StatisticsRecord(ScannerPrefsBlock* block, int32_t selector) {
  // Any selector other than kRecordShadowHighlight gives record A.
  return selector == kRecordShadowHighlight ? block->recordB : block->recordA;
}

const RestorationStatistics& StatisticsRecord(const ScannerPrefsBlock& block, int32_t selector) {
  return selector == kRecordShadowHighlight ? block.recordB : block.recordA;
}

bool StatisticsMatch(const ScannerPrefsBlock& block, int32_t kind, int32_t frame,
                     int32_t selector) {
  const RestorationStatistics& r = StatisticsRecord(block, selector);
  // Only the low 16 bits of the frame count, so a stored frame 2 also matches 65538. The frame
  // needs no range test, as it indexes nothing here.
  return r.filmKind != 0 && r.filmKind == kind && uint16_t(r.frame) == uint16_t(frame);
}

bool FrameMarked(const ScannerPrefsBlock& block, int32_t kind, int32_t frame, int32_t selector) {
  const RestorationStatistics& r = StatisticsRecord(block, selector);
  // The range test must come before the array access. Kind 0 is refused because a cleared entry
  // would otherwise equal it.
  return IsStoredFrame(frame) && kind != 0 && r.frameKind[frame] == kind;
}

int32_t RecordStatisticsConditions(ScannerPrefsBlock* block, const TVXActionRecord& action,
                                   int32_t type) {
  const TVXScanParams* p = ScanParamsOf(action);
  if (!p) return 0;
  const int frame = p->frameNumber;
  // The focus is taken from the block at this moment, so a new stored position has to be in place
  // before the conditions are recorded.
  const int16_t focus = FocusOfScan(*block, *p);
  const uint8_t sampling = SamplingCode(*p);
  const uint8_t defectRemoval = DefectRemovalOn(*p) ? 1 : 0;
  switch (type) {
    case kKeepRestorationImage: {
      RestorationStatistics& a = block->recordA;
      a.filmFormat = p->filmFormatBit;
      a.filmKind = p->filmKind;
      a.frame = frame;
      a.focusPosition = focus;
      a.samplingCode = sampling;
      a.defectRemoval = defectRemoval;
      return defectRemoval;
    }
    case kKeepShadowImage: {
      RestorationStatistics& b = block->recordB;
      b.filmFormat = p->filmFormatBit;
      b.filmKind = p->filmKind;
      b.frame = frame;
      b.focusPosition = focus;
      b.defectRemoval = defectRemoval;
      b.fadedColour = FadedColourOn(*p) ? 1 : 0;
      b.colourMatching = ColourMatchingOn(*p) ? 1 : 0;
      b.exposure = ExposureConditionsOf(*p);
      b.exposureFlag = (p->optionFlags & TVX_OPTION_EXPOSURE) ? 1 : 0;
      // Other scans leave these three fields alone, so they still hold the last recorded final
      // scan's values, or 0 after a reset.
      if (IsFinalScan(action)) {
        b.samplingCode = sampling;
        b.resolution = int16_t(p->resolution);
        b.grainReduction = GrainReductionOn(action) ? 1 : 0;
      }
      return b.exposureFlag;
    }
    case kMarkRestorationFrame:
      if (IsStoredFrame(frame)) {
        RestorationStatistics& a = block->recordA;
        a.frameKind[frame] = p->filmKind;
        a.frameFocus[frame] = focus;
        a.frameSampling[frame] = sampling;
        a.frameDefectRemoval[frame] = defectRemoval;
      }
      return 0;
    case kMarkShadowFrame:
      if (IsStoredFrame(frame)) block->recordB.frameKind[frame] = p->filmKind;
      return 0;
    default:
      return 0;
  }
}

bool HasDefectStatistics(const ScannerPrefsBlock& block, int32_t kind, int32_t frame) {
  return IsStoredFrame(frame) && kind != 0 && block.defectStatisticsKind[frame] == kind;
}

void SetDefectStatisticsKind(ScannerPrefsBlock* block, int32_t kind, int32_t frame) {
  // Storing kind 0 takes the frame's mark away, since HasDefectStatistics never accepts 0.
  if (IsStoredFrame(frame)) block->defectStatisticsKind[frame] = kind;
}

}  // namespace tvx::scanlib
