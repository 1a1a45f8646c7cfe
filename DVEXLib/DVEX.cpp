// The library's exported functions: the loaded flag, the null-handle
// answers, the version, and the forwarding to the engine's operations.
#include <cstring>

#include "CDVEXThreadQuentarPtz8.h"
#include "DVEXLib.h"

namespace {

// 0 when the library is first mapped; set and cleared only by DVEXLoad and
// DVEXUnload.
int32_t gLoaded = 0;

// The build's texts, in the order they are kept; only the version text is
// read.
const char* const kVersionTable[9] = {
    "Ptz8_041115_GM", " built:  ", "Nov 15 2004", "  ", "13:11:34", "    ",
    "Digital VEX for Film scanners", "3.3.0d  (205)", "",
};
// Index into kVersionTable, here "3.3.0d  (205)"; it must follow the text if the table is
// reordered.
constexpr int kVersionText = 7;

// Overwritten by every DVEXVersion call.
char gVersionBuffer[32];

// Reverses the cast in DVEXNew, which also starts from a CDVEXThread pointer, so both sides must
// keep that same type. Nothing is tested here; the exported functions deal with a null handle
// first.
CDVEXThread* Engine(DVEXHandle handle) { return reinterpret_cast<CDVEXThread*>(handle); }

}  // namespace

