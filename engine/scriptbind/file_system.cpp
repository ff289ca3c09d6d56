// FileSystem: scripts add and remove drives of the virtual file system, ask whether a file
// exists under a mount name, and learn the executable's folder. A thin layer over the file
// system's own operations: destroying a mounted drive unmounts it first, a lookup normalises its
// path inside the drive (and refuses a mount name of 256 characters or more, or a path without
// "/"), and the folder is the one derived at start-up. Scripts are trusted like the program: a
// drive may have any root and any access flags. Without a file system or a drive each function
// gives its fallback (kFallbacks), logged.
#include "engine/core/file_system.h"

#include "engine/core/folders.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

hxFileSystem* fileSystemOf(hxScriptUserData fileSystem, const char* function) {
  return hxScriptNativeObject<hxFileSystem>(fileSystem, "FileSystem", function, "a file system");
}
hxFileDrive* driveOf(hxScriptUserData drive, const char* function) {
  return hxScriptNativeObject<hxFileDrive>(drive, "FileSystem", function, "a drive");
}

// Null (the null light userdata) without a root string or when the drive cannot be made.
hxFileDrive* createFileDrive(hxScriptUserData fs, const char* root, uint32_t priority, uint32_t accessFlags) {
  hxFileSystem* fileSystem = fileSystemOf(fs, "createFileDrive");
  return fileSystem ? fileSystem->createFileDrive(root, priority, accessFlags) : nullptr;
}

void destroyFileDrive(hxScriptUserData fs, hxScriptUserData d) {
  hxFileSystem* fileSystem = fileSystemOf(fs, "destroyFileDrive");
  hxFileDrive* drive = fileSystem ? driveOf(d, "destroyFileDrive") : nullptr;
  if (drive) fileSystem->destroyFileDrive(drive);
}

void mount(hxScriptUserData fs, hxScriptUserData d) {
  hxFileSystem* fileSystem = fileSystemOf(fs, "mount");
  hxFileDrive* drive = fileSystem ? driveOf(d, "mount") : nullptr;
  if (drive) fileSystem->mount(drive);
}

void unmount(hxScriptUserData fs, hxScriptUserData d) {
  hxFileSystem* fileSystem = fileSystemOf(fs, "unmount");
  hxFileDrive* drive = fileSystem ? driveOf(d, "unmount") : nullptr;
  if (drive) fileSystem->unmount(drive);
}

// Readable or not, the first drive of the mount name that holds the file answers.
bool isExist(hxScriptUserData fs, const char* path) {
  hxFileSystem* fileSystem = fileSystemOf(fs, "isExist");
  return fileSystem && fileSystem->exists(path);
}

// Every argument is ignored.
const char* getCurrentDirectory() { return hxExecutableFolder(); }

const hxScriptFunction kFileSystemFunctions[] = {
    {"createFileDrive", hxScriptFn<createFileDrive>},
    {"destroyFileDrive", hxScriptFn<destroyFileDrive>},
    {"mount", hxScriptFn<mount>},
    {"unmount", hxScriptFn<unmount>},
    {"isExist", hxScriptFn<isExist>},
    {"getCurrentDirectory", hxScriptFn<getCurrentDirectory>},
};
const hxScriptConstant kFileSystemConstants[] = {
    hxScriptConstantInt("DrivePriorityHigh", DrivePriorityHigh),
    hxScriptConstantInt("DrivePriorityMid", DrivePriorityMid),
    hxScriptConstantInt("DrivePriorityLow", DrivePriorityLow),
    hxScriptConstantInt("DriveAccessFlagRead", DriveAccessFlagRead),
    hxScriptConstantInt("DriveAccessFlagWrite", DriveAccessFlagWrite),
};
const hxScriptClassDesc kFileSystem =
    hxScriptClassOf("FileSystem", kFileSystemFunctions, kFileSystemConstants, hxScriptClassDesc::ConstantsFirst);

// Every function but getCurrentDirectory, which reads no object; the drive functions give the
// same without a drive.
const hxScriptFallback kFallbacks[] = {
    {"createFileDrive", "null"},
    {"destroyFileDrive", "none"},
    {"mount", "none"},
    {"unmount", "none"},
    {"isExist", "false"},
};

}  // namespace

const hxScriptFallback* hxScriptFileSystemFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindFileSystemCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kFileSystem);
}
