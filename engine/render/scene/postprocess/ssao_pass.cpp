/*
 * Implements the two SSAO post-process classes, plain and with normals. Their render functions
 * rebuild a constant block every frame from the camera, the output size and the pass's parameters,
 * then write the block and draw. Both block builders share projectionOf for the projection and
 * radius terms and pass every derived term through Terms, which turns a non-finite value into 0
 * and remembers that it did. A false result makes render log once per pass instance through
 * degenerateLogged. Each class takes its own class buffer in init and gives it back in release.
 */
#include "engine/render/scene/postprocess/ssao_pass.h"

#include <cmath>

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/scene/postprocess/render_target_pool.h"
#include "engine/render/shader_cache.h"

namespace {

// Ten floats in 40 bytes, with the float2 members at the 8-byte-aligned offsets 0 and 16.
constexpr hxConstantBufferMemberDesc kSsaoMembers[] = {
    {"camUpRight", hxConstantFloat2, 1, 0},     {"camProjA", hxConstantFloat, 1, 8},
    {"camProjB", hxConstantFloat, 1, 12},       {"aoRadius", hxConstantFloat2, 1, 16},
    {"intensity", hxConstantFloat, 1, 24},      {"rejectAngle", hxConstantFloat, 1, 28},
    {"attenStartDis", hxConstantFloat, 1, 32},  {"attenRangeInv", hxConstantFloat, 1, 36},
};

// Each float3 shares a 16-byte row with the float after it, at offsets 0, 16, 32 and 48, as HLSL
// constant packing allows. The member order therefore differs from the plain class, and the last
// member ends at byte 84.
constexpr hxConstantBufferMemberDesc kSsaoWithNormalMembers[] = {
    {"camPosWS", hxConstantFloat3, 1, 0},       {"camProjA", hxConstantFloat, 1, 12},
    {"camForwardWS", hxConstantFloat3, 1, 16},  {"camProjB", hxConstantFloat, 1, 28},
    {"camRight", hxConstantFloat3, 1, 32},      {"rejectAngle", hxConstantFloat, 1, 44},
    {"camUp", hxConstantFloat3, 1, 48},         {"intensity", hxConstantFloat, 1, 60},
    {"aoRadius", hxConstantFloat2, 1, 64},      {"attenStartDis", hxConstantFloat, 1, 72},
    {"attenRangeInv", hxConstantFloat, 1, 76},  {"normalStrength", hxConstantFloat, 1, 80},
};

constexpr float kPi = 3.1415927f;
constexpr float kDefaultRejectAngle = 0.7853982f;

// A term as written into a block: non-finite becomes 0 and marks the block degenerate.
struct Terms {
  // Once any term is non-finite this stays false, and the builder returns it after all terms are
  // written.
  bool finite = true;
  float operator()(float value) {
    if (std::isfinite(value)) return value;
    finite = false;
    return 0.0f;
  }
};

// The terms both classes share, in the order the blocks list them.
struct Projection {
  float t;         // tan(fov / 2)
  float projA;     // f / (f - n)
  float projB;     // -n * f / (f - n)
  float radius[2]; // aoRadius
};

// Width and height are counted as at least 1. A near plane equal to the far plane makes projA and
// projB non-finite, which the builders write as 0.
Projection projectionOf(const hxGfxCamera& camera, float radius, uint32_t width, uint32_t height) {
  const float w = float(width > 0 ? width : 1);
  const float h = float(height > 0 ? height : 1);
  const float n = camera.near;
  const float f = camera.far;
  Projection p;
  p.t = std::tan(camera.fov / 2.0f);
  p.projA = f / (f - n);
  p.projB = -n * f / (f - n);
  // The width cancels out: radius[0] is radius / 1024, and radius[1] is that times width / height.
  // Radius 6 at 1920 x 1080 gives about 0.00586 and 0.01042.
  p.radius[0] = w * radius / 1024.0f / w;
  p.radius[1] = w * radius / 1024.0f / h;
  return p;
}

const hxGfxCamera& cameraOr(const hxGfxCamera* camera) {
  // A null camera is read as this one static default-constructed camera, so the builders still
  // fill a whole block.
  static const hxGfxCamera kZeroCamera;
  return camera ? *camera : kZeroCamera;
}

void logDegenerate(uint32_t* logged, const char* what) {
  // Logs only once per pass instance: the flag stays set, so a camera that stays degenerate does
  // not log every frame.
  if (*logged) return;
  *logged = 1;
  hxLogStub("post-process: %s pass with a degenerate camera writes 0 for its non-finite terms\n", what);
}

void recordBlockAndDraw(hxPostProcessPass* pass, const void* block, uint32_t size, hxConstantBuffer* buffer,
                        hxFrameAllocator* allocator, hxRenderCommandList* list) {
  // The write is recorded before the draw because all instances of the class share one buffer.
  hxRecordBufferWrite(block, size, buffer, allocator, list);
  hxPassRecordDraw(list, pass->program);
}

hxGpuRenderTargetView* srgbTargetOf(hxRenderTarget* output) { return output ? output->srgbTarget : nullptr; }

hxGpuShaderResourceView* linearViewOf(hxRenderTarget* const* inputs, uint32_t inputCount, uint32_t i) {
  const hxRenderTarget* input = hxPassInput(inputs, inputCount, i);
  return input ? input->linearView : nullptr;
}

void initSsao(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
              hxTextureCache*, hxGpuVertexShader*) {
  hxPostProcessPassBaseInit(pass, name);
  hxPostProcessPassSsao* ssao = static_cast<hxPostProcessPassSsao*>(pass);
  ssao->radius = 6.0f;
  // Intensity starts at 0 and rejectAngle at about 0.785, which the block stores as 1 / (kPi -
  // 0.785), about 0.424.
  ssao->intensity = 0.0f;
  ssao->rejectAngle = kDefaultRejectAngle;
  ssao->attenuationStartDistance = 25.0f;
  ssao->attenuationRange = 5.0f;
  hxTakeClassConstants(&hxSsaoConstants, device);
  pass->inputCount = 1;
  pass->outputFormat = hxGpuFormatR8G8B8A8UnormSrgb;
  // The plain class keeps its vertex shader in the base field, and releaseSsao releases it after
  // the program.
  pass->vertexShader = shaders->loadVertexShader("engine/shader/postprocess/ssao.vso");
  hxPassLoadProgram(pass, device, shaders, pass->vertexShader, "engine/shader/postprocess/ssao.pso");
}

void releaseSsao(hxPostProcessPass* pass, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders, hxTextureCache*) {
  hxGiveBackClassConstants(&hxSsaoConstants, device);
  hxPassReleaseProgram(pass, device, shaders);
  if (pass->vertexShader) shaders->release(pass->vertexShader);
  pass->vertexShader = nullptr;
}

void renderSsao(hxPostProcessPass* pass, const hxGfxCamera* camera, hxRenderTarget* const* inputs,
                uint32_t inputCount, hxRenderTarget* output, hxGpuDepthStencilView*, hxGpuDepthStencilView*,
                hxFrameAllocator* allocator, const hxGfxSharedResources*, const void*, hxRenderCommandList* list) {
  hxPostProcessPassSsao* ssao = static_cast<hxPostProcessPassSsao*>(pass);
  hxPassRecordTarget(list, srgbTargetOf(output), nullptr);
  hxGpuShaderResourceView* const view = linearViewOf(inputs, inputCount, 0);
  hxPassRecordInputs(list, &view, 1);
  hxPassRecordConstantBuffer(list, hxSsaoConstants.buffer, false);
  hxSsaoBlock block;
  // Even on a degenerate result the block is complete, with 0 for the non-finite terms, and it is
  // still drawn.
  if (!hxSsaoConstantsFor(ssao, camera, output ? output->width : 0, output ? output->height : 0, &block))
    logDegenerate(&ssao->degenerateLogged, "SSAO");
  recordBlockAndDraw(pass, &block, sizeof(block), hxSsaoConstants.buffer, allocator, list);
  hxPassRecordInputs(list, nullptr, 1);
}

void initSsaoWithNormal(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice* device,
                        hxShaderCache* shaders, hxTextureCache*, hxGpuVertexShader*) {
  hxPostProcessPassBaseInit(pass, name);
  hxPostProcessPassSsaoWithNormal* ssao = static_cast<hxPostProcessPassSsaoWithNormal*>(pass);
  ssao->radius = 24.0f;
  ssao->intensity = 0.0f;
  ssao->rejectAngle = kDefaultRejectAngle;
  ssao->attenuationStartDistance = 25.0f;
  ssao->attenuationRange = 5.0f;
  ssao->normalStrength = 1.0f;
  hxTakeClassConstants(&hxSsaoWithNormalConstants, device);
  pass->inputCount = 2;
  pass->outputFormat = hxGpuFormatR8G8B8A8UnormSrgb;
  // Unlike the plain class, this class stores its vertex shader in ownVertexShader, so the base
  // field stays null.
  ssao->ownVertexShader = shaders->loadVertexShader("engine/shader/postprocess/ssaoWithNormal.vso");
  hxPassLoadProgram(pass, device, shaders, ssao->ownVertexShader, "engine/shader/postprocess/ssaoWithNormal.pso");
}

void releaseSsaoWithNormal(hxPostProcessPass* pass, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
                           hxTextureCache*) {
  hxPostProcessPassSsaoWithNormal* ssao = static_cast<hxPostProcessPassSsaoWithNormal*>(pass);
  hxGiveBackClassConstants(&hxSsaoWithNormalConstants, device);
  hxPassReleaseProgram(pass, device, shaders);
  if (ssao->ownVertexShader) shaders->release(ssao->ownVertexShader);
  ssao->ownVertexShader = nullptr;
}

void renderSsaoWithNormal(hxPostProcessPass* pass, const hxGfxCamera* camera, hxRenderTarget* const* inputs,
                          uint32_t inputCount, hxRenderTarget* output, hxGpuDepthStencilView*,
                          hxGpuDepthStencilView*, hxFrameAllocator* allocator, const hxGfxSharedResources*,
                          const void*, hxRenderCommandList* list) {
  hxPostProcessPassSsaoWithNormal* ssao = static_cast<hxPostProcessPassSsaoWithNormal*>(pass);
  hxPassRecordTarget(list, srgbTargetOf(output), nullptr);
  hxGpuShaderResourceView* const views[2] = {linearViewOf(inputs, inputCount, 0), linearViewOf(inputs, inputCount, 1)};
  hxPassRecordInputs(list, views, 2);
  hxPassRecordConstantBuffer(list, hxSsaoWithNormalConstants.buffer, false);
  hxSsaoWithNormalBlock block;
  if (!hxSsaoWithNormalConstantsFor(ssao, camera, output ? output->width : 0, output ? output->height : 0, &block))
    logDegenerate(&ssao->degenerateLogged, "SSAO-with-normal");
  recordBlockAndDraw(pass, &block, sizeof(block), hxSsaoWithNormalConstants.buffer, allocator, list);
  // Clears both input slots after the draw, matching the two views bound before it.
  hxPassRecordInputs(list, nullptr, 2);
}

}  // namespace

