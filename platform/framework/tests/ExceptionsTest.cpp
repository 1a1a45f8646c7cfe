#include "Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

int CodeOf(const std::function<void()>& thrower) {
  try {
    thrower();
  } catch (...) {
    return ExportErrorCodeForCaughtException();
  }
  return 0;
}

TEST(ExceptionClassification, EveryKindMapsToItsExportCode) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    int code;
  };
  const Case cases[] = {
      {"memory", [] { AfxThrowMemoryException(); }, -10000},
      {"bad_alloc", [] { throw std::bad_alloc(); }, -10000},
      {"file", [] { AfxThrowFileException(ERROR_DISK_FULL, "x.tif"); }, -10001},
      {"resource", [] { AfxThrowResourceException(); }, -10003},
      {"user", [] { AfxThrowUserException(); }, -10004},
      {"other framework", [] { throw CException(); }, -10006},
      {"standard", [] { throw std::runtime_error("x"); }, -10006},
      {"thrown code", [] { throw -1; }, -10006},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, CodeOf(c.thrower)) << c.name;
}

TEST(ExceptionClassification, OutsideACatchIsNeverSuccess) {
  EXPECT_EQ(CaughtExceptionKind::Foreign, ClassifyCaughtException());
  EXPECT_EQ(-10006, ExportErrorCodeForCaughtException());
}

TEST(MemoryException, EveryFailedAllocationRaisesIt) {
  // More than any address space holds, yet within what a container accepts.
  volatile size_t huge = size_t(1) << (sizeof(size_t) * 8 - 2);
  // The block is kept where the compiler cannot see it used, so that it
  // may not leave the allocation out.
  char* volatile kept = nullptr;
  EXPECT_THROW(kept = new char[huge], CMemoryException);
  delete[] kept;
  std::vector<char> bytes;
  EXPECT_THROW(bytes.reserve(huge), CMemoryException);
  // Standard handlers still recognise it.
  EXPECT_THROW(bytes.reserve(huge), std::bad_alloc);
  try {
    bytes.reserve(huge);
  } catch (...) {
    EXPECT_EQ(CaughtExceptionKind::Memory, ClassifyCaughtException());
  }
}

}  // namespace
