// The mechanics of a film-frame table that both programs share, each with
// its own frame class: one frame list per format slot of the current
// scanner, the default frame that stands in wherever a requested frame does
// not exist (so callers never receive a null frame), and the current frame.
// A format without a slot has no list: operations on it do nothing and
// answer null, 0 or -1. The table takes no lock; a program whose frames are
// reached from several threads wraps the calls in its own.
//
// Frame needs a constructor (number, format, glass option, film type),
// GetFilmFormat(), GetFrameNumber(), GetName(), GetNameFlag(),
// SetNameAndFlag(), GetImageSize() and RefreshAreaFromScanner().
//
// The rebuilds call the program's own frame functions through a Hooks type
// (FrameListFunctions below).
#pragma once

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "CString.h"
#include "FilmCodes.h"
#include "FrameSetting.h"
#include "ModelCapabilities.h"
#include "ScannerBase.h"

// What a rebuild of a frame list does with the cache bitmaps of the frames
// it had.
enum class CacheBitmaps { kDeleted, kKept };

// The slot of a format in the current scanner's format table, -1 when the
// model has none.
inline int FindFormatSlotOfScanner(FilmFormatCode format) {
  if (format == kFormatNone) return -1;
  for (int slot = 0; slot < kFormatSlotCount; ++slot)
    if (CScannerBase::GetSlotFormatCode(slot) == format) return slot;
  return -1;
}

// A program's frame functions, as the rebuilds call them: its holder's frame
// count of a format, its three deletions of cache bitmaps (index -1: every
// frame of the list), its deletion of every cache bitmap of a frame number
// that has no frame, and its maker of a new frame at an index, which
// appends it to the list.
template <auto HolderFrameCountFn, auto DeleteIndexFn, auto DeletePrescanFn, auto DeleteCropViewFn,
          auto CreateFrameFn, auto DeleteNumberFn>
struct FrameListFunctions {
  static int HolderFrameCount(FilmFormatCode format) { return HolderFrameCountFn(format); }
  static void DeleteCacheBitmaps(FilmFormatCode format, int index) {
    DeleteIndexFn(format, index);
    DeletePrescanFn(format, index);
    DeleteCropViewFn(format, index);
  }
  static void DeleteCacheBitmapsOfNumber(FilmFormatCode format, int32_t frameNumber) {
    DeleteNumberFn(format, frameNumber);
  }
  static void CreateFrame(int index, FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
    CreateFrameFn(index, format, glassOption, type);
  }
};

template <class Frame>
class FrameListTable {
public:
  using List = std::vector<std::unique_ptr<Frame>>;

  List* GetList(FilmFormatCode format) {
    const int slot = FindFormatSlotOfScanner(format);
    return slot < 0 ? nullptr : &m_lists[size_t(slot)];
  }
  int GetCount(FilmFormatCode format) {
    const List* list = GetList(format);
    return list ? int(list->size()) : 0;
  }

  // Made on first use, so that callers always get a usable frame: number
  // 0, '35mm', glass option 1, 'MPos'.
  Frame* DefaultFrame() {
    if (!m_default) m_default = std::make_unique<Frame>(0, kFormat35mm, 1, kFilmMonoPositive);
    return m_default.get();
  }
  // A fresh default frame becomes the current one.
  void CreateDefault() {
    m_default = std::make_unique<Frame>(0, kFormat35mm, 1, kFilmMonoPositive);
    m_current = m_default.get();
  }
  // Every frame of every list, then the default frame.
  void Release() {
    m_current = nullptr;
    for (List& list : m_lists) list.clear();
    for (auto& past : m_pastList) past.clear();
    m_default.reset();
  }

  int CurrentIndex() const { return m_currentIndex; }
  Frame* Current() { return m_current ? m_current : DefaultFrame(); }
  // The default frame becomes current; the index stays.
  void MakeDefaultCurrent() { m_current = DefaultFrame(); }

  // A negative index selects the default frame; one past the list the
  // first frame (index 0), an empty list the default frame.
  void Select(FilmFormatCode format, int index) {
    List* list = GetList(format);
    if (!list) return;
    m_currentIndex = index;
    if (index < 0) {
      m_current = DefaultFrame();
    } else if (size_t(index) < list->size()) {
      m_current = (*list)[size_t(index)].get();
    } else if (!list->empty()) {
      m_currentIndex = 0;
      m_current = list->front().get();
    } else {
      m_current = DefaultFrame();
    }
  }

