#include "Collections.h"

BOOL CMapStringToOb::Lookup(const char* key, CObject*& value) const {
  auto found = m_map.find(CString(key));
  if (found == m_map.end()) return FALSE;
  value = found->second;
  return TRUE;
}

// A position is the address of an entry of the map; the next entry is found
// again by key, which stays valid as long as the map does not change.
POSITION CMapStringToOb::GetStartPosition() const {
  if (m_map.empty()) return nullptr;
  return reinterpret_cast<POSITION>(const_cast<Map::value_type*>(&*m_map.begin()));
}

void CMapStringToOb::GetNextAssoc(POSITION& position, CString& key, CObject*& value) const {
  const Map::value_type* entry = reinterpret_cast<const Map::value_type*>(position);
  key = entry->first;
  value = entry->second;
  auto next = m_map.upper_bound(entry->first);
  position = next == m_map.end()
                 ? nullptr
                 : reinterpret_cast<POSITION>(const_cast<Map::value_type*>(&*next));
}
