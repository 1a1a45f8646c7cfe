// The library's face as the scanner library sees it. On Windows the tests
// load DVEXQNT005.dll by file name and bind all 36 functions by name; the
// native build has no DLL and binds the same functions directly.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ByteOrder.h"
#include "DVEXLib.h"
#include "DvexTestRecords.h"

#if defined(DVEX_TEST_LOADS_DLL)
#include <windows.h>

#include "ProcAddress.h"
#endif

namespace {

// Checks a C-style function interface from the caller's side, through one table of function
// pointers that is filled once for the suite and read by every test. The name list below generates
// the table's members, the binding code and, in the DLL build, the expected export names, so the
// three cannot drift apart. It has to hold 36 names, and to stay sorted by name because the export
// directory test compares it by position. Each test starts with the library unloaded, makes its
// engines through the fixture, and has them deleted at its end. Most tests then set an engine up
// from a valid record changed in one place and compare the returned code.
#define DVEX_EXPORT_LIST(X)                                                                   \
    X(DVEXAbort) X(DVEXBegin) X(DVEXClearAllFrameInfo) X(DVEXComplete) X(DVEXDelete)         \
    X(DVEXDequeueInputBuff) X(DVEXDequeueOutputBuff) X(DVEXEnd) X(DVEXFree)                  \
    X(DVEXGetCurrentInputRow) X(DVEXGetCurrentOutputRow) X(DVEXGetDefectPercent)             \
    X(DVEXGetDuration) X(DVEXGetFloatParameter) X(DVEXGetIntParameter)                       \
    X(DVEXGetMaxFrameCount) X(DVEXGetPtrParameter) X(DVEXHasOverflowOutputBuff) X(DVEXInit)  \
    X(DVEXLoad) X(DVEXMakeOverflowOutputBuff) X(DVEXMalloc) X(DVEXNeedInputBuff)             \
    X(DVEXNeedOutputBuff) X(DVEXNew) X(DVEXProcess) X(DVEXQueueInputBuff)                    \
    X(DVEXQueueOutputBuff) X(DVEXRealloc) X(DVEXSetFloatParameter) X(DVEXSetIntParameter)    \
    X(DVEXSetMaxFrameCount) X(DVEXSetPtrParameter) X(DVEXUnload) X(DVEXUseDefaultParameters) \
    X(DVEXVersion)

// Each listed name becomes a null pointer of type PFN_ plus that name, so a call such as
// api.DVEXInit(...) reads the same whether it reaches a DLL or a directly linked function.
struct DvexApi {
#define DVEX_DECLARE(name) PFN_##name name = nullptr;
    DVEX_EXPORT_LIST(DVEX_DECLARE)
#undef DVEX_DECLARE
    int bound = 0;
};

// Shared by the whole suite; the pointers are filled in SetUpTestSuite and, in the DLL build,
// point into the module only until FreeLibrary.
DvexApi gApi;

class Exports : public ::testing::Test {
 protected:
    // Runs once before the suite's first test. In the DLL build a failed load returns at the
    // assertion, before anything is bound, so bound does not reach 36 and SetUp stops the test.
    static void SetUpTestSuite() {
#if defined(DVEX_TEST_LOADS_DLL)
        module_ = LoadLibraryA("DVEXQNT005.dll");
        ASSERT_NE(module_, nullptr) << "error " << GetLastError();
// A name the DLL does not export gives a null pointer and adds 0, so one missing function leaves
// the total at 35.
#define DVEX_BIND(name) \
    gApi.name = tvx::ProcAddress<PFN_##name>(module_, #name); \
    gApi.bound += gApi.name != nullptr;
#else
// Here a missing function already fails the link, so the count can go up without a test.
#define DVEX_BIND(name) \
    gApi.name = &::name; \
    gApi.bound += 1;
#endif
        // Clears the count as well as the pointers. When the suite is repeated in one process, the
        // second binding would otherwise end at 72.
        gApi = DvexApi{};
        DVEX_EXPORT_LIST(DVEX_BIND)
#undef DVEX_BIND
    }
    static void TearDownTestSuite() {
#if defined(DVEX_TEST_LOADS_DLL)
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
#endif
    }
    void SetUp() override {
        // Must come before the first call through the table, because an unbound entry is a null
        // function pointer.
        ASSERT_EQ(gApi.bound, 36);
        ASSERT_EQ(api.DVEXUnload(), 0);  // every test starts from a fresh mapping's state
    }

