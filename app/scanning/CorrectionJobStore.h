// Image-correction Jobs: a correction record kept under a name, one file a
// Job ("<name>.icj", exactly the record's 10,480-byte block) in the data
// folder's "Prefs\Standard\ImageCorrectJob". No list is kept in memory;
// every call goes to the file system. Nothing here shows a message.
#pragma once

#include <windows.h>

#include "CString.h"
#include "Collections.h"
#include "Correction.h"

class CCorrectionJobStore {
public:
  virtual ~CCorrectionJobStore() = default;

  // Creates the folder's last level when missing; failures are ignored.
  void CreateCorrectionJobFolder();
  // Extension null: "icj".
  void BuildCorrectionJobPath(const char* name, CString& path, const char* extension = nullptr) const;
  // Every file of the folder by name without extension, ascending
  // byte-wise; 0 when the folder does not exist.
  int ListCorrectionJobs(CStringArray& names) const;
  // 1 when the Job's file was read: what a short file lacks keeps the
  // record's values, and the record is clamped. 0, record unchanged, when
  // it cannot be opened or read.
  int LoadCorrectionJob(const char* name, CCorrection& record) const;
  // Written beside the Job and put in its place only once complete, so a
  // failed save keeps the Job as it was. 1 on success.
  int SaveCorrectionJob(const char* name, const CCorrection& record) const;
  // 0 when the old Job is missing or the new name is taken (nothing is
  // overwritten).
  int RenameCorrectionJob(const char* oldName, const char* newName) const;
  int DeleteCorrectionJob(const char* name) const;
  int CorrectionJobExists(const char* name) const;

private:
  CString Folder() const;
};

CCorrectionJobStore& GetCorrectionJobStore();
