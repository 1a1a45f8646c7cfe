/*
 * Rewrites a folder's discretionary access list so that one account gets an inheritable entry.
 * GrantFolderAccess reads the current descriptor, lets RebuiltFolderSecurity::Build compose a
 * second one in memory, and writes that back only if every step of the build succeeded. The new
 * descriptor points into the builder's own buffer, so the builder has to live until the write has
 * returned.
 */
#include "FolderAccess.h"

#include <cstring>

#include "Handles.h"

namespace inst {
namespace {

// The account identifier of an entry, or null for entry kinds that carry none
// where this code can find it. Object entries put it after one or two
// optional GUIDs.
PSID EntrySid(const ACE_HEADER* ace) {
  // Object entries keep a flags word at byte 8, so their identifier starts at byte 12 with no
  // GUID, 28 with one and 44 with both; the other kinds handled here have it at byte 8.
  const BYTE* base = reinterpret_cast<const BYTE*>(ace);
  size_t offset = 0;
  switch (ace->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_DENIED_ACE_TYPE:
    case SYSTEM_AUDIT_ACE_TYPE:
    case SYSTEM_ALARM_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
    case SYSTEM_AUDIT_CALLBACK_ACE_TYPE:
    case SYSTEM_MANDATORY_LABEL_ACE_TYPE:
      offset = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK);
      break;
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case SYSTEM_AUDIT_OBJECT_ACE_TYPE:
    case SYSTEM_ALARM_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
    case SYSTEM_AUDIT_CALLBACK_OBJECT_ACE_TYPE: {
      constexpr size_t kFlagsAt = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK);
      if (ace->AceSize < kFlagsAt + sizeof(DWORD)) return nullptr;
      DWORD flags;
      memcpy(&flags, base + kFlagsAt, sizeof(flags));
      offset = kFlagsAt + sizeof(DWORD);
      if (flags & ACE_OBJECT_TYPE_PRESENT) offset += sizeof(GUID);
      if (flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) offset += sizeof(GUID);
      break;
    }
    default:
      return nullptr;
  }
  // The identifier must lie wholly inside the entry.
  constexpr size_t kSidHeader = 8;  // revision, count, 6-byte authority
  // This check has to come first, because the next line reads the sub-authority count from the
  // identifier's second byte. S-1-1-0 has one sub-authority and takes 8 + 4 = 12 bytes.
  if (ace->AceSize < offset + kSidHeader) return nullptr;
  const size_t sidBytes = kSidHeader + 4 * size_t(base[offset + 1]);
  if (ace->AceSize < offset + sidBytes) return nullptr;
  PSID sid = const_cast<BYTE*>(base + offset);
  return IsValidSid(sid) ? sid : nullptr;
}

bool CopyEntry(ACL* to, const ACE_HEADER* ace, DWORD revision) {
  // MAXDWORD appends at the end, so the order of calls is the order of the new list.
  return AddAce(to, revision, MAXDWORD, const_cast<ACE_HEADER*>(ace), ace->AceSize) != FALSE;
}

}  // namespace

SetSecurityDescriptorControlFn FindSetSecurityDescriptorControl() {
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  if (!advapi) return nullptr;
  return ProcAddress<SetSecurityDescriptorControlFn>(advapi, "SetSecurityDescriptorControl");
}

WorldSid::WorldSid() {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  InitializeSid(bytes_, &world, 1);
  *GetSidSubAuthority(bytes_, 0) = SECURITY_WORLD_RID;
}

