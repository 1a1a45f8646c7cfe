// The processing interface of MORVQNT003: plain exported functions around
// the opaque session handle. No exception leaves them.
#include <algorithm>
#include <cstring>
#include <new>

#include "BlobScrambler.h"
#include "MORVLib.h"
#include "MorvSession.h"

namespace {

morv::CMorvSession* SessionOf(MORVHandle handle) {
  return static_cast<morv::CMorvSession*>(handle);
}

// The features a session type offers, checked on the host's record before
// the copy (within the length the record gives itself).
int32_t CheckFeatures(int32_t hostType, const MORVSettings& s) {
  // The depth is taken from the host's record, so a PTZ8 session is refused at, say, 16 bits but
  // not at 8.
  const bool deepOnPtz = hostType == MORV_TYPE_PTZ8 && s.bitsPerSample > 8;
  const bool unavailable = hostType == MORV_TYPE_MODEL8 || hostType == MORV_TYPE_MODEL9 || deepOnPtz;
  // With zelOn set, a clash with kapOn or pyxOn is reported before availability, so a MODEL8
  // session with both faults gets MORV_ERR_INPUT.
  if (s.passSelector == MORV_PASS_PROCESSING && s.zelOn) {
    if (s.kapOn || s.pyxOn) return MORV_ERR_INPUT;
    if (unavailable) return MORV_ERR_UNAVAILABLE;
  }
  if (s.passSelector == MORV_PASS_STATISTICS && s.statisticsVariant == 2 && unavailable) {
    return MORV_ERR_UNAVAILABLE;
  }
  return 0;
}

}  // namespace

