// Names the sample package's files share across its manifest blocks: the shader-set base names
// whose 19 compiled variants the package holds, which the sample's material descriptions name as
// their base, and the surface textures those materials sample.
#pragma once

// The base name of the sample's one shader set; each variant is this name followed by a variant
// suffix (and "_hlsl" on disk).
constexpr const char* hxSampleShaderBase = "action/shaders/sample/sampleLit";

// The base name of the textured sets: a material block (materialColor @0, uvScaleOffset @16) and
// one albedo texture.
constexpr const char* hxSampleTexturedShaderBase = "action/shaders/sample/sampleLitTextured";

// The surface textures (logical names; on disk with "_win_d3d"), colour as R8G8B8A8_UNORM_SRGB
// with their mips: the floor's two-tone checker (128 x 128, cells of 16 texels), the walls'
// vertical gradient with a one-texel grid every 16 texels (64 x 64) and the crates' bluish bumps
// from a height field's slopes (64 x 64, 4 x 4 domes), an albedo detail.
constexpr const char* hxSampleFloorTexture = "action/model/sample_floor/sample_floor.tex";
constexpr const char* hxSampleWallTexture = "action/model/sample_wall/sample_wall.tex";
constexpr const char* hxSampleCrateTexture = "action/model/sample_crate/sample_crate.tex";

// The base name of the translucent set: its programs read the material block and texture and
// write the transparent pass's premultiplied colour.
constexpr const char* hxSampleTranslucentBase = "action/shaders/sample/sampleLitTranslucent";
