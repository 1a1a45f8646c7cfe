// Calls into a 32-bit library the way a caller that keeps the stack only
// 4-byte aligned does (the system's own convention, which every export,
// callback and thread entry point of the 32-bit build must take): the
// arguments are copied onto a stack whose address, at the call, is
// `offset` bytes past a 16-byte boundary. Offset 0 is the aligned call that
// code of this build makes. cdecl and stdcall functions whose arguments are
// 32-bit words, returning a 32-bit word or nothing.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace stacktest {

// The call itself (MisalignedCall.cpp): copies `count` words from `words`
// onto a stack `offset` bytes past a 16-byte boundary, calls `function`,
// and returns what it left in EAX.
extern "C" uint32_t CallWithStackOffset(const void* function, const uint32_t* words,
                                        uint32_t count, uint32_t offset);

template <typename T>
uint32_t Word(T value) {
  static_assert(sizeof(T) == 4 && std::is_trivially_copyable<T>::value,
                "every argument is one 32-bit word");
  uint32_t word;
  std::memcpy(&word, &value, 4);
  return word;
}

template <typename R, typename... Params, typename... Args>
R CallAt(uint32_t offset, R (*function)(Params...), Args... args) {
  static_assert(sizeof...(Params) == sizeof...(Args), "one argument per parameter");
  using Result = std::conditional_t<std::is_void<R>::value, uint32_t, R>;
  static_assert(sizeof(Result) == 4 && !std::is_floating_point<Result>::value,
                "the result comes back in EAX");
  const uint32_t words[sizeof...(Args) + 1] = {Word(static_cast<Params>(args))..., 0};
  const uint32_t result = CallWithStackOffset(reinterpret_cast<const void*>(function), words,
                                              sizeof...(Args), offset);
  if constexpr (!std::is_void<R>::value) {
    R value;
    std::memcpy(&value, &result, 4);
    return value;
  }
}

}  // namespace stacktest
