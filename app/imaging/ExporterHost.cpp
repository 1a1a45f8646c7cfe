#include "ExporterHost.h"

#include <atomic>
#include <cstring>

#include "Exceptions.h"
#include "PathUtilities.h"
#include "SaveTarget.h"

using namespace tvx::exporters;

namespace {

uint32_t __cdecl NeverStop(int32_t, int32_t) { return 0; }

// The program's progress callback, shared by every host.
std::atomic<ExportProgressProc> g_progress{NeverStop};

// The export running on this thread: where the progress trampoline keeps
// the code of an exception the program's callback raised.
struct RunningExport {
  int32_t caughtCode = 0;
};
thread_local RunningExport* t_running = nullptr;

// What the plug-ins call back. No exception may cross into a plug-in: one
// from the program's callback stops the export (a non-zero answer) and is
// thrown again as its code once the plug-in has returned.
uint32_t __cdecl ProgressTrampoline(int32_t position, int32_t range) {
  RunningExport* running = t_running;
  if (running && running->caughtCode) return 1;
  try {
    return g_progress.load()(position, range);
  } catch (...) {
    if (running) running->caughtCode = ExportErrorCodeForCaughtException();
    return 1;
  }
}

// Sets the thread's running export for the length of one plug-in call.
class RunningExportScope {
public:
  explicit RunningExportScope(RunningExport& running) : m_previous(t_running) { t_running = &running; }
  ~RunningExportScope() { t_running = m_previous; }
  RunningExportScope(const RunningExportScope&) = delete;
  RunningExportScope& operator=(const RunningExportScope&) = delete;

private:
  RunningExport* m_previous;
};

CString DropLeadingDot(const CString& extension) {
  return extension.GetLength() > 0 && extension.GetAt(0) == '.' ? extension.Mid(1) : extension;
}

// The path's extension, upper-cased; empty when it has none.
CString UpperExtensionOf(const char* path) {
  CString extension;
  SplitFileNameExtension(path, extension, FALSE);
  extension.MakeUpper();
  return extension;
}

bool Owns(const CStringArray& extensions, const CString& upperExtension) {
  if (upperExtension.IsEmpty()) return false;
  for (int i = 0; i < extensions.GetSize(); ++i)
    if (extensions[i] == upperExtension) return true;
  return false;
}

// The pixels and facts of a record as the plug-ins take them.
struct ExportImage {
  const uint8_t* pixels;
  HANDLE mapping;
  HANDLE tempFile;
  uint32_t mappingSize;
  RGBQUAD palette[256];
  bool hasPalette;
  float xDpi;
  float yDpi;
};

// Calls the first export entry the plug-in has; throws CUserException when
// it has none.
uint32_t CallPlugin(HMODULE plugin, const char* path, CImageData& image, const ExportImage& e, int32_t option1,
                    int32_t option2, const void* icc, uint32_t iccSize, int32_t option3, int32_t option4,
                    int32_t option5) {
  const int32_t type = image.GetType();
  const int32_t bottomUp = image.IsBottomUp() ? 1 : 0;
  const RGBQUAD* palette = e.hasPalette ? e.palette : nullptr;
  const int32_t width = image.GetWidth(), height = image.GetHeight();
  const int32_t rowBytes = int32_t(image.GetRowLength());
  const int32_t channels = image.GetChannels(), bits = image.GetBitsPerSample();
  const int32_t quality = image.GetQuality();
  if (auto fn = tvx::ProcAddress<ImageExportMapProcFn>(plugin, kImageExportMapProcName))
    return fn(path, type, e.pixels, e.mapping, e.tempFile, e.mappingSize, bottomUp, palette, width, height, e.xDpi,
              e.yDpi, rowBytes, channels, bits, quality, option1, option2, icc, iccSize, option3, option4, option5,
              ProgressTrampoline, 0);
  if (auto fn = tvx::ProcAddress<ImageExportWithDataProcFn>(plugin, kImageExportWithDataProcName))
    return fn(path, type, e.pixels, bottomUp, palette, width, height, e.xDpi, e.yDpi, rowBytes, channels, bits,
              quality, option1, option2, icc, iccSize, option3, option4, option5, ProgressTrampoline, 0);
  if (auto fn = tvx::ProcAddress<ImageExportExProcFn>(plugin, kImageExportExProcName))
    return fn(path, type, e.pixels, bottomUp, palette, width, height, e.xDpi, e.yDpi, rowBytes, channels, bits,
              quality, ProgressTrampoline, 0);
  if (auto fn = tvx::ProcAddress<ImageExportProcFn>(plugin, kImageExportProcName))
    return fn(path, e.pixels, palette, width, height, e.xDpi, e.yDpi, rowBytes, channels, bits, quality,
              ProgressTrampoline, type);
  AfxThrowUserException();
}

}  // namespace

