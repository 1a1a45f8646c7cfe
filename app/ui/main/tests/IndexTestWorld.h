// The world of the index window and save dialog tests: the simulated
// scanner opened in this process (the scanner library beside the test
// program, QS_SIMULATED_SCANNER=1; a six-frame strip holder), a holder
// table with a 35 mm frame list, a data folder of the test's, and message
// boxes recorded instead of shown. Everything is put back afterwards.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "MainWindowLink.h"
#include "ScannerMessages.h"
#include "TestHome.h"

// Records every box; a test may hold the box open (on the thread that
// shows it) while it looks at the windows.
class RecordingBoxes : public CMessageSink {
public:
  void Beep(UINT) override {}
  int Show(HWND owner, const char* text, const char* caption, UINT flags) override;
  std::vector<std::string> Texts();
  // Called on the showing thread before the box "closes".
  std::function<void()> whileShown;

private:
  std::mutex m_lock;
  std::vector<std::string> m_texts;
};

class IndexTestWorld {
public:
  explicit IndexTestWorld(int frames);
  ~IndexTestWorld();
  IndexTestWorld(const IndexTestWorld&) = delete;
  IndexTestWorld& operator=(const IndexTestWorld&) = delete;

  // False when the scanner library is not built or did not open.
  bool Ready() const { return m_ready; }
  // Why not, for the test's skip message.
  std::string NotReadyReason();
  // Gives frames first..first+count-1 index thumbnails (a picture of its
  // own for each).
  void StoreThumbnails(int first, int count);

  RecordingBoxes boxes;
  TestHome home;

private:
  struct Link : CMainWindowLink {
    void SendCommand(UINT) override {}
  } m_link;
  bool m_ready = false;
};

// The text of a string-table entry.
std::string LoadedText(UINT id);
// The index images of the 35 mm list as the writer makes them now.
std::vector<uint8_t> IndexSheetBytes(const char* extension, int count);
