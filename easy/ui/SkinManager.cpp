#include "SkinManager.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "CWnd.h"
#include "PathUtilities.h"
#include "SkinControls.h"

namespace {

constexpr char kBackgroundControl[] = "BASE";
constexpr char kDefaultState[] = "DEF";
// Fields after the ninth (the group) are ignored.
constexpr int kMinimumFields = 7;
// More digits than this could overflow a 32-bit number: such a field reads
// as 0, as text does.
constexpr int kMaximumDigits = 9;

struct KindKeyword {
  const char* keyword;
  int32_t kind;
};
constexpr KindKeyword kKindKeywords[] = {
    {"BAS", kSkinPicture}, {"BTN", kSkinButton},  {"CHK", kSkinCheckBox},
    {"RAD", kSkinRadio},   {"GAL", kSkinGallery}, {"SLD", kSkinSlider},
    {"IMG", kSkinImage},   {"CPT", kSkinCaption}, {"PGS", kSkinProgress},
};

// The parts each kind takes, in loading order, and those it cannot do
// without: a button kind's released and pressed pictures, a composite
// control's elements. No other part stands in for these, so a control
// lacking one shows a blank where the skin places it.
struct KindParts {
  int32_t kind;
  std::vector<const char*> parts;
  std::vector<const char*> needed;
};
const KindParts kKindParts[] = {
    {kSkinButton, {"OFF", "ON_", "DIS", "OND"}, {"OFF", "ON_"}},
    {kSkinCheckBox, {"ON_", "OFF", "TRK-ON", "TRK-OFF", "DIS", "OND"}, {"ON_", "OFF"}},
    {kSkinRadio, {"ON_", "OFF", "TRK-ON", "TRK-OFF", "DIS"}, {"ON_", "OFF"}},
    {kSkinGallery, {}, {}},
    {kSkinSlider, {"BAS", "THM"}, {"BAS", "THM"}},
    {kSkinImage, {"BAS"}, {"BAS"}},
    {kSkinCaption, {"BAS"}, {"BAS"}},
    {kSkinProgress, {"BAS", "BAR"}, {"BAS", "BAR"}},
};

const KindParts* PartsOfKind(int32_t kind) {
  for (const KindParts& entry : kKindParts) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

// The leading digits of the field, with the C library's leading spaces and
// sign; 0 for text and for more digits than a 32-bit number holds safely.
int ReadNumberField(const CString& field) {
  const char* p = field;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int value = 0, digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (++digits > kMaximumDigits) return 0;
    value = value * 10 + (*p - '0');
  }
  return negative ? -value : value;
}

// Fields between dots; an empty field between two dots counts, a trailing
// empty one does not.
std::vector<CString> SplitFields(const char* title) {
  std::vector<CString> fields;
  const char* start = title;
  for (const char* p = title;; ++p) {
    if (*p == '.' || *p == '\0') {
      fields.emplace_back(start, int(p - start));
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  if (!fields.empty() && fields.back().IsEmpty()) fields.pop_back();
  return fields;
}

// The file a control's part of the state would have: the name of one of
// its parts with that state in place of its own (tag, place, name and
// group as the skin gives them).
CString PartFileOfState(const CString& sibling, const char* state) {
  const int slash = sibling.ReverseFind('\\');
  const CString file = sibling.Mid(slash + 1);
  const int dot = file.ReverseFind('.');
  std::vector<CString> fields = SplitFields(dot >= 0 ? file.Left(dot) : file);
  if (fields.size() < size_t(kMinimumFields) + 1) fields.resize(size_t(kMinimumFields) + 1);
  fields[kMinimumFields] = state;
  CString name = fields.front();
  for (size_t i = 1; i < fields.size(); ++i) name += "." + fields[i];
  return sibling.Left(slash + 1) + name + (dot >= 0 ? file.Mid(dot) : CString(".bmp"));
}

}  // namespace

// ---- CSkinControl ----

CSkinControl::CSkinControl(const char* name, int32_t kind, const char* group, const CRect& rect)
    : m_name(name), m_kind(kind), m_group(group), m_rect(rect) {}

void CSkinControl::AddPart(const char* state, const char* path, const CRect& rect) {
  m_partFiles[CString(state)] = CString(path);
  m_partRects[CString(state)] = rect;
  CRect joined;
  ::UnionRect(&joined, &m_rect, &rect);
  m_rect = joined;
}

CString CSkinControl::GetPartPath(const char* state) const {
  auto found = m_partFiles.find(CString(state));
  return found == m_partFiles.end() ? CString() : found->second;
}

std::vector<CString> CSkinControl::GetPartPaths() const {
  std::vector<CString> paths;
  for (const auto& part : m_partFiles) paths.push_back(part.second);
  return paths;
}

CRect CSkinControl::GetPartRect(const char* state) const {
  auto found = m_partRects.find(CString(state));
  return found == m_partRects.end() ? CRect() : found->second;
}

// ---- CSkinManager ----

CSkinManager::~CSkinManager() {
  for (const auto& entry : *this) delete entry.second;
  RemoveAll();
}

int CSkinManager::Load(const char* folder) {
  m_folder = folder;
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA(JoinPath(folder, "*.bmp"), &found);
  if (search == INVALID_HANDLE_VALUE) return 1;
  do {
    if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
    AddPartFile(folder, found.cFileName);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return 1;
}

int CSkinManager::AddPartFile(const char* folder, const char* fileName) {
  const CString path = JoinPath(folder, fileName);
  CString title(fileName);
  const int dot = title.ReverseFind('.');
  if (dot >= 0) title = title.Left(dot);
  SkinPartName part;
  if (!ParsePartFileName(title, &part)) return 0;
  CSkinControl* control = FindControl(part.control);
  if (!control) {
    auto made = std::make_unique<CSkinControl>(part.control, KindFromKeyword(part.kind), part.group, part.rect);
    control = made.release();
    SetAt(part.control, control);
  }
  control->AddPart(part.state, path, part.rect);
  return 1;
}

int CSkinManager::ParsePartFileName(const char* title, SkinPartName* part) {
  const std::vector<CString> fields = SplitFields(title);
  if (int(fields.size()) < kMinimumFields) return 0;
  if (fields[0].IsEmpty() || fields[0][0] != 'L') return 0;
  part->rect = CRect(ReadNumberField(fields[1]), ReadNumberField(fields[2]), ReadNumberField(fields[3]),
                     ReadNumberField(fields[4]));
  part->control = fields[5];
  part->kind = fields[6];
  part->state = fields.size() > 7 ? fields[7] : CString();
  if (part->state.IsEmpty()) part->state = kDefaultState;
  part->group = fields.size() > 8 ? fields[8] : CString();
  return 1;
}

int32_t CSkinManager::KindFromKeyword(const char* keyword) {
  for (const KindKeyword& entry : kKindKeywords) {
    if (std::strcmp(entry.keyword, keyword) == 0) return entry.kind;
  }
  return kSkinPicture;
}

CSkinControl* CSkinManager::FindControl(const char* name) const {
  CObject* found = nullptr;
  if (!name || !Lookup(name, found)) return nullptr;
  return static_cast<CSkinControl*>(found);
}

const CDib& CSkinManager::GetBackground(const char* alternateName) {
  if (m_background.IsValid()) return m_background;
  const CSkinControl* control = FindControl(kBackgroundControl);
  if (!control && alternateName && *alternateName) control = FindControl(alternateName);
  if (!control) return m_background;
  const CString path = control->GetPartPath(kDefaultState);
  if (!path.IsEmpty()) LoadBitmap(path, m_background);
  return m_background;
}

CRect CSkinManager::GetBackgroundRect(const char* alternateName) {
  const CDib& background = GetBackground(alternateName);
  if (!background.IsValid()) return CRect();
  const SIZE size = background.GetSize();
  return CRect(0, 0, size.cx, size.cy);
}

BOOL CSkinManager::LoadBitmap(const char* path, CDib& bitmap) { return bitmap.LoadFromFile(path, TRUE); }

namespace {

// The part files as loaded, by path, for as long as the file keeps its size
// and time of writing. Every page dresses its controls from the files each
// time it is made, and a file's loading is an open, a mapping and a close
// (a dozen round trips to the window server under Wine) where its copy
// into the item costs none. Windows of several threads are dressed, and a
// copy reads its source through a device context: one at a time.
class LoadedParts {
public:
  template <typename Use>
  BOOL With(const char* path, Use use) {
    WIN32_FILE_ATTRIBUTE_DATA file = {};
    if (!::GetFileAttributesExA(path, GetFileExInfoStandard, &file)) {
      CDib picture;
      return CSkinManager::LoadBitmap(path, picture) && use(picture);
    }
    std::lock_guard<std::mutex> one(m_lock);
    Entry& entry = m_entries[path];
    if (!entry.picture || entry.sizeHigh != file.nFileSizeHigh || entry.sizeLow != file.nFileSizeLow ||
        ::CompareFileTime(&entry.written, &file.ftLastWriteTime) != 0) {
      auto picture = std::make_unique<CDib>();
      if (!CSkinManager::LoadBitmap(path, *picture)) {
        m_entries.erase(path);
        return FALSE;
      }
      entry = {file.nFileSizeHigh, file.nFileSizeLow, file.ftLastWriteTime, std::move(picture)};
    }
    return use(*entry.picture);
  }

private:
  struct Entry {
    DWORD sizeHigh = 0, sizeLow = 0;
    FILETIME written = {};
    std::unique_ptr<CDib> picture;
  };
  std::mutex m_lock;
  std::unordered_map<std::string, Entry> m_entries;
};

LoadedParts& Parts() {
  static LoadedParts* parts = new LoadedParts;  // outlives every static window object
  return *parts;
}

}  // namespace

CString CSkinManager::FirstUnreadablePart() const {
  for (const auto& entry : *this) {
    const auto* control = static_cast<const CSkinControl*>(entry.second);
    for (const CString& path : control->GetPartPaths())
      if (!Parts().With(path, [](const CDib&) { return TRUE; })) return path;
  }
  return CString();
}

CString CSkinManager::FirstMissingPart() const {
  for (const auto& entry : *this) {
    const auto* control = static_cast<const CSkinControl*>(entry.second);
    const KindParts* parts = PartsOfKind(control->GetKind());
    const std::vector<CString> present = control->GetPartPaths();
    if (!parts || present.empty()) continue;
    for (const char* state : parts->needed)
      if (control->GetPartPath(state).IsEmpty()) return PartFileOfState(present.front(), state);
  }
  return CString();
}

BOOL CSkinManager::LoadPart(CSkinItem* item, const CSkinControl* control, const char* part,
                            const char* storeName) {
  const CString path = control->GetPartPath(part);
  if (path.IsEmpty()) return FALSE;
  return Parts().With(path, [&](const CDib& picture) {
    return item->SetPart(storeName && *storeName ? storeName : part, picture);
  });
}

int CSkinManager::Apply(CSkinItem* item, const CSkinControl* control) {
  if (!item || !control) return 0;
  const int32_t kind = control->GetKind();
  const KindParts* parts = PartsOfKind(kind);
  if (!parts || !item->AcceptsSkinKind(kind)) return 0;
  if (kind == kSkinButton || kind == kSkinCheckBox || kind == kSkinRadio) item->m_name = control->GetName();
  for (const char* part : parts->parts) {
    const BOOL stored = LoadPart(item, control, part, nullptr);
    // A push button without a disabled picture shows its released one.
    if (kind == kSkinButton && !stored && std::strcmp(part, "DIS") == 0) LoadPart(item, control, "OFF", "DIS");
  }
  if (kind == kSkinSlider) {
    if (auto* slider = dynamic_cast<CSkinSliderCtrl*>(item)) {
      CRect thumb = control->GetPartRect("THM");
      thumb.OffsetRect(-control->GetRect().left, -control->GetRect().top);
      slider->SetThumbRect(thumb);
    }
  }
  if (CWnd* window = item->GetSkinWindow(); window && window->IsWindow()) {
    window->MoveWindow(control->GetRect(), TRUE);
    window->Invalidate(TRUE);
  }
  return 1;
}

void CSkinManager::GroupItems(const std::vector<CSkinItem*>& items) {
  // Groups in the order their first member appears.
  std::vector<std::pair<CString, CSkinGroup>> groups;
  for (CSkinItem* item : items) {
    if (!item) continue;
    const CSkinControl* control = FindControl(item->m_name);
    if (!control || control->GetGroup().IsEmpty()) continue;
    auto group = groups.begin();
    while (group != groups.end() && group->first != control->GetGroup()) ++group;
    if (group == groups.end()) group = groups.insert(groups.end(), {control->GetGroup(), CSkinGroup()});
    group->second.push_back(item);
  }
  for (const auto& group : groups) {
    for (CSkinItem* member : group.second) {
      member->m_peers.insert(member->m_peers.end(), group.second.begin(), group.second.end());
    }
  }
}
