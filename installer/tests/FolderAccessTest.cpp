// The access-list rebuild, run in memory on descriptors built from their
// text form (the file system under test may keep no access lists at all).

#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "FolderAccess.h"

namespace {

using inst::RebuiltFolderSecurity;

// The descriptor texts below name these four accounts by their SDDL abbreviations: WD, SY, BA and
// BU, in this order.
constexpr char kEveryone[] = "S-1-1-0";
constexpr char kSystem[] = "S-1-5-18";
constexpr char kAdministrators[] = "S-1-5-32-544";
constexpr char kUsers[] = "S-1-5-32-545";
// The masks that the abbreviations FA and FR stand for in the descriptor texts.
constexpr DWORD kFileAll = 0x1f01ff;
constexpr DWORD kFileRead = 0x120089;
constexpr BYTE kInheritedByAll = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

struct Entry {
  BYTE type;
  BYTE flags;
  DWORD mask;
  std::string sid;
  // Comparing whole vectors of entries checks content, order and count in one expectation; the
  // stream operator below makes a mismatch readable.
  bool operator==(const Entry& o) const {
    return type == o.type && flags == o.flags && mask == o.mask && sid == o.sid;
  }
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "{type " << int(e.type) << ", flags " << int(e.flags) << ", mask 0x" << std::hex
             << e.mask << std::dec << ", " << e.sid << "}";
}

// The mask is expected as GENERIC_ALL itself, because Build stores the mask it is given without
// mapping it to file rights.
const Entry kNewEveryone = {ACCESS_ALLOWED_ACE_TYPE, kInheritedByAll, GENERIC_ALL, kEveryone};

// Owns a self-relative descriptor made from its text form.
class Descriptor {
 public:
  // A constructor cannot use ASSERT macros, so the outcome is kept for the test to check through
  // ok().
  explicit Descriptor(const char* text) {
    ok_ = ConvertStringSecurityDescriptorToSecurityDescriptorA(text, SDDL_REVISION_1, &sd_,
                                                                nullptr) != FALSE;
  }
  // LocalFree accepts null, so a failed conversion needs no special case.
  ~Descriptor() { LocalFree(sd_); }
  bool ok() const { return ok_; }
  PSECURITY_DESCRIPTOR get() const { return sd_; }

 private:
  PSECURITY_DESCRIPTOR sd_ = nullptr;
  bool ok_ = false;
};

std::string SidText(PSID sid) {
  char* text = nullptr;
  // No expected entry has "?" as its identifier, so a failed conversion shows up as a mismatch.
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string result = text;
  LocalFree(text);
  return result;
}

// The access-allowed and access-denied entries of a list, in order.
std::vector<Entry> Entries(const ACL* acl) {
  std::vector<Entry> entries;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(const_cast<ACL*>(acl), i, &ace)) {
      ADD_FAILURE() << "entry " << i << " unreadable";
      // The entries read so far are still returned; the recorded failure already fails the test.
      break;
    }
    // Allowed and denied entries share this layout.
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    // This holds only for entries without GUIDs. In an object entry other fields sit where
    // SidStart is read, so such entries need their own decoding before they can be added to the
    // cases.
    entries.push_back({allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask,
                       SidText(const_cast<DWORD*>(&allowed->SidStart))});
  }
  return entries;
}

// One row of the rebuild table: the old list in SDDL text and the entries expected afterwards, in
// order.
struct RebuildCase {
  const char* name;
  const char* old;
  std::vector<Entry> expected;
};

// Lets GoogleTest show the case by its name instead of dumping the bytes of the structure.
void PrintTo(const RebuildCase& c, std::ostream* out) { *out << c.name; }

class RebuildCaseTest : public testing::TestWithParam<RebuildCase> {};

