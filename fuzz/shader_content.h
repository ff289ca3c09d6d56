// The render caches over the harnesses' drive, with one valid shader-set description
// ("engine/shaders/a.set", its variant shaders and a texture) that lists may name, and one
// model with its renderable descriptions (fuzzModelFiles) that descriptions may name.
#pragma once
#include "engine/render/model.h"
#include "engine/render/renderable.h"
#include "engine/render/shader_cache.h"
#include "engine/render/shader_set.h"
#include "engine/render/texture_cache.h"
#include "fuzz/support.h"

struct FuzzShaderContent {
  hxShaderCache shaders;
  hxTextureCache textures;
  hxShaderSetCache sets;
  hxModelCache models;
  hxShaderSetListContext lists;
  hxRenderableLoader renderables;
  hxLodTableLoader lodTables;
};
FuzzShaderContent& fuzzShaderContent();
