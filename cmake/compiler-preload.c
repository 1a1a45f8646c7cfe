/*
 * Preloaded into the compilers (cmake/TvxProject.cmake, TVX_COMPILER_PRELOAD).
 * Two kinds of memory cost GCC dearly on a virtual machine, and this
 * changes how each is mapped, never what is in it:
 *
 *  - A precompiled header is loaded as a private, writable mapping of the
 *    file at a fixed address, into much of which the compiler then writes.
 *    Each first write to a page it has read before is a copy-on-write fault
 *    that flushes the old entry from every processor the compiler has run
 *    on, an inter-processor interrupt: loading the 160 MB header of the
 *    test programs cost an empty file two processor seconds of system
 *    time. That mapping is asked for with MAP_POPULATE, so the kernel
 *    copies every page once, up front, before any entry exists to flush.
 *  - The compiler's own heap (its garbage-collected pages come in 2 MB
 *    blocks) is given transparent huge pages where the system offers them
 *    on request: half the page faults, and far fewer misses of the
 *    address translation cache when the compiler walks its trees. With
 *    both, a large test batch compiled in a fifth less processor time.
 *
 * The compiler reads and writes the same bytes either way, so its output
 * is the same.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

typedef void *(*mmap_function)(void *, size_t, int, int, int, off_t);

static int is_precompiled_header(int fd)
{
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path);
    return n > 4 && n < (ssize_t)sizeof path && memcmp(path + n - 4, ".gch", 4) == 0;
}

void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
    static mmap_function next;
    if (!next)
        next = (mmap_function)dlsym(RTLD_NEXT, "mmap");
    const size_t huge = (size_t)2 << 20;
    /* The header's mapping: private, read-write, at the address GCC asks
       for, of a file whose name ends in ".gch". */
    if (address && fd >= 0 && flags == MAP_PRIVATE && protection == (PROT_READ | PROT_WRITE)
        && length >= huge && is_precompiled_header(fd))
        return next(address, length, protection, flags | MAP_POPULATE, fd, offset);
    void *mapped = next(address, length, protection, flags, fd, offset);
    if (mapped != MAP_FAILED && fd < 0 && (flags & MAP_ANONYMOUS) && length >= huge)
        madvise(mapped, length, MADV_HUGEPAGE);
    return mapped;
}
