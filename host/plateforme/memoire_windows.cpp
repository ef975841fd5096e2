#include "memoire.h"

#include <windows.h>

namespace talmek::plateforme {

void rendreMemoireLibre() {
  // The process heap coalesces its free blocks and releases what it can.
  ::HeapCompact(::GetProcessHeap(), 0);
}

}  // namespace talmek::plateforme
