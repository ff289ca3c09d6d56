/*
 * Process-wide state for the harnesses, each piece built on first call and kept until exit: a 16
 * MiB heap, a physics engine and an animation engine over their own regions, and the content. The
 * content is a temporary folder mounted as the "engine" drive, a memory drive mounted ahead of it,
 * a graphics device and the save folder. fuzzAnimEngine writes the anim seed files through
 * fuzzContent before startup, so the content always exists first. The first fuzzContent call
 * registers the hook that removes the folder at exit.
 */
#include "fuzz/support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

#include "engine/anim/anim_engine.h"
#include "engine/core/folders.h"
#include "fuzz/seeds.h"
#include "engine/physics/physics_engine.h"
#include "engine/render/gfx_device.h"
#include "platform/os/folders.h"

hxHeap* fuzzHeap() {
  // Declared before the heap, so it is constructed before the lambda reads its data and size.
  static std::vector<uint8_t> region(16u << 20);
  static hxHeap heap = [] {
    hxHeap h;
    hxHeap::create(&h, region.data(), region.size());
    return h;
  }();
  return &heap;
}

hxPhysicsEngine* fuzzPhysics() {
  static hxPhysicsEngine* engine = [] {
    static std::vector<uint8_t> region(32u << 20);
    auto* e = new hxPhysicsEngine;
    if (!e->startup(region.data(), region.size(), nullptr, nullptr)) std::abort();
    return e;
  }();
  return engine;
}

hxAnimEngine* fuzzAnimEngine() {
  static hxAnimEngine* engine = [] {
    FuzzContent& content = fuzzContent();
    // The seed files are on the drive before startup, which reads from the content file system.
    for (const FuzzSeed& file : fuzzAnimLayerFiles()) content.write(file.name, file.bytes.data(), file.bytes.size());
    static std::vector<uint8_t> heap(16u << 20), scratch(1u << 20);
    auto* e = new hxAnimEngine;
    if (!hxAnimEngine::startup(e, heap.data(), heap.size(), scratch.data(), scratch.size(), &content.files, nullptr))
      std::abort();
    return e;
  }();
  return engine;
}

// Files held in memory under the mount name "engine"; what it does not hold the folder's drive
// finds. One reader at a time: a handle is the index of a file, its position kept per file.
struct FuzzMemoryDrive final : hxFileDrive {
  // The position belongs to the file, not to a handle, and open resets it to 0.
  struct File {
    std::string path;
    std::vector<uint8_t> bytes;
    uint32_t position = 0;
  };
  std::vector<File> files;

  File* find(const char* path) {
    for (File& f : files)
      if (f.path == path) return &f;
    return nullptr;
  }
  // Handles are indices rather than pointers, so they stay usable when serve appends and the
  // vector grows. A negative or out-of-range handle maps to null, and read, seek, tell and size
  // then fail.
  File* at(hxOsFile handle) { return handle >= 0 && size_t(handle) < files.size() ? &files[size_t(handle)] : nullptr; }

