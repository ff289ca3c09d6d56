// The box surfaces' files and rows.
#include "tools/sample/sample_boxes.h"

#include <cstring>

#include "engine/render/constant_buffer.h"
#include "tools/content/shader_files.h"
#include "tools/sample/sample_level.h"
#include "tools/sample/sample_names.h"

namespace {

// The vertex attributes a box model holds beyond position and normal, as its row names them.
std::vector<std::string> boxAttributes(const hxSampleBoxModel& box) {
  // Any kind other than None and PerFace is given a second uv set, so a new BoxUvs kind ends up
  // here with two.
  switch (box.uvs) {
    case BoxUvs::None: return {};
    case BoxUvs::PerFace: return {"HX_UV0"};
    default: return {"HX_UV0", "HX_UV1"};
  }
}

}  // namespace

std::string hxSampleBoxPath(const hxSampleBoxModel& box, const char* extension) {
  // For example, sample_bend with .lod gives action/model/sample_bend/sample_bend.lod; all of a
  // box's files are named this way, so the rows and the paths that files refer to agree.
  return std::string("action/model/") + box.name + "/" + box.name + extension;
}

std::vector<uint8_t> hxSampleBoxModelBytes(const hxSampleBoxModel& box) {
  ModelFile f;
  // One mesh centred on the origin at the box's full size; the LOD facts rely on that centring.
  f.meshes = {boxMesh({0, 0, 0}, box.size, box.uvs)};
  return f.bytes();
}

std::vector<uint8_t> hxSampleBoxRenderableBytes(const hxSampleBoxModel& box) {
  RenderableFile f;
  f.model = hxSampleBoxPath(box, ".mdl");
  // A null texture selects the shared block material in place of a per-box .shs, which
  // hxSampleAddBoxRows then does not write.
  f.entries = {{0, 0, box.texture ? hxSampleBoxPath(box, ".shs") : hxSampleBlockMaterial}};
  return f.bytes();
}

// An opaque, shadow-casting set over the textured base name: its texture, and the block of
// materialColor and uvScaleOffset.
std::vector<uint8_t> hxSampleBoxMaterialBytes(const hxSampleBoxModel& box) {
  SetDescription f;
  f.flags = 0x1;
  f.baseName = hxSampleTexturedShaderBase;
  f.textures = {box.texture};
  f.parameters = {{"materialColor", hxConstantFloat4, 1, 0}, {"uvScaleOffset", hxConstantFloat4, 1, 16}};
  // 32 bytes of defaults: materialColor at offset 0 and uvScaleOffset at 16, each four floats (16
  // bytes), matching the parameters' offsets.
  f.defaults.resize(32);
  std::memcpy(f.defaults.data(), box.colour, 16);
  std::memcpy(f.defaults.data() + 16, box.uvScaleOffset, 16);
  return f.bytes();
}

std::vector<uint8_t> hxSampleBoxLodsBytes(const hxSampleBoxModel& box) {
  MeshLodFile f;
  f.flags = box.dynamic ? 2 : 0;
  // One entry running from distance 0 to 1e8, so LOD 0 serves at any distance.
  f.entries = {{0, 1.0e8f, hxSampleBoxPath(box, ".rnd")}};
  return f.bytes();
}

void hxSampleAddBoxRows(std::vector<hxSampleRow>* rows, const hxSampleBoxModel& box, const hxSampleBoxMakers& make,
                        const char* what) {
  const std::string model = hxSampleBoxPath(box, ".mdl");
  // The model row lists the uv attributes it holds, so a textured renderable's need for HX_UV0 on
  // its model can be checked against it.
  rows->push_back({model, "model cache", "ModelFile", what, hxSampleNameFree, make.model, {}, hxSampleContentModel,
                   boxAttributes(box)});
  if (box.texture) {
    rows->push_back({hxSampleBoxPath(box, ".rnd"), "renderable loader", "RenderableFile",
                     "version 2: the box model drawn with its textured material", hxSampleNameFree, make.renderable,
                     {}, hxSampleContentPlain, {}, {{model, "HX_UV0", "draws its model with a textured set"}}});
    rows->push_back({hxSampleBoxPath(box, ".shs"), "shader-set cache", "SetDescription",
                     "version 6, opaque and casting, base name the textured set: its texture, materialColor @0 and "
                     "uvScaleOffset @16",
                     hxSampleNameFree, make.material,
                     {{"texture name", box.texture, hxSampleContentStringMax},
                      {"shader-set base name", hxSampleTexturedShaderBase, 202}}});
  } else {
    rows->push_back({hxSampleBoxPath(box, ".rnd"), "renderable loader", "RenderableFile",
                     "version 2: the box model drawn with the block material", hxSampleNameFree, make.renderable});
  }
  hxSampleRow lods{hxSampleBoxPath(box, ".lod"), "mesh component (LOD table loader)", "MeshLodFile",
                   "version 1, LOD 0 the box renderable at every distance", hxSampleNameFree, make.lods};
  // The size is captured by value, so the facts function does not refer to box once this call has
  // returned.
  lods.facts = [size = box.size] {
    hxSampleFacts facts;
    facts.box = size;
    return facts;
  };
  rows->push_back(lods);
}
