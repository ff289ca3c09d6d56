// A UI context over a region of its own (no graphics engine unless a test gives one), a 1334 x
// 750 design size, a CPU-only vertex buffer, and a test kind whose operations write into one
// journal and whose buildVertices writes one quad of its own size.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/dynamic_buffer.h"
#include "engine/ui/ui_context.h"
#include "tests/support/log_capture.h"

// Because hxUIItem is the first member, the table's callbacks can cast an hxUIItem* to
// JournalItem* and reach name and vertexOffset. The item helpers copy at most 7 characters into
// name. vertexOffset is where buildVertices reserved the quad, and draw reads it back from there.
struct JournalItem {
  hxUIItem base;
  char name[8];
  uint32_t vertexOffset;
};

// Null outside a fixture's lifetime, so journal() records nothing then. Each fixture points it at
// its own entries when it starts and clears it before tearing down.
inline std::vector<std::string>* gJournal = nullptr;

// Each entry is the operation word, a space and the item's name, for example "build a", which is
// how the tests compare call orders as string vectors.
inline void journal(const hxUIItem* item, const char* what) {
  if (gJournal) gJournal->push_back(std::string(what) + " " + reinterpret_cast<const JournalItem*>(item)->name);
}

// Starts from a copy of hxUIItemBaseTable, so every operation not replaced here keeps the base
// behaviour. The replacements journal first and then act.
inline const hxUIItemTable kJournalTable = [] {
  hxUIItemTable table = hxUIItemBaseTable;
  // Journals and then calls the base release, so items are still freed; tests compare heap use
  // before and after to check that.
  table.release = [](hxUIItem* item, hxGfxEngine* gfx) {
    journal(item, "release");
    hxUIItem::release(item, gfx);
  };
  table.handleInput = [](hxUIItem* item, const hxInputSystem*, hxFontManager*, void*) { journal(item, "input"); };
  // Reserves hxUIQuadVertices vertices and writes one quad over the item's position and size, with
  // uv from (0, 0) to (1, 1). When the reservation returns null, nothing is written, but the call
  // is still journalled.
  table.buildVertices = [](hxUIItem* item, const hxUITransform* transform, hxDynamicBuffer* buffer, hxFontManager*) {
    journal(item, "build");
    auto* kind = reinterpret_cast<JournalItem*>(item);
    hxUIVertex* out = hxUIItem::reserveVertices(buffer, hxUIQuadVertices, &kind->vertexOffset);
    if (out) hxUIItem::writeQuadRect(out, *transform, item->position, item->size, {0, 0}, {1, 1}, item->colour);
  };
  table.draw = [](hxUIItem* item, hxGfxEngine* gfx, hxDynamicBuffer*, hxFontManager*,
                  const hxUIDrawResources* resources, hxGfxRenderLayer*) {
    journal(item, "draw");
    // Only issues a textured draw when an engine is given. UiTest has none, so there draw only
    // journals.
    if (gfx)
      hxUIItem::drawTextured(gfx, resources, nullptr, reinterpret_cast<JournalItem*>(item)->vertexOffset,
                             hxUIQuadVertices);
  };
  return table;
}();

class UiTest : public LogCaptureTest {
 protected:
  static constexpr float kWhite[4] = {1, 1, 1, 1};

  // The region is kHeapBytes aligned to 64. The 64 KiB vector backs the CPU-only vertex buffer
  // that vertexAt reads.
  UiTest() : region_(std::aligned_alloc(64, kHeapBytes)), vertexBytes_(1 << 16) {
    // Zeroed before the heap is created in it, so every context field this fixture doesn't set
    // reads as zero or null, including gfxEngine.
    std::memset(static_cast<void*>(&context), 0, sizeof(context));
    hxHeap::create(&context.heap, region_, kHeapBytes);
    context.designSize = {1334, 750};
    context.screenSize = {1334, 750};
    buffer.cpuCopy = vertexBytes_.data();
    buffer.size = uint32_t(vertexBytes_.size());
    gJournal = &entries;
  }
  ~UiTest() override {
    // Cleared before the heap goes, so no release journalled during destruction writes into a
    // vector that is being torn down.
    gJournal = nullptr;
    hxHeap::destroy(&context.heap);
    std::free(region_);
  }

  // The EXPECT inside fails the calling test if the heap walk finds it inconsistent. The free
  // count is still returned.
  uint64_t heapFree() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&context.heap, &stats));
    return stats.freeBytes;
  }

  // A journalled item in design units, at design position (x, y) as a root.
  hxUIItem* item(const char* name, float x, float y, float w, float h, uint32_t anchors = AnchorLeft | AnchorTop) {
    // allocate is given sizeof(JournalItem), so the cast to JournalItem* below has room for name
    // and vertexOffset.
    hxUIItem* it = hxUIItem::allocate(&context, &kJournalTable, sizeof(JournalItem));
    EXPECT_NE(it, nullptr);
    it->table->init(it, &context, context.gfxEngine, 0, {w, h}, kWhite, anchors);
    std::strncpy(reinterpret_cast<JournalItem*>(it)->name, name, 7);
    // The first character goes in the top byte of the tag. UiGroup's helper uses the bare
    // character instead.
    it->tag = uint32_t(name[0]) << 24;
    // finishCreate comes before setScreenPosition, so the position given is read in design units
    // for an item with no parent.
    hxUIItem::finishCreate(&context, it);
    hxUIItem::setScreenPosition(&context, it, {x, y});
    return it;
  }

  // Takes a byte offset such as a recorded vertexOffset or vertex index * 36, and views the CPU
  // copy from there as vertices.
  const hxUIVertex* vertexAt(uint32_t byteOffset) const {
    return reinterpret_cast<const hxUIVertex*>(vertexBytes_.data() + byteOffset);
  }

  static constexpr uint64_t kHeapBytes = 1 << 20;
  hxUIContext context;
  hxDynamicBuffer buffer{};
  std::vector<std::string> entries;

 private:
  void* region_;

 protected:
  std::vector<uint8_t> vertexBytes_;
};
