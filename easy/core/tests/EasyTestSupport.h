// The easy-mode program's global state for one test: its preferences block
// at the defaults, the initial film selection, model 13's capabilities with
// the block's film-type positions, and its message table; the main
// program's state put back afterwards.
#pragma once

#include "ScannerTestSupport.h"

class EasyGlobals {
public:
  EasyGlobals();
  ~EasyGlobals();
  EasyGlobals(const EasyGlobals&) = delete;
  EasyGlobals& operator=(const EasyGlobals&) = delete;
};

namespace easy {
class CEasyScanner;
}

// Opens the fake library's model-13 scanner as the easy-mode program does,
// with pauses of a few milliseconds; fails the test when it does not open.
easy::CEasyScanner* OpenEasyScanner();

// Opens the scanner library's model-13 scanner as the easy-mode program
// does, asking again for up to a minute while another test program holds
// the library; null when it does not open (the sink has the last box).
easy::CEasyScanner* OpenLibraryEasyScanner(RecordingMessageSink& sink);
