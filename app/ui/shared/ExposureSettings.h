// Named exposure settings: the 48-byte setting file in the data folder's
// "Prefs\Standard\EVSetting" (extension "evs"), the dialog that saves the
// current frame's values under a name and the one that chooses a saved
// setting (and deletes one with the Delete key).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "CDialog.h"
#include "CString.h"
#include "Collections.h"
#include "FrameSetting.h"
#include "SharedDialogs_res.h"

// The setting file, little-endian: identity word and a reserved word (0),
// red, green, blue and master (doubles, EV), the block's two flag bytes,
// six reserved bytes (0).
struct ExposureSettingFile {
  static constexpr size_t kBytes = 48;
  static constexpr size_t kRedOffset = 8;
  static constexpr size_t kGreenOffset = 16;
  static constexpr size_t kBlueOffset = 24;
  static constexpr size_t kMasterOffset = 32;
  static constexpr size_t kFlagOffset = 40;
  static constexpr size_t kPreviewAdjustOffset = 41;
  static constexpr int kNameMaximum = 27;

  static void Encode(const CExposureAdjust& block, uint8_t out[kBytes]);
  static void Decode(const uint8_t in[kBytes], CExposureAdjust& block);
};

// "<home>Prefs\Standard\EVSetting" without a trailing separator.
CString GetExposureSettingFolder();
// The setting's file: "<home>Prefs\Standard\EVSetting\<name>.evs".
CString GetExposureSettingPath(const char* name);
// Writes the file field by field; on any error the partial file is deleted
// and false returned.
bool WriteExposureSettingFile(const char* path, const CExposureAdjust& block);
// Reads a whole setting; false when the file cannot be opened or holds
// fewer than 48 bytes (the block is then left as it was).
bool ReadExposureSettingFile(const char* path, CExposureAdjust& block);
// The names of the folder's "evs" files, sorted.
void ListExposureSettings(CStringArray& names);

// "Save Settings" (template 9237).
class CSaveSettingsDlg : public CDialog {
public:
  enum : UINT { kIdName = IDC_EXPOSURE_SETTING_NAME };
  CSaveSettingsDlg(CWnd* owner, CString& name, const CExposureAdjust& block);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  CString& m_callerName;
  CString m_name;
  CExposureAdjust m_block;
};

// "Load Settings" (template 2426); the chosen setting in Record() after OK.
class CLoadSettingsDlg : public CDialog {
public:
  enum : UINT { kIdList = IDC_EXPOSURE_SETTING_LIST };
  explicit CLoadSettingsDlg(CWnd* owner);

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override;
  const CExposureAdjust& Record() const { return m_record; }

protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
  void FillList();
  void DeleteSelected();

  CExposureAdjust m_record;
  CStringArray m_names;
};
