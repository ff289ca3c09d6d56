// What the harnesses share: a heap that lives as long as the process, and content: a temporary
// folder mounted as the "engine" drive of a file system, a software graphics device and the
// save folder pointed into the same temporary folder. Made on first use, removed at exit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/file_system.h"
#include "engine/core/heap.h"

struct hxAnimEngine;
struct hxGfxDevice;
struct hxPhysicsEngine;
class hxGpuContext;
class hxGpuDevice;
struct FuzzMemoryDrive;

// A heap over a region of its own; it continues in system memory when the region runs out.
hxHeap* fuzzHeap();

// A physics engine over a region of its own, started on first use and running until exit, so
// that the library's allocations of a reader land on its physics heap.
hxPhysicsEngine* fuzzPhysics();

// An animation engine over regions of its own reading from the content drive, on which the anim
// seeds' clips, trees and state files are written first; started on first use, running until exit.
hxAnimEngine* fuzzAnimEngine();

struct FuzzContent {
  hxFileSystem files;
  hxGpuDevice* gpu = nullptr;
  hxGpuContext* context = nullptr;
  hxGfxDevice* device = nullptr;  // over gpu
  std::string root;  // the temporary folder, ending with '/'; the drive is root + "engine/"
  FuzzMemoryDrive* served = nullptr;  // mounted "engine" ahead of the folder

  // Writes bytes to the file at a path below the root ("engine/x" is read as "engine/x").
  void write(const std::string& path, const uint8_t* bytes, size_t size) const;
  void remove(const std::string& path) const;
  // Serves bytes as the file at a virtual path of the drive "engine" from memory, ahead of the
  // folder, replacing what was served there before: a harness hands each input to a reader
  // through the file system without writing it to the disk.
  void serve(const std::string& path, const uint8_t* bytes, size_t size);
};
FuzzContent& fuzzContent();