    // Makes an engine with the library loaded; deleted at the test's end.
    DVEXHandle NewEngine(int32_t code = DVEX_BUILD_PTZ8) {
        // Leaves the library loaded for the caller, so a test that needs the unloaded state has to
        // call DVEXUnload itself afterwards.
        api.DVEXLoad();
        DVEXHandle engine = api.DVEXNew(code);
        // A refused build code gives null, which is returned but not recorded; tests that need an
        // engine assert on it themselves.
        if (engine) engines_.push_back(engine);
        return engine;
    }
    void TearDown() override {
        // A test may end with the library unloaded, and DVEXDelete would then refuse with
        // DVEX_ERR_NOT_LOADED and leave the engines undeleted.
        api.DVEXLoad();
        for (DVEXHandle engine : engines_) api.DVEXDelete(engine);
        api.DVEXUnload();
    }

    const DvexApi& api = gApi;
    // Handles to be deleted in TearDown. A test that deletes an engine itself must get it from
    // DVEXNew directly, or it would be deleted twice.
    std::vector<DVEXHandle> engines_;
#if defined(DVEX_TEST_LOADS_DLL)
    static HMODULE module_;
#endif
};

#if defined(DVEX_TEST_LOADS_DLL)
HMODULE Exports::module_ = nullptr;
#endif

// ---------------------------------------------------------------------------
// Loaded flag and null handles
// ---------------------------------------------------------------------------

struct HandleCase {
    const char* name;
    // Wraps one call with its other arguments fixed. The result is widened to 64 bits so that
    // functions with different return types can be compared with one field.
    std::function<int64_t(const DvexApi&, DVEXHandle)> call;
    bool testsLoaded;   // answers -30 while the library is not loaded
    int64_t nullAnswer; // the answer for a null engine once loaded
};

// Covers the 28 functions that take an engine, apart from DVEXDelete, which the test checks by
// itself. Once loaded, a null engine is answered with -4 or with a neutral value: 0 for the
// queries and buffer calls, and 1 for DVEXComplete, so a loop waiting for completion ends.
std::vector<HandleCase> HandleCases() {
    // These are static because the lambdas use them without capturing, and the returned functions
    // are called after this function has ended. Automatic variables would no longer exist by then.
    static int32_t i = 0;
    static void* p = nullptr;
    static void* channels[8] = {};
    return {
        {"DVEXAbort", [](const DvexApi& a, DVEXHandle e) { return a.DVEXAbort(e); }, true, -4},
        {"DVEXBegin", [](const DvexApi& a, DVEXHandle e) { return a.DVEXBegin(e, 99, 99); }, true, -4},
        {"DVEXClearAllFrameInfo", [](const DvexApi& a, DVEXHandle e) { return a.DVEXClearAllFrameInfo(e); }, true, -4},
        {"DVEXComplete", [](const DvexApi& a, DVEXHandle e) { return a.DVEXComplete(e); }, false, 1},
        {"DVEXDequeueInputBuff", [](const DvexApi& a, DVEXHandle e) { return a.DVEXDequeueInputBuff(e, channels); }, false, 0},
        {"DVEXDequeueOutputBuff", [](const DvexApi& a, DVEXHandle e) { return a.DVEXDequeueOutputBuff(e, channels); }, false, 0},
        {"DVEXEnd", [](const DvexApi& a, DVEXHandle e) { return a.DVEXEnd(e); }, true, -4},
        {"DVEXGetCurrentInputRow", [](const DvexApi& a, DVEXHandle e) { return a.DVEXGetCurrentInputRow(e); }, false, 0},
        {"DVEXGetCurrentOutputRow", [](const DvexApi& a, DVEXHandle e) { return a.DVEXGetCurrentOutputRow(e); }, false, 0},
        {"DVEXGetDefectPercent", [](const DvexApi& a, DVEXHandle e) { return a.DVEXGetDefectPercent(e); }, false, 0},
        {"DVEXGetDuration", [](const DvexApi& a, DVEXHandle e) { return a.DVEXGetDuration(e); }, false, 0},
        {"DVEXGetFloatParameter", [](const DvexApi& a, DVEXHandle e) { float v = 0; return a.DVEXGetFloatParameter(e, 1005, &v); }, false, -4},
        {"DVEXGetIntParameter", [](const DvexApi& a, DVEXHandle e) { return a.DVEXGetIntParameter(e, 7, &i); }, false, -4},
        {"DVEXGetMaxFrameCount", [](const DvexApi& a, DVEXHandle e) { return int64_t(a.DVEXGetMaxFrameCount(e)); }, false, 0},
        {"DVEXGetPtrParameter", [](const DvexApi& a, DVEXHandle e) { return a.DVEXGetPtrParameter(e, 1005, &p); }, false, -4},
        {"DVEXHasOverflowOutputBuff", [](const DvexApi& a, DVEXHandle e) { return a.DVEXHasOverflowOutputBuff(e); }, false, 0},
        {"DVEXInit", [](const DvexApi& a, DVEXHandle e) {
             // The record is valid and the result offers its full size, which leaves the null
             // engine or the unloaded library as the reason for a refusal.
             DVEXInitRecord r = ValidRecord();
             DVEXResult result{};
             result.size = DVEX_RESULT_SIZE;
             return a.DVEXInit(e, &r, &result);
         }, true, -4},
        {"DVEXMakeOverflowOutputBuff", [](const DvexApi& a, DVEXHandle e) { return a.DVEXMakeOverflowOutputBuff(e); }, false, 0},
        {"DVEXNeedInputBuff", [](const DvexApi& a, DVEXHandle e) { return a.DVEXNeedInputBuff(e); }, false, 0},
        {"DVEXNeedOutputBuff", [](const DvexApi& a, DVEXHandle e) { return a.DVEXNeedOutputBuff(e); }, false, 0},
        {"DVEXProcess", [](const DvexApi& a, DVEXHandle e) { return a.DVEXProcess(e); }, true, -4},
        {"DVEXQueueInputBuff", [](const DvexApi& a, DVEXHandle e) { return a.DVEXQueueInputBuff(e, channels); }, false, -4},
        {"DVEXQueueOutputBuff", [](const DvexApi& a, DVEXHandle e) { return a.DVEXQueueOutputBuff(e, channels); }, false, -4},
        {"DVEXSetFloatParameter", [](const DvexApi& a, DVEXHandle e) { return a.DVEXSetFloatParameter(e, 1005, 1.0f); }, false, -4},
        {"DVEXSetIntParameter", [](const DvexApi& a, DVEXHandle e) { return a.DVEXSetIntParameter(e, 1005, 50); }, false, -4},
        {"DVEXSetMaxFrameCount", [](const DvexApi& a, DVEXHandle e) { return a.DVEXSetMaxFrameCount(e, 8); }, true, -4},
        {"DVEXSetPtrParameter", [](const DvexApi& a, DVEXHandle e) { return a.DVEXSetPtrParameter(e, 1005, nullptr); }, false, -4},
        {"DVEXUseDefaultParameters", [](const DvexApi& a, DVEXHandle e) { return a.DVEXUseDefaultParameters(e); }, false, -4},
    };
}

TEST_F(Exports, LoadedFlagAndNullHandleAnswers) {
    DVEXHandle engine = NewEngine();
    ASSERT_NE(engine, nullptr);
    for (const HandleCase& c : HandleCases()) {
        // The previous round ended with the library loaded, so each case has to unload it again
        // before its first half.
        api.DVEXUnload();
        if (c.testsLoaded) {
            // The loaded test comes first: even a valid engine is refused
            // and left as it was.
            EXPECT_EQ(c.call(api, nullptr), DVEX_ERR_NOT_LOADED) << c.name;
            EXPECT_EQ(c.call(api, engine), DVEX_ERR_NOT_LOADED) << c.name;
        } else {
            // Functions that do not test the loaded flag must give a null engine the same answer
            // in both states; the call after DVEXLoad checks the second one.
            EXPECT_EQ(c.call(api, nullptr), c.nullAnswer) << c.name << " (not loaded)";
        }
        api.DVEXLoad();
        EXPECT_EQ(c.call(api, nullptr), c.nullAnswer) << c.name;
    }
    // SetMaxFrameCount refused while not loaded: the count stayed 64.
    EXPECT_EQ(api.DVEXGetMaxFrameCount(engine), 64u);
    api.DVEXUnload();
    // DVEXDelete tests the flag before the handle: null is refused while unloaded, yet accepted
    // with 0 once loaded.
    EXPECT_EQ(api.DVEXDelete(nullptr), DVEX_ERR_NOT_LOADED);
    api.DVEXLoad();
    EXPECT_EQ(api.DVEXDelete(nullptr), 0);
}

// Unloading deletes nothing: an engine outlives it, and deleting it needs
// the library loaded again.
TEST_F(Exports, UnloadLeavesEnginesAlive) {
    api.DVEXLoad();
    // Made with DVEXNew and not NewEngine, because this test deletes the engine itself and
    // TearDown must not do so again.
    DVEXHandle engine = api.DVEXNew(DVEX_BUILD_PTZ8);
    ASSERT_NE(engine, nullptr);
    api.DVEXUnload();
    EXPECT_EQ(api.DVEXDelete(engine), DVEX_ERR_NOT_LOADED);
    // DVEXGetMaxFrameCount does not test the loaded flag, so it can show that the engine still
    // holds its 64 after the unload and the refused delete.
    EXPECT_EQ(api.DVEXGetMaxFrameCount(engine), 64u);
    api.DVEXLoad();
    EXPECT_EQ(api.DVEXDelete(engine), 0);
}

TEST_F(Exports, VersionIsMajorAndMinorOnceLoaded) {
    // SetUp has just unloaded the library, so this is the answer before any load.
    EXPECT_EQ(api.DVEXVersion(), nullptr);
    EXPECT_EQ(api.DVEXLoad(), 0);
    const char* first = api.DVEXVersion();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "3.3");
    // Compares the addresses and not the text: a second call must return the same buffer.
    EXPECT_EQ(api.DVEXVersion(), first) << "one static buffer";
    EXPECT_EQ(api.DVEXUnload(), 0);
    EXPECT_EQ(api.DVEXVersion(), nullptr);
}

