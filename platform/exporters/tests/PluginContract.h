// The behaviour every export plug-in shares (entry points, name, extensions,
// information answers, progress and cancel, refused requests). Each plug-in's
// test executable compiles PluginContract.cpp and defines kPluginContract.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvx::exporters::test {

struct PluginContractCase {
  const char* file;   // in the "Exporter" folder
  const char* name;   // display name and string 2000
  std::vector<std::string> extensions;
  std::vector<int32_t> acceptedTypes;  // ExportInfoProc answers non-zero
  const char* extension;  // for output files
};

extern const PluginContractCase kPluginContract;

}  // namespace tvx::exporters::test
