/*
 * Answers the executable path, the Saved Games folder and the UI language from the system or
 * environment, unless a test override set under gFolderLock stands. Each answer is copied out
 * whole or not at all: copyOut refuses an empty value or one that, with its terminator, does not
 * fit.
 */
#include "platform/os/folders.h"

#include <mutex>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>

namespace {
std::mutex gFolderLock;
bool gSavedOverridden = false;
std::string gSavedOverride;
bool gLanguageOverridden = false;
std::string gLanguageOverride;

bool copyOut(const std::string& value, char* buffer, size_t size) {
  if (value.empty() || value.size() + 1 > size) return false;
  memcpy(buffer, value.c_str(), value.size() + 1);
  return true;
}

// "zh_CN.UTF-8@x" -> "zh-CN"; "C" and "POSIX" are no language.
std::string languageFromLocale(const char* locale) {
  std::string value(locale);
  size_t colon = value.find(':');  // LANGUAGE lists several, first wins
  if (colon != std::string::npos) value.resize(colon);
  // Codeset and modifier go: "de_DE.UTF-8" gives "de_DE" before the underscore becomes a dash.
  size_t cut = value.find_first_of(".@");
  if (cut != std::string::npos) value.resize(cut);
  if (value.empty() || value == "C" || value == "POSIX") return std::string();
  for (char& c : value)
    if (c == '_') c = '-';
  return value;
}
}  // namespace

uint32_t hxOsGetExecutablePath(char* buffer, uint32_t size) {
  if (size == 0) return 0;
  // readlink writes no terminator, so one byte is kept back for it; a longer path is cut at
  // size-1.
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  // A failure still leaves an empty, terminated string whenever size is nonzero.
  if (n <= 0) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[n] = '\0';
  return uint32_t(n);
}

bool hxOsGetSavedGamesFolder(char* buffer, size_t size) {
  std::string value;
  {
    std::lock_guard<std::mutex> lock(gFolderLock);
    if (gSavedOverridden) return copyOut(gSavedOverride, buffer, size);
  }
  // An empty XDG_DATA_HOME counts as unset.
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0]) {
    value = xdg;
  } else {
    const char* home = getenv("HOME");
    if (!home || !home[0]) return false;
    value = std::string(home) + "/.local/share";
  }
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  return copyOut(value, buffer, size);
}

bool hxOsGetPreferredUiLanguage(char* buffer, size_t size) {
  {
    std::lock_guard<std::mutex> lock(gFolderLock);
    if (gLanguageOverridden) return copyOut(gLanguageOverride, buffer, size);
  }
  // Tried in this order; a variable holding only "C" or "POSIX" does not end the search, and the
  // next is read.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (!value || !value[0]) continue;
    std::string language = languageFromLocale(value);
    if (!language.empty()) return copyOut(language, buffer, size);
  }
  return false;
}

void hxOsOverrideSavedGamesFolder(const char* path) {
  std::lock_guard<std::mutex> lock(gFolderLock);
  gSavedOverridden = path != nullptr;
  gSavedOverride = path ? path : "";
}

void hxOsOverridePreferredUiLanguage(const char* name) {
  std::lock_guard<std::mutex> lock(gFolderLock);
  gLanguageOverridden = name != nullptr;
  gLanguageOverride = name ? name : "";
}
