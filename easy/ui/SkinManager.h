// Reads a skin (a folder of part bitmaps whose file names say which control
// each picture belongs to, where it sits, what kind of control it is, which
// state it shows and which radio group it joins) and dresses the skinned
// controls of one window with it:
//
//   L<tag>.<left>.<top>.<right>.<bottom>.<NAME>.<KIND>[.<STATE>[.<GROUP>]].bmp
//
// A window makes a manager, loads its folder, applies it to each of its
// skinned items, links the radio groups, takes the background and throws
// the manager away; the items keep their own copies of the pictures.
#pragma once

#include <windows.h>

#include <map>
#include <vector>

#include "CObject.h"
#include "CString.h"
#include "Collections.h"
#include "Dib.h"
#include "Geometry.h"
#include "SkinItem.h"

// One control named in a skin folder: its kind and group (from the first
// file seen), the union of its parts' rectangles and each part's file.
class CSkinControl : public CObject {
public:
  CSkinControl(const char* name, int32_t kind, const char* group, const CRect& rect);

  // Sets (or replaces) the part of that state and widens the rectangle.
  void AddPart(const char* state, const char* path, const CRect& rect);
  // Empty when the control has no such part.
  CString GetPartPath(const char* state) const;
  // The file of every part, in state-name order.
  std::vector<CString> GetPartPaths() const;
  CRect GetPartRect(const char* state) const;

  const CRect& GetRect() const { return m_rect; }
  const CString& GetName() const { return m_name; }
  int32_t GetKind() const { return m_kind; }
  const CString& GetGroup() const { return m_group; }

private:
  CString m_name;
  int32_t m_kind;
  CString m_group;
  CRect m_rect;
  std::map<CString, CString> m_partFiles;
  std::map<CString, CRect> m_partRects;
};

// What a part file's name says.
struct SkinPartName {
  CString control;
  CString kind;
  CString state;  // "DEF" when the name gives none
  CString group;
  CRect rect;
};

class CSkinManager : public CMapStringToOb {
public:
  CSkinManager() = default;
  CSkinManager(const CSkinManager&) = delete;
  CSkinManager& operator=(const CSkinManager&) = delete;
  ~CSkinManager() override;

  // Adds every "*.bmp" of the folder in listing order; 1 also for a missing
  // or empty folder.
  int Load(const char* folder);
  // 1 when the file name is a part (and it was added), else 0.
  int AddPartFile(const char* folder, const char* fileName);
  // The file name without its extension; 1 when it is a part.
  static int ParsePartFileName(const char* title, SkinPartName* part);
  // The kind number of a keyword: exact matches only, anything else 0.
  static int32_t KindFromKeyword(const char* keyword);

  CSkinControl* FindControl(const char* name) const;
  // The "DEF" picture of "BASE", else of the control with the alternate
  // name (when one is given); an empty bitmap when neither exists. Loaded
  // once; the manager keeps it.
  const CDib& GetBackground(const char* alternateName);
  // (0, 0, width, height) of the background, empty without one.
  CRect GetBackgroundRect(const char* alternateName);

  // Loads a part file as a bitmap whatever its extension.
  static BOOL LoadBitmap(const char* path, CDib& bitmap);
  // The first part file of the loaded folder that does not read as a whole
  // bitmap (cut short, not a bitmap, a folder in its place); empty when
  // every part reads. The parts read stay loaded for the windows.
  CString FirstUnreadablePart() const;
  // The file of the first part a control of the loaded folder lacks among
  // those its kind cannot do without (a push button's released picture, a
  // slider's thumb): the name of one of its parts with the lacking state.
  // Empty when no control lacks one.
  CString FirstMissingPart() const;
  // Dresses one item: its parts by the record's kind, then its window moved
  // to the record's rectangle. 0 for a picture record and for a kind that
  // does not suit the item (the item is left as it was).
  int Apply(CSkinItem* item, const CSkinControl* control);
  // The record's part loaded into the item under the store name (the part
  // name when that is empty); the result of CSkinItem::SetPart.
  BOOL LoadPart(CSkinItem* item, const CSkinControl* control, const char* part, const char* storeName);
  // Links the radio groups of one window's items: every member of a group
  // gets the whole group, in the items' order, as its peers.
  void GroupItems(const std::vector<CSkinItem*>& items);

  const CString& GetFolder() const { return m_folder; }

private:
  CDib m_background;
  CString m_folder;
};
