// Dun Marrow: the game program. Until the application shell lands it only proves that the
// program links against the engine and exits cleanly.
#include "engine/core/log.h"

int main() {
  hxLogStub("Dun Marrow starting\n");
  return 0;
}
