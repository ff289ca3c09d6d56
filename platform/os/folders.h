// Known folders and user locale. The Saved Games folder is $XDG_DATA_HOME or, when unset,
// $HOME/.local/share; the preferred UI language comes from LANGUAGE, LC_ALL, LC_MESSAGES or
// LANG (first entry, "zh_CN.UTF-8" gives "zh-CN"). Tests override either.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes the executable's full path; returns its length (0 on failure, truncated at size-1).
uint32_t hxOsGetExecutablePath(char* buffer, uint32_t size);
// Writes the Saved Games folder without a trailing '/'. False when it cannot be found.
bool hxOsGetSavedGamesFolder(char* buffer, size_t size);
// Writes the first preferred UI language name ("en-US"). False when none is known.
bool hxOsGetPreferredUiLanguage(char* buffer, size_t size);

// Test overrides; null restores the environment's answer. An empty string makes the query fail.
void hxOsOverrideSavedGamesFolder(const char* path);
void hxOsOverridePreferredUiLanguage(const char* name);
