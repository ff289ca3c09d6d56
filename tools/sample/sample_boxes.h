// The sample levels' box surfaces: each box a model of its own size, a renderable, a LOD
// description and, when it has a texture, an opaque shadow-casting material over the textured
// set (its texture, a tint and the uv tiling) under action/model/<name>/. A box without texture
// is drawn with the untextured block material. The combat area and the main menu describe their
// boxes in tables of this record and add each box's rows through hxSampleAddBox.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "tools/content/render_files.h"
#include "tools/sample/generator.h"

struct hxSampleBoxModel {
  const char* name;
  Vector3 size;
  BoxUvs uvs;
  const char* texture;     // null: the block material
  float colour[4];         // materialColor: rgb tint, a opacity
  float uvScaleOffset[4];  // uv' = uv * xy + zw
  bool dynamic;            // the LOD description's dynamic flag (2); a level's fixed boxes are static
};

// "action/model/<name>/<name>" and the extension.
std::string hxSampleBoxPath(const hxSampleBoxModel& box, const char* extension);

// The box's files.
std::vector<uint8_t> hxSampleBoxModelBytes(const hxSampleBoxModel& box);
std::vector<uint8_t> hxSampleBoxRenderableBytes(const hxSampleBoxModel& box);
std::vector<uint8_t> hxSampleBoxMaterialBytes(const hxSampleBoxModel& box);
std::vector<uint8_t> hxSampleBoxLodsBytes(const hxSampleBoxModel& box);

// The makers of one box's rows (a row holds a plain function).
struct hxSampleBoxMakers {
  std::vector<uint8_t> (*model)();
  std::vector<uint8_t> (*renderable)();
  std::vector<uint8_t> (*material)();
  std::vector<uint8_t> (*lods)();
};

// Appends the box's rows: model, renderable, material (textured boxes only) and LOD description,
// whose facts hold the box's size (the box model stands centred on its origin).
void hxSampleAddBoxRows(std::vector<hxSampleRow>* rows, const hxSampleBoxModel& box, const hxSampleBoxMakers& make,
                        const char* what);

// Appends the rows of box B of the table Boxes.
template <const auto& Boxes, size_t B>
void hxSampleAddBox(std::vector<hxSampleRow>* rows, const char* what) {
  hxSampleAddBoxRows(rows, Boxes[B],
                     {[] { return hxSampleBoxModelBytes(Boxes[B]); }, [] { return hxSampleBoxRenderableBytes(Boxes[B]); },
                      [] { return hxSampleBoxMaterialBytes(Boxes[B]); }, [] { return hxSampleBoxLodsBytes(Boxes[B]); }},
                     what);
}