TEST_P(RebuildCaseTest, PlacesOneEntryForTheAccountBetweenExplicitAndInherited) {
  const RebuildCase& c = GetParam();
  Descriptor old(c.old);
  ASSERT_TRUE(old.ok()) << c.old;
  inst::WorldSid everyone;
  RebuiltFolderSecurity rebuilt;
  // Without a control function Build leaves the inheritance bits alone, so these cases test the
  // list only.
  ASSERT_TRUE(rebuilt.Build(old.get(), everyone.get(), GENERIC_ALL, nullptr));
  EXPECT_EQ(Entries(rebuilt.accessList()), c.expected);

  EXPECT_TRUE(IsValidSecurityDescriptor(rebuilt.descriptor()));
  // `defaulted` starts as TRUE so that the FALSE expected below must have come from the call.
  BOOL present = FALSE, defaulted = TRUE;
  ACL* acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(rebuilt.descriptor(), &present, &acl, &defaulted));
  EXPECT_TRUE(present);
  EXPECT_FALSE(defaulted);
  // The same address, not just equal content: the descriptor refers to the builder's own list.
  EXPECT_EQ(acl, rebuilt.accessList());
}

// In ReplacesExplicitEntriesOfTheAccount, for example, Build skips entry 0, copies entry 1, skips
// entry 2 and stops at entry 3, the first with the ID flag. It then appends the new entry and
// copies entry 3 behind it, which leaves three entries. The lambda at the end turns each case name
// into part of the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Lists, RebuildCaseTest,
    testing::Values(
        RebuildCase{"EmptyList", "D:", {kNewEveryone}},
        RebuildCase{"ExplicitThenInherited",
                    "D:(A;;FA;;;BA)(A;;FR;;;BU)(A;ID;FA;;;SY)",
                    {{ACCESS_ALLOWED_ACE_TYPE, 0, kFileAll, kAdministrators},
                     {ACCESS_ALLOWED_ACE_TYPE, 0, kFileRead, kUsers},
                     kNewEveryone,
                     {ACCESS_ALLOWED_ACE_TYPE, INHERITED_ACE, kFileAll, kSystem}}},
        RebuildCase{"OnlyInherited",
                    "D:(A;OICIID;FA;;;SY)",
                    {kNewEveryone,
                     {ACCESS_ALLOWED_ACE_TYPE, INHERITED_ACE | kInheritedByAll, kFileAll,
                      kSystem}}},
        // Older explicit entries of the account go, allowed or denied; an
        // inherited one stays, since it is the parent's.
        RebuildCase{"ReplacesExplicitEntriesOfTheAccount",
                    "D:(D;;FA;;;WD)(A;;FA;;;SY)(A;OICI;FR;;;WD)(A;ID;FR;;;WD)",
                    {{ACCESS_ALLOWED_ACE_TYPE, 0, kFileAll, kSystem},
                     kNewEveryone,
                     {ACCESS_ALLOWED_ACE_TYPE, INHERITED_ACE, kFileRead, kEveryone}}},
        // Everything from the first inherited entry on is kept as it stands,
        // even an explicit entry that a careless tool put after it.
        RebuildCase{"KeepsTheTailFromTheFirstInheritedEntry",
                    "D:(A;;FA;;;BA)(A;ID;FA;;;SY)(A;;FR;;;WD)",
                    {{ACCESS_ALLOWED_ACE_TYPE, 0, kFileAll, kAdministrators},
                     kNewEveryone,
                     {ACCESS_ALLOWED_ACE_TYPE, INHERITED_ACE, kFileAll, kSystem},
                     {ACCESS_ALLOWED_ACE_TYPE, 0, kFileRead, kEveryone}}}),
    [](const testing::TestParamInfo<RebuildCase>& info) { return info.param.name; });