const hxPostProcessPassOps hxSsaoPassOps = {initSsao, releaseSsao, renderSsao, nullptr};
const hxPostProcessPassOps hxSsaoWithNormalPassOps = {initSsaoWithNormal, releaseSsaoWithNormal,
                                                      renderSsaoWithNormal, nullptr};

hxPassClassConstants hxSsaoConstants = {kSsaoMembers, sizeof(kSsaoMembers) / sizeof(kSsaoMembers[0]),
                                        sizeof(hxSsaoBlock), nullptr, 0};
hxPassClassConstants hxSsaoWithNormalConstants = {
    kSsaoWithNormalMembers, sizeof(kSsaoWithNormalMembers) / sizeof(kSsaoWithNormalMembers[0]),
    sizeof(hxSsaoWithNormalBlock), nullptr, 0};

bool hxSsaoConstantsFor(const hxPostProcessPassSsao* pass, const hxGfxCamera* camera, uint32_t width,
                        uint32_t height, hxSsaoBlock* block) {
  const hxGfxCamera& c = cameraOr(camera);
  const Projection p = projectionOf(c, pass->radius, width, height);
  Terms term;
  *block = {};
  // The block was zeroed just above, so every byte is defined before the write copies
  // sizeof(block). With a fov of about 1.5708 radians (t = 1) and an aspect of 16/9, this pair is
  // 1.125 and -2.
  block->camUpRight[0] = term(2.0f * p.t / c.aspect);
  block->camUpRight[1] = term(-2.0f * p.t);
  block->camProjA = term(p.projA);
  block->camProjB = term(p.projB);
  block->aoRadius[0] = term(p.radius[0]);
  block->aoRadius[1] = term(p.radius[1]);
  // intensity and attenStartDis are copied as they are, outside Terms, so they never make the
  // result false.
  block->intensity = pass->intensity;
  block->rejectAngle = term(1.0f / (kPi - pass->rejectAngle));
  block->attenStartDis = pass->attenuationStartDistance;
  // An attenuationRange of 5 gives 0.2. A range of 0 gives infinity, which is written as 0 and
  // makes the result false.
  block->attenRangeInv = term(1.0f / pass->attenuationRange);
  return term.finite;
}

