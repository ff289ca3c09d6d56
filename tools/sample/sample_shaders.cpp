// The package's compiled shaders: every program the engine loads at start-up and while it draws
// the main menu, and the 19 variants of each of the sample's shader-set base names (one per
// material block: none, textured, translucent). The programs written in HLSL so
// far are copied from the build (HX_SHADER_DIR, made by hx_shaders before this library); every
// other file is a stand-in blob: the compiled-shader framing around a short text naming the
// shader, as the graphics stand-in's compiler returns source text as code. Input layouts do not
// read these files.
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/content/shader_files.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_names.h"

namespace {

// The engine's own programs, by what loads them; compiled: the build writes the program
// (cmake/hx_shaders.cmake), else the package holds a stand-in blob.
struct EngineShader {
  const char* name;
  bool compiled;
};
constexpr EngineShader kEngineShaders[] = {
    // shared resources: post-process vertex, copy, gamma, transparency composite, temporal combine
    {"engine/shaders/postprocess/postprocess.vso", true},
    {"engine/shaders/postprocess/none.pso", true},
    {"engine/shaders/postprocess/gamma.pso", true},
    {"engine/shaders/transparentComposite.vso", true},
    {"engine/shaders/transparentComposite.pso", true},
    {"engine/shaders/temporalAACombineEven.vso", true},
    {"engine/shaders/temporalAACombineEven.pso", true},
    {"engine/shaders/temporalAACombineOdd.vso", true},
    {"engine/shaders/temporalAACombineOdd.pso", true},
    // the screen fade
    {"engine/shaders/common/fullScreenQuad.pso", true},
    // the default bloom graph's passes
    {"engine/shaders/postprocess/bright.pso", true},
    {"engine/shaders/postprocess/brightCombine.pso", true},
    {"engine/shaders/postprocess/gaussianBlur.vso", true},
    {"engine/shaders/postprocess/gaussianBlur.pso", true},
    {"engine/shaders/postprocess/gaussianBlurGamma.pso", true},
    {"engine/shaders/postprocess/gaussianBlurAdd.pso", true},
    {"engine/shaders/postprocess/gaussianBlurAddGamma.pso", true},
    // the optional passes a graph builder may add (not in the default graph)
    {"engine/shader/postprocess/ssao.vso", true},
    {"engine/shader/postprocess/ssao.pso", true},
    {"engine/shader/postprocess/ssaoWithNormal.vso", true},
    {"engine/shader/postprocess/ssaoWithNormal.pso", true},
    {"engine/shader/postprocess/filmicToneMapping.pso", true},
    {"engine/shader/postprocess/downScaleDepth.pso", true},
    {"engine/shader/postprocess/smaaEdgeDetection.vso", true},
    {"engine/shader/postprocess/smaaEdgeDetection.pso", true},
    {"engine/shader/postprocess/smaaWeightCalculation.vso", true},
    {"engine/shader/postprocess/smaaWeightCalculation.pso", true},
    {"engine/shader/postprocess/smaaNeighborBlending.vso", true},
    {"engine/shader/postprocess/smaaNeighborBlending.pso", true},
    // the ESM shadow filter
    {"engine/shaders/shadowFilterESM.vso", true},
    {"engine/shaders/shadowFilterESM.pso", true},
    // text: the font manager, the UI context and the engine menu
    {"engine/shaders/common/font.vso", true},
    {"engine/shaders/common/font.pso", true},
    // the particle set
    {"engine/shaders/particle/emissive.vso", true},
    {"engine/shaders/particle/emissiveMesh.vso", true},
    {"engine/shaders/particle/emissiveMeshSkinned.vso", true},
    {"engine/shaders/particle/perVertexLitMesh.vso", true},
    {"engine/shaders/particle/perVertexLitMeshSkinned.vso", true},
    {"engine/shaders/particle/emissive.pso", true},
};
constexpr size_t kEngineCount = sizeof(kEngineShaders) / sizeof(kEngineShaders[0]);
// The base names the build compiles a set's variants for (cmake/hx_shaders.cmake).
constexpr const char* kSetBases[] = {
    hxSampleShaderBase,
    "action/shaders/sample/sampleLitTextured",
    hxSampleTranslucentBase,
};
constexpr size_t kVariantsPerBase = 12 + 7;
constexpr size_t kVariantCount = kVariantsPerBase * (sizeof(kSetBases) / sizeof(kSetBases[0]));

std::vector<uint8_t> standIn(const std::string& name) { return shaderFile("hxsample stand-in shader " + name + "\n"); }

// The build's compiled-shader file as it stands; empty when missing (the generation then fails).
std::vector<uint8_t> compiledProgram(const std::string& name) {
  std::ifstream in(std::string(HX_SHADER_DIR) + "/" + name + "_hlsl", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Variant i: per base name, the 12 vertex shaders, then the 7 pixel shaders.
std::string variantName(size_t i) {
  const size_t v = i % kVariantsPerBase;
  return std::string(kSetBases[i / kVariantsPerBase]) +
         (v < 12 ? hxShaderSetVertexSuffixes[v] : hxShaderSetPixelVariants[v - 12].suffix);
}

template <size_t I>
std::vector<uint8_t> engineShader() {
  return kEngineShaders[I].compiled ? compiledProgram(kEngineShaders[I].name) : standIn(kEngineShaders[I].name);
}
template <size_t I>
std::vector<uint8_t> variantShader() {
  return compiledProgram(variantName(I));
}

template <size_t... I>
void addEngine(std::vector<hxSampleRow>* rows, std::index_sequence<I...>) {
  (rows->push_back(kEngineShaders[I].compiled
                       ? hxSampleRow{std::string(kEngineShaders[I].name) + "_hlsl", "shader cache (engine start-up and frame)",
                                     "hxshaderc", "compiled program", hxSampleNameShader, engineShader<I>, {},
                                     hxSampleContentCompiledProgram}
                       : hxSampleRow{std::string(kEngineShaders[I].name) + "_hlsl", "shader cache (engine start-up and frame)",
                                     "shaderFile", "stand-in blob naming the shader", hxSampleNameShader,
                                     engineShader<I>}),
   ...);
}
template <size_t... I>
void addVariants(std::vector<hxSampleRow>* rows, std::index_sequence<I...>) {
  (rows->push_back({variantName(I) + "_hlsl", "shader set (the sample's materials)", "hxshaderc", "compiled program",
                    hxSampleNameShaderSet, variantShader<I>, {}, hxSampleContentCompiledProgram}),
   ...);
}

}  // namespace

std::vector<hxSampleRow> hxSampleShaderRows() {
  std::vector<hxSampleRow> rows;
  addEngine(&rows, std::make_index_sequence<kEngineCount>());
  addVariants(&rows, std::make_index_sequence<kVariantCount>());
  return rows;
}
