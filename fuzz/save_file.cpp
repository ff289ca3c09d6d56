// Framed save files and their backups. The first byte chooses which copies the rest becomes:
// bit 0 the current copy, bit 1 the backup; bit 2 has the copies read through a payload check
// (payloads starting with 0xFF refused) and then a checked save written over them, which reads
// the current copy back before it may become the backup: afterwards the save must read as the
// new payload.
#include <cstdlib>
#include <cstring>

#include "engine/core/folders.h"
#include "engine/core/save_file.h"
#include "fuzz/support.h"
#include "platform/os/thread.h"

namespace {
bool noLeadingFF(const void* payload, uint32_t size) { return size == 0 || *static_cast<const uint8_t*>(payload) != 0xFF; }
}  // namespace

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
  for (const char* name : {"fuzz.sav", "fuzz.sav_bk", "fuzz.sav_tmp"}) content.remove(folder + name);
  if (data[0] & 1) content.write(folder + "fuzz.sav", data + 1, size - 1);
  if (data[0] & 2) content.write(folder + "fuzz.sav_bk", data + 1, size - 1);
  const hxSavePayloadCheck check = data[0] & 4 ? noLeadingFF : nullptr;
  if (void* block = hxReadSaveFile(heap, "fuzz.sav", check)) hxLockedFree(heap, block);
  if (!check) return 0;
  static const char kNew[] = "new payload";
  if (!hxWriteSaveFile("fuzz.sav", sizeof(kNew), kNew, check)) return 0;  // a folder in the way, say
  uint8_t* block = static_cast<uint8_t*>(hxReadSaveFile(heap, "fuzz.sav", check));
  uint32_t payloadSize = 0;
  if (block) std::memcpy(&payloadSize, block, 4);
  const bool found = block && payloadSize == sizeof(kNew) && std::memcmp(block + 8, kNew, sizeof(kNew)) == 0;
  if (block) hxLockedFree(heap, block);
  if (!found) std::abort();  // a save that reported success reads as something else
  return 0;
}