TEST_F(Exports, AcceptsBuildCodesZeroAnd205Only) {
    api.DVEXLoad();
    // The refused codes include both neighbours of 205 (204 and 206) and both neighbours of 0 (1
    // and -1), so a range test in place of two exact ones would be caught.
    for (int32_t code : {204, 1, -1, 206, 13}) EXPECT_EQ(api.DVEXNew(code), nullptr) << code;
    for (int32_t code : {DVEX_BUILD_DEFAULT, DVEX_BUILD_PTZ8}) {
        DVEXHandle engine = NewEngine(code);
        ASSERT_NE(engine, nullptr) << code;
        // Both accepted codes must give the same starting state: 64 frames, parameter 1005 at 100,
        // and a minimum of three input buffers for the valid record.
        EXPECT_EQ(api.DVEXGetMaxFrameCount(engine), 64u);
        int32_t value = 0;
        EXPECT_EQ(api.DVEXGetIntParameter(engine, DVEX_PARAMETER_1005, &value), 0);
        EXPECT_EQ(value, 100);
        DVEXInitRecord r = ValidRecord();
        DVEXResult result{};
        result.size = DVEX_RESULT_SIZE;
        EXPECT_EQ(api.DVEXInit(engine, &r, &result), 0) << code;
        EXPECT_EQ(result.minInputBuffers, 3);
    }
}

