// The package's compiled shaders: every program the engine loads at start-up and while it draws
// the main menu, and the 19 variants of each of the sample's shader-set base names (one per
// material block: none, textured, translucent), copied from the build (HX_SHADER_DIR, made by
// hx_shaders before this library). Input layouts do not read these files.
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

// The engine's own programs, by what loads them (cmake/hx_shaders.cmake builds each).
constexpr const char* kEngineShaders[] = {
    // shared resources: post-process vertex, copy, gamma, transparency composite, temporal combine
    "engine/shaders/postprocess/postprocess.vso",
    "engine/shaders/postprocess/none.pso",
    "engine/shaders/postprocess/gamma.pso",
    "engine/shaders/transparentComposite.vso",
    "engine/shaders/transparentComposite.pso",
    "engine/shaders/temporalAACombineEven.vso",
    "engine/shaders/temporalAACombineEven.pso",
    "engine/shaders/temporalAACombineOdd.vso",
    "engine/shaders/temporalAACombineOdd.pso",
    // the screen fade
    "engine/shaders/common/fullScreenQuad.pso",
    // the default bloom graph's passes
    "engine/shaders/postprocess/bright.pso",
    "engine/shaders/postprocess/brightCombine.pso",
    "engine/shaders/postprocess/gaussianBlur.vso",
    "engine/shaders/postprocess/gaussianBlur.pso",
    "engine/shaders/postprocess/gaussianBlurGamma.pso",
    "engine/shaders/postprocess/gaussianBlurAdd.pso",
    "engine/shaders/postprocess/gaussianBlurAddGamma.pso",
    // the optional passes a graph builder may add (not in the default graph)
    "engine/shader/postprocess/ssao.vso",
    "engine/shader/postprocess/ssao.pso",
    "engine/shader/postprocess/ssaoWithNormal.vso",
    "engine/shader/postprocess/ssaoWithNormal.pso",
    "engine/shader/postprocess/filmicToneMapping.pso",
    "engine/shader/postprocess/downScaleDepth.pso",
    "engine/shader/postprocess/smaaEdgeDetection.vso",
    "engine/shader/postprocess/smaaEdgeDetection.pso",
    "engine/shader/postprocess/smaaWeightCalculation.vso",
    "engine/shader/postprocess/smaaWeightCalculation.pso",
    "engine/shader/postprocess/smaaNeighborBlending.vso",
    "engine/shader/postprocess/smaaNeighborBlending.pso",
    // the ESM shadow filter
    "engine/shaders/shadowFilterESM.vso",
    "engine/shaders/shadowFilterESM.pso",
    // text: the font manager, the UI context and the engine menu
    "engine/shaders/common/font.vso",
    "engine/shaders/common/font.pso",
    "engine/shaders/common/fontOffScreen.pso",  // the font manager's text into the off-screen scene
    // the particle set
    "engine/shaders/particle/emissive.vso",
    "engine/shaders/particle/emissiveMesh.vso",
    "engine/shaders/particle/emissiveMeshSkinned.vso",
    "engine/shaders/particle/perVertexLitMesh.vso",
    "engine/shaders/particle/perVertexLitMeshSkinned.vso",
    "engine/shaders/particle/emissive.pso",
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
  return compiledProgram(kEngineShaders[I]);
}
template <size_t I>
std::vector<uint8_t> variantShader() {
  return compiledProgram(variantName(I));
}

template <size_t... I>
void addEngine(std::vector<hxSampleRow>* rows, std::index_sequence<I...>) {
  (rows->push_back({std::string(kEngineShaders[I]) + "_hlsl", "shader cache (engine start-up and frame)", "hxshaderc",
                    "compiled program", hxSampleNameShader, engineShader<I>, {}, hxSampleContentCompiledProgram}),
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
