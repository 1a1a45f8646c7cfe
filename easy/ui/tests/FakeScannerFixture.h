// The fixture of the tests against the fake scanner library: the easy-mode
// program's globals, its scanner object opened on the fake's model-13
// scanner, a strip of six colour negatives in the frame table, a data
// folder with the skins, and a wizard window of the test as main window.
#pragma once

#include <gtest/gtest.h>

#include "EasyFilmHolderTable.h"
#include "EasyScanner.h"
#include "EasyTestSupport.h"
#include "FilmSelection.h"
#include "PagesTestSupport.h"
#include "ScannerDiscovery.h"

template <typename Host = CPagesHost>
class FakeScannerFixture : public testing::Test {
protected:
  void SetUp() override {
    scanner = OpenEasyScanner();
    ASSERT_NE(nullptr, scanner);
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
    easy::CreateDefaultFilmFrame();
    easy::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
    ASSERT_EQ(6, easy::GetFrameCount(kFormat35mm));
  }
  void TearDown() override {
    easy::ReleaseFilmHolderTable();
    DeleteScannersAndUnloadLibrary();
  }

  EasyGlobals globals;
  FakeScannerLibrary fake;
  SkinnedHome home;
  RecordingMessageSink sink;
  Host host;
  easy::CEasyScanner* scanner = nullptr;
};
