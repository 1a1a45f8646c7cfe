/*
 * Tells lead bytes from other bytes by one shared table, built from the system's ANSI code page on
 * first use and replaced whole by SetFrameworkCodePage.
 */
#include "Mbcs.h"

#include <array>

namespace {

struct LeadByteTable {
  UINT codePage = 0;
  std::array<bool, 256> lead{};
};

// Built from the code page's lead-byte ranges, so that a test per byte is a
// table look-up.
LeadByteTable BuildTable(UINT codePage) {
  LeadByteTable table;
  table.codePage = codePage;
  CPINFO info;
  // A failed query or a single-byte code page leaves every entry false.
  if (GetCPInfo(codePage, &info) && info.MaxCharSize > 1) {
    // Ranges are inclusive pairs ended by a zero: 0x81, 0x9F marks 31 entries.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
      for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1] && b < 256; ++b) {
        table.lead[b] = true;
      }
    }
  }
  return table;
}

LeadByteTable& Table() {
  static LeadByteTable table = BuildTable(GetACP());
  return table;
}

}  // namespace

void SetFrameworkCodePage(UINT codePage) { Table() = BuildTable(codePage); }

UINT GetFrameworkCodePage() { return Table().codePage; }

bool FrameworkIsLeadByte(unsigned char byte) { return Table().lead[byte]; }

int FrameworkCharLength(const char* text, size_t length, size_t index) {
  // A lead byte that comes last or before a NUL counts as one byte, so stepping from inside the
  // text never passes its end.
  if (index + 1 < length && text[index + 1] != '\0' &&
      FrameworkIsLeadByte(static_cast<unsigned char>(text[index]))) {
    return 2;
  }
  return 1;
}
