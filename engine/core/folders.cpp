#include "engine/core/folders.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/save_file.h"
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

bool isFolder(const char* path) {
  const uint32_t attributes = hxOsGetFileAttributes(path);
  return attributes != hxOsInvalidAttributes && (attributes & hxOsAttributeDirectory);
}

// Makes every missing level of the folder, parents first: the Saved Games folder itself
// ($HOME/.local/share) does not exist yet on a fresh account. Null when the folder is there,
// else the system's reason a level could not be made.
const char* createWhenMissing(const char* folder) {
  char level[hxFolderCapacity];
  const size_t length = strlen(folder);
  for (size_t end = 1; end <= length; ++end) {
    if (end < length && folder[end] != '/') continue;
    memcpy(level, folder, end);
    level[end] = '\0';
    if (isFolder(level) || hxOsCreateDirectory(level)) continue;
    const char* reason = hxOsGetLastErrorText();
    if (!isFolder(level)) return reason;  // else made meanwhile by another process
  }
  return nullptr;
}

// Makes the save folder when missing. One that cannot be made or written in is said here, once,
// with the system's reason: every save would fail, and the player learns it at the start. A full
// disk grants permission to write, so a save-sized file is written there too.
void prepareSaveFolder(const char* folder) {
  if (const char* reason = createWhenMissing(folder)) {
    hxLogStub("save folder: cannot make '%s': %s; progress and settings will not be kept\n", folder, reason);
    return;
  }
  const char* reason = hxOsCanWriteInFolder(folder) ? hxProbeSaveFolder(folder) : hxOsGetLastErrorText();
  if (reason)
    hxLogStub("save folder: '%s' cannot be written: %s; progress and settings will not be kept\n", folder, reason);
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
  prepareSaveFolder(folder);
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
const char* hxMakeSaveFolder() { return createWhenMissing(gSaveFolder); }
