/*
 * Keeps an entity's attribute blocks as two parallel arrays, blocks and tags, searched linearly by
 * tag. Use counts let repeated adds share one block. init makes the name and world blocks first,
 * and the transform block is kept at position 2 right after them. Adding refuses an engine tag
 * given with another kind; removing refuses managed tags and the last use of the name or world.
 * Components are added with their overridden phase bits and sorted by priority. They are then
 * driven through level load and postUpdate, and through saved-state records named from the entity
 * name and component tag.
 */
#include "engine/framework/entity.h"

#include <cstring>

#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/framework/component.h"
#include "engine/framework/save_loader.h"
#include "engine/framework/world.h"

namespace {

// The one kind each engine tag is made with; a block of an engine tag with another kind (from a
// template or a script) would be read as pointers or counts it does not hold.
struct EngineTag {
  uint32_t tag;
  uint32_t kind;
  bool managed;  // removed only by the operation that keeps it (detachChild, releaseJoints)
};
// Looked up by engineTag. Any tag missing from this table is a game tag and accepts any kind.
constexpr EngineTag kEngineTags[] = {
    {hxTagName, AttributeString, false},           {hxTagWorld, AttributeWorld, false},
    {hxTagTransform, AttributeMatrix4x4, false},   {hxTagParentLink, AttributePointers, true},
    {hxTagParentOffset, AttributeMatrix4x4, true}, {hxTagChildren, AttributeQwordList, true},
    {hxTagMoreChildren, AttributeQwordList, true}, {hxTagJointNames, AttributePointers, true},
    {hxTagJointTransforms, AttributePointers, true}, {hxTagJointCounts, AttributeU32List, true},
    {hxTagJointRemaps, AttributePointers, true},   {hxTagJointLevel, AttributeU32, false},
    {hxTagJointSpace, AttributeU32, false},
};

// A linear search; null means the tag is not an engine tag, so its kind is not checked.
const EngineTag* engineTag(uint32_t tag) {
  for (const EngineTag& e : kEngineTags)
    if (e.tag == tag) return &e;
  return nullptr;
}

}  // namespace

// Every container is given the heap before any block is made, since addAttributeString allocates
// from it.
bool hxGameEntity::init(hxHeap* entityHeap, const char* name, uint32_t dynamic) {
  heap = entityHeap;
  blocks.heap = entityHeap;
  tags.heap = entityHeap;
  components.heap = entityHeap;
  looseChildren.heap = entityHeap;
  flags = 0;
  fileHash = 0xFFFFFFFFu;
  destroying = 0;
  currentWorld = nullptr;
  // On a fresh entity the name lands at index 0 and the world at 1, which is where
  // addTransformValue expects them. A null name is stored as an empty string. If either add fails,
  // freeBlocks frees whatever was made.
  if (!addAttributeString(hxTagName, name ? name : "") || !addAttribute(hxTagWorld, AttributeWorld, nullptr, 0)) {
    freeBlocks();
    return false;
  }
  if (dynamic) flags |= FlagDynamic;
  return true;
}

const char* hxGameEntity::getName() const {
  const hxGameEntityAttribute* block = getAttribute(hxTagName);
  return block ? reinterpret_cast<const char*>(block->data.bytes) : "";
}

void hxGameEntity::setWorld(hxGameWorld* world) {
  hxGameEntityAttribute* block = getAttribute(hxTagWorld);
  if (!block) return;
  // The world is kept both in the block's first pointer and in currentWorld, which addComponent
  // reads.
  block->data.pointers[0] = world;
  currentWorld = world;
}

// ---- attribute blocks ----

int64_t hxGameEntity::findAttribute(uint32_t tag) const {
  // Returns the first matching index into both parallel arrays, or -1 when the tag is absent.
  for (uint64_t i = 0; i < tags.size; ++i)
    if (tags[i] == tag) return static_cast<int64_t>(i);
  return -1;
}

hxGameEntityAttribute* hxGameEntity::getAttribute(uint32_t tag) const {
  const int64_t i = findAttribute(tag);
  return i < 0 ? nullptr : blocks[static_cast<uint64_t>(i)];
}

hxGameEntityAttribute* hxGameEntity::newBlock(uint32_t tag, uint32_t kind, const void* bytes, uint32_t size) {
  // Each block has a fixed-size data area, whatever the attribute's kind.
  auto* block = static_cast<hxGameEntityAttribute*>(hxAlloc(heap, sizeof(hxGameEntityAttribute)));
  if (!block) {
    hxLogStub("entity '%s': out of memory for an attribute block\n", getName());
    return nullptr;
  }
  std::memset(&block->data, 0, sizeof(block->data));
  // The data is zeroed first, so shorter input is padded with zeros; longer input is cut to the
  // data area without a message.
  if (size > sizeof(block->data)) size = sizeof(block->data);
  if (bytes && size) std::memcpy(block->data.bytes, bytes, size);
  block->kind = kind;
  block->tag = tag;
  block->useCount = 1;
  return block;
}

