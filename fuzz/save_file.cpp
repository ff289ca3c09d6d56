// Framed save files and their backups. The first byte chooses which copies the rest becomes:
// bit 0 the current copy, bit 1 the backup.
#include "engine/core/folders.h"
#include "engine/core/save_file.h"
#include "fuzz/support.h"
#include "platform/os/thread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzContent& content = fuzzContent();
  static hxLockedHeap* heap = [] {
    hxLockedHeap* h = new hxLockedHeap;
    h->heap = *fuzzHeap();
    hxOsInitCriticalSection(&h->lock);
    return h;
  }();
  if (size == 0) return 0;
  const std::string folder = std::string(hxSaveFolder()).substr(content.root.size());
  for (const char* name : {"fuzz.sav", "fuzz.sav_bk"}) content.remove(folder + name);
  if (data[0] & 1) content.write(folder + "fuzz.sav", data + 1, size - 1);
  if (data[0] & 2) content.write(folder + "fuzz.sav_bk", data + 1, size - 1);
  if (void* block = hxReadSaveFile(heap, "fuzz.sav")) hxLockedFree(heap, block);
  return 0;
}
