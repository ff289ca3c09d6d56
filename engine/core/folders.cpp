#include "engine/core/folders.h"

#include <cstring>

#include "engine/core/log.h"
#include "platform/os/file.h"
#include "platform/os/folders.h"

namespace {
char gExecutableFolder[hxFolderCapacity];
char gSaveFolder[hxFolderCapacity];

// Appends text when it fits with its terminator; false (buffer unchanged) otherwise.
bool append(char* buffer, const char* text) {
  size_t have = strlen(buffer);
  size_t add = strlen(text);
  if (have + add >= hxFolderCapacity) return false;
  memcpy(buffer + have, text, add + 1);
  return true;
}

// Makes every missing level of the folder, parents first: the Saved Games folder itself
// ($HOME/.local/share) does not exist yet on a fresh account.
void createWhenMissing(const char* folder) {
  char level[hxFolderCapacity];
  const size_t length = strlen(folder);
  for (size_t end = 1; end <= length; ++end) {
    if (end < length && folder[end] != '/') continue;
    memcpy(level, folder, end);
    level[end] = '\0';
    uint32_t attributes = hxOsGetFileAttributes(level);
    if (attributes == hxOsInvalidAttributes || !(attributes & hxOsAttributeDirectory)) hxOsCreateDirectory(level);
  }
}

void deriveSaveFolder(char* folder) {
  static const char kMaker[] = "TalvikGames/";
  static const char kProduct[] = "Dunmarrow/";
  folder[0] = '\0';
  char known[hxFolderCapacity];
  if (hxOsGetSavedGamesFolder(known, sizeof(known)) && known[0]) {
    size_t length = strlen(known);
    bool slash = known[length - 1] == '/';
    if (length + (slash ? 0 : 1) + strlen(kMaker) + strlen(kProduct) < hxFolderCapacity) {
      append(folder, known);
      if (!slash) append(folder, "/");
    } else {
      hxLogStub("save folder: Saved Games path too long, using the working directory: '%s'\n", known);
    }
  }
  append(folder, kMaker);
  append(folder, kProduct);
  createWhenMissing(folder);
}

// The executable's path cut after its last '/', which is kept.
void deriveExecutableFolder(char* folder) {
  uint32_t length = hxOsGetExecutablePath(folder, hxFolderCapacity);
  if (length + 1 >= hxFolderCapacity) {  // the path may have been cut short
    hxLogStub("executable folder: the path is too long\n");
    length = 0;
  }
  folder[length] = '\0';
  char* slash = strrchr(folder, '/');
  if (slash) slash[1] = '\0';
  else folder[0] = '\0';
}

void store(char* target, const char* folder) {
  target[0] = '\0';
  if (!append(target, folder)) return;
  size_t length = strlen(target);
  if (length > 0 && target[length - 1] != '/' && !append(target, "/")) target[0] = '\0';
}
}  // namespace

void hxInitFolders() {
  char save[hxFolderCapacity];
  char executable[hxFolderCapacity];
  deriveSaveFolder(save);
  deriveExecutableFolder(executable);
  store(gExecutableFolder, executable);
  store(gSaveFolder, save);
}

const char* hxExecutableFolder() { return gExecutableFolder; }
const char* hxSaveFolder() { return gSaveFolder; }