// Both arrays first grow by one at the end. Then the entries from index on shift up: with size 3
// and index 2, entry 2 moves to 3 and the block goes in at 2.
bool hxGameEntity::insertBlock(uint64_t index, hxGameEntityAttribute* block) {
  if (!blocks.pushBack(block)) return false;
  if (!tags.pushBack(block->tag)) {
    // Undoes the blocks push when the tags push fails, so the two arrays always keep the same
    // length.
    blocks.removeAt(blocks.size - 1);
    return false;
  }
  for (uint64_t i = blocks.size - 1; i > index; --i) {
    blocks[i] = blocks[i - 1];
    tags[i] = tags[i - 1];
  }
  blocks[index] = block;
  tags[index] = block->tag;
  return true;
}

// removeSwap moves the last block into index, so the order is not kept. The transform is removed
// with removeAt instead, so it stays at position 2.
void hxGameEntity::dropBlock(uint64_t index) {
  hxFree(heap, blocks[index]);
  blocks.removeSwap(index);
  tags.removeSwap(index);
}

bool hxGameEntity::addAttribute(uint32_t tag, uint32_t kind, const void* bytes, uint32_t size) {
  // A repeated add only counts a use. Because false also means refusal or failure, a caller cannot
  // tell these cases apart from the result.
  if (hxGameEntityAttribute* existing = getAttribute(tag)) {
    ++existing->useCount;
    return false;
  }
  if (const EngineTag* engine = engineTag(tag); engine && engine->kind != kind) {
    char text[5];
    hxFourCCText(tag, text);
    hxLogStub("entity '%s': block '%s' of kind %u refused, the engine uses that tag with another kind\n", getName(),
              text, kind);
    return false;
  }
  // The transform goes through addTransformValue so it lands at position 2 and sets FlagTransform.
  // Given bytes, the matrix is zeroed and then filled, so short input leaves the rest zero rather
  // than identity.
  if (tag == hxTagTransform) {
    Matrix4x4 value = hxMatrix4x4Identity();
    if (bytes) {
      std::memset(&value, 0, sizeof(value));
      std::memcpy(&value, bytes, size < sizeof(value) ? size : sizeof(value));
    }
    return addTransformValue(value);
  }
  hxGameEntityAttribute* block = newBlock(tag, kind, bytes, size);
  if (!block) return false;
  if (!insertBlock(blocks.size, block)) {
    hxLogStub("entity '%s': out of memory for the block list\n", getName());
    hxFree(heap, block);
    return false;
  }
  return true;
}

bool hxGameEntity::addAttributeString(uint32_t tag, const char* string) {
  if (!string) string = "";
  // strnlen stops at one past the limit, which detects an overlong string without reading further.
  // The zeroed buffer one larger than the limit keeps the text NUL-terminated.
  char text[hxEntityNameMaxLength + 1] = {};
  const size_t length = strnlen(string, hxEntityNameMaxLength + 1);
  if (length > hxEntityNameMaxLength)
    hxLogStub("entity attribute string '%.*s...' is longer than %u characters and was cut\n",
              static_cast<int>(hxEntityNameMaxLength), string, hxEntityNameMaxLength);
  std::memcpy(text, string, length > hxEntityNameMaxLength ? hxEntityNameMaxLength : length);
  // The whole zero-padded buffer is passed in, so newBlock copies it up to its data size.
  return addAttribute(tag, AttributeString, text, sizeof(text));
}

bool hxGameEntity::addAttributeMatrix4x4(uint32_t tag, const Matrix4x4& value) {
  return addAttribute(tag, AttributeMatrix4x4, &value, sizeof(value));
}

bool hxGameEntity::addAttributeVector3(uint32_t tag, const Vector3& value) {
  return addAttribute(tag, AttributeVector3, &value, sizeof(value));
}

bool hxGameEntity::addAttributeF32(uint32_t tag, float value) {
  return addAttribute(tag, AttributeF32, &value, sizeof(value));
}

bool hxGameEntity::addAttributeS32(uint32_t tag, int32_t value) {
  return addAttribute(tag, AttributeS32, &value, sizeof(value));
}

