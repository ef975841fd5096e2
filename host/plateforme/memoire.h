#pragma once
// Giving freed memory back to the system. After a large snapshot is replaced, the allocator keeps
// the pages of the freed rows for later use, and the process's resident size stays at its peak
// until they are reused; this hands the free pages back instead.

namespace talmek::plateforme {

/** Returns the allocator's free pages to the system (on systems where that is possible). */
void rendreMemoireLibre();

}  // namespace talmek::plateforme
