#include "ScannerQueries.h"

#include "ScannerSlots.h"
#include "TVXBaseLib.h"
#include "TVXLib.h"

namespace tvx::scanlib {
namespace {

// The base library's image ability of a film format (zeros when it has
// none).
BaseImageAbility AbilityOf(int32_t index, int32_t filmFormatBit) {
  BaseImageAbility ability{};
  TVXBaseGetImageAbility(index, filmFormatBit, &ability);
  return ability;
}

ScannerPrefsBlock* PrefsOf(int32_t index) {
  TVXScannerContext* context = ContextOf(index);
  return context ? &context->prefs : nullptr;
}

}  // namespace

bool DefectRemovalAvailable(int32_t index, const TVXScanParams& params) {
  int32_t mask = 0;
  TVXGetAvailableScanFunction(index, &mask);
  return DefectRemovalAvailable(params, mask);
}

bool EightBitFinalScan(int32_t index, const TVXActionRecord& action) {
  ScannerExtInfo ext{};
  if (!ContextOf(index) || TVXGetScannerExtInfo(index, &ext) == -1) return false;
  return EightBitFinalScan(ext, action);
}

ResolutionStepValue ResolutionStep(int32_t index, const TVXActionRecord& action,
                                   const TVXScanParams& params) {
  const BaseImageAbility ability = AbilityOf(index, params.filmFormatBit);
  return ResolutionStep(uint16_t(ability.full.resolution), IsFinalScan(action), params.resolution);
}

ImageSize ScaledSize(int32_t index, const TVXActionRecord& action, const TVXScanParams& params) {
  return ScaledSize(AbilityOf(index, params.filmFormatBit), ResolutionStep(index, action, params));
}

double FocusRatio(int32_t index, int32_t filmFormatBit) {
  return FocusRatio(AbilityOf(index, filmFormatBit));
}

bool StatisticsMatch(int32_t index, int32_t, int32_t kind, int32_t frame, int32_t selector) {
  const ScannerPrefsBlock* prefs = PrefsOf(index);
  return prefs && StatisticsMatch(*prefs, kind, frame, selector);
}

bool FrameMarked(int32_t index, int32_t, int32_t kind, int32_t frame, int32_t selector) {
  const ScannerPrefsBlock* prefs = PrefsOf(index);
  return prefs && FrameMarked(*prefs, kind, frame, selector);
}

int32_t RecordStatisticsConditions(int32_t index, const TVXActionRecord& action, int32_t type) {
  ScannerPrefsBlock* prefs = PrefsOf(index);
  return prefs ? RecordStatisticsConditions(prefs, action, type) : 0;
}

bool HasDefectStatistics(int32_t index, int32_t kind, int32_t frame) {
  const ScannerPrefsBlock* prefs = PrefsOf(index);
  return prefs && HasDefectStatistics(*prefs, kind, frame);
}

void SetDefectStatisticsKind(int32_t index, int32_t kind, int32_t frame) {
  if (ScannerPrefsBlock* prefs = PrefsOf(index)) SetDefectStatisticsKind(prefs, kind, frame);
}

}  // namespace tvx::scanlib
