// The easy-mode program's start-up binding of the scanner library: the
// main program's binding and discovery with this program's accepted models,
// its own scanner object and its own message texts and caption.
#pragma once

#include <cstdint>

#include "ScannerDiscovery.h"
#include "ScannerMessages.h"

namespace easy {

// The program's two error tables: the main program's code-to-text rows
// (the texts are this program's string table's) under this program's
// caption.
const ScannerMessageTable& EasyMessageTable();

// Start-up: the program's message table installed, the library bound (a
// library another process holds shows the start-up box for code 1), then
// only scanners of the accepted models offered and one opened as element 0
// of ScannerList; when none is opened the library is ended and freed. A
// chooser stands for the "Select scanner" dialog when several are attached
// (null: the first). True when a scanner is open.
bool ChooseAndCreateScanner(const int32_t* acceptedModels, int acceptedModelCount,
                            CScannerChooser* chooser = nullptr);

}  // namespace easy
