// Opening a folder to an account: its access list is rebuilt with one
// inheritable access-allowed entry for the account, placed after the folder's
// own entries and before those it inherits.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace inst {

using SetSecurityDescriptorControlFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR,
                                                     SECURITY_DESCRIPTOR_CONTROL,
                                                     SECURITY_DESCRIPTOR_CONTROL);

// The control function of advapi32, which systems older than NT 5.0 lack;
// null there.
SetSecurityDescriptorControlFn FindSetSecurityDescriptorControl();

// The well-known identifier S-1-1-0 of the group of all users. Taken by
// identifier rather than by the name "Everyone", which a system in another
// language spells differently.
class WorldSid {
 public:
  WorldSid();
  PSID get() { return bytes_; }

 private:
  alignas(DWORD) BYTE bytes_[SECURITY_MAX_SID_SIZE] = {};
};

// The new discretionary access list of a folder, held in an absolute
// security descriptor ready for SetFileSecurity.
class RebuiltFolderSecurity {
 public:
  RebuiltFolderSecurity() = default;
  RebuiltFolderSecurity(const RebuiltFolderSecurity&) = delete;
  RebuiltFolderSecurity& operator=(const RebuiltFolderSecurity&) = delete;

  // Builds from the folder's current descriptor `old` (of which only the
  // access list and the control word are read):
  //  - the old explicit entries in order, without those for `account`;
  //  - an access-allowed entry for `account` with `mask`, inherited by the
  //    files and folders created inside (OBJECT_INHERIT | CONTAINER_INHERIT);
  //  - the old entries from the first inherited one to the end, in order.
  // When `setControl` is given, an old list marked auto-inherited makes the
  // new one auto-inherited and asks for inheritance to be recomputed; else a
  // protected old list stays protected. Returns false on any failure.
  bool Build(PSECURITY_DESCRIPTOR old, PSID account, DWORD mask,
             SetSecurityDescriptorControlFn setControl);

  PSECURITY_DESCRIPTOR descriptor() { return &descriptor_; }
  const ACL* accessList() const { return reinterpret_cast<const ACL*>(acl_.data()); }

 private:
  SECURITY_DESCRIPTOR descriptor_ = {};
  std::vector<uint64_t> acl_;  // 8-byte units keep the list aligned
};

// Gives `account` the access `mask` on the folder `path`, inheritable by
// what is created inside. Returns 1 on success and 0 on any failure.
int GrantFolderAccess(const char* path, PSID account, DWORD mask);

}  // namespace inst