bool hxGameEntity::addAttributeQwords(uint32_t tag, const uint64_t* values, uint32_t count) {
  if (count > hxEntityMaxQwords) {
    hxLogStub("entity '%s': %u qwords do not fit a block, %u kept\n", getName(), count, hxEntityMaxQwords);
    count = hxEntityMaxQwords;
  }
  // Eight qwords: the values start at data[0] and the count is stored in data[7]. A count of 3
  // fills data[0..2] and sets data[7] = 3.
  uint64_t data[8] = {};
  if (count) std::memcpy(data, values, count * sizeof(uint64_t));
  data[7] = count;
  return addAttribute(tag, AttributeQwordList, data, sizeof(data));
}

bool hxGameEntity::removeAttribute(uint32_t tag) {
  if (tag == hxTagTransform) {
    // Reports success only when a transform existed and its last use was dropped, so the flag is
    // now clear.
    const bool present = (flags & FlagTransform) != 0;
    removeTransform();
    return present && !(flags & FlagTransform);
  }
  char text[5];
  hxFourCCText(tag, text);
  const EngineTag* engine = engineTag(tag);
  if (engine && engine->managed) {
    hxLogStub("entity '%s': block '%s' is removed only with the link or joints it holds\n", getName(), text);
    return false;
  }
  const hxGameEntityAttribute* block = getAttribute(tag);
  // The name or world block may only lose a use while another use remains; the last use stays with
  // the entity.
  if ((tag == hxTagName || tag == hxTagWorld) && block && block->useCount <= 1) {
    hxLogStub("entity '%s': block '%s' lives as long as the entity\n", getName(), text);
    return false;
  }
  return releaseBlock(tag);
}

bool hxGameEntity::releaseBlock(uint32_t tag) {
  const int64_t index = findAttribute(tag);
  if (index < 0) {
    char text[5];
    hxFourCCText(tag, text);
    hxLogStub("entity '%s' has no block '%s' to remove\n", getName(), text);
    return false;
  }
  // Decrements the use count; the block is freed only when the count reaches zero. Otherwise the
  // call returns false.
  if (--blocks[static_cast<uint64_t>(index)]->useCount) return false;
  dropBlock(static_cast<uint64_t>(index));
  return true;
}

bool hxGameEntity::addTransform() {
  if (hxGameEntityAttribute* existing = getAttribute(hxTagTransform)) {
    ++existing->useCount;
    return false;
  }
  return addTransformValue(hxMatrix4x4Identity());
}

bool hxGameEntity::addTransformValue(const Matrix4x4& value) {
  hxGameEntityAttribute* block = newBlock(hxTagTransform, AttributeMatrix4x4, &value, sizeof(value));
  if (!block) return false;
  // Position 2 follows the name and world blocks. With fewer than two blocks the transform is
  // simply appended.
  if (!insertBlock(blocks.size >= 2 ? 2 : blocks.size, block)) {
    hxLogStub("entity '%s': out of memory for the block list\n", getName());
    hxFree(heap, block);
    return false;
  }
  flags |= FlagTransform;
  return true;
}

void hxGameEntity::removeTransform() {
  // Checks both the flag and the tag at position 2, since the flag alone does not prove where the
  // block is.
  if (!(flags & FlagTransform) || tags.size < 3 || tags[2] != hxTagTransform) {
    hxLogStub("entity '%s' has no transform to remove\n", getName());
    return;
  }
  hxGameEntityAttribute* block = blocks[2];
  if (--block->useCount) return;
  hxFree(heap, block);
  // removeAt keeps the order, unlike dropBlock, so the name and world stay at 0 and 1.
  blocks.removeAt(2);
  tags.removeAt(2);
  flags &= ~FlagTransform;
}

Matrix4x4* hxGameEntity::getWorldTransform() const {
  if (!(flags & FlagTransform) || tags.size < 3 || tags[2] != hxTagTransform) return nullptr;
  return &blocks[2]->data.matrix;
}

void hxGameEntity::freeBlocks() {
  // Joints are released before the blocks are freed. The component list is only cleared here; no
  // component's release runs.
  releaseJoints();
  for (hxGameEntityAttribute* block : blocks) hxFree(heap, block);
  blocks.clear();
  tags.clear();
  components.clear();
  componentPhases = 0;
  looseChildren.clear();
  flags = 0;
  currentWorld = nullptr;
}

// ---- components ----

bool hxGameEntity::addComponent(hxGameEntityComponent* component) {
  if (!components.pushBack(component)) {
    hxLogStub("entity '%s': out of memory for its component list\n", getName());
    return false;
  }
  component->owner = this;
  // Phases are computed as the component joins. The entity's mask and the world's dynamic mask
  // only grow here; freeBlocks resets the entity's mask to 0.
  component->phases = hxComponentPhases(component);
  componentPhases |= component->phases;
  if (currentWorld) currentWorld->dynamicPhases |= component->phases;
  // Called after owner is set, so the component's addToGameEntity can already use its owner.
  component->addToGameEntity(this, heap);
  return true;
}

