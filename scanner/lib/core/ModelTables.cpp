/*
 * Answers every lookup from one constant table, searched row by row for the model code. A code
 * without a row gives null, false or a pair of empty libraries, so callers can ask about any code.
 * Nothing here changes at run time, and the returned name pointers stay valid for the whole
 * program.
 */
#include "ModelTables.h"

#include <algorithm>
#include <iterator>

namespace tvx::scanlib {
namespace {

struct ModelRow {
  int32_t code;
  const char* name;
  int32_t functions;
  // Order matters in the rows: defect removal first, restoration second, so model 3 has only a
  // restoration library.
  ProcessingLibraries libraries;
};

constexpr ProcessingLibrary kNone = {nullptr, 0};

const ModelRow kModels[] = {
    {3, "QS_Plenar", 0xDF, {kNone, {"MORVLib.dll", 201}}},
    {5, "QS_Zipra", 0x05, {kNone, kNone}},
    {6, "QS_Varo", 0x3D, {kNone, kNone}},
    {8, "QS_PlenarPRO", 0xFF, {{"DVEXQNT003.dll", 202}, {"MORVQNT002.dll", 202}}},
    {9, "QS_Varo2", 0xFF, {{"DVEXQNT003.dll", 203}, {"MORVQNT002.dll", 203}}},
    {10, "QS_Kelvo3", 0x1F, {kNone, kNone}},
    {11, "QS_Varo88", 0x13F, {{"DVEXQNT004.dll", 204}, kNone}},
    {13, "QS_Varo88_2", 0x2FF, {{"DVEXQNT005.dll", 205}, {"MORVQNT003.dll", 204}}},
};

const ModelRow* Row(int32_t code) {
  const auto it = std::find_if(std::begin(kModels), std::end(kModels),
                               [code](const ModelRow& r) { return r.code == code; });
  return it == std::end(kModels) ? nullptr : &*it;
}

}  // namespace

const char* ModelName(int32_t modelCode) {
  const ModelRow* row = Row(modelCode);
  return row ? row->name : nullptr;
}

bool ScanFunctionMask(int32_t modelCode, int32_t* mask) {
  const ModelRow* row = Row(modelCode);
  // On a miss the caller's mask keeps its old value.
  if (!row) return false;
  *mask = row->functions;
  return true;
}

ProcessingLibraries ProcessingLibrariesOf(int32_t modelCode) {
  const ModelRow* row = Row(modelCode);
  return row ? row->libraries : ProcessingLibraries{kNone, kNone};
}

}  // namespace tvx::scanlib
