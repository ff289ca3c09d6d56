// The two process-wide folders every later step needs: the executable's folder (the packages
// sit beside it) and the user's save folder (Saved Games + "TalvikGames/Dunmarrow/", created
// when missing). Both are filled once on the main thread at program start and only read after
// that; each is empty or ends with '/', and never exceeds hxFolderCapacity - 1 characters.
#pragma once
#include <cstdint>

constexpr uint32_t hxFolderCapacity = 1024;  // characters, terminator included

// Derives both folders (the entry point's first steps after the Steam check). A Saved Games
// folder that cannot be had or is too long leaves the save folder relative to the working
// directory ("TalvikGames/Dunmarrow/"). A save folder that cannot be made or written in (a file
// the size of a save is written, synced and removed: a full disk is named too) is kept as it is
// and logged once, with the system's reason: the game goes on, and its saves fail.
void hxInitFolders();
const char* hxExecutableFolder();
const char* hxSaveFolder();
// Makes the save folder again when it has gone since start-up (the player removed it while the
// game runs), every missing level of it, as start-up does. Null when it is there, else the
// system's reason it cannot be made. Called before each save write.
const char* hxMakeSaveFolder();