  // Index -1: the current frame when it belongs to the format's list, else
  // frame 0. Out of range or no list: the default frame.
  Frame* Get(FilmFormatCode format, int index) {
    List* list = GetList(format);
    if (!list) return DefaultFrame();
    if (index == -1) {
      Frame* current = Current();
      if (current->GetFilmFormat() == format && Holds(*list, current)) return current;
      index = 0;
    }
    if (index < 0 || size_t(index) >= list->size()) return DefaultFrame();
    return (*list)[size_t(index)].get();
  }
  // The frame at index; index < 0 or out of range: the current frame.
  Frame* AtOrCurrent(FilmFormatCode format, int index) {
    List* list = GetList(format);
    if (!list || index < 0 || size_t(index) >= list->size()) return Current();
    return (*list)[size_t(index)].get();
  }
  // (0, 0) outside the list.
  SIZE ImageSize(FilmFormatCode format, int index) {
    const List* list = GetList(format);
    if (!list || index < 0 || size_t(index) >= list->size()) return SIZE{0, 0};
    return (*list)[size_t(index)]->GetImageSize();
  }

  int FindIndexByNumber(FilmFormatCode format, int32_t frameNumber) {
    const List* list = GetList(format);
    if (!list) return -1;
    for (size_t i = 0; i < list->size(); ++i)
      if ((*list)[i]->GetFrameNumber() == frameNumber) return int(i);
    return -1;
  }
  void Reverse(FilmFormatCode format) {
    if (List* list = GetList(format)) std::reverse(list->begin(), list->end());
  }
  // 1 when the list is non-empty and its first frame is not number 1.
  int IsReversed(FilmFormatCode format) {
    const List* list = GetList(format);
    return list && !list->empty() && list->front()->GetFrameNumber() != 1 ? 1 : 0;
  }

  // Appends a made frame; without a list the frame is deleted and null
  // returned.
  Frame* Append(FilmFormatCode format, std::unique_ptr<Frame> frame) {
    List* list = GetList(format);
    if (!list) return nullptr;
    list->push_back(std::move(frame));
    return list->back().get();
  }
  // Deletes the frame at index; the current pointer never outlives it.
  void Erase(FilmFormatCode format, int index) {
    List* list = GetList(format);
    if (!list || index < 0 || size_t(index) >= list->size()) return;
    if (m_current == (*list)[size_t(index)].get()) m_current = DefaultFrame();
    list->erase(list->begin() + index);
  }
  void Clear(FilmFormatCode format) {
    if (List* list = GetList(format)) list->clear();
  }

  // The names and name flags of the list in order, and their return onto a
  // rebuilt list position by position (the rest keep the new defaults).
  std::vector<std::pair<CString, int32_t>> Names(FilmFormatCode format) {
    std::vector<std::pair<CString, int32_t>> names;
    if (const List* list = GetList(format))
      for (const auto& frame : *list) names.emplace_back(frame->GetName(), frame->GetNameFlag());
    return names;
  }
  template <class Fn>
  void RestoreNames(FilmFormatCode format, const std::vector<std::pair<CString, int32_t>>& names, Fn afterEach) {
    List* list = GetList(format);
    if (!list) return;
    for (size_t i = 0; i < list->size() && i < names.size(); ++i) {
      Frame& frame = *(*list)[i];
      frame.SetNameAndFlag(names[i].second, names[i].first);
      afterEach(frame);
    }
  }

  // The list made afresh with count new frames (-1: the holder's frame
  // count); the cache bitmaps of the frames it had go with them, unless
  // kept for an index scan, which replaces each frame's as it reads it
  // anew. The default frame becomes current, also for a format without a
  // list.
  //
  // Kept bitmaps of frame numbers past the new list (a film of fewer frames
  // than the last) are remembered with the list, so that they go with the
  // bitmaps the scan does not renew, or with the next rebuild that deletes.
  template <class Hooks>
  void Rebuild(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int count,
               CacheBitmaps bitmaps = CacheBitmaps::kDeleted) {
    MakeDefaultCurrent();
    if (count == -1) count = Hooks::HolderFrameCount(format);
    List* list = GetList(format);
    if (!list) return;
    std::vector<int32_t>& past = m_pastList[size_t(FindFormatSlotOfScanner(format))];
    if (bitmaps == CacheBitmaps::kDeleted) {
      Hooks::DeleteCacheBitmaps(format, -1);
      DeletePastList<Hooks>(format, past);
    } else {
      for (const auto& frame : *list)
        if (frame->GetFrameNumber() > count) past.push_back(frame->GetFrameNumber());
    }
    Clear(format);
    for (int i = 0; i < count; ++i) Hooks::CreateFrame(i, format, glassOption, type);
  }
  // Rebuild, the frames then getting back their names position by position
  // and their scan areas from the scanner.
  template <class Hooks>
  void ResizeKeepNames(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int count,
                       CacheBitmaps bitmaps = CacheBitmaps::kDeleted) {
    const auto names = Names(format);
    Rebuild<Hooks>(format, glassOption, type, count, bitmaps);
    RestoreNames(format, names, [](Frame& frame) { frame.RefreshAreaFromScanner(); });
  }