bool RebuiltFolderSecurity::Build(PSECURITY_DESCRIPTOR old, PSID account, DWORD mask,
                                  SetSecurityDescriptorControlFn setControl) {
  // GetLengthSid below gives a meaningful length only for a valid identifier.
  if (!IsValidSid(account)) return false;
  if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION)) return false;

  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  ACL* oldAcl = nullptr;
  if (!GetSecurityDescriptorDacl(old, &present, &oldAcl, &defaulted)) return false;
  if (!present) oldAcl = nullptr;  // no list and a null list are alike: none
  // These defaults describe an empty list: no entries, so both loops are skipped, but the list
  // header still counts towards the new size.
  ACL_SIZE_INFORMATION oldSize = {0, sizeof(ACL), 0};
  if (oldAcl && !GetAclInformation(oldAcl, &oldSize, sizeof(oldSize), AclSizeInformation))
    return false;

  // Room for the kept entries and one access-allowed entry: its header and
  // mask, then the identifier.
  const DWORD newBytes = oldSize.AclBytesInUse + sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) +
                         GetLengthSid(account);
  // An ACL stores its size in 16 bits. The sum is an upper limit, since it also counts entries
  // dropped later; for S-1-1-0 and no old list it is 8 + 4 + 4 + 12 = 28 bytes, held in four
  // 8-byte units.
  if (newBytes > MAXWORD) return false;
  acl_.assign((newBytes + 7) / 8, 0);
  ACL* acl = reinterpret_cast<ACL*>(acl_.data());
  if (!InitializeAcl(acl, newBytes, ACL_REVISION)) return false;
  // Entries are copied at the old list's revision, which AddAce carries over
  // when it is the later one (lists with object entries).
  const DWORD copyRevision = oldAcl && oldAcl->AclRevision > ACL_REVISION ? oldAcl->AclRevision
                                                                          : ACL_REVISION;

  // Both loops share this index: the first stops on the first inherited entry and the second
  // resumes exactly there.
  DWORD index = 0;
  for (; index < oldSize.AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(oldAcl, index, &entry)) return false;
    const auto* ace = static_cast<const ACE_HEADER*>(entry);
    if (ace->AceFlags & INHERITED_ACE) break;
    const PSID sid = EntrySid(ace);
    // An entry whose identifier could not be found is kept, not dropped.
    if (sid && EqualSid(sid, account)) continue;
    if (!CopyEntry(acl, ace, copyRevision)) return false;
  }

  if (!AddAccessAllowedAce(acl, ACL_REVISION, mask, account)) return false;
  void* added = nullptr;
  // The new entry is the last one at this moment, so its flags must be set before the tail is
  // appended.
  if (!GetAce(acl, acl->AceCount - 1, &added)) return false;
  static_cast<ACE_HEADER*>(added)->AceFlags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

  for (; index < oldSize.AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(oldAcl, index, &entry)) return false;
    if (!CopyEntry(acl, static_cast<const ACE_HEADER*>(entry), copyRevision)) return false;
  }

  // The descriptor stores the pointer, not a copy, so acl_ must not be resized or reassigned after
  // this.
  if (!SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) return false;

  if (setControl) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(old, &control, &revision)) return false;
    SECURITY_DESCRIPTOR_CONTROL bits = 0;
    if (control & SE_DACL_AUTO_INHERITED)
      bits = SE_DACL_AUTO_INHERITED | SE_DACL_AUTO_INHERIT_REQ;
    else if (control & SE_DACL_PROTECTED)
      bits = SE_DACL_PROTECTED;
    // Passing the bits as both mask and value sets them and leaves the other control bits alone.
    // With neither flag on the old list there is nothing to set.
    if (bits && !setControl(&descriptor_, bits, bits)) return false;
  }
  return true;
}

int GrantFolderAccess(const char* path, PSID account, DWORD mask) {
  // The first call only asks for the size of the folder's descriptor.
  DWORD needed = 0;
  // The size query is expected to fail with ERROR_INSUFFICIENT_BUFFER; any other outcome ends the
  // call with the folder unchanged.
  if (GetFileSecurityA(path, DACL_SECURITY_INFORMATION, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return 0;
  std::vector<uint64_t> old((needed + 7) / 8, 0);
  if (!GetFileSecurityA(path, DACL_SECURITY_INFORMATION, old.data(), needed, &needed)) return 0;

  RebuiltFolderSecurity rebuilt;
  if (!rebuilt.Build(old.data(), account, mask, FindSetSecurityDescriptorControl())) return 0;
  return SetFileSecurityA(path, DACL_SECURITY_INFORMATION, rebuilt.descriptor()) ? 1 : 0;
}

}  // namespace inst
