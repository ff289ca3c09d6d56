// What every post-process test starts from: a device, shader and texture caches over a content
// folder holding every post-process shader (each shader's bytecode is its file name), the
// shared resources' full-screen quad, a frame allocator and a command list. At the end every
// class buffer share must be given back, the caches' tables empty, the heap whole and no device
// object alive.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/frame_allocator.h"
#include "engine/render/gfx_device.h"
#include "engine/render/render_command.h"
#include "engine/render/scene/postprocess/bright_pass.h"
#include "engine/render/scene/postprocess/gaussian_blur_pass.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/scene/postprocess/render_target_pool.h"
#include "engine/render/shader_cache.h"
#include "engine/render/shared_resources.h"
#include "engine/render/texture_cache.h"
#include "platform/gfx/context.h"
#include "tests/render/engine_fixture.h"
#include "tests/render/render_fixture.h"

class PostProcessTest : public ContentTest {
 protected:
  static constexpr const char* kShaders[] = {
      "engine/shaders/postprocess/postprocess.vso",     "engine/shaders/postprocess/gaussianBlur.vso",
      "engine/shaders/postprocess/gaussianBlur.pso",    "engine/shaders/postprocess/gaussianBlurGamma.pso",
      "engine/shaders/postprocess/gaussianBlurAdd.pso", "engine/shaders/postprocess/gaussianBlurAddGamma.pso",
      "engine/shaders/postprocess/bright.pso",          "engine/shaders/postprocess/brightCombine.pso",
  };

  PostProcessTest() : list(std::make_unique<hxRenderCommandList>(heap)), frame_(1u << 16) {
    for (const char* name : kShaders) {
      const char* base = std::strrchr(name, '/') + 1;
      write(std::string(name) + "_hlsl", shaderFile(base));
    }
    shaders.init(&files, heap, device);
    textures.init(&files, heap, device);
    shared.createPostProcessResources(device, heap, &shaders);
    allocator.init(frame_.data(), frame_.size());
    gfx.context = context;
  }

  ~PostProcessTest() override {
    context->clearState();
    shared.releasePostProcessResources(device, heap, &shaders);
    list.reset();
    EXPECT_EQ(hxGaussianBlurConstants.instanceCount, 0u);
    EXPECT_EQ(hxGaussianBlurConstants.buffer, nullptr);
    EXPECT_EQ(hxBrightConstants.instanceCount, 0u);
    EXPECT_EQ(hxBrightConstants.buffer, nullptr);
    EXPECT_EQ(shaders.vertex.names.map.count + shaders.vertex.reverse.count + shaders.pixel.names.map.count +
                  shaders.pixel.reverse.count,
              0u)
        << "shaders were left in the cache";
    EXPECT_EQ(textures.textures.map.count, 0u);
    hxGpuClearFaults();
  }

  // The factory as a graph calls it, with the graph's common vertex shader and no hook.
  hxPostProcessPass* create(uint32_t type, const char* name = "pass") {
    hxPostProcessPass* pass = hxPostProcessGraph::createPass(
        heap, device, &shaders, &textures, shared.postProcessVertexShader, type, name, nullptr, nullptr);
    if (pass) nameObjects(pass);
    return pass;
  }

  // Release, base table back, free: what the graph does when it removes a node.
  void destroy(hxPostProcessPass* pass) {
    pass->ops->release(pass, heap, device, &shaders, &textures);
    pass->ops = &hxPostProcessPassBaseOps;
    hxFree(heap, pass);
  }

  // Names a pass's shaders by their file name and the class buffers, for readable call logs.
  void nameObjects(hxPostProcessPass* pass) {
    hxGpuShader* stages[] = {pass->vertexShader, pass->pixelShader};
    for (hxGpuShader* shader : stages) {
      if (shader)
        shader->setName(std::string(reinterpret_cast<const char*>(shader->bytecode()), shader->bytecodeSize()).c_str());
    }
    if (shared.postProcessVertexShader) shared.postProcessVertexShader->setName("postprocess.vso");
    if (hxGaussianBlurConstants.buffer && hxGaussianBlurConstants.buffer->buffer)
      hxGaussianBlurConstants.buffer->buffer->setName("blurCB");
    if (hxBrightConstants.buffer && hxBrightConstants.buffer->buffer)
      hxBrightConstants.buffer->buffer->setName("brightCB");
  }

  // Names a target's views: "<prefix>" for the linear ones, "<prefix>.s" for the sRGB ones.
  static void nameTarget(hxRenderTarget* target, const std::string& prefix) {
    if (target->linearView) target->linearView->setName(prefix.c_str());
    if (target->linearTarget) target->linearTarget->setName((prefix + ".rt").c_str());
    if (target->srgbView) target->srgbView->setName((prefix + ".s").c_str());
    if (target->srgbTarget) target->srgbTarget->setName((prefix + ".s.rt").c_str());
  }

  // Renders the pass into a fresh list and replays it after the quad the graph would bind; the
  // call log of the pass's own commands.
  std::string renderLogged(hxPostProcessPass* pass, hxRenderTarget* const* inputs, uint32_t inputCount,
                           hxRenderTarget* output) {
    list->clear();
    if (hxRenderCommand* command = list->append()) {
      hxInputAssemblerPayload& p = command->payload.inputAssembler;
      p = {};
      p.vertexBuffers[0] = shared.quadVertexBuffer;
      p.strides[0] = 20;
      p.bufferCount = 1;
      p.inputLayout = shared.quadInputLayout;
      p.indexFormat = hxGpuFormatR16Uint;
      p.topology = hxGpuTopologyTriangleStrip;
      command->executor = execSetInputAssembler;
    }
    list->replay(device, &gfx);
    list->clear();
    pass->ops->render(pass, nullptr, inputs, inputCount, output, nullptr, nullptr, &allocator, &shared, nullptr,
                      list.get());
    return replayLogged();
  }

  // Replays the list with the call log on; the log of that replay.
  std::string replayLogged() {
    context->clearCallLog();
    context->setCallLog(true);
    list->replay(device, &gfx);
    const std::string logged = context->callLog();
    context->setCallLog(false);
    return logged;
  }

  hxShaderCache shaders;
  hxTextureCache textures;
  hxGfxSharedResources shared = {};
  std::unique_ptr<hxRenderCommandList> list;
  hxFrameAllocator allocator = {};
  hxGfxContext gfx = {};

 private:
  std::vector<uint8_t> frame_;
};
