// GameEntityManager and GameEntity. Entities reach scripts as handles (pushed signed, except the
// parent's), components as light userdata. A handle that names no live entity, a null manager, a
// tag that is no string, a missing attribute or a missing transform gives the function's
// fallback (kFallbacks) or no effect; the last three are logged.
#include <cstring>

#include "engine/core/fourcc.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/framework/entity_manager.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/entity_access.h"

namespace {

using Manager = hxGameEntityManager;
// As a signed value this is -65536. Returned through the unsigned getParent it reads as
// 4294901760, which is why kFallbacks lists both spellings.
constexpr int32_t kNoEntity = int32_t(0xFFFF0000u);
// Properties hold 2 * 16 = 32 slots. That fits a full root-motion table of 16 (clip, key) pairs as
// well as the 11 slots of a directional light.
constexpr uint32_t kMaxClipPairs = 16;

// Every native that takes a handle resolves it here first, so a stale handle or a null manager
// turns into a null entity in one place.
hxGameEntity* entityOf(Manager* m, uint32_t handle) { return hxScriptEntity(m, handle); }

// The tag of a tag text; false (logged) when the argument was no string.
bool tagOf(const char* text, uint32_t* tag) {
  if (!text) {
    hxLogStub("script: a tag that is not a string\n");
    return false;
  }
  *tag = hxFourCC(text);
  return true;
}

// The live entity's attribute of tag; null when the entity is stale or the tag no string, and
// null (logged) when the tag is missing and quiet is false.
hxGameEntityAttribute* attributeOf(hxGameEntity* e, const char* text, bool quiet = false) {
  uint32_t tag;
  // A stale entity returns null quietly; only a non-string tag is logged, by tagOf.
  if (!e || !tagOf(text, &tag)) return nullptr;
  hxGameEntityAttribute* block = e->getAttribute(tag);
  // quiet is true for the string and try-getters, which push their own fallback. '%.4s' prints at
  // most four characters of the tag text.
  if (!block && !quiet) hxLogStub("script: entity '%s' has no attribute '%.4s'\n", e->getName(), text);
  return block;
}

// The live entity's world transform; null for a stale handle, and null (logged) without one.
Matrix4x4* transformOf(Manager* m, uint32_t handle) {
  // A stale handle returns null without a log, matching the other getters' quiet fallback.
  hxGameEntity* e = entityOf(m, handle);
  if (!e) return nullptr;
  Matrix4x4* x = e->getWorldTransform();
  if (!x) hxLogStub("script: entity '%s' has no transform\n", e->getName());
  return x;
}

// ---- creation ----

int32_t createGameEntityFromInfo(Manager* m, const char* name, hxScriptUserData record) {
  // The record is the pointer getGameEntitiyInfo returns. Its first word is the template hash,
  // read below.
  const auto* info = static_cast<const uint32_t*>(hxScriptObjectOf(
      record, hxScriptKindEntityInfo, "GameEntityManager", "createGameEntityFromInfo", "an entity info record"));
  if (!m || !name || !info) {
    hxLogStub("script: createGameEntityFromInfo needs a manager, a name and an info record\n");
    return kNoEntity;
  }
  const uint32_t hash = *info;
  auto* cached = m->templates.find(hash);
  if (!cached) {
    hxLogStub("script: no cached entity template %08x for '%s'\n", hash, name);
    return kNoEntity;
  }
  // A hash already listed in m->instancing is refused, so a template cannot start a new entity
  // while its own instancing is under way.
  for (uint32_t instanced : m->instancing)
    if (instanced == hash) {
      hxLogStub("script: template %08x is already being instanced here; '%s' is not made\n", hash, name);
      return kNoEntity;
    }
  hxEntityTemplate* t = cached->value;
  // The template's use count is raised before the entity exists. On the failure path below,
  // releaseEntityFile gives that use back, so the count stays balanced on both paths.
  ++cached->referenceCount;
  hxGameEntity* e = m->createEntity(name, t->dynamic);
  if (!e) {
    m->releaseEntityFile(hash);
    return kNoEntity;
  }
  // fileHash is set before instantiation, so the entity carries the hash from the start.
  e->fileHash = hash;  // destroying the entity gives its use back
  m->instantiateEntityFile(t, e, nullptr, nullptr, nullptr);
  // The handle is pushed signed, like every other creator here.
  return int32_t(e->handle);
}

int32_t createGameEntityFromFile(Manager* m, const char* name, const char* path) {
  if (!m || !name || !path) {
    hxLogStub("script: createGameEntityFromFile needs a manager, a name and a path\n");
    return kNoEntity;
  }
  hxGameEntity* e = m->createEntityFromFile(name, path, nullptr, nullptr, nullptr);
  // A failed load gives kNoEntity; createEntityFromFile does its own reporting, if any.
  return e ? int32_t(e->handle) : kNoEntity;
}

int32_t createGameEntity(Manager* m, const char* name, bool dynamic) {
  if (!m || !name) {
    hxLogStub("script: createGameEntity needs a manager and a name\n");
    return kNoEntity;
  }
  // The script bool reaches createEntity as the integer 1 or 0.
  hxGameEntity* e = m->createEntity(name, dynamic ? 1 : 0);
  return e ? int32_t(e->handle) : kNoEntity;
}

void destroyGameEntity(Manager* m, uint32_t handle) {
  // A stale handle or null manager is ignored without a log, unlike the creators, which log
  // missing arguments.
  if (entityOf(m, handle)) m->destroyEntity(handle);
}

// A component's property record, built on the stack.
struct Properties {
  // values and kinds are parallel arrays, and count is the next free slot. The writers do not
  // check count, so each creator must write no more than 2 * kMaxClipPairs entries.
  uint64_t values[2 * kMaxClipPairs];
  uint32_t kinds[2 * kMaxClipPairs];
  uint32_t count = 0;