bool hxSsaoWithNormalConstantsFor(const hxPostProcessPassSsaoWithNormal* pass, const hxGfxCamera* camera,
                                  uint32_t width, uint32_t height, hxSsaoWithNormalBlock* block) {
  const hxGfxCamera& c = cameraOr(camera);
  const Projection p = projectionOf(c, pass->radius, width, height);
  Terms term;
  *block = {};
  const Vector3& e = c.eye;
  const Vector3& u = c.up;
  // The forward direction first: three differences, one square root, each times 1 / length.
  const float dx = c.lookAt.x - e.x;
  const float dy = c.lookAt.y - e.y;
  const float dz = c.lookAt.z - e.z;
  // When eye equals lookAt the length is 0 and inverseLength is infinite, so each forward product
  // is NaN and all three are written as 0.
  const float inverseLength = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
  const float f[3] = {term(dx * inverseLength), term(dy * inverseLength), term(dz * inverseLength)};
  const float twoT = 2.0f * p.t;
  // Computes up × forward without normalising it. With the eye at the origin looking along +z and
  // up (0,1,0), forward is (0,0,1) and right is (1,0,0), so with t = 1 camRight is (2,0,0).
  const float right[3] = {u.y * f[2] - u.z * f[1], u.z * f[0] - u.x * f[2], u.x * f[1] - u.y * f[0]};
  // The up row is the camera's own up vector times -2t / aspect, not made perpendicular to
  // forward; in the example above camUp is (0,-1.125,0).
  const float upScale = -(twoT / c.aspect);
  const float up[3] = {u.x, u.y, u.z};
  // The eye position is copied as it is, not through Terms.
  block->camPosWS[0] = e.x;
  block->camPosWS[1] = e.y;
  block->camPosWS[2] = e.z;
  block->camProjA = term(p.projA);
  for (uint32_t i = 0; i < 3; ++i) {
    block->camForwardWS[i] = f[i];
    block->camRight[i] = term(twoT * right[i]);
    block->camUp[i] = term(upScale * up[i]);
  }
  block->camProjB = term(p.projB);
  block->rejectAngle = term(1.0f / (kPi - pass->rejectAngle));
  block->intensity = pass->intensity;
  block->aoRadius[0] = term(p.radius[0]);
  block->aoRadius[1] = term(p.radius[1]);
  block->attenStartDis = pass->attenuationStartDistance;
  block->attenRangeInv = term(1.0f / pass->attenuationRange);
  // Like intensity, normalStrength is copied outside Terms.
  block->normalStrength = pass->normalStrength;
  return term.finite;
}
