#include "fuzz/shader_content.h"

#include <string>
#include <vector>

#include "fuzz/seeds.h"

FuzzShaderContent& fuzzShaderContent() {
  static FuzzShaderContent* content = [] {
    FuzzContent& files = fuzzContent();
    for (const FuzzSeed& file : fuzzShaderSetFiles()) files.write(file.name, file.bytes.data(), file.bytes.size());
    FuzzShaderContent* c = new FuzzShaderContent;
    c->shaders.init(&files.files, fuzzHeap(), files.device);
    c->textures.init(&files.files, fuzzHeap(), files.device);
    c->sets.init(&files.files, fuzzHeap(), files.device, &c->shaders, &c->textures, 1);
    return c;
  }();
  return *content;
}