  // A missing string stays a string property without characters, which components refuse.
  void text(const char* s) {
    // The string's address is stored as an integer. The characters must stay alive until init has
    // read them.
    values[count] = reinterpret_cast<uintptr_t>(s);
    kinds[count++] = PropertyString;
  }
  void word(uint32_t v) {
    values[count] = v;
    // Kind 0 marks a plain 32-bit word, as opposed to PropertyString.
    kinds[count++] = 0;
  }
  void real(float v) {
    uint32_t bits;
    // The float's bit pattern is stored as a word of kind 0, so 1.0f travels as 0x3F800000 and the
    // component must read it back as a float.
    std::memcpy(&bits, &v, 4);
    word(bits);
  }
};

hxGameEntityComponent* create(Manager* m, uint32_t type, const char* tagText, const Properties& p) {
  uint32_t tag;
  // A null manager is logged here, while a bad tag is logged inside tagOf.
  if (!m) {
    hxLogStub("script: a component creator without an entity manager\n");
    return nullptr;
  }
  if (!tagOf(tagText, &tag)) return nullptr;
  hxGameEntityComponent* c = m->createComponent(type, tag);
  // init runs only when createComponent succeeded. The component comes back with no owner; it must
  // either join an entity through gameEntityAddComponent or be freed through
  // destroyGameEntityComponent.
  if (c) c->init(m->engineSystems, m->heap, p.values, p.kinds, p.count);
  return c;
}

hxGameEntityComponent* createMesh(Manager* m, const char* path, const char* tag) {
  Properties p;
  p.text(path);
  return create(m, TypeMesh, tag, p);
}

hxGameEntityComponent* createDirectionalLight(Manager* m, const Vector3* colour, bool a, float shadowDistance,
                                              float fadeOut, float alpha, bool b, float backOff, float e,
                                              const char* tag) {
  Properties p;
  // The order of the 11 properties below is the layout init reads, so inserting or reordering one
  // shifts every later value. Bools travel as words 1 or 0.
  p.word(0);  // the directional kind
  p.real(colour->x);
  p.real(colour->y);
  p.real(colour->z);
  p.word(a);
  p.real(shadowDistance);
  p.real(fadeOut);
  p.real(alpha);
  p.word(b);
  p.real(backOff);
  p.real(e);
  return create(m, TypeLight, tag, p);
}

hxGameEntityComponent* createSkeletalMesh(Manager* m, const char* path, int32_t mode, bool flag, const char* tag) {
  Properties p;
  p.text(path);
  // The mode is reinterpreted as unsigned, so -1 arrives as 0xFFFFFFFF.
  p.word(uint32_t(mode));
  p.word(flag);
  return create(m, TypeSkeletalMesh, tag, p);
}

// One native is instantiated per Type, and each writes two properties: the path, then the level as
// a word.
template <uint32_t Type>
hxGameEntityComponent* createWithLod(Manager* m, const char* path, int32_t lod, const char* tag) {
  Properties p;
  p.text(path);
  p.word(uint32_t(lod));
  return create(m, Type, tag, p);
}

// Like createWithLod but with the path as the only property.
template <uint32_t Type>
hxGameEntityComponent* createWithPath(Manager* m, const char* path, const char* tag) {
  Properties p;
  p.text(path);
  return create(m, Type, tag, p);
}

hxGameEntityComponent* createCamera(Manager* m, float fieldOfView, float nearDistance, float farDistance,
                                    const char* tag) {
  Properties p;
  // The script passes degrees; 0.017453292 is pi / 180, so 90 becomes about 1.5707963 radians. The
  // near and far distances pass unchanged.
  p.real(fieldOfView * 0.017453292f);
  p.real(nearDistance);
  p.real(farDistance);
  return create(m, TypeCamera, tag, p);
}

// Pushes the j-th (key, value) pair of a fresh traversal of the table at index, as copies that
// may be converted in place; false when the table has fewer pairs.
bool pushPair(lua_State* L, int table, uint32_t j) {
  // Each call restarts the traversal from nil, so fetching all n pairs costs about n * n / 2
  // lua_next steps. This is acceptable only because callers stop at kMaxClipPairs. table must be
  // an absolute index, since values are pushed before it is used.
  lua_pushnil(L);
  for (uint32_t i = 0;; ++i) {
    // When the table runs out, lua_next has already popped the key, so the stack is back where it
    // started.
    if (!lua_next(L, table)) return false;
    if (i == j) break;
    lua_pop(L, 1);
  }
  // After this line and the next, the stack holds key, value, key copy, value copy. The two
  // removes then drop the originals, so converting the copies with lua_tolstring cannot disturb a
  // later lua_next.
  lua_pushvalue(L, -2);
  lua_pushvalue(L, -2);
  lua_remove(L, -3);
  lua_remove(L, -3);
  return true;
}

// The property strings stay on the stack (as the converted copies) until init has run.
int createAnimRootMotion(lua_State* L, Manager* m, hxScriptValue table, const char* tag) {
  // A non-table argument or a null manager still returns one value: a null light userdata.
  if (!m || !lua_istable(L, table.index)) {
    hxLogStub("script: createGameEntityComponentAnimRootMotion needs a manager and a clip table\n");
    lua_pushlightuserdata(L, nullptr);
    return 1;
  }
  lua_pushvalue(L, table.index);
  // A registry reference keeps the table alive until after create; it is released just below.
  const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
  uint32_t count = 0;
  lua_pushnil(L);
  // The first pass only counts entries; each value is popped and the key is left for the next
  // lua_next.
  while (lua_next(L, table.index)) {
    lua_pop(L, 1);
    ++count;
  }
  if (count > kMaxClipPairs) {
    hxLogStub("script: a root-motion clip table of %u entries; the entries past %u are refused\n", count,
              kMaxClipPairs);
    // Only the first 16 pairs in lua_next order are used, so a table of 20 loses 4 entries. Which
    // ones are lost depends on traversal order, which is not insertion order.
    count = kMaxClipPairs;
  }
  // Each pair leaves two converted copies on the stack until return, hence two slots per pair plus
  // slack for the traversal.
  luaL_checkstack(L, int(2 * count) + 4, "root-motion clips");
  Properties p;
  for (uint32_t j = 0; j < count && pushPair(L, table.index, j); ++j) {
    // Each pair adds two entries: the value as text, then the key as a tag word. A key that is
    // neither string nor number becomes tag 0.
    p.text(lua_tolstring(L, -1, nullptr));
    const char* key = lua_tolstring(L, -2, nullptr);
    p.word(key ? hxFourCC(key) : 0);
  }
  hxGameEntityComponent* c = create(m, TypeAnimRootMotion, tag, p);
  luaL_unref(L, LUA_REGISTRYINDEX, reference);
  // The component pointer is pushed even when create failed, so a script can receive a null light
  // userdata.
  lua_pushlightuserdata(L, c);
  return 1;
}

// A component still in an entity's list is refused: the entity would release it again.
void destroyGameEntityComponent(Manager* m, hxGameEntityComponent* c) {
  // A null manager returns silently; a bad component is logged by hxScriptComponent.
  if (!m || !hxScriptComponent(c, nullptr, 0, "destroyGameEntityComponent")) return;
  if (c->owner) {
    hxLogStub("script: a component of entity '%s' is not destroyed; the entity owns it\n", c->owner->getName());
    return;
  }
  // Only an unowned component reaches freeComponent, so the caller's pointer must not be used
  // after this.
  m->freeComponent(c);
}

// The begin call has no effect; only the end call acts on the entity.
void beginAddComponent(Manager*, uint32_t) {}

// A component that already has an owner is refused: two entities would release it.
void addComponent(Manager* m, uint32_t handle, hxGameEntityComponent* c) {
  hxGameEntity* e = entityOf(m, handle);
  if (!e || !hxScriptComponent(c, nullptr, 0, "gameEntityAddComponent")) return;
  if (c->owner) {
    hxLogStub("script: the component already belongs to entity '%s'\n", c->owner->getName());
    return;
  }
  // The component's owner check above keeps this call to components that belong to no entity yet.
  e->addComponent(c);
}

void endAddComponent(Manager* m, uint32_t handle) {
  // A stale handle is ignored without a log.
  if (hxGameEntity* e = entityOf(m, handle)) e->endAddingComponents();
}

// ---- attributes ----

void addString(Manager* m, uint32_t handle, const char* text, const char* value) {
  uint32_t tag;
  hxGameEntity* e = entityOf(m, handle);
  if (!e || !tagOf(text, &tag)) return;
  // A non-string value is refused after the tag is accepted, and the log names the tag.
  if (!value) {
    hxLogStub("script: attribute '%.4s' without a string value\n", text);
    return;
  }
  e->addAttributeString(tag, value);
}

void addVector3(Manager* m, uint32_t handle, const char* text, const Vector3* v) {
  uint32_t tag;
  // The vector is dereferenced and passed by value; a stale handle or bad tag adds nothing.
  if (hxGameEntity* e = entityOf(m, handle); e && tagOf(text, &tag)) e->addAttributeVector3(tag, *v);
}

void addMatrix4x4(Manager* m, uint32_t handle, const char* text, const Matrix4x4* v) {
  uint32_t tag;
  if (hxGameEntity* e = entityOf(m, handle); e && tagOf(text, &tag)) e->addAttributeMatrix4x4(tag, *v);
}

void addF32(Manager* m, uint32_t handle, const char* text, float v) {
  uint32_t tag;
  if (hxGameEntity* e = entityOf(m, handle); e && tagOf(text, &tag)) e->addAttributeF32(tag, v);
}

void addS32(Manager* m, uint32_t handle, const char* text, int32_t v) {
  uint32_t tag;
  if (hxGameEntity* e = entityOf(m, handle); e && tagOf(text, &tag)) e->addAttributeS32(tag, v);
}

void addHash32(Manager* m, uint32_t handle, const char* text, const char* value) {
  uint32_t tag;
  hxGameEntity* e = entityOf(m, handle);
  if (!e || !tagOf(text, &tag)) return;
  if (!value) {
    hxLogStub("script: attribute '%.4s' without a string to hash\n", text);
    return;
  }
  // The attribute stores the 32-bit FNV-1a hash of the text, not the text.
  // gameEntityGetAttributeHash32 reads it back through getAttributeS32, so 0xFFFFFFFF comes back
  // as -1.
  const uint32_t hash = hxHashFnv1a(value);
  e->addAttribute(tag, AttributeHash32, &hash, 4);
}

void* getWorld(Manager* m, uint32_t handle) {
  hxGameEntity* e = entityOf(m, handle);
  // Returned as a plain pointer, so scripts receive the world as light userdata.
  return e ? e->getWorld() : nullptr;
}

const char* getName(Manager* m, uint32_t handle) {
  hxGameEntity* e = entityOf(m, handle);
  return e ? e->getName() : "";
}

Matrix4x4 getWorldTransform(Manager* m, uint32_t handle) {
  const Matrix4x4* x = transformOf(m, handle);
  // A live entity without a transform also gets identity, after transformOf has logged.
  return x ? *x : hxMatrix4x4Identity();
}

Vector3 row(Manager* m, uint32_t handle, int r, Vector3 fallback) {
  const Matrix4x4* x = transformOf(m, handle);
  // Row r is the element run 4r to 4r+2, so r = 3 reads m[12], m[13] and m[14], the same slots
  // setPosition writes. Each fallback is the matching row of the identity matrix.
  return x ? Vector3{x->m[4 * r], x->m[4 * r + 1], x->m[4 * r + 2]} : fallback;
}
Vector3 getPosition(Manager* m, uint32_t h) { return row(m, h, 3, {0, 0, 0}); }
Vector3 getForward(Manager* m, uint32_t h) { return row(m, h, 2, {0, 0, 1}); }
Vector3 getUp(Manager* m, uint32_t h) { return row(m, h, 1, {0, 1, 0}); }
Vector3 getRight(Manager* m, uint32_t h) { return row(m, h, 0, {1, 0, 0}); }

// A block read as text ends at its first zero byte or at the block's end.
void pushText(lua_State* L, const hxGameEntityAttribute* block) {
  // The search is bounded by the block's data size, so a block with no zero byte is read in full
  // rather than past its end.
  const void* end = std::memchr(block->data.bytes, 0, sizeof block->data.bytes);
  const size_t length = end ? size_t(static_cast<const uint8_t*>(end) - block->data.bytes) : sizeof block->data.bytes;
  lua_pushlstring(L, reinterpret_cast<const char*>(block->data.bytes), length);
}

int getAttributeString(lua_State* L, Manager* m, uint32_t handle, const char* text) {
  hxGameEntity* e = entityOf(m, handle);
  if (!e) {
    // A stale handle gives an empty string, while a live entity without the attribute gives nil.
    // tryGetAttributeString gives an empty string in both cases.
    lua_pushstring(L, "");
  } else if (const hxGameEntityAttribute* block = attributeOf(e, text, true)) {
    pushText(L, block);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

Vector3 getAttributeVector3(Manager* m, uint32_t handle, const char* text) {
  const hxGameEntityAttribute* b = attributeOf(entityOf(m, handle), text);
  // The first three float slots are read whatever the block holds; a missing block is logged and
  // gives (0, 0, 0).
  return b ? Vector3{b->data.floats[0], b->data.floats[1], b->data.floats[2]} : Vector3{0, 0, 0};
}

Matrix4x4 getAttributeMatrix4x4(Manager* m, uint32_t handle, const char* text) {
  const hxGameEntityAttribute* b = attributeOf(entityOf(m, handle), text);
  return b ? b->data.matrix : hxMatrix4x4Identity();
}

float getAttributeF32(Manager* m, uint32_t handle, const char* text) {
  const hxGameEntityAttribute* b = attributeOf(entityOf(m, handle), text);
  return b ? b->data.floats[0] : 0.0f;
}

int32_t getAttributeS32(Manager* m, uint32_t handle, const char* text) {
  const hxGameEntityAttribute* b = attributeOf(entityOf(m, handle), text);
  // The first word is reinterpreted as signed. This native also serves
  // gameEntityGetAttributeHash32.
  return b ? int32_t(b->data.words[0]) : 0;
}

int tryGetAttributeString(lua_State* L, Manager* m, uint32_t handle, const char* text) {
  // Stale handle, bad tag and missing attribute all give an empty string; only a bad tag is
  // logged.
  if (const hxGameEntityAttribute* b = attributeOf(entityOf(m, handle), text, true)) pushText(L, b);
  else lua_pushstring(L, "");
  return 1;
}

int tryGetAttributeS32(lua_State* L, Manager* m, uint32_t handle, const char* text) {
  // A missing value is signalled by a null light userdata, not 0, so scripts can tell a stored 0
  // from absence.
  if (const hxGameEntityAttribute* b = attributeOf(entityOf(m, handle), text, true)) lua_pushnumber(L, int32_t(b->data.words[0]));
  else lua_pushlightuserdata(L, nullptr);
  return 1;
}

// The blocks whose words the engine reads as addresses, counts or indices take no float.
bool engineOwned(uint32_t tag) {
  // The listed tags cover the world, parent and child links and the joint blocks. setAttributeF32
  // refuses every one of them.
  switch (tag) {
    case hxTagWorld: case hxTagParentLink: case hxTagChildren: case hxTagMoreChildren: case hxTagJointNames:
    case hxTagJointTransforms: case hxTagJointCounts: case hxTagJointRemaps: case hxTagJointLevel:
    case hxTagJointSpace:
      return true;
    default:
      return false;
  }
}

void setAttributeF32(Manager* m, uint32_t handle, const char* text, float v) {
  hxGameEntityAttribute* b = attributeOf(entityOf(m, handle), text);
  if (!b) return;
  // The check uses the block's own tag, which getAttribute found for the given text.
  if (engineOwned(b->tag)) {
    hxLogStub("script: attribute '%.4s' is the engine's; no float is written into it\n", text);
    return;
  }
  // Only the first float slot is overwritten; the rest of the block is left as it was.
  b->data.floats[0] = v;
}

// ---- components ----

uint32_t getNumOfComponent(Manager* m, uint32_t handle) {
  hxGameEntity* e = entityOf(m, handle);
  // A stale handle reports zero components.
  return e ? uint32_t(e->components.size) : 0;
}

hxGameEntityComponent* getComponentByIdx(Manager* m, uint32_t handle, uint32_t index) {
  hxGameEntity* e = entityOf(m, handle);
  if (!e) return nullptr;
  // Valid indices run from 0 to size - 1. An out-of-range index on a live entity is logged, while
  // a stale handle is not.
  if (index >= e->components.size) {
    hxLogStub("script: entity '%s' has no component %u\n", e->getName(), index);
    return nullptr;
  }
  return e->components[index];
}

hxGameEntityComponent* getComponent(Manager* m, uint32_t handle, const char* text) {
  uint32_t tag;
  hxGameEntity* e = entityOf(m, handle);
  // Lookup by tag goes through the entity's own getComponent; a bad tag is logged by tagOf.
  return e && tagOf(text, &tag) ? e->getComponent(tag) : nullptr;
}

// ---- transforms and hierarchy ----

void setWorldTransform(Manager* m, uint32_t handle, const Matrix4x4* x) {
  // transformOf logs a live entity that has no transform, and the entity is then resolved again
  // for the write.
  if (transformOf(m, handle)) entityOf(m, handle)->setWorldTransform(*x);
}

void setPosition(Manager* m, uint32_t handle, const Vector3* p) {
  const Matrix4x4* x = transformOf(m, handle);
  if (!x) return;
  // The whole matrix is copied and only the translation slots 12 to 14 change, so rotation and
  // scale are kept. The result is written back through setWorldTransform rather than in place.
  Matrix4x4 moved = *x;
  moved.m[12] = p->x;
  moved.m[13] = p->y;
  moved.m[14] = p->z;
  entityOf(m, handle)->setWorldTransform(moved);
}

uint32_t getNumOfChild(Manager* m, uint32_t handle) {
  hxGameEntity* e = entityOf(m, handle);
  return e ? e->getNumOfChild() : 0;
}

int32_t getChild(Manager* m, uint32_t handle, uint32_t index) {
  hxGameEntity* e = entityOf(m, handle);
  // The index is not checked here; the entity's getChild answers null past the last child.
  hxGameEntity* child = e ? e->getChild(index) : nullptr;  // null past the last child
  if (e && !child) hxLogStub("script: entity '%s' has no child %u\n", e->getName(), index);
  // The child's handle is pushed signed, like kNoEntity on failure.
  return child ? int32_t(child->handle) : kNoEntity;
}

void attachChild(Manager* m, uint32_t parent, const char* joint, uint32_t child, const Matrix4x4* offset) {
  hxGameEntity* p = entityOf(m, parent);
  hxGameEntity* c = entityOf(m, child);
  // Both handles must be live, and a stale one on either side is ignored without a log.
  if (!p || !c) return;
  if (!joint) {
    hxLogStub("script: gameEntityAttachChild without a joint name\n");
    return;
  }
  // The offset matrix is dereferenced and passed by value together with the joint name.
  p->attachChild(joint, c, *offset);
}

void detachChild(Manager* m, uint32_t parent, uint32_t child) {
  hxGameEntity* p = entityOf(m, parent);
  hxGameEntity* c = entityOf(m, child);
  if (p && c) p->detachChild(c);
}

bool hasParent(Manager* m, uint32_t handle) {
  hxGameEntity* e = entityOf(m, handle);
  // This tests the FlagParent bit and does not call getParent, so it follows the flag.
  return e && (e->flags & FlagParent);
}

uint32_t getParent(Manager* m, uint32_t handle) {
  hxGameEntity* e = entityOf(m, handle);
  hxGameEntity* p = e ? e->getParent() : nullptr;
  // This is returned unsigned, so a failure reaches scripts as 4294901760, not -65536.
  return p ? p->handle : uint32_t(kNoEntity);
}

Matrix4x4 getParentTransform(Manager* m, uint32_t handle) {
  hxGameEntity* e = entityOf(m, handle);
  // The matrix comes from the parent's joint, as computed by getParentJointMatrix.
  return e ? e->getParentJointMatrix() : hxMatrix4x4Identity();
}

Matrix4x4 getParentOffset(Manager* m, uint32_t handle) {
  hxGameEntity* e = entityOf(m, handle);
  const hxGameEntityAttribute* b = e ? e->getAttribute(hxTagParentOffset) : nullptr;
  // An entity with no hxTagParentOffset attribute reads identity.
  return b ? b->data.matrix : hxMatrix4x4Identity();
}

void setParentOffset(Manager* m, uint32_t handle, const Matrix4x4* offset) {
  hxGameEntity* e = entityOf(m, handle);
  if (!e) return;
  hxGameEntityAttribute* b = e->getAttribute(hxTagParentOffset);
  // Only an existing offset block is overwritten; none is created here.
  if (!b) {
    hxLogStub("script: entity '%s' is attached to nothing; no offset is set\n", e->getName());
    return;
  }
  b->data.matrix = *offset;
}

bool isValid(Manager* m, uint32_t handle) { return entityOf(m, handle) != nullptr; }

// The named joint of the active level, or null: a stale handle, no joints, an active level
// outside the entity's columns, a missing name or no such joint.
const hxDualQuat* activeJoint(Manager* m, uint32_t handle, const char* name) {
  hxGameEntity* e = entityOf(m, handle);
  // The active level is the first word of the hxTagJointLevel block.
  const hxGameEntityAttribute* active = e ? e->getAttribute(hxTagJointLevel) : nullptr;
  if (!active || !name) return nullptr;
  const uint32_t lod = active->data.words[0];
  char* const* names = e->getJointNames(lod);
  const hxDualQuat* poses = e->getJointTransforms(lod);
  // Names and poses come from the same level's arrays, so index i in one matches index i in the
  // other.
  if (!names || !poses) return nullptr;
  const uint32_t n = e->getJointCount(lod);
  for (uint32_t i = 0; i < n; ++i)
    if (std::strcmp(names[i], name) == 0) return &poses[i];
  return nullptr;
}

Vector3 getJointTranslation(Manager* m, uint32_t handle, const char* name) {
  const hxDualQuat* q = activeJoint(m, handle, name);
  if (!q) return {0, 0, 0};
  const Matrix4x4 x = hxDualQuat::toMatrix(*q);
  // The translation sits in the same slots getPosition reads from a world transform.
  return {x.m[12], x.m[13], x.m[14]};
}

Matrix4x4 getJointTransform(Manager* m, uint32_t handle, const char* name) {
  const hxDualQuat* q = activeJoint(m, handle, name);
  return q ? hxDualQuat::toMatrix(*q) : hxMatrix4x4Identity();
}

void saveState(Manager* m, uint32_t handle, hxGameWorldSaveLoader* store) {
  hxGameEntity* e = entityOf(m, handle);
  if (!e) return;
  if (!store) {
    hxLogStub("script: gameEntitySaveState without a record store\n");
    return;
  }
  // A null store is logged once the handle has proved live.
  e->saveState(store);
}

void loadState(Manager* m, uint32_t handle, hxGameWorldSaveLoader* store, float value) {
  hxGameEntity* e = entityOf(m, handle);
  if (!e) return;
  if (!store) {
    hxLogStub("script: gameEntityLoadState without a record store\n");
    return;
  }
  // value is passed through unchanged to the entity's loadState.
  e->loadState(store, value);
}

// Several script names share one native: gameEntityGetAttributeHash32 uses getAttributeS32, and
// the AnimLayers and PhysicsRigidBody creators share createWithLod.
const hxScriptFunction kManagerFunctions[] = {
    {"createGameEntityFromInfo", hxScriptFn<createGameEntityFromInfo>},
    {"createGameEntityFromFile", hxScriptFn<createGameEntityFromFile>},
    {"createGameEntity", hxScriptFn<createGameEntity>},
    {"destroyGameEntity", hxScriptFn<destroyGameEntity>},
    {"createGameEntityComponentMesh", hxScriptFn<createMesh>},
    {"createGameEntityComponentDirectionalLight", hxScriptFn<createDirectionalLight>},
    {"createGameEntityComponentSkeletalMesh", hxScriptFn<createSkeletalMesh>},
    {"createGameEntityComponentAnimLayers", hxScriptFn<createWithLod<TypeAnimLayers>>},
    {"createGameEntityComponentPhysicsRigidBody", hxScriptFn<createWithLod<TypePhysicsRigidBody>>},
    {"createGameEntityComponentPhysicsTriggerRegion", hxScriptFn<createWithPath<TypePhysicsTriggerRegion>>},
    {"createGameEntityComponentPhysicsCharacter", hxScriptFn<createWithPath<TypePhysicsCharacter>>},
    {"createGameEntityComponentPhysicsCollisionShape", hxScriptFn<createWithPath<TypePhysicsCollisionShape>>},
    {"createGameEntityComponentScript", hxScriptFn<createWithPath<TypeScript>>},
    {"createGameEntityComponentAnimRootMotion", hxScriptFn<createAnimRootMotion>},
    {"createGameEntityComponentCamera", hxScriptFn<createCamera>},
    {"destroyGameEntityComponent", hxScriptFn<destroyGameEntityComponent>},
    {"gameEntityBeginAddComponent", hxScriptFn<beginAddComponent>},
    {"gameEntityAddComponent", hxScriptFn<addComponent>},
    {"gameEntityEndAddComponent", hxScriptFn<endAddComponent>},
    {"gameEntityAddAttributeString", hxScriptFn<addString>},
    {"gameEntityAddAttributeVector3", hxScriptFn<addVector3>},
    {"gameEntityAddAttributeMatrix4x4", hxScriptFn<addMatrix4x4>},
    {"gameEntityAddAttributeF32", hxScriptFn<addF32>},
    {"gameEntityAddAttributeS32", hxScriptFn<addS32>},
    {"gameEntityAddAttributeHash32", hxScriptFn<addHash32>},
    {"gameEntityGetWorld", hxScriptFn<getWorld>},
    {"gameEntityGetName", hxScriptFn<getName>},
    {"gameEntityGetWorldTransform", hxScriptFn<getWorldTransform>},
    {"gameEntityGetPosition", hxScriptFn<getPosition>},
    {"gameEntityGetForward", hxScriptFn<getForward>},
    {"gameEntityGetUp", hxScriptFn<getUp>},
    {"gameEntityGetRight", hxScriptFn<getRight>},
    {"gameEntityGetAttributeString", hxScriptFn<getAttributeString>},
    {"gameEntityGetAttributeVector3", hxScriptFn<getAttributeVector3>},
    {"gameEntityGetAttributeMatrix4x4", hxScriptFn<getAttributeMatrix4x4>},
    {"gameEntityGetAttributeF32", hxScriptFn<getAttributeF32>},
    {"gameEntityGetAttributeS32", hxScriptFn<getAttributeS32>},
    {"gameEntityGetAttributeHash32", hxScriptFn<getAttributeS32>},
    {"gameEntityTryGetAttributeString", hxScriptFn<tryGetAttributeString>},
    {"gameEntityTryGetAttributeS32", hxScriptFn<tryGetAttributeS32>},
    {"gameEntitySetAttributeF32", hxScriptFn<setAttributeF32>},
    {"gameEntityGetNumOfComponent", hxScriptFn<getNumOfComponent>},
    {"gameEntityGetComponentByIdx", hxScriptFn<getComponentByIdx>},
    {"gameEntityGetComponent", hxScriptFn<getComponent>},
    {"gameEntitySetWorldTransform", hxScriptFn<setWorldTransform>},
    {"gameEntitySetPosition", hxScriptFn<setPosition>},
    {"gameEntityGetNumOfChild", hxScriptFn<getNumOfChild>},
    {"gameEntityGetChild", hxScriptFn<getChild>},
    {"gameEntityAttachChild", hxScriptFn<attachChild>},
    {"gameEntityDetachChild", hxScriptFn<detachChild>},
    {"gameEntityHasParent", hxScriptFn<hasParent>},
    {"gameEntityGetParent", hxScriptFn<getParent>},
    {"gameEntityGetParentTransform", hxScriptFn<getParentTransform>},
    {"gameEntityGetParentOffset", hxScriptFn<getParentOffset>},
    {"gameEntitySetParentOffset", hxScriptFn<setParentOffset>},
    {"gameEntityIsValid", hxScriptFn<isValid>},
    {"gameEntityGetJointTranslationInActiveLOD", hxScriptFn<getJointTranslation>},
    {"gameEntityGetJointTransformInActiveLOD", hxScriptFn<getJointTransform>},
    {"gameEntitySaveState", hxScriptFn<saveState>},
    {"gameEntityLoadState", hxScriptFn<loadState>},
};
const hxScriptConstant kManagerConstants[] = {
    hxScriptConstantPointer("gameEntityEventDispatcherFunc",
                            reinterpret_cast<void*>(&hxGameEntityManager::gameEntityEventDispatcherFunc)),
};
const hxScriptClassDesc kManager =
    hxScriptClassOf("GameEntityManager", kManagerFunctions, kManagerConstants, hxScriptClassDesc::ConstantsFirst);

// What each function taking a handle gives for a stale one.
const hxScriptFallback kFallbacks[] = {
    {"gameEntityGetWorld", "null"},
    {"gameEntityGetName", ""},
    {"gameEntityGetWorldTransform", "identity"},
    {"gameEntityGetPosition", "(0, 0, 0)"},
    {"gameEntityGetForward", "(0, 0, 1)"},
    {"gameEntityGetUp", "(0, 1, 0)"},
    {"gameEntityGetRight", "(1, 0, 0)"},
    {"gameEntityGetAttributeString", ""},
    {"gameEntityGetAttributeVector3", "(0, 0, 0)"},
    {"gameEntityGetAttributeMatrix4x4", "identity"},
    {"gameEntityGetAttributeF32", "0"},
    {"gameEntityGetAttributeS32", "0"},
    {"gameEntityGetAttributeHash32", "0"},
    {"gameEntityTryGetAttributeString", ""},
    {"gameEntityTryGetAttributeS32", "null"},
    {"gameEntityGetNumOfComponent", "0"},
    {"gameEntityGetComponentByIdx", "null"},
    {"gameEntityGetComponent", "null"},
    {"gameEntityGetNumOfChild", "0"},
    {"gameEntityGetChild", "-65536"},
    {"gameEntityHasParent", "false"},
    {"gameEntityGetParent", "4294901760"},
    {"gameEntityGetParentTransform", "identity"},
    {"gameEntityGetParentOffset", "identity"},
    {"gameEntityIsValid", "false"},
    {"gameEntityGetJointTranslationInActiveLOD", "(0, 0, 0)"},
    {"gameEntityGetJointTransformInActiveLOD", "identity"},
};

constexpr hxScriptConstant kLods[] = {
    hxScriptConstantInt("LODExtreme", LODExtreme), hxScriptConstantInt("LODHigh", LODHigh),
    hxScriptConstantInt("LODMid", LODMid),         hxScriptConstantInt("LODLow", LODLow),
    hxScriptConstantInt("LODNum", LODNum),         hxScriptConstantInt("LODCommon", LODCommon),
    hxScriptConstantInt("LODAllTypeNum", LODAllTypeNum),
};
// The descriptor is written out directly with no functions. The 7 must stay equal to the length of
// kLods.
const hxScriptClassDesc kEntity = {"GameEntity", nullptr, 0, kLods, 7, hxScriptClassDesc::ConstantsFirst};

}  // namespace

const hxScriptFallback* hxScriptEntityFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

// Binds the manager class, whose functions all take the manager as their first argument.
hxScriptClass* hxScriptBindGameEntityManagerCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kManager);
}
// Binds a class with constants only, the level-of-detail values.
hxScriptClass* hxScriptBindGameEntityCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kEntity);
}
