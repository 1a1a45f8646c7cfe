// The main window's side of the final-scan batch: the Save dialog that asks
// for the file and its type, the questions and messages of the batch, the
// final-scan progress dialog of each entry and the export progress dialog
// that writes its image through the export plug-ins. The main window
// installs it when it starts and removes it when it goes, so that a final
// scan started from the window is saved.
#pragma once

#include <windows.h>

#include <cstdint>

#include "BatchQueue.h"
#include "CString.h"
#include "ExporterHost.h"

class CWnd;

class CMainBatchDialogs : public CBatchDialogs {
public:
  // The dialogs and boxes are owned by the window (normally the main
  // window; null: no owner).
  explicit CMainBatchDialogs(CWnd* owner) : m_owner(owner) {}

  int RunFinalScan(CBatchEntry& entry, CImageData& image) override;
  int RunExport(const CString& path, CImageData& image) override;
  bool RunSaveDialog(const CString& filter, const CString& startName, const CString& extension,
                     int32_t saveFormat, BatchSaveChoice& choice) override;
  int Ask(const CString& text) override;
  void ShowMessage(UINT textId) override;
  CString BuildSaveFilter(const char* searchPattern, const char* currentExtension, int32_t hostType) override;

  // Where the Save dialog's file types come from.
  const CExporterHost& FilterHost() const { return m_filterHost; }

private:
  HWND OwnerWindow() const;

  CWnd* m_owner;
  CExporterHost m_filterHost;
};

// Installs the main program's batch dialogs owned by the window (replacing
// any installed before); RemoveMainBatchDialogs takes them away again when
// they are still the installed ones.
void InstallMainBatchDialogs(CWnd* owner);
void RemoveMainBatchDialogs();
// The installed main program's batch dialogs (null when none).
CMainBatchDialogs* GetMainBatchDialogs();
