// A component that writes each operation it receives into a journal ("name.operation"), for
// tests of the order in which entities, managers and worlds drive components. It lives on the
// engine heap like every component, so it holds no members with destructors. One made by a
// template writes into templateJournal under its tag; its init notes each property ("'text'"
// for a string, "kind:value" for anything else).
#pragma once
#include "engine/core/fourcc.h"
#include "engine/core/timer.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/save_loader.h"

#include <string>
#include <vector>

struct RecordingComponent : hxGameEntityComponent {
  std::vector<std::string>* journal = nullptr;
  const char* name = "?";
  uint32_t savable = 0;
  int32_t saveCounter = 0;   // the value the next saveState writes
  int32_t loadedValue = -1;  // the value the last loadState read
  // Runs inside every operation whose journal name begins with actionAt ("release", "onEvent").
  const char* actionAt = nullptr;
  void (*action)(RecordingComponent* self, void* user) = nullptr;
  void* actionUser = nullptr;
  // The last event received, for an onEvent action to read its name and values.
  hxGameEventManager* lastEvents = nullptr;
  uint32_t lastEventIndex = 0;
  // What the last update phase received.
  double lastScaledTotal = 0.0;
  float lastStep = 0.0f;

  char tagName[5] = {};
  static inline std::vector<std::string>* templateJournal = nullptr;

  static constexpr uint32_t kValueKey = 0x76616c75;  // "valu"

  void note(const char* operation) {
    if (journal) journal->push_back(std::string(name) + "." + operation);
    if (action && actionAt && std::string(operation).rfind(actionAt, 0) == 0) action(this, actionUser);
  }

  void phase(const char* operation, hxTimer* timer, float step = 0.0f) {
    lastScaledTotal = timer ? timer->scaledTotal : 0.0;
    lastStep = step;
    note(operation);
  }

  void init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override {
    if (!journal) {
      journal = templateJournal;
      hxFourCCText(tag, tagName);
      name = tagName;
    }
    std::string text = systems ? "init" : "init without systems";
    for (uint32_t i = 0; i < count; ++i) {
      if (kinds[i] == PropertyString) {
        text += std::string(" '") + reinterpret_cast<const char*>(static_cast<uintptr_t>(values[i])) + "'";
      } else {
        text += " " + std::to_string(kinds[i]) + ":" + std::to_string(values[i]);
      }
    }
    note(text.c_str());
  }
  void release(hxGameEngineSystems* systems, hxHeap*) override {
    note(systems ? "release" : "release without systems");
  }
  void addToGameEntity(hxGameEntity*, hxHeap*) override { note("addToGameEntity"); }
  void removeFromGameEntity(hxGameEntity*, hxHeap*) override { note("removeFromGameEntity"); }
  void endAddingComponent(hxHeap*) override { note("endAddingComponent"); }
  void setWorldTransform(const Matrix4x4&) override { note("setWorldTransform"); }
  void levelLoaded(hxGameLevel*) override { note("levelLoaded"); }
  void addToWorld(hxGameWorld*, const Matrix4x4&) override { note("addToWorld"); }
  void removeFromWorld(hxGameWorld*) override { note("removeFromWorld"); }
  void viewportResized(uint32_t width, uint32_t height, float aspect) override {
    note(("viewportResized " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(aspect))
             .c_str());
  }
  void preUpdate(hxTimer* t, hxGfxCamera*) override { phase("preUpdate", t); }
  void preAnimUpdate(hxTimer* t, hxGfxCamera*) override { phase("preAnimUpdate", t); }
  void postAnimUpdate(hxTimer* t, hxGfxCamera*) override { phase("postAnimUpdate", t); }
  void prePhysicsUpdate(hxTimer* t, hxGfxCamera*) override { phase("prePhysicsUpdate", t); }
  void postPhysicsUpdate(hxTimer* t, hxGfxCamera*) override { phase("postPhysicsUpdate", t); }
  void postUpdate(hxTimer* t, hxGfxCamera*) override { phase("postUpdate", t); }
  void preInterpolatedAnimUpdate(hxTimer* t, hxGfxCamera*, float step) override {
    phase("preInterpolatedAnimUpdate", t, step);
  }
  void postInterpolatedAnimUpdate(hxTimer* t, hxGfxCamera*, float step) override {
    phase("postInterpolatedAnimUpdate", t, step);
  }
  void preInterpolatedPhysicsUpdate(hxTimer* t, hxGfxCamera*, float step) override {
    phase("preInterpolatedPhysicsUpdate", t, step);
  }
  void postInterpolatedPhysicsUpdate(hxTimer* t, hxGfxCamera*, float step) override {
    phase("postInterpolatedPhysicsUpdate", t, step);
  }
  void onEvent(hxGameEventManager* events, uint32_t index) override {
    lastEvents = events;
    lastEventIndex = index;
    note(("onEvent" + std::to_string(index)).c_str());
  }
  uint32_t canSaveLoadState() override { return savable; }
  void saveState(hxGameWorldSaveLoaderEntry* record) override {
    record->addS32(kValueKey, saveCounter++);
    note("saveState");
  }
  void loadState(hxGameWorldSaveLoaderEntry* record, float) override {
    loadedValue = record->getS32(kValueKey);
    note("loadState");
  }
};