// ---------------------------------------------------------------------------
// Set-up record validation
// ---------------------------------------------------------------------------

struct ValidationCase {
    const char* what;
    // Applied to a fresh ValidRecord(), so changes do not carry over from one row to the next.
    std::function<void(DVEXInitRecord&)> change;
    int32_t code;
};

// Each row breaks the field under test and every field checked after it, so
// the code shows which test came first.
std::vector<ValidationCase> ValidationCases() {
    // Spoils the fields tested after the width, so that the width row can get -14 only if its test
    // comes before all of theirs. The order of the other tests follows from a chain: each row also
    // breaks a field tested later, for example height 63 with top-aligned 2 gives -15, and
    // top-aligned 2 with statistics pass 2 gives -16. When a check is added or moved, the rows on
    // both sides of it need changing.
    auto breakAfterWidth = [](DVEXInitRecord& r) {
        r.height = 63;
        r.topAligned = 2;
        r.statisticsPass = 2;
        r.byteSwapped = 2;
        r.normaliseInfrared = 2;
        r.bytesPerSample = 3;
        // A new engine has 64 frames, numbered 0 to 63, so 64 is the first one out of range. The
        // accepting row further down uses 63.
        r.frame = 64;
        r.level = 11;
    };
    // The rows also fix the limits from both sides: width 63 is refused and 64 accepted, the same
    // holds for the height, and level 11 is refused while 10 is accepted. The width row captures
    // by value because breakAfterWidth is gone by the time the row is used.
    return {
        {"valid", [](DVEXInitRecord&) {}, 0},
        {"size 127", [](DVEXInitRecord& r) { r.recordSize = DVEX_INIT_RECORD_SIZE - 1; r.bitsPerSample = 9; r.width = 1; }, -29},
        {"size 129", [](DVEXInitRecord& r) { r.recordSize = DVEX_INIT_RECORD_SIZE + 1; r.level = 99; }, -29},
        {"bits 9", [](DVEXInitRecord& r) { r.bitsPerSample = 9; r.inputFormat = 3; r.width = 1; }, -10},
        {"bits 32", [](DVEXInitRecord& r) { r.bitsPerSample = 32; }, -10},
        {"input format 3", [](DVEXInitRecord& r) { r.inputFormat = 3; r.outputFormat = 2; }, -11},
        {"output format 2", [](DVEXInitRecord& r) { r.outputFormat = 2; r.negativeFilm = 2; }, -12},
        {"output format 4", [](DVEXInitRecord& r) { r.outputFormat = 4; }, -12},
        {"negative film 2", [](DVEXInitRecord& r) { r.negativeFilm = 2; r.width = 63; }, -13},
        {"width 63", [=](DVEXInitRecord& r) { r.width = 63; breakAfterWidth(r); }, -14},
        {"height 63", [](DVEXInitRecord& r) { r.height = 63; r.topAligned = 2; }, -15},
        {"top-aligned 2", [](DVEXInitRecord& r) { r.topAligned = 2; r.statisticsPass = 2; }, -16},
        {"statistics pass 2", [](DVEXInitRecord& r) { r.statisticsPass = 2; r.byteSwapped = 2; }, -33},
        {"byte-swapped 2", [](DVEXInitRecord& r) { r.byteSwapped = 2; r.normaliseInfrared = 2; }, -32},
        {"normalise 2", [](DVEXInitRecord& r) { r.normaliseInfrared = 2; r.bytesPerSample = 3; }, -31},
        {"bytes per sample 3", [](DVEXInitRecord& r) { r.bytesPerSample = 3; r.frame = 64; }, -17},
        {"swapped one-byte samples", [](DVEXInitRecord& r) { r.bytesPerSample = 1; r.bitsPerSample = 8; r.byteSwapped = 1; r.frame = 64; }, -25},
        {"frame 64 of 64", [](DVEXInitRecord& r) { r.frame = 64; r.level = 11; }, -22},
        {"level 11", [](DVEXInitRecord& r) { r.level = 11; }, -28},
        {"level -1", [](DVEXInitRecord& r) { r.level = -1; }, -28},
        {"level 0 and 10", [](DVEXInitRecord& r) { r.level = 10; r.frame = 63; r.width = 64; r.height = 64; }, 0},
        {"one-byte 8-bit planar", [](DVEXInitRecord& r) { r.bytesPerSample = 1; r.bitsPerSample = 8; r.inputInterleaved = 0; }, 0},
    };
}