  bool exists(const char* path) override { return find(path) != nullptr; }
  hxOsFile open(const char* path, uint32_t mode) override {
    // Only read mode finds a file; any other mode returns the invalid handle.
    File* f = mode == hxFileOpenRead ? find(path) : nullptr;
    if (!f) return hxOsInvalidFile;
    f->position = 0;
    return hxOsFile(f - files.data());
  }
  void close(hxOsFile) override {}
  bool stat(const char* path, hxFileInfo* info) override {
    const File* f = find(path);
    if (!f) return false;
    *info = {0, 0, 0, f->bytes.size()};
    return true;
  }
  bool isLocked(const char*) override { return false; }
  uint32_t read(hxOsFile handle, void* buffer, uint32_t bytes) override {
    File* f = at(handle);
    if (!f) return 0;
    // With 10 bytes and position 6, asking for 8 copies 4 and leaves position at 10.
    const uint64_t left = f->bytes.size() - f->position;
    const uint32_t n = bytes < left ? bytes : uint32_t(left);
    if (n) std::memcpy(buffer, f->bytes.data() + f->position, n);
    f->position += n;
    return n;
  }
  uint32_t write(hxOsFile, const void*, uint32_t) override { return 0; }
  uint32_t seek(hxOsFile handle, int32_t distance, uint32_t method) override {
    File* f = at(handle);
    if (!f || method > 2) return hxFileInvalidPosition;
    // Methods 0, 1 and 2 count from the start, the position and the end. With size 10 and position
    // 4, method 1 with distance -6 gives -2, which is refused and leaves the position as it was.
    const int64_t from = method == 0 ? 0 : method == 1 ? int64_t(f->position) : int64_t(f->bytes.size());
    const int64_t to = from + distance;
    if (to < 0 || to > int64_t(f->bytes.size())) return hxFileInvalidPosition;
    f->position = uint32_t(to);
    return f->position;
  }
  uint32_t tell(hxOsFile handle) override {
    const File* f = at(handle);
    return f ? f->position : hxFileInvalidPosition;
  }
  uint32_t size(hxOsFile handle) override {
    const File* f = at(handle);
    return f ? uint32_t(f->bytes.size()) : hxFileInvalidPosition;
  }
};

namespace {

void removeFolder() { std::filesystem::remove_all(fuzzContent().root); }

}  // namespace

FuzzContent& fuzzContent() {
  static FuzzContent* content = [] {
    FuzzContent* c = new FuzzContent;
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp fills in XXXXXX in place, so the
    // pattern is the made folder.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hxfuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    c->root = pattern + "/";
    std::filesystem::create_directories(c->root + "engine");
    std::filesystem::create_directories(c->root + "saves");
    static std::vector<uint8_t> fileRegion(4u << 20);
    // The file system gets a 4 MiB region of its own, with root + "engine/" as its folder drive.
    if (!c->files.startup(fileRegion.data(), fileRegion.size(), nullptr, (c->root + "engine/").c_str())) std::abort();
    // The file system frees its drives on its heap at shutdown.
    void* drive = hxLockedAlloc(&c->files.heap, sizeof(FuzzMemoryDrive));
    if (!drive) std::abort();
    c->served = new (drive) FuzzMemoryDrive;
    // One above high priority, so it is asked before the folder under the same name.
    if (!c->served->init(&c->files, (c->root + "engine/").c_str(), DriveAccessFlagRead, DrivePriorityHigh + 1))
      std::abort();
    c->files.mount(c->served);
    hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &c->gpu, nullptr, &c->context);
    c->device = hxGfxDevice::create(fuzzHeap(), c->gpu);
    if (!c->device) std::abort();
    // The save folder is overridden before hxInitFolders, so the folders resolve into the
    // temporary root.
    hxOsOverrideSavedGamesFolder((c->root + "saves").c_str());
    hxInitFolders();
    return c;
  }();
  static const bool cleanup = (std::atexit(removeFolder), true);
  (void)cleanup;
  return *content;
}

// The path is relative to root; parent folders are made and an existing file is truncated. A
// failed write is not reported.
void FuzzContent::write(const std::string& path, const uint8_t* bytes, size_t size) const {
  const std::filesystem::path p = root + path;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
}

// With the error_code overload, a missing file is ignored and nothing throws.
void FuzzContent::remove(const std::string& path) const {
  std::error_code ec;
  std::filesystem::remove(root + path, ec);
}

void FuzzContent::serve(const std::string& path, const uint8_t* bytes, size_t size) {
  constexpr char kDrive[] = "engine/";
  // Aborts on a path outside "engine/". The rest is stored, so "engine/fuzz.seq" is held as
  // "fuzz.seq".
  if (path.compare(0, sizeof kDrive - 1, kDrive) != 0) std::abort();
  const std::string rest = path.substr(sizeof kDrive - 1);
  FuzzMemoryDrive::File* f = served->find(rest.c_str());
  if (!f) {
    served->files.push_back({rest, {}, 0});
    f = &served->files.back();
  }
  // An existing entry keeps its position; only its bytes are replaced.
  f->bytes.assign(bytes, bytes + size);
}
