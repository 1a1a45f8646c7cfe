/*
 * Answers questions about a frame's film type and about the model's format slots. Slot lookups go
 * through one range check, so a slot outside the table ends in a neutral answer instead of a read
 * past the array. Film-type searches go over the positions the model declares, and the last two
 * functions apply the current scanner's type to the film geometry's scaling.
 */
#include "ScannerBase.h"

#include "FilmGeometry.h"
#include "FrameSetting.h"
#include "ModelCapabilities.h"
#include "ScannerDiscovery.h"

namespace {

const FormatSlot* Slot(int slot) {
  return slot >= 0 && slot < kFormatSlotCount ? &GetModelCapabilities().slots[slot] : nullptr;
}

// The positions a search looks at: the model's film-type count, within the
// list.
int SearchedPositions() {
  // A signed count is clamped at both ends: -1 searches nothing, and a count above
  // kFilmTypesPerSlot stops at the end of typeIds.
  const int32_t count = GetModelCapabilities().words.filmTypeCount;
  return count < 0 ? 0 : (count > kFilmTypesPerSlot ? kFilmTypesPerSlot : count);
}

}  // namespace

BOOL CScannerBase::QueryHolderFrameCount(int32_t* count) {
  *count = GetHolderFrameCount();
  return TRUE;
}

BOOL CScannerBase::IsColorFilm(const CFrameSetting& frame) {
  FilmTypeCode type = frame.m_area.GetFilmType();
  // Auto is replaced before classification; FALSE asks for the detected type without a refresh.
  if (type == kFilmAuto) type = GetDetectedFilmType(FALSE);
  return IsColorFilmType(type) ? TRUE : FALSE;
}

BOOL CScannerBase::IsNegativeFilm(const CFrameSetting& frame) {
  FilmTypeCode type = frame.m_area.GetFilmType();
  if (type == kFilmAuto) type = GetDetectedFilmType(FALSE);
  return IsNegativeFilmType(type) ? TRUE : FALSE;
}

FilmFormatCode CScannerBase::GetSlotFormatCode(int slot) {
  const FormatSlot* s = Slot(slot);
  return s ? s->format : kFormatNone;
}

int32_t CScannerBase::GetSlotFilmTypeId(int slot, int position) {
  const FormatSlot* s = Slot(slot);
  return s && position >= 0 && position < kFilmTypesPerSlot ? s->typeIds[position] : 0;
}

FilmTypeCode CScannerBase::GetSlotFilmTypeCode(int slot, int position) {
  return FilmTypeOfId(GetSlotFilmTypeId(slot, position));
}

int CScannerBase::FindFilmTypePosition(int slot, FilmTypeCode type) {
  for (int position = 0; position < SearchedPositions(); ++position)
    if (GetSlotFilmTypeCode(slot, position) == type) return position;
  // Position 0 is also a valid match, so callers cannot tell "not found" from "first".
  return 0;
}

int CScannerBase::GetDefaultFilmTypePosition(int slot) {
  const FormatSlot* s = Slot(slot);
  if (!s) return 0;
  // Compares raw ids, whereas FindFilmTypePosition compares the codes derived from them.
  for (int position = 0; position < SearchedPositions(); ++position)
    if (s->typeIds[position] == s->defaultTypeId) return position;
  return 0;
}

int32_t CScannerBase::DoubleForHighResModel(int32_t value) {
  return DoubleForHighResType(GetCurrentScannerType(), value);
}

int32_t HalveForHighResModel(int32_t value) { return HalveForHighResType(GetCurrentScannerType(), value); }