TEST_F(Exports, ValidationCodesInOrder) {
    // One engine serves all the rows, so the test also shows that neither a refused nor an
    // accepted set-up blocks the next one.
    DVEXHandle engine = NewEngine();
    ASSERT_NE(engine, nullptr);
    for (const ValidationCase& c : ValidationCases()) {
        DVEXInitRecord r = ValidRecord();
        c.change(r);
        DVEXResult result;
        // The filler makes any write visible. The size word is set after it, and the copy is taken
        // last, so the comparison covers the record exactly as it was passed in.
        std::memset(&result, 0xAB, sizeof result);
        result.size = DVEX_RESULT_SIZE;
        DVEXResult before = result;
        EXPECT_EQ(api.DVEXInit(engine, &r, &result), c.code) << c.what;
        // Accepted rows are left out because a successful set-up fills the result.
        if (c.code != 0) {
            EXPECT_EQ(0, std::memcmp(&result, &before, sizeof result))
                << c.what << ": a refused record leaves the result alone";
        }
    }
    // Without a record there is no size word to read.
    DVEXResult result{};
    EXPECT_EQ(api.DVEXInit(engine, nullptr, &result), DVEX_ERR_RECORD_SIZE);
}

TEST_F(Exports, Parameter1005IsCheckedAtTheNextInit) {
    DVEXHandle engine = NewEngine();
    DVEXInitRecord r = ValidRecord();
    DVEXResult result{};
    // The setter stores whatever it is given, and the range 1 to 100 is enforced only by DVEXInit:
    // 0, 101 and -5 read back unchanged and then give -26. The good values come last, which shows
    // that an engine recovers once the value is corrected.
    for (auto [value, code] : {std::pair<int32_t, int32_t>{0, -26}, {101, -26}, {-5, -26},
                               {1, 0}, {100, 0}}) {
        EXPECT_EQ(api.DVEXSetIntParameter(engine, DVEX_PARAMETER_1005, value), 0);
        int32_t read = 0;
        EXPECT_EQ(api.DVEXGetIntParameter(engine, DVEX_PARAMETER_1005, &read), 0);
        EXPECT_EQ(read, value);
        // DVEXInit writes the number of bytes it copied into this field, so the room is stated
        // afresh before each call.
        result.size = DVEX_RESULT_SIZE;
        EXPECT_EQ(api.DVEXInit(engine, &r, &result), code) << value;
    }
    // The known value shows that a getter refusing an unknown id leaves the caller's variable
    // alone.
    int32_t untouched = 1234;
    EXPECT_EQ(api.DVEXGetIntParameter(engine, 7, &untouched), DVEX_ERR_PARAMETER_ID);
    EXPECT_EQ(untouched, 1234);
    EXPECT_EQ(api.DVEXSetIntParameter(engine, 7, 1), DVEX_ERR_PARAMETER_ID);
    // Parameter 1005 exists only as an integer, so the float and pointer functions refuse its id.
    // Both variables start with known contents, and the refused getters must not change them.
    float f = 2.5f;
    void* p = &f;
    EXPECT_EQ(api.DVEXSetFloatParameter(engine, DVEX_PARAMETER_1005, 1.0f), DVEX_ERR_PARAMETER_ID);
    EXPECT_EQ(api.DVEXGetFloatParameter(engine, DVEX_PARAMETER_1005, &f), DVEX_ERR_PARAMETER_ID);
    EXPECT_EQ(api.DVEXSetPtrParameter(engine, DVEX_PARAMETER_1005, p), DVEX_ERR_PARAMETER_ID);
    EXPECT_EQ(api.DVEXGetPtrParameter(engine, DVEX_PARAMETER_1005, &p), DVEX_ERR_PARAMETER_ID);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(p, &f);

    // Stores a value that DVEXInit would refuse with -26, so the successful set-up at the end
    // proves that the defaults really replaced it.
    EXPECT_EQ(api.DVEXSetIntParameter(engine, DVEX_PARAMETER_1005, 0), 0);
    EXPECT_EQ(api.DVEXUseDefaultParameters(engine), 0);
    int32_t read = 0;
    EXPECT_EQ(api.DVEXGetIntParameter(engine, DVEX_PARAMETER_1005, &read), 0);
    EXPECT_EQ(read, 100);
    EXPECT_EQ(api.DVEXInit(engine, &r, &result), 0);
}

