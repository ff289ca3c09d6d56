#include "fuzz/support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/anim/anim_engine.h"
#include "engine/core/folders.h"
#include "fuzz/seeds.h"
#include "engine/physics/physics_engine.h"
#include "engine/render/gfx_device.h"
#include "platform/os/folders.h"

hxHeap* fuzzHeap() {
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
    for (const FuzzSeed& file : fuzzAnimLayerFiles()) content.write(file.name, file.bytes.data(), file.bytes.size());
    static std::vector<uint8_t> heap(16u << 20), scratch(1u << 20);
    auto* e = new hxAnimEngine;
    if (!hxAnimEngine::startup(e, heap.data(), heap.size(), scratch.data(), scratch.size(), &content.files, nullptr))
      std::abort();
    return e;
  }();
  return engine;
}

namespace {

void removeFolder() { std::filesystem::remove_all(fuzzContent().root); }

}  // namespace

FuzzContent& fuzzContent() {
  static FuzzContent* content = [] {
    FuzzContent* c = new FuzzContent;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hxfuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    c->root = pattern + "/";
    std::filesystem::create_directories(c->root + "engine");
    std::filesystem::create_directories(c->root + "saves");
    static std::vector<uint8_t> fileRegion(4u << 20);
    if (!c->files.startup(fileRegion.data(), fileRegion.size(), nullptr, (c->root + "engine/").c_str())) std::abort();
    hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &c->gpu, nullptr, &c->context);
    c->device = hxGfxDevice::create(fuzzHeap(), c->gpu);
    if (!c->device) std::abort();
    hxOsOverrideSavedGamesFolder((c->root + "saves").c_str());
    hxInitFolders();
    return c;
  }();
  static const bool cleanup = (std::atexit(removeFolder), true);
  (void)cleanup;
  return *content;
}

void FuzzContent::write(const std::string& path, const uint8_t* bytes, size_t size) const {
  const std::filesystem::path p = root + path;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
}

void FuzzContent::remove(const std::string& path) const {
  std::error_code ec;
  std::filesystem::remove(root + path, ec);
}