TEST(RebuildTest, FolderWithoutAccessListGetsTheSingleEntry) {
  // A missing list and a null list (everyone may do everything) alike.
  for (bool present : {false, true}) {
    // Initialising gives a descriptor with no access list at all, which is the first of the two
    // cases.
    SECURITY_DESCRIPTOR old;
    ASSERT_TRUE(InitializeSecurityDescriptor(&old, SECURITY_DESCRIPTOR_REVISION));
    if (present) {
      // TRUE with a null pointer marks a list as present but null, the second case.
      ASSERT_TRUE(SetSecurityDescriptorDacl(&old, TRUE, nullptr, FALSE));
    }
    inst::WorldSid everyone;
    RebuiltFolderSecurity rebuilt;
    ASSERT_TRUE(rebuilt.Build(&old, everyone.get(), GENERIC_ALL, nullptr)) << present;
    EXPECT_EQ(Entries(rebuilt.accessList()), std::vector<Entry>{kNewEveryone}) << present;
  }
}

// The entry added by the first run carries no INHERITED_ACE flag, so the second run finds it among
// the explicit entries, drops it and adds it again in the same place. Repeating the grant
// therefore does not make the list grow.
TEST(RebuildTest, RunningTwiceLeavesOneExplicitEntryForTheAccount) {
  Descriptor old("D:(A;;FR;;;WD)(A;;FA;;;BA)(A;ID;FA;;;SY)");
  ASSERT_TRUE(old.ok());
  inst::WorldSid everyone;
  RebuiltFolderSecurity first;
  ASSERT_TRUE(first.Build(old.get(), everyone.get(), GENERIC_ALL, nullptr));
  RebuiltFolderSecurity second;
  // `first` must still exist here, since its descriptor points into its own list. This also feeds
  // Build an absolute descriptor, whereas the ones made from text are self-relative.
  ASSERT_TRUE(second.Build(first.descriptor(), everyone.get(), GENERIC_ALL, nullptr));
  const std::vector<Entry> expected = {
      {ACCESS_ALLOWED_ACE_TYPE, 0, kFileAll, kAdministrators},
      kNewEveryone,
      {ACCESS_ALLOWED_ACE_TYPE, INHERITED_ACE, kFileAll, kSystem}};
  EXPECT_EQ(Entries(first.accessList()), expected);
  EXPECT_EQ(Entries(second.accessList()), expected);
}

// The entry for BU is replaced and moves to the end of the explicit entries, while the one for WD
// keeps its mask and flags.
TEST(RebuildTest, ComparesEntriesByIdentifierNotByPosition) {
  // Granting another account leaves the Everyone entries alone.
  Descriptor old("D:(A;;FR;;;WD)(A;;FA;;;BU)");
  ASSERT_TRUE(old.ok());
  PSID users = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidA(kUsers, &users));
  RebuiltFolderSecurity rebuilt;
  ASSERT_TRUE(rebuilt.Build(old.get(), users, GENERIC_READ, nullptr));
  // The identifier can be freed before the list is examined because Build copied it into the new
  // entry.
  LocalFree(users);
  EXPECT_EQ(Entries(rebuilt.accessList()),
            (std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, 0, kFileRead, kEveryone},
                                {ACCESS_ALLOWED_ACE_TYPE, kInheritedByAll, GENERIC_READ,
                                 kUsers}}));
}

struct ControlCase {
  const char* name;
  const char* old;
  // 0x1500 is the sum of 0x0400 for auto-inherited, 0x0100 for the inheritance request and 0x1000
  // for protected.
  SECURITY_DESCRIPTOR_CONTROL expected;  // of the bits 0x1500
};

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class ControlCaseTest : public testing::TestWithParam<ControlCase> {};

// Masking with these bits hides others, such as SE_DACL_PRESENT, which is set on each rebuilt
// descriptor.
constexpr SECURITY_DESCRIPTOR_CONTROL kInheritanceBits =
    SE_DACL_AUTO_INHERITED | SE_DACL_AUTO_INHERIT_REQ | SE_DACL_PROTECTED;

SECURITY_DESCRIPTOR_CONTROL InheritanceBits(PSECURITY_DESCRIPTOR sd) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // EXPECT is used because ASSERT macros return without a value and so work only in functions
  // returning void. If the call fails, the result is 0.
  EXPECT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
  return control & kInheritanceBits;
}