// ---------------------------------------------------------------------------
// Result record
// ---------------------------------------------------------------------------

TEST_F(Exports, ResultRecordReceivesAtMostTheRoomOffered) {
    DVEXHandle engine = NewEngine();
    DVEXInitRecord r = ValidRecord();
    // The sizes stand for the full record, the part up to the two buffer counts, the size word
    // alone, and no room at all. The set-up succeeds in each case; only the amount copied differs.
    for (uint16_t room : {uint16_t(24), uint16_t(8), uint16_t(2), uint16_t(0)}) {
        uint8_t raw[sizeof(DVEXResult)];
        std::memset(raw, 0xAB, sizeof raw);
        // On entry the first two bytes tell the library how much room the caller has, so they must
        // be set after the filler.
        tvx::StoreLE16(raw, room);
        ASSERT_EQ(api.DVEXInit(engine, &r, reinterpret_cast<DVEXResult*>(raw)), 0) << room;
        EXPECT_EQ(tvx::LoadLE16(raw), room) << "size field: the bytes copied";
        if (room >= 4) {
            EXPECT_EQ(tvx::LoadLE16(raw + 2), 3) << "minimum input buffers";
        }
        if (room >= 8) {
            EXPECT_EQ(tvx::LoadLE16(raw + 4), 2) << "minimum output buffers";
            EXPECT_EQ(tvx::LoadLE16(raw + 6), 0);
        }
        if (room == 24) {
            EXPECT_EQ(tvx::LoadLE32(raw + 8), 800u);
            EXPECT_EQ(tvx::LoadLE32(raw + 12), 6400u);
            EXPECT_EQ(tvx::LoadLE32(raw + 16), 600u);
            EXPECT_EQ(tvx::LoadLE32(raw + 20), 4800u);
        }
        // Starts at byte 2 at the earliest, because the test itself wrote the size word. With room
        // 0 the first two bytes hold that 0 and not the filler.
        for (size_t i = std::max<size_t>(room, 2); i < sizeof raw; ++i)
            ASSERT_EQ(raw[i], 0xAB) << "room " << room << ", byte " << i << " written";
    }
}

// One image and buffer layout with the minimum buffer counts that DVEXInit must report for it.
struct CountExample {
    const char* what;
    uint32_t height, inputRows, outputRows;
    // These go into statisticsPass and afterStatistics; the second matters only when the first is
    // 1.
    int32_t statistics, after;
    uint16_t minInput, minOutput;
};

