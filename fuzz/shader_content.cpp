/*
 * Builds, on its first call, the render caches that the shader-set and model harnesses share.
 * Before that, it writes the valid shader set and the model files to the drive. Each later cache
 * is handed the earlier ones it reads through, so the order of construction matters.
 */
#include "fuzz/shader_content.h"

#include <string>
#include <vector>

#include "fuzz/seeds.h"

FuzzShaderContent& fuzzShaderContent() {
  static FuzzShaderContent* content = [] {
    FuzzContent& files = fuzzContent();
    for (const FuzzSeed& file : fuzzShaderSetFiles()) files.write(file.name, file.bytes.data(), file.bytes.size());
    for (const FuzzSeed& file : fuzzModelFiles()) files.write(file.name, file.bytes.data(), file.bytes.size());
    FuzzShaderContent* c = new FuzzShaderContent;
    c->shaders.init(&files.files, fuzzHeap(), files.device);
    c->textures.init(&files.files, fuzzHeap(), files.device);
    c->sets.init(&files.files, fuzzHeap(), files.device, &c->shaders, &c->textures, 1);
    c->models.init(&files.files, fuzzHeap(), files.device);
    // Lists name sets, renderables name sets, models and lists, and LOD tables name renderables;
    // each loader gets those caches.
    c->lists = {&c->sets, &files.files, fuzzHeap()};
    c->renderables = {&c->sets, &c->models, &c->lists, &files.files, fuzzHeap()};
    c->lodTables = {&c->renderables, &files.files, fuzzHeap()};
    return c;
  }();
  return *content;
}