UINT ExportErrorMessageId(int32_t code) {
  struct ExportMessage {
    int32_t code;
    UINT messageId;
  };
  static constexpr ExportMessage kMessages[] = {
      {kExportErrorFailed, 9030},  // "Not enough disk space to perform selected operation."
      {kExportErrorFile, 9096},    // "File could not be created."
      {kExportErrorMemory, 9075},  // "Insufficient memory."
  };
  for (const ExportMessage& entry : kMessages)
    if (entry.code == code) return entry.messageId;
  return 9091;  // "Unknown error. "
}

CExporterHost::CExporterHost() : m_pattern(GetProgramFolder() + "Exporter\\*.gex") {}

CExporterHost::~CExporterHost() = default;

void CExporterHost::SetProgressCallback(ExportProgressProc callback, int32_t value) {
  g_progress.store(callback ? callback : NeverStop);
  m_progressValue = value;
}

template <class Fn>
void CExporterHost::ForEachPlugin(Fn&& fn) const {
  const int slash = m_pattern.ReverseFind('\\');
  const CString folder = slash >= 0 ? m_pattern.Left(slash + 1) : CString();
  CFileSearch search(m_pattern);
  WIN32_FIND_DATAA entry;
  while (search.Next(entry)) {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const CString file = folder + entry.cFileName;
    tvx::Module plugin;
    if (!plugin.Load(file)) continue;  // not a library, or one that does not load here
    if (fn(file, plugin.get())) return;
  }
}

void CExporterHost::BuildFilter(CString& filter, const char* currentExtension, int32_t imageType) const {
  CString current(currentExtension);
  current.MakeUpper();
  CString front, items;
  ForEachPlugin([&](const CString&, HMODULE plugin) {
    if (imageType != kExportAnyType && GetPluginInfo(plugin, imageType) == 0) return false;
    CStringArray extensions;
    GetPluginExtensions(plugin, extensions);
    CString patterns;
    for (int i = 0; i < extensions.GetSize(); ++i) {
      if (!patterns.IsEmpty()) patterns += ";";
      patterns += "*.";
      patterns += DropLeadingDot(extensions[i]);
    }
    CString item;
    item.Format("%s (%s)|%s|", GetPluginName(plugin).c_str(), patterns.c_str(), patterns.c_str());
    (m_currentExtensionFirst && Owns(extensions, current) ? front : items) += item;
    return false;
  });
  filter = front + filter + items + "|";
}

BOOL CExporterHost::SelectPluginForPath(const char* path) {
  const CString extension = UpperExtensionOf(path);
  BOOL selected = FALSE;
  ForEachPlugin([&](const CString& file, HMODULE plugin) {
    CStringArray extensions;
    GetPluginExtensions(plugin, extensions);
    if (!Owns(extensions, extension)) return false;
    // A load of its own, kept after the search's is freed.
    m_selected.reset(LoadLibraryA(file));
    selected = m_selected.get() ? TRUE : FALSE;
    return true;
  });
  return selected;
}

bool CExporterHost::IsUsablePlugin(const char* file) {
  tvx::Module plugin;
  if (!plugin.Load(file)) return false;
  HMODULE library = plugin.get();
  const bool exports = tvx::ProcAddress<ImageExportMapProcFn>(library, kImageExportMapProcName) ||
                       tvx::ProcAddress<ImageExportWithDataProcFn>(library, kImageExportWithDataProcName) ||
                       tvx::ProcAddress<ImageExportExProcFn>(library, kImageExportExProcName) ||
                       tvx::ProcAddress<ImageExportProcFn>(library, kImageExportProcName);
  if (!exports) return false;
  CStringArray extensions;
  GetPluginExtensions(library, extensions);
  return extensions.GetSize() > 0;
}

