// The default bloom graph: a bright pass at a quarter of the size, three blurred down levels,
// three blurred up levels of which the last two add a down level back in, and the combine with
// the scene colour into the layer's output.
#include <cstdio>

#include "engine/core/log.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/scene/postprocess/post_process_pass.h"

namespace {

constexpr uint32_t kBloomNodes = 14;
constexpr float kBlurOffset = 1.5f;  // the per-level sample spacing 1.0 x 1.5
constexpr float kLevelSigmas[3] = {0.15f, 1.3f, 1.6f};

// The nodes one build made, for the builder's roll-back.
struct Made {
  hxPostProcessNode* nodes[kBloomNodes];
  uint32_t count;
};

hxPostProcessNode* add(hxPostProcessGraph* graph, Made* made, uint32_t type, const char* name, uint32_t divisor) {
  hxPostProcessNode* node = graph->addNode(type, name, divisor);
  if (node) made->nodes[made->count++] = node;
  return node;
}

hxPostProcessNode* addBlur(hxPostProcessGraph* graph, Made* made, uint32_t type, const char* format,
                           uint32_t divisor, float offsetX, float offsetY, float sigma, hxPostProcessNode* input0,
                           hxPostProcessNode* input1) {
  char name[32];
  std::snprintf(name, sizeof(name), format, int(divisor));
  hxPostProcessNode* node = add(graph, made, type, name, divisor);
  if (!node) return nullptr;
  hxPostProcessGraph::link(node, 0, input0);
  if (input1) hxPostProcessGraph::link(node, 1, input1);
  if (node->pass->ops->setBlurParams) node->pass->ops->setBlurParams(node->pass, offsetX, offsetY, sigma, 0);
  return node;
}

}  // namespace

void hxPostProcessGraph::buildDefaultBloom() {
  Made made = {};
  hxPostProcessNode* const sceneColor = hxPostProcessMarker(InputSceneColor);
  hxPostProcessNode* previous = add(this, &made, PostProcessPassBright, "bright", 4);
  if (previous) link(previous, 0, sceneColor);

  hxPostProcessNode* downLevels[3] = {};
  for (uint32_t k = 0; k < 3 && previous; ++k) {
    const uint32_t divisor = 8u << (2 * k);
    const uint32_t xType = k == 0 ? PostProcessPassGaussianBlurGamma : PostProcessPassGaussianBlur;
    hxPostProcessNode* x = addBlur(this, &made, xType, "blurDown%iX", divisor, kBlurOffset, 0.0f, kLevelSigmas[k],
                                   previous, nullptr);
    previous = x ? addBlur(this, &made, PostProcessPassGaussianBlur, "blurDown%iY", divisor, 0.0f, kBlurOffset,
                           kLevelSigmas[k], x, nullptr)
                 : nullptr;
    downLevels[k] = previous;
  }
  for (uint32_t j = 3; j-- > 0 && previous;) {
    const uint32_t divisor = 4u << (2 * j);
    const uint32_t yType = j == 2   ? PostProcessPassGaussianBlur
                           : j == 1 ? PostProcessPassGaussianBlurAdd
                                    : PostProcessPassGaussianBlurAddGamma;
    hxPostProcessNode* x = addBlur(this, &made, PostProcessPassGaussianBlur, "blurUp%iX", divisor, kBlurOffset, 0.0f,
                                   kLevelSigmas[j], previous, nullptr);
    previous = x ? addBlur(this, &made, yType, "blurUp%iY", divisor, 0.0f, kBlurOffset, kLevelSigmas[j], x,
                           j == 2 ? nullptr : downLevels[j])
                 : nullptr;
  }
  hxPostProcessNode* combine = previous ? add(this, &made, PostProcessPassBrightCombine, "bloomCombine", 1) : nullptr;
  if (!combine) {
    hxLogStub("post-process: the default bloom could not be built; the graph is left as it was\n");
    // Made nodes are linked only among themselves (and to the scene-colour marker).
    for (uint32_t i = made.count; i-- > 0;) freeNode(made.nodes[i]);
    return;
  }
  link(combine, 0, sceneColor);
  link(combine, 1, previous);

  layerOutputNode.inputCount = 1;
  layerOutputNode.consumerCount = 0;
  layerOutputNode.inputs[0] = combine;
  combine->consumers[combine->consumerCount++] = &layerOutputNode;

  setRoot(made.nodes[0]);
}
