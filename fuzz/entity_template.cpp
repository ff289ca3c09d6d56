// Entity templates (.ent) from their file image.
#include "engine/framework/entity_template.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (hxEntityTemplate* t = hxReadEntityTemplate(fuzzHeap(), data, size, "fuzz.ent")) hxFreeEntityTemplate(t);
  return 0;
}