TEST_F(Exports, MinimumBufferCounts) {
    DVEXHandle engine = NewEngine();
    // With statistics followed by correction, the input minimum equals the buffers that hold the
    // whole image: 100 rows in buffers of 8 are 12 full ones and one of 4 rows, so 13. Statistics
    // alone need no output buffer. Correction alone needs only a few input buffers, and one output
    // buffer is enough when it holds all 100 rows, as in the five-row example.
    const CountExample examples[] = {
        {"statistics only, one buffer", 2000, 2000, 2000, 1, 2, 1, 0},
        {"statistics then correction", 100, 8, 8, 1, 1, 13, 2},
        {"correction only", 100, 8, 8, 0, 0, 3, 2},
        {"correction only, after-statistics not read", 100, 8, 8, 0, 2, 3, 2},
        {"correction only, five-row buffers", 100, 5, 100, 0, 0, 3, 1},
        {"scanner strips of 50 rows", 2000, 50, 50, 0, 0, 2, 2},
    };
    for (const CountExample& e : examples) {
        // The fields not set here keep their ValidRecord() values, so the rows differ only in what
        // the table lists.
        DVEXInitRecord r = ValidRecord();
        r.height = e.height;
        r.inputBufferRows = e.inputRows;
        r.outputBufferRows = e.outputRows;
        r.statisticsPass = e.statistics;
        r.afterStatistics = e.after;
        DVEXResult result{};
        result.size = DVEX_RESULT_SIZE;
        ASSERT_EQ(api.DVEXInit(engine, &r, &result), 0) << e.what;
        EXPECT_EQ(result.size, DVEX_RESULT_SIZE);
        EXPECT_EQ(result.minInputBuffers, e.minInput) << e.what;
        EXPECT_EQ(result.minOutputBuffers, e.minOutput) << e.what;
    }
}

// ---------------------------------------------------------------------------
// Runs, frame records, tone tables, heap
// ---------------------------------------------------------------------------

// DVEXBegin checks the buffer counts against the set-up's minimum, then
// starts a run: the engine asks for input first, is running (set-up
// refused) until End, and End leaves it needing a new set-up.
TEST_F(Exports, BeginChecksBuffersThenRuns) {
    DVEXHandle engine = NewEngine();
    DVEXInitRecord r = ValidRecord();
    DVEXResult result{};
    result.size = DVEX_RESULT_SIZE;
    ASSERT_EQ(api.DVEXInit(engine, &r, &result), 0);
    // The set-up asked for three input and two output buffers. Each of these calls is one short on
    // one side, and neither refusal spoils the set-up, since the third call starts the run.
    EXPECT_EQ(api.DVEXBegin(engine, 2, 2), DVEX_ERR_INPUT_BUFFERS);
    EXPECT_EQ(api.DVEXBegin(engine, 3, 1), DVEX_ERR_OUTPUT_BUFFERS);
    ASSERT_EQ(api.DVEXBegin(engine, 3, 2), 0);
    // During a run a second Begin, a new set-up and clearing the frame records are all refused
    // with the same code, and the run goes on as the next calls show.
    EXPECT_EQ(api.DVEXBegin(engine, 3, 2), DVEX_ERR_RUNNING);
    EXPECT_EQ(api.DVEXInit(engine, &r, &result), DVEX_ERR_RUNNING);
    EXPECT_EQ(api.DVEXClearAllFrameInfo(engine), DVEX_ERR_RUNNING);
    EXPECT_EQ(api.DVEXNeedInputBuff(engine), 1);
    EXPECT_EQ(api.DVEXComplete(engine), 0);
    EXPECT_EQ(api.DVEXProcess(engine), 0) << "nothing queued: nothing done";
    EXPECT_EQ(api.DVEXGetCurrentInputRow(engine), 0);
    EXPECT_EQ(api.DVEXEnd(engine), 0);
    // Ending twice, or aborting after the end, is accepted and answers 0, so clean-up code need
    // not know whether the run is still open.
    EXPECT_EQ(api.DVEXEnd(engine), 0);
    EXPECT_EQ(api.DVEXAbort(engine), 0);
    EXPECT_EQ(api.DVEXGetDefectPercent(engine), 0);
    // Only the sign is checked, as the elapsed time differs from run to run.
    EXPECT_GE(api.DVEXGetDuration(engine), 0);
    // End used up the set-up, so even the counts accepted before are refused now. The set-up at
    // the end of the test is accepted because the engine is no longer running.
    EXPECT_EQ(api.DVEXBegin(engine, 3, 2), DVEX_ERR_ROW_MISSING) << "ended: set up again";
    EXPECT_EQ(api.DVEXClearAllFrameInfo(engine), 0);
    EXPECT_EQ(api.DVEXInit(engine, &r, &result), 0);
}

