/*
 * Keeps a control's pictures as its own copies by part name, and reads or sets its checked state,
 * by position when it has peers.
 */
#include "SkinItem.h"

CSkinItem::~CSkinItem() = default;

BOOL CSkinItem::AcceptsSkinKind(int32_t kind) const { return kind != kSkinPicture; }

BOOL CSkinItem::SetPart(const char* name, const CDib& bitmap) {
  if (!bitmap.IsValid()) return FALSE;
  const SIZE size = bitmap.GetSize();
  const RECT whole = {0, 0, size.cx, size.cy};
  auto copy = std::make_unique<CDib>();
  if (!copy->CopyFromRect(bitmap, whole, whole, 0, TRUE)) return FALSE;
  // Reached only after the copy succeeded, so a failure keeps the earlier picture; replacing one
  // frees it, ending pointers GetPart returned.
  m_parts[CString(name)] = std::move(copy);
  return TRUE;
}

const CDib* CSkinItem::GetPart(const char* name) const {
  auto found = m_parts.find(CString(name));
  return found == m_parts.end() ? nullptr : found->second.get();
}

int CSkinItem::GetCheckedIndex() const {
  if (m_peers.empty()) return m_checked ? 1 : 0;
  for (size_t i = 0; i < m_peers.size(); ++i) {
    if (m_peers[i]->m_checked) return int(i);
  }
  return -1;
}

void CSkinItem::SetCheckedIndex(int index) {
  if (m_peers.empty()) {
    m_checked = index != 0 ? 1 : 0;
    Redraw();
    return;
  }
  // A position outside the group, such as -1, clears every member; without peers, -1 checks the
  // item.
  for (size_t i = 0; i < m_peers.size(); ++i) {
    m_peers[i]->m_checked = int(i) == index ? 1 : 0;
    m_peers[i]->Redraw();
  }
}
