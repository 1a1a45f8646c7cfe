// A deliberate fault for the sanitizers to catch (see CMakeLists.txt).
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char**) {
#if defined(CANARY_heap_overflow)
  std::vector<int> v(4, 1);
  volatile int* p = v.data();
  std::printf("%d\n", p[argc + 3]);  // one past the end
#elif defined(CANARY_signed_overflow)
  volatile int big = 0x7fffffff;
  std::printf("%d\n", big + argc);  // overflows
#endif
  return 0;
}