TEST_F(Exports, FrameCountBoundsTheFrameField) {
    DVEXHandle engine = NewEngine();
    EXPECT_EQ(api.DVEXSetMaxFrameCount(engine, 2), 0);
    EXPECT_EQ(api.DVEXGetMaxFrameCount(engine), 2u);
    DVEXInitRecord r = ValidRecord();
    DVEXResult result{};
    // With a count of 2 the valid frames are 0 and 1, so the count itself is the first value
    // refused.
    r.frame = 2;
    EXPECT_EQ(api.DVEXInit(engine, &r, &result), DVEX_ERR_FRAME);
    r.frame = 1;
    EXPECT_EQ(api.DVEXInit(engine, &r, &result), 0);
}

// The same tone tables go to every set-up; their stored offsets must read
// the same each time, so the library must not write into them.
TEST_F(Exports, ToneTablesSurviveRepeatedInit) {
    std::vector<uint8_t> table(32768);
    // Shifting by 7 gives each value 128 bytes in a row, so the 32768 bytes climb from 0 to 255.
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i >> 7);
    // Overwrites the last four bytes with a big-endian number made of four different bytes, so a
    // change in their order would show in the comparison.
    tvx::StoreBE32(table.data() + table.size() - 4, 0x01020304);
    const std::vector<uint8_t> before = table;
    DVEXHandle engine = NewEngine();
    DVEXInitRecord r = ValidRecord();
    r.useToneTables = 1;
    // All four entries point to the same block, so one comparison covers a write made through any
    // of them.
    for (int k = 0; k < 4; ++k) r.toneTables[k] = table.data();
    DVEXResult result{};
    result.size = DVEX_RESULT_SIZE;
    EXPECT_EQ(api.DVEXInit(engine, &r, &result), 0);
    EXPECT_EQ(api.DVEXInit(engine, &r, &result), 0);
    EXPECT_TRUE(table == before);
}

TEST_F(Exports, HeapFunctions) {
    void* block = api.DVEXMalloc(64);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 64);
    block = api.DVEXRealloc(block, 4096);
    ASSERT_NE(block, nullptr);
    // Checks the last byte of the old 64, so the whole earlier content must have moved with the
    // larger block.
    EXPECT_EQ(static_cast<uint8_t*>(block)[63], 0x5A);
    // DVEXFree returns null, which lets a caller free a block and clear its pointer in one
    // statement; a null block is accepted too.
    EXPECT_EQ(api.DVEXFree(block), nullptr);
    EXPECT_EQ(api.DVEXFree(nullptr), nullptr);
}

#if defined(DVEX_TEST_LOADS_DLL)
// The export directory as the DLL file carries it: named after the library's
// own name, VEXDLL, whatever the file is called, and numbering the 36
// functions from ordinal 1 in the order of their names, with no empty slot.
TEST_F(Exports, ExportDirectoryIsVexdllWithOrdinalsFromOne) {
    // A module handle is the address at which the image is mapped. The directory stores offsets
    // from that address, so base is added to each of them below.
    const auto* base = reinterpret_cast<const uint8_t*>(module_);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(entry.VirtualAddress, 0u);
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);

    EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "VEXDLL.dll");
    EXPECT_EQ(exports->Base, 1u);
    // Equal numbers of functions and names mean that nothing is exported by ordinal alone. These
    // assertions also bound the loop below, which indexes the 36 expected names.
    ASSERT_EQ(exports->NumberOfFunctions, 36u);
    ASSERT_EQ(exports->NumberOfNames, 36u);

    // The name and ordinal arrays run in parallel, while the function array is indexed by the
    // value found in the ordinal array. That value does not include Base.
    const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    const char* const expected[] = {
#define DVEX_NAME(name) #name,
        DVEX_EXPORT_LIST(DVEX_NAME)
#undef DVEX_NAME
    };
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_STREQ(reinterpret_cast<const char*>(base + names[i]), expected[i]);
        EXPECT_EQ(ordinals[i], i);  // ordinal i + 1, the .def's numbering
        EXPECT_NE(functions[i], 0u);
        // Looks the function up both ways: i = 0 must give DVEXAbort at ordinal 1, and i = 35
        // DVEXVersion at ordinal 36. Callers that bind by number depend on this, so a name
        // inserted in the middle would shift the ordinals after it.
        EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(exports->Base + i)),
                  GetProcAddress(module_, expected[i]));
    }
}
#endif

}  // namespace
