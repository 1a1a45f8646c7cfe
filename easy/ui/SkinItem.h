// The skin side of a skinned control: the pictures the skin manager stored
// in it by part name, its behaviour kind, its radio group and its own
// on/off state. Every skinned control carries one as its second base.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "CString.h"
#include "Dib.h"

class CWnd;
class CSkinItem;

// The members of one radio group, in registration order (not owned).
using CSkinGroup = std::vector<CSkinItem*>;

// Kind numbers of the skin vocabulary: what a skin file says a control is.
enum SkinKind : int32_t {
  kSkinPicture = 0,  // "BAS" and every unknown keyword
  kSkinButton = 1,   // "BTN"
  kSkinCheckBox = 2,  // "CHK"
  kSkinRadio = 3,    // "RAD"
  kSkinGallery = 4,  // "GAL"
  kSkinSlider = 5,   // "SLD"
  kSkinImage = 6,    // "IMG"
  kSkinCaption = 7,  // "CPT"
  kSkinProgress = 8,  // "PGS"
};

class CSkinItem {
public:
  CSkinItem() = default;
  CSkinItem(const CSkinItem&) = delete;
  CSkinItem& operator=(const CSkinItem&) = delete;
  virtual ~CSkinItem();

  // Repaints the control; nothing by default.
  virtual void Redraw() {}
  // The name the control is looked up by in a skin; empty by default.
  virtual CString GetSkinName() const { return CString(); }
  // Whether a skin control of this kind can dress the item; a skin that
  // names the wrong kind for a control is skipped rather than applied.
  virtual BOOL AcceptsSkinKind(int32_t kind) const;
  // The window the skin places (null: nothing is moved).
  virtual CWnd* GetSkinWindow() { return nullptr; }

  // An own copy of the picture, in its depth, under the name (replacing
  // one stored before); FALSE, and nothing stored, for an empty picture or
  // a failed copy.
  BOOL SetPart(const char* name, const CDib& bitmap);
  // The stored picture, or null.
  const CDib* GetPart(const char* name) const;
  BOOL HasPart(const char* name) const { return GetPart(name) != nullptr; }

  // Without peers: 1 when checked, else 0. In a group: the position of the
  // first checked member, -1 when none is.
  int GetCheckedIndex() const;
  // Without peers: checked = (index != 0). In a group: the member at the
  // position is checked and every other one cleared. Each changed item is
  // redrawn.
  void SetCheckedIndex(int index);

  int32_t m_kind = kSkinButton;  // behaviour: 1 push button, 2 check box, 3 radio button
  CString m_name;                // the skin control last applied (button kinds)
  CSkinGroup m_peers;            // the whole group, this item included; empty without one
  int32_t m_style = 0;           // the low byte of a skinned button's template style
  int32_t m_checked = 0;

private:
  std::map<CString, std::unique_ptr<CDib>> m_parts;
};
