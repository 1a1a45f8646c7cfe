// What the scanner library knows of each model of the scanner family, by
// the model code of the scanner information: the name of its preferences
// file, the scan functions it offers, and the processing libraries its
// scanners load. Only model 13 belongs to this suite; the other rows are
// the names under which other models' builds of the libraries are found.
#pragma once

#include <cstdint>

namespace tvx::scanlib {

// "QS_Varo88_2" for model 13; null for a model without a name.
const char* ModelName(int32_t modelCode);

// The mask of available scan functions; false for a model outside the table.
bool ScanFunctionMask(int32_t modelCode, int32_t* mask);

// One processing library: its module file and the type code its New
// function takes; a null file means the model has none.
struct ProcessingLibrary {
  const char* file;
  int32_t type;
};
struct ProcessingLibraries {
  ProcessingLibrary defectRemoval;
  ProcessingLibrary restoration;
};
ProcessingLibraries ProcessingLibrariesOf(int32_t modelCode);

}  // namespace tvx::scanlib
