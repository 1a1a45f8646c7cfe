// The export plug-in host: finds the export plug-ins ("*.gex" libraries in
// an "Exporter" folder), offers them as file types of the Save-As dialog,
// and writes an image record through the plug-in that owns a file's
// extension, handing it the pixels from whichever store holds them (a
// pointer, the mapping, or the temporary file), the output ICC block and
// the progress callback.
//
// One host serves every program of the suite: the main program puts the
// plug-in of the current extension first in its filter and asks by the
// type of the next scans; the easy-mode program keeps the search order
// (no current extension) and may list every plug-in (type -1).
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "Collections.h"
#include "ExportPlugin.h"
#include "ImageData.h"
#include "ProcAddress.h"

// Codes CExporterHost::Export throws (a 32-bit integer).
enum ExportErrorCode : int32_t {
  kExportErrorMemory = -10000,    // memory could not be had
  kExportErrorFile = -10001,      // no plug-in for the extension, or no file can be written at the path
  kExportErrorResource = -10003,
  kExportErrorFailed = -10004,    // the plug-in failed (the path writable: the disk was full) or had no export entry
  kExportErrorOther = -10006,
};

// The message the programs show for a code the export host throws: -10004
// 9030 (disk full), -10001 9096 (file not created), -10000 9075 (memory),
// any other 9091.
UINT ExportErrorMessageId(int32_t code);

// Type code of BuildFilter that lists every plug-in that loads.
inline constexpr int32_t kExportAnyType = -1;

class CExporterHost {
public:
  // No plug-in selected; the search pattern is the program's folder
  // followed by "Exporter\*.gex".
  CExporterHost();
  CExporterHost(const CExporterHost&) = delete;
  CExporterHost& operator=(const CExporterHost&) = delete;
  // Frees the selected plug-in.
  virtual ~CExporterHost();

  // The owners point the host at the data folder's plug-ins when the
  // model's capability says so: "<folder>Exporter\*.gex".
  void SetSearchPattern(const char* pattern) { m_pattern = pattern; }
  const CString& GetSearchPattern() const { return m_pattern; }

  // The callback every export hands the plug-ins (shared by all hosts; null
  // puts back the one that never stops); the value is kept with the host.
  // Set it before an export starts, not during one.
  void SetProgressCallback(tvx::exporters::ExportProgressProc callback, int32_t value);
  int32_t GetProgressValue() const { return m_progressValue; }

  // Appends "<name> (<patterns>)|<patterns>|" for every plug-in that loads
  // and writes the type (any plug-in that loads for kExportAnyType), in the
  // search's order, then a final "|". Unless the owner set the search's
  // order alone (the easy-mode program's save dialog), the item of a
  // plug-in that owns the current extension (compared without case; none
  // when null or empty) is put in front of the filter instead.
  void BuildFilter(CString& filter, const char* currentExtension, int32_t imageType) const;
  void SetCurrentExtensionFirst(bool first) { m_currentExtensionFirst = first; }

  // The plug-ins get the record's horizontal and vertical resolution each
  // in its place; a host set to it hands the vertical one in both places.
  void SetVerticalResolutionInBoth(bool both) { m_verticalResolutionInBoth = both; }

  // Writes the record through the plug-in of the path's extension, with the
  // options and the ICC block (null for none) handed on as they are.
  // Returns on success; throws an ExportErrorCode otherwise. No exception
  // of the progress callback reaches the plug-in: the export stops and
  // throws the exception's code.
  void Export(const char* path, CImageData& image, int32_t option1, int32_t option2, const void* icc,
              uint32_t iccSize, int32_t option3, int32_t option4, int32_t option5);

  // TRUE when a plug-in of the path's extension is now the selected one
  // (the one selected before is freed); FALSE, with the selection kept,
  // when no plug-in that loads owns the extension.
  BOOL SelectPluginForPath(const char* path);
  HMODULE GetSelectedPlugin() const { return m_selected.get(); }

  // True when the file loads as a library that has an export entry and
  // names at least one extension: a plug-in the Save dialog can offer.
  static bool IsUsablePlugin(const char* file);
  // TRUE when one of the library's extensions is the path's.
  static BOOL PluginHasExtension(const char* path, HMODULE library);
  // ExportInfoProc's answer for the type; 0 without the entry.
  static int32_t GetPluginInfo(HMODULE library, int32_t imageType);
  // ExportNameProc's name, else the library's string 2000.
  static CString GetPluginName(HMODULE library);
  // Upper-cased, from ExportExtProc, else the "EXPORTINFO" resource (one
  // leading '.' dropped); nothing when neither gives any.
  static void GetPluginExtensions(HMODULE library, CStringArray& extensions);

private:
  // Calls fn(path, module) for every file of the pattern that loads, in
  // the search's order; the module is freed after the call.
  template <class Fn>
  void ForEachPlugin(Fn&& fn) const;

  tvx::Module m_selected;
  CString m_pattern;
  int32_t m_progressValue = 0;
  bool m_currentExtensionFirst = true;
  bool m_verticalResolutionInBoth = false;
};
