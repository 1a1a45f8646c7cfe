// Finding the attached scanners, letting the user choose one, and the list
// of opened scanner objects through which the rest of the program reaches
// the scanner.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "Collections.h"
#include "TVXTypes.h"

class CScanner;

// The opened scanner objects; element 0 is the current scanner.
extern CObArray ScannerList;
// Element 0 of ScannerList, null before a scanner was opened.
CScanner* GetCurrentScanner();
// The current scanner's model code; 0 without a scanner.
uint32_t GetCurrentScannerType();

// One attached scanner whose description could be read: the library's
// index for it and its description.
struct AttachedScanner {
  int32_t index;
  TVXScannerInfo info;
};

// Asks the user which of several scanners to open (the scanner choice
// dialog). The names are in the library's order; true with the chosen
// position, false when the user cancelled.
class CScannerChooser {
public:
  virtual ~CScannerChooser() = default;
  virtual bool Choose(const CStringArray& names, int& chosen) = 0;
};

struct ScannerDiscoveryOptions {
  // Model codes a scanner must have to be offered; none: every model.
  const int32_t* acceptedModels = nullptr;
  int acceptedModelCount = 0;
  // Null: the first listed scanner.
  CScannerChooser* chooser = nullptr;
  // Makes the program's scanner object; it throws as the CScanner
  // constructor does. Null: a CScanner.
  CScanner* (*createScanner)(int16_t index, const TVXScannerInfo& info) = nullptr;
  // Opens every accepted scanner, in the library's order, without a
  // choice; the first becomes the current scanner. A scanner object that
  // cannot be made then ends the discovery with 0.
  bool openEvery = false;
};

// The attached scanners whose description the library gives, of the
// accepted models; a scanner it cannot describe is left out. Needs the
// bound library.
std::vector<AttachedScanner> ListAttachedScanners(const ScannerDiscoveryOptions& options);

// Start-up: binds the library, waits for a scanner (the code-4 box: OK asks
// again, Cancel gives up), lets the user choose among several and opens the
// chosen one under its own library index as element 0 of ScannerList, which
// also answers the scan areas' geometry questions from then on. 1 when a
// scanner is open; 0 when start-up must end (the messages have been shown).
int ChooseAndCreateScanner(const ScannerDiscoveryOptions& options = ScannerDiscoveryOptions());
// The same with the library already bound: the waiting, the choice and the
// opening.
int DiscoverAndOpenScanner(const ScannerDiscoveryOptions& options);

// Deletes every scanner object (each closes its scanner), empties the list,
// then ends and frees the library. Returns 1.
int DeleteScannersAndUnloadLibrary();
