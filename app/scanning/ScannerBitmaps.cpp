// The scanner object's bitmap work: one frame scanned for the index, and
// the two conversions the frame caches use. The pixels are the bitmap
// class's (app/imaging).
#include "Dib.h"
#include "Scanner.h"

namespace {

// The whole of a bitmap's rectangle.
RECT WholeOf(const CDib& bitmap) {
  const SIZE size = bitmap.GetSize();
  return {0, 0, size.cx, size.cy};
}

}  // namespace

BOOL CScanner::IndexScanSingleFrame(CFrameSetting& frame, const CDib& scanned, CDib& bitmap,
                                    TVXActionCallback callback) {
  // Strip and cartridge holders show the index scan's progress line while
  // the frame is prescanned.
  const bool indexText = CurrentFormatHasFrameStrip() != FALSE;
  if (indexText) m_prescanTextAction.store(TVX_ACTION_INDEX_SCAN);
  const BOOL scannedOk = Prescan(frame, ScanFocusRequest{}, callback);
  m_prescanTextAction.store(TVX_ACTION_PRESCAN);
  if (!scannedOk) return FALSE;
  const RECT whole = WholeOf(scanned);
  return bitmap.CopyFromRect(scanned, whole, whole, bitmap.GetBitCount(), FALSE);
}

BOOL CScanner::ConvertBitmapRect(const CDib& source, CDib& destination, SIZE size) {
  if (!source.IsValid()) return FALSE;
  return destination.CreateResampled(source, {0, 0, size.cx, size.cy}, WholeOf(source));
}

BOOL CScanner::ConvertDibRect(const CDib& source, CDib& destination) {
  if (!source.IsValid()) return FALSE;
  return destination.CreateReduced(source, WholeOf(destination), WholeOf(source));
}