extern "C" {

// A flag and not a count: after two loads, one DVEXUnload is enough to clear it.
int32_t TVX_CDECL DVEXLoad(void) {
    gLoaded = 1;
    return 0;
}

// Engines still alive are not deleted here, and DVEXDelete refuses while the flag is clear, so
// handles must be deleted before this call.
int32_t TVX_CDECL DVEXUnload(void) {
    gLoaded = 0;
    return 0;
}

// Returns a pointer into the shared static buffer, so the caller must not free it and should copy
// the text if it has to outlast the next call. "3.3.0d  (205)" comes back as "3.3".
const char* TVX_CDECL DVEXVersion(void) {
    if (!gLoaded) return nullptr;
    // The caller is told the major and minor version only: the text up to
    // its second full stop.
    std::strncpy(gVersionBuffer, kVersionTable[kVersionText], sizeof gVersionBuffer - 1);
    // strncpy writes no terminator when the text fills all 31 bytes it may copy.
    gVersionBuffer[sizeof gVersionBuffer - 1] = '\0';
    char* firstStop = std::strchr(gVersionBuffer, '.');
    char* secondStop = firstStop ? std::strchr(firstStop + 1, '.') : nullptr;
    // A text with fewer than two full stops gives null instead of an uncut version.
    if (!secondStop) return nullptr;
    *secondStop = '\0';
    return gVersionBuffer;
}

// Both accepted codes make the same engine; any other code gives null. The loaded flag is not
// consulted here, but DVEXInit needs it set. The caller owns the handle and gives it back through
// DVEXDelete.
DVEXHandle TVX_CDECL DVEXNew(int32_t buildCode) {
    if (buildCode != DVEX_BUILD_DEFAULT && buildCode != DVEX_BUILD_PTZ8) return nullptr;
    CDVEXThread* engine = new CDVEXThreadQuentarPtz8;
    if (!engine) return nullptr;
    // Construct reports failure by its result, so the engine is deleted here and the caller never
    // receives one that is only partly built.
    if (!engine->Construct()) {
        delete engine;
        return nullptr;
    }
    return reinterpret_cast<DVEXHandle>(engine);
}

// Deleting a null pointer does nothing, so a null handle returns 0 here where DVEXInit would
// return an error.
int32_t TVX_CDECL DVEXDelete(DVEXHandle engine) {
    if (!gLoaded) return DVEX_ERR_NOT_LOADED;
    delete Engine(engine);
    return 0;
}

// The loaded flag is tested before the handle, so a null handle in an unloaded library reports
// DVEX_ERR_NOT_LOADED. The record and result pointers go on to SetUp untested.
int32_t TVX_CDECL DVEXInit(DVEXHandle engine, const DVEXInitRecord* record, DVEXResult* result) {
    if (!gLoaded) return DVEX_ERR_NOT_LOADED;
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->SetUp(record, result);
}

int32_t TVX_CDECL DVEXBegin(DVEXHandle engine, uint32_t inputBuffers, uint32_t outputBuffers) {
    if (!gLoaded) return DVEX_ERR_NOT_LOADED;
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->Begin(inputBuffers, outputBuffers);
}

int32_t TVX_CDECL DVEXProcess(DVEXHandle engine) {
    if (!gLoaded) return DVEX_ERR_NOT_LOADED;
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->Process();
}

int32_t TVX_CDECL DVEXEnd(DVEXHandle engine) {
    if (!gLoaded) return DVEX_ERR_NOT_LOADED;
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->End();
}

// Takes the same path as DVEXEnd: the engine is not told whether the pass was finished or given
// up.
int32_t TVX_CDECL DVEXAbort(DVEXHandle engine) {
    if (!gLoaded) return DVEX_ERR_NOT_LOADED;
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->End();
}

int32_t TVX_CDECL DVEXClearAllFrameInfo(DVEXHandle engine) {
    if (!gLoaded) return DVEX_ERR_NOT_LOADED;
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->ClearAllFrameInfo();
}

int32_t TVX_CDECL DVEXSetMaxFrameCount(DVEXHandle engine, uint32_t count) {
    if (!gLoaded) return DVEX_ERR_NOT_LOADED;
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->SetMaxFrameCount(count);
}

// From here on the functions do not test the loaded flag; only the null handle is answered here.
uint32_t TVX_CDECL DVEXGetMaxFrameCount(DVEXHandle engine) {
    return engine ? Engine(engine)->MaxFrameCount() : 0;
}

// A null engine reports complete so that a caller's loop ends.
int32_t TVX_CDECL DVEXComplete(DVEXHandle engine) {
    return engine ? Engine(engine)->Complete() : 1;
}

int32_t TVX_CDECL DVEXQueueInputBuff(DVEXHandle engine, void* const* channels) {
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->QueueInputBuff(channels);
}

int32_t TVX_CDECL DVEXQueueOutputBuff(DVEXHandle engine, void* const* channels) {
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->QueueOutputBuff(channels);
}

// With a null handle the result is 0 and the channels array is left untouched, whereas the
// queueing calls return an error code.
int32_t TVX_CDECL DVEXDequeueInputBuff(DVEXHandle engine, void** channels) {
    return engine ? Engine(engine)->DequeueInputBuff(channels) : 0;
}

int32_t TVX_CDECL DVEXDequeueOutputBuff(DVEXHandle engine, void** channels) {
    return engine ? Engine(engine)->DequeueOutputBuff(channels) : 0;
}

// A null handle needs no buffers, which agrees with DVEXComplete reporting it as finished: a
// feeding loop neither queues anything nor waits.
int32_t TVX_CDECL DVEXNeedInputBuff(DVEXHandle engine) {
    return engine ? Engine(engine)->NeedInputBuff() : 0;
}

int32_t TVX_CDECL DVEXNeedOutputBuff(DVEXHandle engine) {
    return engine ? Engine(engine)->NeedOutputBuff() : 0;
}

int32_t TVX_CDECL DVEXMakeOverflowOutputBuff(DVEXHandle engine) {
    return engine ? Engine(engine)->MakeOverflowOutputBuff() : 0;
}

int32_t TVX_CDECL DVEXHasOverflowOutputBuff(DVEXHandle engine) {
    return engine ? Engine(engine)->HasOverflowOutputBuff() : 0;
}

// The 0 for a null handle can also be a real row number, so it does not show that the handle was
// valid.
int32_t TVX_CDECL DVEXGetCurrentInputRow(DVEXHandle engine) {
    return engine ? Engine(engine)->CurrentInputRow() : 0;
}

int32_t TVX_CDECL DVEXGetCurrentOutputRow(DVEXHandle engine) {
    return engine ? Engine(engine)->CurrentOutputRow() : 0;
}

int32_t TVX_CDECL DVEXGetDefectPercent(DVEXHandle engine) {
    return engine ? Engine(engine)->DefectPercent() : 0;
}

int32_t TVX_CDECL DVEXGetDuration(DVEXHandle engine) {
    return engine ? Engine(engine)->GetDuration() : 0;
}

int32_t TVX_CDECL DVEXUseDefaultParameters(DVEXHandle engine) {
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->UseDefaultParameters();
}

// On an engine from DVEXNew this reaches CDVEXThreadQuentarPtz8::SetIntParameter, which takes
// DVEX_PARAMETER_1005 only. A return of 0 means the value was stored, not that it is in range.
int32_t TVX_CDECL DVEXSetIntParameter(DVEXHandle engine, int32_t id, int32_t value) {
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->SetIntParameter(id, value);
}

// The id is tested before the pointer, so a known id with a null value pointer returns 0 and
// writes nothing.
int32_t TVX_CDECL DVEXGetIntParameter(DVEXHandle engine, int32_t id, int32_t* value) {
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->GetIntParameter(id, value);
}

// The engine class made by DVEXNew overrides only the integer parameter calls, so float and
// pointer parameters are handled by CDVEXThread.
int32_t TVX_CDECL DVEXSetFloatParameter(DVEXHandle engine, int32_t id, float value) {
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->SetFloatParameter(id, value);
}

int32_t TVX_CDECL DVEXGetFloatParameter(DVEXHandle engine, int32_t id, float* value) {
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->GetFloatParameter(id, value);
}

int32_t TVX_CDECL DVEXSetPtrParameter(DVEXHandle engine, int32_t id, void* value) {
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->SetPtrParameter(id, value);
}

int32_t TVX_CDECL DVEXGetPtrParameter(DVEXHandle engine, int32_t id, void** value) {
    if (!engine) return DVEX_ERR_NULL_HANDLE;
    return Engine(engine)->GetPtrParameter(id, value);
}

}  // extern "C"
