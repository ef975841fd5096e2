#include "memoire.h"

#include <cstdlib>  // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace talmek::plateforme {

void rendreMemoireLibre() {
#if defined(__GLIBC__)
  // Every arena, not only the top of the heap: the freed rows lie in the middle of it.
  ::malloc_trim(0);
#endif
}

}  // namespace talmek::plateforme