BOOL CExporterHost::PluginHasExtension(const char* path, HMODULE library) {
  CStringArray extensions;
  GetPluginExtensions(library, extensions);
  return Owns(extensions, UpperExtensionOf(path)) ? TRUE : FALSE;
}

int32_t CExporterHost::GetPluginInfo(HMODULE library, int32_t imageType) {
  const auto info = tvx::ProcAddress<ExportInfoProcFn>(library, kExportInfoProcName);
  return info ? info(imageType) : 0;
}

CString CExporterHost::GetPluginName(HMODULE library) {
  char name[kExportNameBufferSize + 1] = {};
  const auto nameProc = tvx::ProcAddress<ExportNameProcFn>(library, kExportNameProcName);
  if (!nameProc || nameProc(name) == 0) {
    std::memset(name, 0, sizeof name);
    LoadStringA(library, kExportNameStringId, name, kExportNameBufferSize);
  }
  name[kExportNameBufferSize - 1] = 0;
  return CString(name);
}

void CExporterHost::GetPluginExtensions(HMODULE library, CStringArray& extensions) {
  const auto add = [&](const char* text, size_t limit, bool dropDot) {
    CString extension(text, int(strnlen(text, limit)));
    if (dropDot) extension = DropLeadingDot(extension);
    if (extension.IsEmpty()) return;
    extensions.Add(extension.MakeUpper());
  };
  if (const auto extProc = tvx::ProcAddress<ExportExtProcFn>(library, kExportExtProcName)) {
    char buffer[kExportExtBufferSize] = {};
    // The count is the low 16 bits, signed; no more slots than the buffer has.
    const int16_t count = int16_t(extProc(buffer) & 0xFFFF);
    if (count > 0) {
      for (int i = 0; i < count && i < kExportExtMaxSlots; ++i)
        add(buffer + i * kExportExtSlotSize, kExportExtSlotSize, false);
      return;
    }
  }
  HRSRC resource = FindResourceA(library, MAKEINTRESOURCEA(kExportInfoResourceId), kExportInfoResourceType);
  if (!resource) return;
  const DWORD size = SizeofResource(library, resource);
  HGLOBAL loaded = LoadResource(library, resource);
  const char* records = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!records) return;
  for (DWORD i = 0; i < size / kExportInfoRecordSize; ++i) add(records + i * kExportInfoRecordSize, kExportInfoRecordSize, true);
}

void CExporterHost::Export(const char* path, CImageData& image, int32_t option1, int32_t option2, const void* icc,
                           uint32_t iccSize, int32_t option3, int32_t option4, int32_t option5) {
  try {
    if (!SelectPluginForPath(path)) throw int32_t(kExportErrorFile);
    // The pixels as the store allows: one block (the heap, a mapped section
    // viewed whole), and the section's or the temporary file's handle, which
    // the plug-ins read themselves. Nothing is copied.
    ExportImage e{};
    e.pixels = image.GetBits();
    e.tempFile = image.FileStore().Flush();
    e.mapping = image.MappedStore().GetHandle();
    e.mappingSize = uint32_t(image.MappedStore().GetSize());
    e.hasPalette = image.GetPalette(e.palette, 256) != FALSE;
    image.GetResolution(e.xDpi, e.yDpi);
    if (m_verticalResolutionInBoth) e.xDpi = e.yDpi;
    RunningExport running;
    uint32_t result;
    {
      RunningExportScope scope(running);
      result = CallPlugin(m_selected.get(), path, image, e, option1, option2, icc, iccSize, option3, option4,
                          option5);
    }
    if (running.caughtCode) throw running.caughtCode;
    // Only the low word tells: some plug-ins set flags above it. A plug-in
    // reports no cause; a file that cannot be written where the path points
    // is told from a write that ran out of room.
    if (result & 0xFFFF) throw int32_t(CanWriteFileAt(path) ? kExportErrorFailed : kExportErrorFile);
  } catch (int32_t) {
    throw;
  } catch (...) {
    throw int32_t(ExportErrorCodeForCaughtException());
  }
}