  // After an index scan on a list rebuilt with its bitmaps kept: once the
  // scan has read any frame anew (renewed, by frame index), the bitmaps of
  // the frames it did not read, and of the frames past the list the film
  // before had, are of the film before and go; when it read none, every
  // bitmap stays.
  template <class Hooks>
  void DeleteBitmapsNotRenewed(FilmFormatCode format, const std::vector<uint8_t>& renewed) {
    if (std::find(renewed.begin(), renewed.end(), uint8_t(1)) == renewed.end()) return;
    for (int i = 0, n = GetCount(format); i < n; ++i)
      if (size_t(i) >= renewed.size() || !renewed[size_t(i)]) Hooks::DeleteCacheBitmaps(format, i);
    if (GetList(format)) DeletePastList<Hooks>(format, m_pastList[size_t(FindFormatSlotOfScanner(format))]);
  }

  // The measured flags of the frame settings: set on every frame of the
  // number (nothing for a negative number), cleared on all, or asked.
  void MarkMeasured(FilmFormatCode format, int32_t frameNumber, uint8_t CFrameSetting::*flag) {
    if (frameNumber < 0) return;
    ForEach(format, [&](Frame& f) {
      if (f.GetFrameNumber() == frameNumber) f.GetFrameSetting().*flag = 1;
    });
  }
  void ClearMeasured(FilmFormatCode format, uint8_t CFrameSetting::*flag) {
    ForEach(format, [&](Frame& f) { f.GetFrameSetting().*flag = 0; });
  }
  int AnyMeasured(FilmFormatCode format, uint8_t CFrameSetting::*flag) {
    int any = 0;
    ForEach(format, [&](Frame& f) { any |= f.GetFrameSetting().*flag ? 1 : 0; });
    return any;
  }

  // Every frame of the list (index -1) or the one at index.
  template <class Fn>
  void ForEachAt(FilmFormatCode format, int index, Fn fn) {
    List* list = GetList(format);
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i)
      if (index < 0 || size_t(index) == i) fn(*(*list)[i]);
  }

  // The ScanInfo files' walks. Writing: every frame in frame-number order
  // (a list held reversed is turned for the walk and back), stopping at the
  // first write that fails. Reading: up to `stored` records into the frames
  // in list order, stopping at the first read that fails, each frame's
  // working correction then made its last history entry; true when the
  // walk reached the end of the list.
  template <class WriteFn>
  void WriteInHolderOrder(FilmFormatCode format, WriteFn write) {
    List* list = GetList(format);
    if (!list) return;
    const bool reversed = IsReversed(format) != 0;
    if (reversed) Reverse(format);
    for (const auto& frame : *list)
      if (!write(*frame)) break;
    if (reversed) Reverse(format);
  }
  template <class ReadFn>
  bool ReadInListOrder(FilmFormatCode format, int32_t stored, ReadFn read) {
    List* list = GetList(format);
    if (!list) return false;
    for (int32_t i = 0;; ++i) {
      if (size_t(i) >= list->size()) return true;
      Frame& frame = *(*list)[size_t(i)];
      if (i >= stored || !read(frame)) return false;
      frame.StoreCorrectionAsLastHistoryEntry();
    }
  }

  template <class Fn>
  void ForEach(FilmFormatCode format, Fn fn) {
    if (List* list = GetList(format))
      for (auto& frame : *list) fn(*frame);
  }
  template <class Fn>
  void ForEachInAllLists(Fn fn) {
    for (List& list : m_lists)
      for (auto& frame : list) fn(*frame);
  }

private:
  static bool Holds(const List& list, const Frame* frame) {
    return std::any_of(list.begin(), list.end(), [&](const auto& f) { return f.get() == frame; });
  }
  // The bitmaps of the numbers no frame of the list has any more.
  template <class Hooks>
  void DeletePastList(FilmFormatCode format, std::vector<int32_t>& past) {
    for (int32_t number : past)
      if (FindIndexByNumber(format, number) < 0) Hooks::DeleteCacheBitmapsOfNumber(format, number);
    past.clear();
  }

  std::array<List, kFormatSlotCount> m_lists;
  // Per list: frame numbers whose bitmaps a rebuild kept past the new list.
  std::array<std::vector<int32_t>, kFormatSlotCount> m_pastList;
  std::unique_ptr<Frame> m_default;
  int m_currentIndex = 0;
  Frame* m_current = nullptr;
};
