/*
 * Turns the scanners the library reports into opened objects held in ScannerList, whose element 0
 * the rest of the program uses. The usual path binds the library, lists the accepted scanners,
 * picks one and opens it, and asks the user to look again when nothing was found. Failures come
 * back as 0 from the discovery functions and not as exceptions. Closing runs in reverse: objects
 * first, library last.
 */
#include "ScannerDiscovery.h"

#include <memory>

#include "Exceptions.h"
#include "Scanner.h"
#include "ScannerLibrary.h"
#include "ScannerMessages.h"
#include "TextUtilities.h"

CObArray ScannerList;

namespace {

class CFirstScanner : public CScannerChooser {
public:
  bool Choose(const CStringArray&, int& chosen) override {
    chosen = 0;
    return true;
  }
};

bool Accepted(const ScannerDiscoveryOptions& options, int32_t modelCode) {
  // A null list accepts every model, but a list with a count of 0 accepts none.
  if (!options.acceptedModels) return true;
  for (int i = 0; i < options.acceptedModelCount; ++i)
    if (options.acceptedModels[i] == modelCode) return true;
  return false;
}

// The code-4 box: "Could not confirm scanner connection", OK to look again.
bool AskForScanner() { return ShowStartupScannerError(TVX_ERR_NO_SCANNER, MB_OKCANCEL) != IDCANCEL; }

enum class Opened { Yes, NoObject, GiveUp };

// Opens one scanner as element 0. The constructor has shown its messages
// when it throws; an object that could not be allocated counts as no
// scanner at all.
Opened OpenScanner(const ScannerDiscoveryOptions& options, const AttachedScanner& scanner) {
  try {
    // The unique_ptr owns the object until the list holds it, so an exception from Add still
    // deletes it.
    std::unique_ptr<CScanner> opened(options.createScanner
                                         ? options.createScanner(int16_t(scanner.index), scanner.info)
                                         : new CScanner(int16_t(scanner.index), scanner.info));
    ScannerList.Add(opened.get());
    // The list owns it from here; DeleteScannersAndUnloadLibrary deletes it.
    CScanner* current = opened.release();
    // Just the first opened scanner installs itself as geometry host; with openEvery, later ones
    // leave it in place.
    if (ScannerList.GetSize() == 1) current->InstallGeometryHost();
    return Opened::Yes;
  } catch (const CMemoryException&) {
    // Caught ahead of the general handler, because this result lets the single-scanner path ask
    // again, while GiveUp ends it.
    return Opened::NoObject;
  } catch (const CException&) {
    return Opened::GiveUp;
  }
}

}  // namespace

CScanner* GetCurrentScanner() {
  return ScannerList.GetSize() > 0 ? static_cast<CScanner*>(ScannerList[0]) : nullptr;
}

uint32_t GetCurrentScannerType() {
  CScanner* scanner = GetCurrentScanner();
  return scanner ? scanner->GetScannerType() : 0;
}

std::vector<AttachedScanner> ListAttachedScanners(const ScannerDiscoveryOptions& options) {
  const ScannerLibraryCalls& library = ScannerLibrary();
  // The low 16 bits alone are the count: a return of 0x10002 means 2 scanners.
  const int count = library.getTotalScanner() & 0xFFFF;
  std::vector<AttachedScanner> scanners;
  for (int i = 0; i < count; ++i) {
    AttachedScanner scanner{};
    scanner.index = i;
    // Each scanner keeps its own index: a scanner that cannot be described
    // is left out, and the others still open as themselves.
    if (library.getScannerInfo(i, &scanner.info) == TVX_SUCCESS && Accepted(options, scanner.info.modelCode))
      scanners.push_back(scanner);
  }
  return scanners;
}

int ChooseAndCreateScanner(const ScannerDiscoveryOptions& options) {
  if (!LoadScannerLibrary()) return 0;
  return DiscoverAndOpenScanner(options);
}

namespace {

int OpenEveryScanner(const ScannerDiscoveryOptions& options) {
  for (;;) {
    // Any result but Yes ends the discovery here, even NoObject. Scanners opened earlier in the
    // loop stay in ScannerList until DeleteScannersAndUnloadLibrary.
    for (const AttachedScanner& scanner : ListAttachedScanners(options))
      if (OpenScanner(options, scanner) != Opened::Yes) return 0;
    if (ScannerList.GetSize() > 0) return 1;
    if (!AskForScanner()) return 0;
  }
}

}  // namespace

int DiscoverAndOpenScanner(const ScannerDiscoveryOptions& options) {
  if (options.openEvery) return OpenEveryScanner(options);
  CFirstScanner first;
  CScannerChooser& chooser = options.chooser ? *options.chooser : first;
  for (;;) {
    // Listed afresh in each round, so a scanner attached while the box was showing is found.
    std::vector<AttachedScanner> scanners = ListAttachedScanners(options);
    if (scanners.empty()) {
      if (!AskForScanner()) return 0;
      continue;
    }
    size_t chosen = 0;
    if (scanners.size() > 1) {
      CStringArray names;
      for (const AttachedScanner& scanner : scanners) names.Add(FixedFieldText(scanner.info.displayName, sizeof scanner.info.displayName));
      // Starts out of range, so a chooser that returns true without setting a position counts as a
      // cancel.
      int position = -1;
      if (!chooser.Choose(names, position) || position < 0 || size_t(position) >= scanners.size())
        return 0;
      chosen = size_t(position);
    }
    switch (OpenScanner(options, scanners[chosen])) {
      case Opened::Yes:
        return 1;
      case Opened::GiveUp:
        return 0;
      case Opened::NoObject:
        if (!AskForScanner()) return 0;
        break;
    }
  }
}

int DeleteScannersAndUnloadLibrary() {
  // The objects must go before the library, since each closes its scanner while being deleted.
  // Emptying the list afterwards makes GetCurrentScanner return null instead of a deleted object.
  for (CObject* scanner : ScannerList) delete scanner;
  ScannerList.RemoveAll();
  UnloadScannerLibrary();
  return 1;
}
