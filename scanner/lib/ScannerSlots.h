// The process's eight scanner slots, each empty or holding the context of
// an opened scanner, indexed by the low 16 bits of the scanner index. An
// index beyond the table is an empty slot everywhere: nothing indexes the
// table with it.
#pragma once

#include <cstdint>

#include "ScannerContext.h"

namespace tvx::scanlib {

constexpr int kScannerSlots = 8;

// The slot of a scanner index, or -1 beyond the table.
int SlotOf(int32_t index);
// The context of an opened scanner; null for an empty slot.
TVXScannerContext* ContextOf(int32_t index);
// The model code of an opened scanner; 0 for an empty slot.
int32_t ModelCodeOf(int32_t index);
// The bound restoration library of an opened scanner; null for an empty
// slot.
MorvBinding* RestorationOf(int32_t index);

// Forgets every slot (the library's start).
void EmptySlots();

// The scanner's preferences file, named by its model: read (re-reading the
// ini switches; a missing file gets the defaults, written at once) and
// written; 0 or 21.
int32_t ReadPrefsBlock(int32_t index, ScannerPrefsBlock* block);
int32_t WritePrefsBlock(int32_t index, const ScannerPrefsBlock& block);

}  // namespace tvx::scanlib
