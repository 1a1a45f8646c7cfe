// The world of the panel tests: the simulated scanner with a six-frame
// 35 mm list (IndexTestWorld), a host standing in for the main window that
// records what the panels ask of it, a popup window the panel lives in, and
// preview pictures written into the frames' caches.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "FramePanel.h"
#include "IndexTestWorld.h"
#include "MainPages.h"
#include "MainWindowTestSupport.h"

class RecordingPanelHost : public CFramePanelHost {
public:
  std::vector<int> SelectedFrames() override { return selected; }
  int IndexThumbnailCount() override { return 6; }
  void SelectFrameInIndex(int index) override { indexSelections.push_back(index); }
  bool IsScanning() override { return false; }
  int PrescanCurrentFrame() override {
    ++prescans;
    if (onPrescan) onPrescan();
    return prescanResult;
  }
  int PrescanCropArea() override {
    ++cropPrescans;
    if (onPrescan) onPrescan();
    return prescanResult;
  }
  int UpdateHolderFrameCounts() override { return 0; }
  void ResetForNewFilm() override {}
  void ReportMissingFrame() override {}
  BOOL HoldsSeveralFrames() override { return TRUE; }
  void SetColourDepthOverride(bool on) override;
  int RunSampleScan(CWnd*, CBatchEntry& entry, CImageData& image) override {
    ++sampleScans;
    if (onSampleScan) return onSampleScan(entry, image);
    return IDCANCEL;
  }

  std::vector<int> selected{0};
  std::vector<int> indexSelections;
  int prescans = 0;
  int cropPrescans = 0;
  int prescanResult = 1;
  std::function<void()> onPrescan;
  int sampleScans = 0;
  std::function<int(CBatchEntry&, CImageData&)> onSampleScan;
  // The override as the main window keeps it.
  bool overrideMark = false;
  int32_t savedDepth = 0;
};

class PanelTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The panel made in the popup (at 820 x 560 client pixels) and shown.
  void Place(CFramePanel& panel);
  // A 24-bit picture of the frame's preview size in the frame's prescan
  // cache: one colour, or (colour 0) a ramp.
  void WritePreview(int index, COLORREF colour = 0);
  SIZE PreviewSize(int index);

  IndexTestWorld world{6};
  RecordingPanelHost host;
  CPlaceholderDialog window;
};

// Sends WM_COMMAND with a control's notification as the control would.
void SendControlNotification(CWnd& parent, int id, WORD code);
