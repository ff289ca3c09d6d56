// Names the sample package's files share across its manifest blocks: the shader-set base name
// whose 19 compiled variants the package holds, and which the sample's material descriptions
// name as their base.
#pragma once

// The base name of the sample's one shader set; each variant is this name followed by a variant
// suffix (and "_hlsl" on disk).
constexpr const char* hxSampleShaderBase = "action/shaders/sample/sampleLit";
// The base name of the translucent set: its programs read the material block and texture and
// write the transparent pass's premultiplied colour.
constexpr const char* hxSampleTranslucentBase = "action/shaders/sample/sampleLitTranslucent";