hxGameEntityComponent* hxGameEntity::getComponent(uint32_t tag) const {
  for (hxGameEntityComponent* component : components)
    if (component->tag == tag) return component;
  return nullptr;
}

// Quicksort by descending priority: the middle element is swapped to the end as the pivot. It
// recurses on the left part and loops on the right. [0x100, 0xFFFF, 0x1000] becomes [0xFFFF,
// 0x1000, 0x100]. Components of equal priority may change their relative order.
void hxGameEntity::sortComponents(int64_t first, int64_t last) {
  hxGameEntityComponent** c = components.data;
  while (first < last) {
    const int64_t middle = (first + last) / 2;
    hxGameEntityComponent* pivot = c[middle];
    c[middle] = c[last];
    c[last] = pivot;
    int64_t store = first;
    for (int64_t i = first; i < last; ++i) {
      if (c[i]->priority > pivot->priority) {
        hxGameEntityComponent* swap = c[i];
        c[i] = c[store];
        c[store] = swap;
        ++store;
      }
    }
    c[last] = c[store];
    c[store] = pivot;
    sortComponents(first, store - 1);
    first = store + 1;
  }
}

void hxGameEntity::endAddingComponents() {
  // With no components last is -1 and the sort does nothing.
  sortComponents(0, static_cast<int64_t>(components.size) - 1);
  for (hxGameEntityComponent* component : components) component->endAddingComponent(heap);
  if (!(flags & FlagJoints)) return;
  hxGameEntityAttribute* remaps = getAttribute(hxTagJointRemaps);
  hxGameEntityAttribute* level = getAttribute(hxTagJointLevel);
  if (remaps && level) {
    // The joint level becomes the first LOD that has a remap pointer set.
    for (uint32_t lod = 0; lod < LODNum; ++lod) {
      if (remaps->data.pointers[lod]) {
        level->data.words[0] = lod;
        break;
      }
    }
  }
  refreshJointTransforms();
}

void hxGameEntity::levelLoaded(hxGameLevel* level) {
  for (hxGameEntityComponent* component : components) component->levelLoaded(level);
  const uint32_t children = getNumOfChild();
  for (uint32_t i = 0; i < children; ++i) getChild(i)->levelLoaded(level);
}

// True when the entity's handle has changed since the loop began, or when a home world was given
// and the entity now reports another world.
bool hxGameEntity::leftDuringCall(uint32_t live, const hxGameWorld* home) const {
  return handle != live || (home && getWorld() != home);
}

void hxGameEntity::postUpdate(hxTimer* timer, hxGfxCamera* camera) {
  // The handle and world are taken before the loop. If a component destroys or moves the entity,
  // the remaining components and the joint refresh are skipped.
  const uint32_t live = handle;
  const hxGameWorld* home = getWorld();
  for (uint64_t i = 0; i < components.size; ++i) {
    // Skips a component whose type leaves postUpdate as the base's empty operation.
    if (!(components[i]->phases & PhasePostUpdate)) continue;
    components[i]->postUpdate(timer, camera);
    if (leftDuringCall(live, home)) return;
  }
  if (flags & FlagJoints) refreshJointTransforms();
}

// Longest record name: '_', a 63-character name, ':', four tag characters and the NUL.
static constexpr uint64_t kRecordNameSize = 1 + hxEntityNameMaxLength + 1 + 4 + 1;

void hxGameEntity::saveState(hxGameWorldSaveLoader* store) {
  for (hxGameEntityComponent* component : components) {
    if (!component->canSaveLoadState()) continue;
    char name[kRecordNameSize];
    // A name that cannot be formatted skips the component without a message; a null record from
    // createEntry skips it too.
    if (!hxGameWorldSaveLoader::formatRecordName(name, sizeof(name), getName(), component->tag)) continue;
    if (hxGameWorldSaveLoaderEntry* record = store->createEntry(name)) component->saveState(record);
  }
}

void hxGameEntity::loadState(hxGameWorldSaveLoader* store, float value) {
  for (hxGameEntityComponent* component : components) {
    if (!component->canSaveLoadState()) continue;
    char name[kRecordNameSize];
    if (!hxGameWorldSaveLoader::formatRecordName(name, sizeof(name), getName(), component->tag)) continue;
    hxGameWorldSaveLoaderEntry* record = store->findEntry(name);
    // A missing record is logged, and loading goes on with the next component.
    if (!record) {
      hxLogStub("no saved state '%s'\n", name);
      continue;
    }
    component->loadState(record, value);
  }
}