extern "C" {

int32_t TVX_CDECL MORVLoad(void) { return 0; }

void TVX_CDECL MORVUnload(void) {}

int32_t TVX_CDECL MORVVersion(void) { return 3; }

// An unknown type and a failed allocation both give a null handle; the nothrow form keeps an
// allocation failure from leaving as an exception.
MORVHandle TVX_CDECL MORVNew(int32_t type) {
  morv::CMorvSession* session = nullptr;
  switch (type) {
    case MORV_TYPE_MODEL8:
      session = new (std::nothrow) morv::CMorvSession202;
      break;
    case MORV_TYPE_MODEL9:
      session = new (std::nothrow) morv::CMorvSession203;
      break;
    case MORV_TYPE_PTZ8:
      session = new (std::nothrow) morv::CMorvSession204;
      break;
    default:
      return nullptr;
  }
  if (!session) return nullptr;
  session->SetHostType(&type);
  morv::ResetBlobScrambler();
  return session;
}

// A null handle is harmless here, since deleting a null pointer does nothing.
void TVX_CDECL MORVDelete(MORVHandle session) { delete SessionOf(session); }

int32_t TVX_CDECL MORVInit(MORVHandle handle, const MORVSettings* settings, MORVSetupInfo* info,
                           int32_t* error) {
  morv::CMorvSession* session = SessionOf(handle);
  if (!session) return MORV_ERR_NULL_HANDLE;
  if (!settings) return MORV_ERR_INPUT;
  // The copy starts zeroed and takes at most its own size, so fields beyond a short record's
  // length read as 0 in the feature check and a longer record is cut. Init still receives the
  // host's own record.
  MORVSettings bounded{};
  std::memcpy(&bounded, settings, std::min<size_t>(settings->length, sizeof bounded));
  if (const int32_t result = CheckFeatures(session->hostType(), bounded)) return result;
  // This has to come before Init: the failure path below would otherwise tear down the engine,
  // work memory and bands of a session that has begun.
  if (session->begun()) return MORV_ERR_BEGUN;
  int32_t result = session->Init(settings, info, error);
  // Bands are created only after a successful Init. If either step fails, everything both may have
  // built is released, while the session object itself lives on until MORVDelete.
  if (result == 0) result = session->CreateBands();
  if (result != 0) {
    session->ReleaseEngine();
    session->FreeWorkMemory();
    session->DeleteBands();
  }
  // The early returns above leave *error untouched; it is written only once Init has been tried,
  // on success as well as failure.
  if (error) *error = session->lastCallbackResult();
  return result;
}

int32_t TVX_CDECL MORVSetStatisticsImageInfo(MORVHandle handle, const MORVImageDesc* image) {
  morv::CMorvSession* session = SessionOf(handle);
  if (!session) return MORV_ERR_NULL_HANDLE;
  // Only a rectangle that covers the whole image passes, for example 0, 0, 640, 480 for a 640 x
  // 480 image. A null image gives the same error code.
  if (!image || image->left != 0 || image->top != 0 || image->right != image->width ||
      image->bottom != image->height) {
    return MORV_ERR_STATISTICS_RECT;
  }
  session->SetStatisticsImage(*image);
  return 0;
}

int32_t TVX_CDECL MORVBegin(MORVHandle handle, int32_t* error) {
  morv::CMorvSession* session = SessionOf(handle);
  if (!session) return MORV_ERR_NULL_HANDLE;
  return session->Begin(error);
}

int32_t TVX_CDECL MORVProcess(MORVHandle handle, int32_t budgetMs, uint32_t* percent,
                              int32_t* error) {
  morv::CMorvSession* session = SessionOf(handle);
  if (!session) return MORV_ERR_NULL_HANDLE;
  return session->Process(budgetMs, percent, error);
}

int32_t TVX_CDECL MORVComplete(MORVHandle handle) {
  morv::CMorvSession* session = SessionOf(handle);
  // A null handle counts as complete, so a host that polls until completion does not loop for
  // ever.
  return !session || session->Complete() ? 1 : 0;
}

int32_t TVX_CDECL MORVEnd(MORVHandle handle, int32_t* error) {
  morv::CMorvSession* session = SessionOf(handle);
  if (!session) return MORV_ERR_NULL_HANDLE;
  return session->End(error);
}

// Aborting and ending take the same path; the session is not told which of the two was asked for.
int32_t TVX_CDECL MORVAbort(MORVHandle handle, int32_t* error) { return MORVEnd(handle, error); }

int32_t TVX_CDECL MORVSetAvailableInputRow(MORVHandle handle, int32_t row, int32_t* error) {
  morv::CMorvSession* session = SessionOf(handle);
  // Unlike most calls with a result code, a null handle gives 0 here, and *error is then left
  // unwritten.
  if (!session) return 0;
  session->SetAvailableInputRow(row);
  if (error) *error = 0;
  return 0;
}

int32_t TVX_CDECL MORVGetDuration(MORVHandle handle) {
  morv::CMorvSession* session = SessionOf(handle);
  return session ? static_cast<int32_t>(session->GetTimerTotal(0)) : 0;
}

int32_t TVX_CDECL MORVUseDefaultParameters(MORVHandle handle) {
  morv::CMorvSession* session = SessionOf(handle);
  if (!session) return MORV_ERR_NULL_HANDLE;
  return session->UseDefaultParameters();
}

int32_t TVX_CDECL MORVSetFloatParameter(MORVHandle handle, int32_t id, float value) {
  morv::CMorvSession* session = SessionOf(handle);
  if (!session) return MORV_ERR_NULL_HANDLE;
  return session->SetFloatParameter(id, value);
}

int32_t TVX_CDECL MORVGetCurrentInputRow(MORVHandle handle) {
  morv::CMorvSession* session = SessionOf(handle);
  // A null handle gives 0, which the caller cannot tell from a real row 0.
  return session ? session->currentInputRow() : 0;
}

int32_t TVX_CDECL MORVGetCurrentOutputRow(MORVHandle handle) {
  morv::CMorvSession* session = SessionOf(handle);
  return session ? session->currentOutputRow() : 0;
}

}  // extern "C"
