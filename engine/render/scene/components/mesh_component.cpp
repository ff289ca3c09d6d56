#include "engine/render/scene/components/mesh_component.h"

#include <cstring>

#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_manager.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/renderable.h"
#include "engine/render/scene/render_scene.h"

namespace {

void emptyTable(hxMeshLods* table) {
  std::memset(table, 0, sizeof(*table));
  for (float& threshold : table->thresholds) threshold = -1.0f;
}

// The list a node of table belongs to: the dynamic one when the description's flag bit 1 is set.
hxInlineArray<hxSceneNode*, 128>& listOf(hxRenderScene* scene, const hxMeshLods* table) {
  return (table->flags & 2u) ? scene->dynamicObjects : scene->staticObjects;
}

}  // namespace

// ---- Mesh ----

void hxGameEntityComponentMesh::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                     const uint32_t* kinds, uint32_t count) {
  priority = PriorityLow;
  gfxEngine = systems ? systems->gfxEngine : nullptr;
  if (!gfxEngine) {
    hxLogStub("mesh component: no graphics engine; the component stays inert\n");
    return;
  }
  hxLodTableLoader* loader = &gfxEngine->lodTables;
  lods = loader->heap ? static_cast<hxMeshLods*>(hxAlloc(loader->heap, sizeof(hxMeshLods))) : nullptr;
  if (!lods) {
    hxLogStub("mesh component: no room for a LOD table; the component stays inert\n");
    return;
  }
  emptyTable(lods);
  const char* name = stringProperty(values, kinds, count, 0);
  if (name) {
    hxRenderable::load(loader, name, lods);
  } else {
    hxLogStub("mesh component: no description name; the mesh draws nothing\n");
  }
  sceneNode = static_cast<hxSceneNode*>(hxAlloc(&gfxEngine->heapA, sizeof(hxSceneNode)));
  if (!sceneNode) {
    hxLogStub("mesh component: no room for a scene node; the component stays inert\n");
    return;
  }
  sceneNode->world = hxMatrix4x4Identity();
  sceneNode->lods = lods;
  sceneNode->flags = hxSceneNodeShown;
}

void hxGameEntityComponentMesh::release(hxGameEngineSystems*, hxHeap*) {
  if (sceneNode && (sceneNode->flags & hxSceneNodeInScene)) return;  // the scene still points at it
  if (sceneNode) {
    sceneNode->lods = nullptr;
    hxFree(&gfxEngine->heapA, sceneNode);
    sceneNode = nullptr;
  }
  if (lods) {
    hxReleaseMeshLods(gfxEngine->lodTables.renderables, lods);
    hxFree(gfxEngine->lodTables.heap, lods);
    lods = nullptr;
  }
}

void hxGameEntityComponentMesh::setWorldTransform(const Matrix4x4& world) {
  if (sceneNode) sceneNode->world = world;
}

void hxGameEntityComponentMesh::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  if (inert()) return;
  sceneNode->world = transform;
  enterScene(world);
}

void hxGameEntityComponentMesh::enterScene(hxGameWorld* world) {
  hxRenderScene* scene = world ? world->renderScene : nullptr;
  if (!scene) {
    hxLogStub("mesh component: the world has no render scene; the mesh is not registered\n");
    return;
  }
  scene->stampMeshLods(sceneNode);
  if (!listOf(scene, lods).pushBack(sceneNode)) {
    hxLogStub("mesh component: the scene's object list cannot grow; the mesh is not registered\n");
    return;
  }
  sceneNode->flags |= hxSceneNodeInScene;
}

void hxGameEntityComponentMesh::removeFromWorld(hxGameWorld* world) {
  if (inert()) return;
  hxRenderScene* scene = world ? world->renderScene : nullptr;
  if (scene) {
    auto& list = listOf(scene, lods);
    for (uint64_t i = 0; i < list.size; ++i) {
      if (list[i] != sceneNode) continue;
      // The level cells index staticObjects, so only the dynamic list may reorder.
      if (&list == &scene->dynamicObjects) {
        list.removeSwap(i);
      } else {
        list.removeAt(i);
      }
      break;
    }
  }
  sceneNode->flags &= ~uint32_t(hxSceneNodeInScene);
}

