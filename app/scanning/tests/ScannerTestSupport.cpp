/*
 * Scripts the fake scanner library for one test and reads back what it was asked. A named memory
 * block carries the scripted answers in and the call records out, while the DLL search is narrowed
 * to a variant's folder so that a load by bare name finds the fake. A FakeScannerLibrary must
 * therefore exist before the program loads the library, and it unloads the library before the
 * block and the search folder go. The remaining helpers reset global state and supply known
 * timings and frame values.
 */
#include "ScannerTestSupport.h"

#include <cstdio>
#include <cstring>

#include "FilmSelection.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ProcAddress.h"
#include "ScannerDiscovery.h"

using namespace tvx::fakelib;

namespace {

const char* VariantFolder(FakeVariant variant) {
  switch (variant) {
    case FakeVariant::Full:
      return "FakeScannerLib\\full";
    case FakeVariant::NoFilmFormat:
      return "FakeScannerLib\\no-film-format";
    case FakeVariant::InitRefuses:
      return "FakeScannerLib\\init-refuses";
    case FakeVariant::Missing:
      break;
  }
  // The variants' parent folder holds no library of its own.
  return "FakeScannerLib";
}

// One extra reference to the full fake, or null when none is held.
HMODULE g_keptFake = nullptr;

// The 35 mm ability of model 13: the full frame, the prescan, a copy of it.
constexpr TVXImageAbility kAbility35mm = {{{5328, 7920, 5400, 0}, {666, 990, 675, 0}, {666, 990, 675, 0}}};

// Newer search-path calls, looked up so that the program's own Windows
// version does not matter.
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
using AddDllDirectoryFn = void*(WINAPI*)(const wchar_t*);
using RemoveDllDirectoryFn = BOOL(WINAPI*)(void*);
// Flags of SetDefaultDllDirectories. Only the default set includes the program's own folder, so
// the scoped search combines the other two: 0x400 | 0x800 = 0xC00.
constexpr DWORD kSearchDefaultDirs = 0x00001000;
constexpr DWORD kSearchSystem32 = 0x00000800;
constexpr DWORD kSearchUserDirs = 0x00000400;

template <typename Fn>
Fn Kernel32(const char* name) {
  return tvx::ProcAddress<Fn>(GetModuleHandleA("kernel32.dll"), name);
}

}  // namespace

// Keeps the last separator: "C:\t\a.exe" gives "C:\t\", so callers can append a folder name
// directly.
std::string TestProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

ScopedLibraryFolder::ScopedLibraryFolder(const std::string& folder) {
  // Widens byte by byte, which is right for ASCII paths only.
  std::wstring wide(folder.begin(), folder.end());
  Kernel32<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories")(kSearchUserDirs | kSearchSystem32);
  m_cookie = Kernel32<AddDllDirectoryFn>("AddDllDirectory")(wide.c_str());
}

// The search setting belongs to the whole process, so these objects must not be nested: the inner
// one's end would widen the search for the outer.
ScopedLibraryFolder::~ScopedLibraryFolder() {
  if (m_cookie) Kernel32<RemoveDllDirectoryFn>("RemoveDllDirectory")(m_cookie);
  Kernel32<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories")(kSearchDefaultDirs);
}

void KeepFullFakeLibraryLoaded() {
  if (g_keptFake) return;
  const std::string path = TestProgramFolder() + VariantFolder(FakeVariant::Full) + "\\TVXLib6813.dll";
  // A full path, so this load does not depend on any ScopedLibraryFolder. A failed load leaves
  // null and the next call tries again.
  g_keptFake = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void ReleaseKeptFakeLibrary() {
  if (g_keptFake) FreeLibrary(g_keptFake);
  g_keptFake = nullptr;
}

FakeScannerLibrary::FakeScannerLibrary(FakeVariant variant)
    : m_folder(TestProgramFolder() + VariantFolder(variant)) {
  if (variant != FakeVariant::Full) ReleaseKeptFakeLibrary();
  char name[64];
  // The process id keeps test programs running side by side from sharing a block.
  std::snprintf(name, sizeof name, "%s%lu", kFakeStatePrefix, GetCurrentProcessId());
  m_mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FakeState), name);
  m_state = static_cast<FakeState*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(FakeState)));
  // If the name still exists, Windows returns the existing block with its old contents, so it is
  // cleared before the defaults go in.
  std::memset(m_state, 0, sizeof *m_state);
  SetScanner(0, TVX_MODEL_CODE_PTZ8, "QS Varo88 2");
  SetScannerCount(1);
  m_state->functionMask = 0x2FF;
  m_state->ability = kAbility35mm;
  // Idle, colour negative film detected, a strip holder with six frames.
  m_state->state.otherwise = StateAnswer{TVX_SUCCESS, TVXStateRecord{0, TVX_FILM_COLOUR_NEGATIVE, 2, 6, 0}};
}

