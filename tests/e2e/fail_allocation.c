/* Loaded into the program by the fault table (LD_PRELOAD): once the file named by
   TW_FAIL_ALLOCATION_WHEN exists, the next allocation fails, as when memory runs out, and the
   file is removed so that later ones succeed. The program's own allocator is otherwise used. */
#include <stddef.h>
#include <stdlib.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);

void* malloc(size_t size) {
  static int failing = 0;
  const char* marker = getenv("TW_FAIL_ALLOCATION_WHEN");
  if (marker != NULL && !failing && access(marker, F_OK) == 0) {
    failing = 1;
    unlink(marker);
    failing = 0;
    return NULL;
  }
  return __libc_malloc(size);
}