void hxGameEntityComponentMesh::postUpdate(hxTimer*, hxGfxCamera*) {
  const Matrix4x4* xfm = ownerTransform();
  if (sceneNode && xfm) sceneNode->world = *xfm;
}

uint32_t hxGameEntityComponentMesh::getQueryCategory() { return 1; }

// ---- OffsetedMesh ----

void hxGameEntityComponentOffsetedMesh::init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values,
                                             const uint32_t* kinds, uint32_t count) {
  hxGameEntityComponentMesh::init(systems, heap, values, kinds, count);
  const Matrix4x4 identity = hxMatrix4x4Identity();
  bool missing = false;
  for (uint32_t e = 0; e < 16; ++e) {
    const uint32_t index = 1 + e;
    // A string in a number's place counts as missing: its value is a pointer, not f32 bits.
    if (index >= count || !values || (kinds && kinds[index] == PropertyString)) {
      offset.m[e] = identity.m[e];
      missing = true;
      continue;
    }
    const uint32_t bits = static_cast<uint32_t>(values[index]);
    std::memcpy(&offset.m[e], &bits, sizeof(float));
  }
  if (missing)
    hxLogStub("offseted mesh component: %u properties, not 17 numbers; the offset takes the identity's elements\n",
              count);
  if (sceneNode) sceneNode->world = offset;
}

void hxGameEntityComponentOffsetedMesh::setWorldTransform(const Matrix4x4& world) {
  if (sceneNode) sceneNode->world = hxMatrix4x4Multiply(offset, world);
}

void hxGameEntityComponentOffsetedMesh::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  if (inert()) return;
  sceneNode->world = hxMatrix4x4Multiply(offset, transform);
  enterScene(world);
}

void hxGameEntityComponentOffsetedMesh::postUpdate(hxTimer*, hxGfxCamera*) {
  const Matrix4x4* xfm = ownerTransform();
  if (sceneNode && xfm) sceneNode->world = hxMatrix4x4Multiply(offset, *xfm);
}

void hxGameEntityComponentOffsetedMesh::setOffset(const Matrix4x4& newOffset) {
  if (sceneNode) {
    const Matrix4x4 inverse = hxMatrix4x4Inverse(offset);
    if (hxMatrix4x4IsFinite(inverse)) {
      sceneNode->world = hxMatrix4x4Multiply(newOffset, hxMatrix4x4Multiply(inverse, sceneNode->world));
    } else {
      // The node cannot be taken back to entity space: place it from the entity instead.
      const Matrix4x4* xfm = ownerTransform();
      sceneNode->world = xfm ? hxMatrix4x4Multiply(newOffset, *xfm) : newOffset;
      hxLogStub("offseted mesh component: the old offset has no finite inverse; the node is placed from the entity\n");
    }
  }
  offset = newOffset;
}

// ---- override and registration ----

void hxApplyMeshLightMapOverride(hxGameEngineSystems*, hxGameEntityComponent* component,
                                 const hxComponentOverride* override) {
  auto* mesh = static_cast<hxGameEntityComponentMesh*>(component);
  if (mesh->inert()) {
    hxLogStub("mesh light-map override: the component is inert; skipped\n");
    return;
  }
  const uint32_t slot = override->value.words[0];
  if (slot >= hxMeshLodSlots || !mesh->lods->lods[slot]) {
    hxLogStub("mesh light-map override: LOD slot %u holds no LOD; skipped\n", slot);
    return;
  }
  hxRenderableLod* lod = mesh->lods->lods[slot];
  lod->lightMapIndex = override->value.ints[1];
  for (int i = 0; i < 4; ++i) lod->lightMapCoords[i] = override->value.floats[2 + i];
}

void hxRenderSceneRegisterComponentTypes(hxGameEntityManager* manager) {
  manager->registerComponentType(TypeMesh, hxConstructComponent<hxGameEntityComponentMesh>);
  manager->registerComponentType(TypeOffsetedMesh, hxConstructComponent<hxGameEntityComponentOffsetedMesh>);
  hxGameWorldManager* worlds = manager->engineSystems ? manager->engineSystems->worldManager : nullptr;
  if (worlds) worlds->registerComponentOverride(OverrideMeshLightMap, TypeMesh, hxApplyMeshLightMapOverride);
}