FakeScannerLibrary::~FakeScannerLibrary() {
  // Must come first, while the block is still mapped. m_folder, being a member, is destroyed only
  // after this body.
  DeleteScannersAndUnloadLibrary();
  if (m_state) UnmapViewOfFile(m_state);
  if (m_mapping) CloseHandle(m_mapping);
}

void FakeScannerLibrary::SetScanner(int index, int32_t modelCode, const char* name) {
  TVXScannerInfo& info = m_state->info[index];
  info = TVXScannerInfo{};
  info.modelCode = modelCode;
  info.interfaceKind = TVX_INTERFACE_USB;
  std::snprintf(info.displayName, sizeof info.displayName, "%s", name);
  std::memcpy(info.revision, "1.00", 4);
  m_state->infoResult[index] = TVX_SUCCESS;
}

// Replaces the script and rewinds it, so it can be called again mid-test; {34, 0} leaves count 2,
// next 0. The fallback answer, otherwise, is untouched.
void FakeScannerLibrary::Script(ResultScript& script, std::initializer_list<int32_t> results) {
  script.count = 0;
  script.next = 0;
  for (int32_t result : results) script.results[script.count++] = result;
}

void FakeScannerLibrary::ScriptStates(std::initializer_list<StateAnswer> answers) {
  StateScript& script = m_state->state;
  script.count = 0;
  script.next = 0;
  for (const StateAnswer& answer : answers) script.answers[script.count++] = answer;
}

// The pointers lead into the shared block and die with this object. callCount may exceed
// kMaxCalls, so the loop stops at the array's end.
std::vector<const CallRecord*> FakeScannerLibrary::Calls(Call call) const {
  std::vector<const CallRecord*> calls;
  const int count = m_state->callCount < kMaxCalls ? m_state->callCount : kMaxCalls;
  for (int i = 0; i < count; ++i)
    if (m_state->calls[i].call == call) calls.push_back(&m_state->calls[i]);
  return calls;
}

const CallRecord* FakeScannerLibrary::LastCall(Call call) const {
  const std::vector<const CallRecord*> calls = Calls(call);
  return calls.empty() ? nullptr : calls.back();
}

std::vector<uint8_t> FakeScannerLibrary::LastParams() const {
  const CallRecord* action = LastCall(Call::Action);
  if (!action) return {};
  return std::vector<uint8_t>(action->params, action->params + action->paramBytes);
}

int RecordingMessageSink::Show(HWND owner, const char* text, const char* caption, UINT flags) {
  boxes.push_back(Box{owner, text, caption, flags});
  if (answers.empty()) return defaultAnswer;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

ScannerTiming FastTiming() {
  ScannerTiming timing;
  timing.pollPauseMs = 1;
  timing.pollLimitMs = 2000;
  timing.ejectRetryPauseMs = 1;
  timing.ejectRetryLimitMs = 2000;
  return timing;
}

// The capabilities call gets a scratch object, so anything it writes there leaves the default
// preferences just set alone.
void ResetScannerGlobals() {
  GetPreferences().SetDefaults();
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourPositive);
  CPreferences scratch;
  SetUpModelCapabilities(TVX_MODEL_CODE_PTZ8, scratch);
}

// The size and resolution are half the full frame's: 5328 / 2 = 2664, 7920 / 2 = 3960, 5400 / 2 =
// 2700. The exposure values are exact in binary, so they can be compared without a tolerance.
void FillEveryScanField(CFrameSetting& frame) {
  frame.m_scanOriginX = 120;
  frame.m_scanOriginY = 340;
  GeometryRequest& g = frame.m_area.Geometry();
  g.pixelWidth = 2664;
  g.pixelHeight = 3960;
  g.inputResolution = 2700;
  frame.m_area.m_measureX = 32;
  frame.m_area.m_measureY = 40;
  frame.m_area.m_measureWidth = 337;
  frame.m_area.m_measureHeight = 500;
  frame.m_exposure.m_red = 0.5;
  frame.m_exposure.m_green = -0.25;
  frame.m_exposure.m_blue = 1.0;
  frame.m_exposure.m_master = -1.5;
  frame.m_exposure.m_previewAdjust = 1;
  frame.m_exposureMeasured = 1;
  frame.m_exposureAreaCheck = 1;
}
