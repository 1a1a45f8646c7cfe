// The framework's growable arrays and its string-to-object map. The arrays
// and the map hold pointers without owning them: the code that fills them
// deletes what they point to. An index outside the array raises
// std::out_of_range instead of touching memory it does not own.
#pragma once

#include "CObject.h"
#include "CString.h"

#include <windows.h>

#include <map>
#include <stdexcept>
#include <vector>

template <class T>
class CFrameworkArray : public CObject {
public:
  int GetSize() const { return static_cast<int>(m_items.size()); }
  int GetCount() const { return GetSize(); }
  int GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return m_items.empty(); }

  // New elements are zero (null pointers, 0, empty strings). growBy is a
  // hint for how many elements to reserve at a time; -1 keeps the current.
  void SetSize(int newSize, int growBy = -1) {
    if (newSize < 0) throw std::out_of_range("array size");
    if (growBy >= 0) m_growBy = growBy;
    Reserve(static_cast<size_t>(newSize));
    m_items.resize(static_cast<size_t>(newSize));
  }

  const T& GetAt(int index) const { return m_items.at(Index(index)); }
  T& ElementAt(int index) { return m_items.at(Index(index)); }
  void SetAt(int index, const T& value) { m_items.at(Index(index)) = value; }
  // Sets the element, growing the array first when index is past its end.
  void SetAtGrow(int index, const T& value) {
    if (index >= GetSize()) SetSize(index + 1);
    SetAt(index, value);
  }
  T& operator[](int index) { return ElementAt(index); }
  const T& operator[](int index) const { return GetAt(index); }
  T* GetData() { return m_items.empty() ? nullptr : m_items.data(); }
  const T* GetData() const { return m_items.empty() ? nullptr : m_items.data(); }

  // Appends; returns the new element's index.
  int Add(const T& value) {
    Reserve(m_items.size() + 1);
    m_items.push_back(value);
    return GetSize() - 1;
  }
  // Inserts count copies before index; an index past the end grows the
  // array with zero elements up to it first.
  void InsertAt(int index, const T& value, int count = 1) {
    if (index < 0 || count < 0) throw std::out_of_range("array insert");
    if (index > GetSize()) SetSize(index);
    Reserve(m_items.size() + static_cast<size_t>(count));
    m_items.insert(m_items.begin() + index, static_cast<size_t>(count), value);
  }
  // Removes count elements from index; all of them must exist.
  void RemoveAt(int index, int count = 1) {
    if (index < 0 || count < 0 || index + count > GetSize()) throw std::out_of_range("array remove");
    m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
  }
  void RemoveAll() { m_items.clear(); }

  typename std::vector<T>::iterator begin() { return m_items.begin(); }
  typename std::vector<T>::iterator end() { return m_items.end(); }
  typename std::vector<T>::const_iterator begin() const { return m_items.begin(); }
  typename std::vector<T>::const_iterator end() const { return m_items.end(); }

private:
  size_t Index(int index) const {
    if (index < 0) throw std::out_of_range("array index");
    return static_cast<size_t>(index);
  }
  void Reserve(size_t needed) {
    if (needed <= m_items.capacity() || m_growBy <= 0) return;
    size_t step = static_cast<size_t>(m_growBy);
    m_items.reserve((needed + step - 1) / step * step);
  }

  std::vector<T> m_items;
  int m_growBy = 0;
};

class CObArray : public CFrameworkArray<CObject*> {};
class CPtrArray : public CFrameworkArray<void*> {};
class CDWordArray : public CFrameworkArray<DWORD> {};
class CStringArray : public CFrameworkArray<CString> {};

// Iteration position of a map: null after the last entry.
struct FrameworkMapPosition;
using POSITION = FrameworkMapPosition*;

// Map from a case-sensitive string key to an object pointer (not owned).
class CMapStringToOb : public CObject {
public:
  using Map = std::map<CString, CObject*>;

  int GetCount() const { return static_cast<int>(m_map.size()); }
  int GetSize() const { return GetCount(); }
  bool IsEmpty() const { return m_map.empty(); }

  BOOL Lookup(const char* key, CObject*& value) const;
  void SetAt(const char* key, CObject* value) { m_map[CString(key)] = value; }
  // The value slot of the key, entered with a null pointer when absent.
  CObject*& operator[](const char* key) { return m_map[CString(key)]; }
  BOOL RemoveKey(const char* key) { return m_map.erase(CString(key)) ? TRUE : FALSE; }
  void RemoveAll() { m_map.clear(); }

  // Walk: pos = GetStartPosition(); while (pos) GetNextAssoc(pos, key, value);
  // the map must not change during the walk.
  POSITION GetStartPosition() const;
  void GetNextAssoc(POSITION& position, CString& key, CObject*& value) const;

  Map::const_iterator begin() const { return m_map.begin(); }
  Map::const_iterator end() const { return m_map.end(); }

private:
  Map m_map;
};
