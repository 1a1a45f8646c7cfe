/*
 * Checks the lookups by model number: the model's name, its mask of scan functions and its
 * processing library files, with null or false where a number has no entry. The expected values
 * are written out here, so a changed table row needs the same change in this test.
 */
#include "ModelTables.h"

#include <gtest/gtest.h>

#include <string>

namespace tvx::scanlib {
namespace {

TEST(ModelTables, NamesAndScanFunctions) {
  const struct {
    int32_t model;
    const char* name;
    int32_t mask;
  } rows[] = {
      {3, "QS_Plenar", 0xDF},   {5, "QS_Zipra", 0x05},  {6, "QS_Varo", 0x3D},
      {8, "QS_PlenarPRO", 0xFF}, {9, "QS_Varo2", 0xFF}, {10, "QS_Kelvo3", 0x1F},
      {11, "QS_Varo88", 0x13F}, {13, "QS_Varo88_2", 0x2FF},
  };
  for (const auto& r : rows) {
    ASSERT_NE(ModelName(r.model), nullptr) << r.model;
    EXPECT_EQ(std::string(ModelName(r.model)), r.name);
    // Starts at a value that no row expects, so a call that returned true without writing the mask
    // would fail below.
    int32_t mask = -1;
    EXPECT_TRUE(ScanFunctionMask(r.model, &mask));
    EXPECT_EQ(mask, r.mask) << r.model;
  }
  for (int32_t model : {0, 4, 7, 12, 14}) {
    EXPECT_EQ(ModelName(model), nullptr) << model;
    int32_t mask = 1234;
    EXPECT_FALSE(ScanFunctionMask(model, &mask));
    EXPECT_EQ(mask, 1234) << "left unchanged";
  }
}

TEST(ModelTables, ProcessingLibrariesByModel) {
  const ProcessingLibraries ours = ProcessingLibrariesOf(13);
  EXPECT_STREQ(ours.defectRemoval.file, "DVEXQNT005.dll");
  EXPECT_EQ(ours.defectRemoval.type, 205);
  EXPECT_STREQ(ours.restoration.file, "MORVQNT003.dll");
  EXPECT_EQ(ours.restoration.type, 204);
  EXPECT_EQ(ProcessingLibrariesOf(11).restoration.file, nullptr);
  EXPECT_EQ(ProcessingLibrariesOf(3).defectRemoval.file, nullptr);
  EXPECT_STREQ(ProcessingLibrariesOf(3).restoration.file, "MORVLib.dll");
  // Models 5, 6 and 10 have names but neither library, so a caller has to test each file pointer
  // before using it.
  for (int32_t model : {5, 6, 10, 99}) {
    EXPECT_EQ(ProcessingLibrariesOf(model).defectRemoval.file, nullptr) << model;
    EXPECT_EQ(ProcessingLibrariesOf(model).restoration.file, nullptr) << model;
  }
}

}  // namespace
}  // namespace tvx::scanlib
