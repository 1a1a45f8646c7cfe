// A film-data test's world: a data folder of its own (the one the program's
// last film-data test passed on, emptied down to the folders made here), the
// fake scanner opened as the current scanner (a six-frame strip holder), a
// fresh holder table with a recording main window, and the job categories;
// all put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilmHolderTable.h"
#include "MainWindowLink.h"
#include "ScannerTestSupport.h"
#include "TestHome.h"

class RecordingMainWindow : public CMainWindowLink {
public:
  void SendCommand(UINT command) override { commands.push_back(command); }
  int Count(UINT command) const;
  std::vector<UINT> commands;
};

class FilmDataTest : public testing::Test {
protected:
  // Every test of the suite opens the full fake: it stays loaded until the
  // suite ends.
  static void TearDownTestSuite() { ReleaseKeptFakeLibrary(); }
  void SetUp() override;
  void TearDown() override;

  // The 35 mm list rebuilt with count frames.
  FilmFrameList& Strip(int count);
  std::string Cache(const std::string& name) const;
  // The format slots of a model with an APS slot beside the strip.
  void UseModelWithApsSlot();

  RecordingMessageSink sink;
  RecordingSetUpHandler setUp;
  FakeScannerLibrary fake;
  TestHome home{"film data"};
  RecordingMainWindow window;
};
