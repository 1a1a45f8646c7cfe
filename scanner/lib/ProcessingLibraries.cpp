/*
 * Fills a table of function pointers from a processing library and makes the one engine or session
 * the scanner works with. Both Bind functions share a template that resets the table, loads the
 * module and resolves the exports by name; each then calls the library's own load, version and
 * create through the pointers just filled in. The instance is set last, so it is non-null only
 * after every step has succeeded, and Unbind relies on that to decide whether there is anything to
 * destroy.
 */
#include "ProcessingLibraries.h"

#include <type_traits>

namespace tvx::scanlib {
namespace {

// One entry point of a binding table: its export name and where it goes.
template <typename Binding>
struct EntryPoint {
  const char* name;
  bool (*bind)(Binding& binding, HMODULE module, const char* name);
};

// Splits a member pointer's type in two: for &DvexBinding::load, Binding is DvexBinding and Type
// is PFN_DVEXLoad.
template <typename Member>
struct MemberTraits;
template <typename Class, typename Field>
struct MemberTraits<Field Class::*> {
  using Binding = Class;
  using Type = Field;
};

// The member is a template argument, so every instantiation for one binding has the same plain
// signature, and fields of different function types fit in one list.
template <auto Member>
bool BindEntry(typename MemberTraits<decltype(Member)>::Binding& binding, HMODULE module,
               const char* name) {
  using Fn = typename MemberTraits<decltype(Member)>::Type;
  binding.*Member = ProcAddress<Fn>(module, name);
  return binding.*Member != nullptr;
}

const EntryPoint<DvexBinding> kDvexEntries[] = {
    {"DVEXLoad", BindEntry<&DvexBinding::load>},
    {"DVEXUnload", BindEntry<&DvexBinding::unload>},
    {"DVEXVersion", BindEntry<&DvexBinding::version>},
    {"DVEXNew", BindEntry<&DvexBinding::create>},
    {"DVEXDelete", BindEntry<&DvexBinding::destroy>},
    {"DVEXInit", BindEntry<&DvexBinding::init>},
    {"DVEXBegin", BindEntry<&DvexBinding::begin>},
    {"DVEXEnd", BindEntry<&DvexBinding::end>},
    {"DVEXAbort", BindEntry<&DvexBinding::abort>},
    {"DVEXProcess", BindEntry<&DvexBinding::process>},
    {"DVEXComplete", BindEntry<&DvexBinding::complete>},
    {"DVEXQueueInputBuff", BindEntry<&DvexBinding::queueInput>},
    {"DVEXQueueOutputBuff", BindEntry<&DvexBinding::queueOutput>},
    {"DVEXDequeueInputBuff", BindEntry<&DvexBinding::dequeueInput>},
    {"DVEXDequeueOutputBuff", BindEntry<&DvexBinding::dequeueOutput>},
    {"DVEXNeedInputBuff", BindEntry<&DvexBinding::needInput>},
    {"DVEXNeedOutputBuff", BindEntry<&DvexBinding::needOutput>},
};

const EntryPoint<MorvBinding> kMorvEntries[] = {
    {"MORVLoad", BindEntry<&MorvBinding::load>},
    {"MORVUnload", BindEntry<&MorvBinding::unload>},
    {"MORVVersion", BindEntry<&MorvBinding::version>},
    {"MORVNew", BindEntry<&MorvBinding::create>},
    {"MORVDelete", BindEntry<&MorvBinding::destroy>},
    {"MORVInit", BindEntry<&MorvBinding::init>},
    {"MORVSetStatisticsImageInfo", BindEntry<&MorvBinding::setStatisticsImageInfo>},
    {"MORVBegin", BindEntry<&MorvBinding::begin>},
    {"MORVEnd", BindEntry<&MorvBinding::end>},
    {"MORVAbort", BindEntry<&MorvBinding::abort>},
    {"MORVProcess", BindEntry<&MorvBinding::process>},
    {"MORVComplete", BindEntry<&MorvBinding::complete>},
    {"MORVSetAvailableInputRow", BindEntry<&MorvBinding::setAvailableInputRow>},
};

// Steps 1 to 3 of a binding: a fresh table, the module, every entry point
// in list order (the first missing one fails).
template <typename Binding, size_t N>
bool LoadEntryPoints(const ProcessingLibrary& library, const EntryPoint<Binding> (&entries)[N],
                     Binding* binding) {
  // Cleared before anything can fail, so that Unbind after a failed load does not destroy a stale
  // handle. An instance still held here would be lost, so a bound table must go through Unbind
  // first.
  binding->instance = nullptr;
  binding->module.reset();
  if (!binding->module.Load(library.file)) return false;
  for (const EntryPoint<Binding>& e : entries)
    if (!e.bind(*binding, binding->module.get(), e.name)) return false;
  return true;
}

template <typename Binding>
void UnbindLibrary(Binding* binding) {
  if (binding->instance) {
    // Both calls run code inside the module, so they must come before the module is released
    // below.
    binding->destroy(binding->instance);
    binding->unload();
    binding->instance = nullptr;
  }
  binding->module.reset();
}

// The restoration library's interface this library drives needs version 3.
constexpr int32_t kLowestRestorationVersion = 3;

}  // namespace

bool BindDefectRemoval(const ProcessingLibrary& library, DvexBinding* binding) {
  // Returns before the table is touched, so true does not by itself mean that there is an
  // instance.
  if (!library.file) return true;
  if (!LoadEntryPoints(library, kDvexEntries, binding)) return false;
  // The version is asked for only once load has returned 0; here any non-null answer will do.
  if (binding->load() != 0 || binding->version() == nullptr) return false;
  binding->instance = binding->create(library.type);
  return binding->instance != nullptr;
}

bool BindRestoration(const ProcessingLibrary& library, MorvBinding* binding) {
  if (!library.file) return true;
  if (!LoadEntryPoints(library, kMorvEntries, binding)) return false;
  // This version is a number: 2 fails, 3 and above pass.
  if (binding->load() != 0 || binding->version() < kLowestRestorationVersion) return false;
  binding->instance = binding->create(library.type);
  return binding->instance != nullptr;
}

void Unbind(DvexBinding* binding) { UnbindLibrary(binding); }
void Unbind(MorvBinding* binding) { UnbindLibrary(binding); }

}  // namespace tvx::scanlib