TEST_P(ControlCaseTest, FollowTheOldDescriptor) {
  const ControlCase& c = GetParam();
  Descriptor old(c.old);
  ASSERT_TRUE(old.ok()) << c.old;
  inst::WorldSid everyone;
  const auto setControl = inst::FindSetSecurityDescriptorControl();
  // Without this check a null function would make Build skip the bits, and the case expecting 0
  // would pass without testing anything.
  ASSERT_NE(setControl, nullptr);
  RebuiltFolderSecurity rebuilt;
  ASSERT_TRUE(rebuilt.Build(old.get(), everyone.get(), GENERIC_ALL, setControl));
  EXPECT_EQ(InheritanceBits(rebuilt.descriptor()), c.expected);
}

// The text D:AI sets only 0x0400 on the old descriptor, and the rebuilt one has 0x0500, because
// Build adds the request bit. D:PAI starts from 0x1400 and ends at 0x0500 too.
INSTANTIATE_TEST_SUITE_P(
    Lists, ControlCaseTest,
    testing::Values(
        ControlCase{"AutoInheritedAsksForInheritance", "D:AI(A;;FA;;;BA)",
                    SE_DACL_AUTO_INHERITED | SE_DACL_AUTO_INHERIT_REQ},
        ControlCase{"ProtectedStaysProtected", "D:P(A;;FA;;;BA)", SE_DACL_PROTECTED},
        // Auto-inherited wins: the protection is not carried over then.
        ControlCase{"AutoInheritedAndProtected", "D:PAI(A;;FA;;;BA)",
                    SE_DACL_AUTO_INHERITED | SE_DACL_AUTO_INHERIT_REQ},
        ControlCase{"Neither", "D:(A;;FA;;;BA)", 0}),
    [](const testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

// The old list is marked auto-inherited, so a result of 0 shows that the missing function, not the
// input, kept the bits clear. The rebuild itself must still succeed.
TEST(ControlBitsTest, SkippedWhereTheSystemLacksTheControlFunction) {
  Descriptor old("D:AI(A;;FA;;;BA)");
  ASSERT_TRUE(old.ok());
  inst::WorldSid everyone;
  RebuiltFolderSecurity rebuilt;
  ASSERT_TRUE(rebuilt.Build(old.get(), everyone.get(), GENERIC_ALL, nullptr));
  EXPECT_EQ(InheritanceBits(rebuilt.descriptor()), 0);
}

// Has the signature of the real control function and refuses each request, which lets the next
// test reach that failure path.
BOOL WINAPI RefuseControl(PSECURITY_DESCRIPTOR, SECURITY_DESCRIPTOR_CONTROL,
                          SECURITY_DESCRIPTOR_CONTROL) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

TEST(ControlBitsTest, FailureToSetThemFailsTheRebuild) {
  // The AI mark matters: with no bits to set Build would not call the function, and the rebuild
  // would succeed.
  Descriptor old("D:AI(A;;FA;;;BA)");
  ASSERT_TRUE(old.ok());
  inst::WorldSid everyone;
  RebuiltFolderSecurity rebuilt;
  EXPECT_FALSE(rebuilt.Build(old.get(), everyone.get(), GENERIC_ALL, &RefuseControl));
}

// Checks the identifier built by hand in two ways, by its text form and by the system's own notion
// of the group.
TEST(WorldSidTest, IsTheWellKnownGroupOfAllUsers) {
  inst::WorldSid everyone;
  EXPECT_EQ(SidText(everyone.get()), kEveryone);
  EXPECT_TRUE(IsWellKnownSid(everyone.get(), WinWorldSid));
}

TEST(GrantFolderAccessTest, FailsOnAMissingFolder) {
  inst::WorldSid everyone;
  // The size query fails here with an error other than ERROR_INSUFFICIENT_BUFFER, so the function
  // returns 0 before it builds anything.
  EXPECT_EQ(inst::GrantFolderAccess("C:\\no such folder\\Prefs", everyone.get(), GENERIC_ALL), 0);
}

}  // namespace
