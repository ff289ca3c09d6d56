/*
 * Checks the bytes that recorders put in the shared constant blocks and in the dynamic buffers. A
 * recorder copies its data through the frame allocator into a command on the recording list, and
 * nothing reaches a GPU buffer until the list is replayed. block() therefore replays the list,
 * empties it and reads the buffer back as floats. The cases cover the viewport, camera, object,
 * tone-map, light and shadow blocks, the binding commands seen through the call log, refused
 * writes, and the two-half dynamic buffers whose target half follows a list swap.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/light.h"
#include "tests/render/engine_fixture.h"
#include "tools/content/framework_files.h"

namespace {

class FrameConstants : public EngineTest {
 protected:
  FrameConstants() { EXPECT_TRUE(start()); }

  hxFrameAllocator* allocator() { return engine->recordingAllocator; }
  hxRenderCommandList* list() { return engine->recordingList; }
  const hxGfxSharedResources& shared() { return engine->shared; }

  // Replays what was recorded and returns the bytes of the shared block as floats.
  std::vector<float> block(uint32_t slot) {
    engine->recordingList->replay(engine->device, engine->context);
    // Emptying the list keeps a later call from replaying these commands again.
    engine->recordingList->size = 0;
    const hxGpuBuffer* buffer = engine->shared.constantBuffers[slot]->buffer;
    std::vector<float> floats(buffer->size() / 4);
    std::memcpy(floats.data(), buffer->data(), buffer->size());
    return floats;
  }

  static void expectFloats(const std::vector<float>& actual, size_t at, std::initializer_list<float> expected,
                           const char* what) {
    size_t i = at;
    for (float e : expected) {
      EXPECT_FLOAT_EQ(actual[i], e) << what << " float " << i;
      ++i;
    }
  }

  static void expectMatrix(const std::vector<float>& actual, size_t at, const Matrix4x4& m, const char* what) {
    for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(actual[at + i], m.m[i], 1e-5f) << what << " element " << i;
  }
};

TEST_F(FrameConstants, ViewportBlockCarriesSizesAndTheirReciprocals) {
  struct Case {
    float w, h, w2, h2;
    std::initializer_list<float> expected;
  };
  // Each size is followed by its reciprocal, and a zero size gets 0 where 1/0 would be infinite.
  const Case cases[] = {
      {1280, 720, 1280, 720, {1280, 720, 1.0f / 1280, 1.0f / 720, 1280, 720, 1.0f / 1280, 1.0f / 720}},
      {640, 360, 1334, 750, {640, 360, 1.0f / 640, 1.0f / 360, 1334, 750, 1.0f / 1334, 1.0f / 750}},
      {0, 720, 640, 0, {0, 720, 0, 1.0f / 720, 640, 0, 1.0f / 640, 0}},  // a minimised window
  };
  for (const Case& c : cases) {
    shared().recordViewportConstants(c.w, c.h, c.w2, c.h2, allocator(), list());
    expectFloats(block(hxConstantsViewport), 0, c.expected, "viewport");
  }
}

TEST_F(FrameConstants, CameraBlockCarriesMatricesInversesEyeForwardAndDepthTerms) {
  hxGfxCamera camera;
  camera.setLookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
  // With n = 1 and f = 101 the depth terms are 101/100 = 1.01 and -1·101/100 = -1.01. After six
  // 16-float matrices, floats 96 to 98 hold the eye and 100 to 102 the forward (0, 0, -1).
  camera.setPerspectiveProjection(1.0f, 16.0f / 9.0f, 1.0f, 101.0f);
  camera.recordCameraConstants(&shared(), allocator(), list());
  const std::vector<float> b = block(hxConstantsCamera);
  const Matrix4x4 viewProj = hxMatrix4x4Multiply(camera.view, camera.proj);
  expectMatrix(b, 0, camera.view, "sv_view");
  expectMatrix(b, 16, camera.proj, "sv_proj");
  expectMatrix(b, 32, viewProj, "sv_viewProj");
  expectMatrix(b, 48, hxMatrix4x4Inverse(camera.view), "sv_viewInv");
  expectMatrix(b, 64, hxMatrix4x4Inverse(camera.proj), "sv_projInv");
  expectMatrix(b, 80, hxMatrix4x4Inverse(viewProj), "sv_viewProjInv");
  // The last row of the inverse view is the eye (0, 0, 5, 1).
  expectFloats(b, 48 + 12, {0, 0, 5, 1}, "sv_viewInv translation");
  EXPECT_EQ(b[96], 0.0f);
  EXPECT_EQ(b[97], 0.0f);
  EXPECT_EQ(b[98], 5.0f);
  EXPECT_EQ(b[99], 1.01f);  // sv_camProjA = f / (f - n)
  EXPECT_EQ(b[100], 0.0f);
  EXPECT_EQ(b[101], 0.0f);
  EXPECT_EQ(b[102], -1.0f);
  EXPECT_EQ(b[103], -1.01f);  // sv_camProjB = -n f / (f - n)
}

TEST_F(FrameConstants, ObjectBlockComposesTheWorldWithTheCamera) {
  hxGfxCamera camera;
  camera.setLookAt({2, 3, 5}, {0, 1, 0}, {0, 1, 0});
  camera.setPerspectiveProjection(1.2f, 1.5f, 0.5f, 50.0f);
  const Matrix4x4 viewProj = hxMatrix4x4Multiply(camera.view, camera.proj);
  const Matrix4x4 identity = hxMatrix4x4Identity();
  camera.recordObjectConstants(identity, identity, &shared(), allocator(), list());
  std::vector<float> b = block(hxConstantsObject);
  expectMatrix(b, 0, identity, "sv_world");
  expectMatrix(b, 16, camera.view, "sv_worldView");
  expectMatrix(b, 32, viewProj, "sv_worldViewProj");
  expectMatrix(b, 48, identity, "sv_worldInv");
  expectMatrix(b, 64, hxMatrix4x4Inverse(camera.view), "sv_worldViewInv");
  expectMatrix(b, 80, hxMatrix4x4Inverse(viewProj), "sv_worldViewProjInv");

  // A moved object: the world applies first, its inverse last; the given inverse is kept as is.
  const Matrix4x4 world = translation(1, 2, 3);
  const Matrix4x4 given = translation(-1, -2, -3);
  camera.recordObjectConstants(world, given, &shared(), allocator(), list());
  b = block(hxConstantsObject);
  expectMatrix(b, 16, hxMatrix4x4Multiply(world, camera.view), "sv_worldView");
  expectMatrix(b, 32, hxMatrix4x4Multiply(world, viewProj), "sv_worldViewProj");
  expectMatrix(b, 48, given, "sv_worldInv");
  expectMatrix(b, 64, hxMatrix4x4Multiply(hxMatrix4x4Inverse(camera.view), given), "sv_worldViewInv");
  expectMatrix(b, 80, hxMatrix4x4Multiply(hxMatrix4x4Inverse(viewProj), given), "sv_worldViewProjInv");
}

TEST_F(FrameConstants, ToneMapBlockCarriesTheFilmicCurveTerms) {
  // filmic(1) = (2 + 3 + 20) / (2 + 1 + 40) - 5 / 10 = 7 / 86.
  shared().recordToneMapConstants(2, 1, 3, 4, 5, 10, 1, 1.5f, 0.1f, 2, allocator(), list());
  // Floats 3 to 5 hold 4·5 = 20, 4·10 = 40 and 5/10 = 0.5, and float 6 holds 1/filmic(1) = 86/7.
  // The next three are passed through, and the last two are zero.
  expectFloats(block(hxConstantsToneMap), 0, {2, 1, 3, 20, 40, 0.5f, 86.0f / 7.0f, 1.5f, 0.1f, 2, 0, 0}, "tone map");
  // W = 0 maps to 0, whose reciprocal has no value: 0 instead of infinity.
  shared().recordToneMapConstants(2, 1, 3, 4, 5, 10, 0, 1.5f, 0.1f, 2, allocator(), list());
  // filmic(0) = 20/40 - 0.5 = 0, so float 6 is 0.
  EXPECT_EQ(block(hxConstantsToneMap)[6], 0.0f);
}

hxLight light(const float direction[4], const float position[4], float radius, std::initializer_list<float> color,
              float attenuation) {
  // Rows 2 and 3 of the world take the direction and the position, four floats each. The cone
  // terms are fixed at 0.9, 0.8 and 0.7.
  hxLight l = {};
  std::memcpy(l.world.m + 8, direction, 16);
  std::memcpy(l.world.m + 12, position, 16);
  std::copy(color.begin(), color.end(), l.color);
  l.radius = radius;
  l.attenuation = attenuation;
  l.spotCone[0] = 0.9f;
  l.spotCone[1] = 0.8f;
  l.spotCone[2] = 0.7f;
  return l;
}

TEST_F(FrameConstants, LightsBlockPacksTheMainPointAndSpotLights) {
  const float down[4] = {0.5f, -1, 0.25f, 0}, at[4] = {1, 2, 3, 1}, dir[4] = {0, 0, -1, 0.5f};
  const hxLight main = light(down, at, 1, {1, 0.5f, 0.25f}, 0);
  const hxLight point = light(dir, at, 4, {0.1f, 0.2f, 0.3f}, 0.5f);
  const hxLight spot = light(dir, at, 0, {0.4f, 0.5f, 0.6f}, 0.25f);  // radius 0: no reciprocal
  const hxLight* lights[] = {&point, &spot};
  const float r[4] = {1, 2, 3, 4}, g[4] = {5, 6, 7, 8}, bl[4] = {9, 10, 11, 12};

  // The block holds eight floats for the main light, three point slots of eight from float 8, one
  // spot slot of sixteen from 32, and spherical harmonics from 48. The main light stores its
  // negated direction (w 0 becomes -0), its colour and the 0.75 argument. A point slot stores
  // position, 1/radius = 1/4, colour and attenuation.
  shared().recordLightConstants(&main, lights, 1, lights + 1, 0, r, g, bl, 0.75f, 1, allocator(), list());
  std::vector<float> b = block(hxConstantsLights);
  expectFloats(b, 0, {-0.5f, 1, -0.25f, -0.0f, 1, 0.5f, 0.25f, 0.75f}, "main light");
  expectFloats(b, 8, {1, 2, 3, 0.25f, 0.1f, 0.2f, 0.3f, 0.5f}, "point light 0");
  for (size_t i = 16; i < 48; ++i) EXPECT_EQ(b[i], 0.0f) << "the unused point slots and the spot rows, float " << i;
  expectFloats(b, 48, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "spherical harmonics");

  // The spot stores position, 0 for its zero radius, colour and attenuation, then its direction as
  // given with w 0.5, the cone terms, and the last integer argument, 3, as float 47.
  shared().recordLightConstants(&main, lights + 1, 0, lights + 1, 1, r, g, bl, 0.75f, 3, allocator(), list());
  b = block(hxConstantsLights);
  for (size_t i = 8; i < 32; ++i) EXPECT_EQ(b[i], 0.0f) << "no point lights, float " << i;
  expectFloats(b, 32, {1, 2, 3, 0, 0.4f, 0.5f, 0.6f, 0.25f, 0, 0, -1, 0.5f, 0.9f, 0.8f, 0.7f, 3}, "spot light");
}

TEST_F(FrameConstants, LightsBeyondTheBlocksSlotsAreDropped) {
  const float dir[4] = {0, -1, 0, 0}, at[4] = {1, 2, 3, 1};
  const hxLight main = light(dir, at, 1, {1, 1, 1}, 0);
  hxLight points[5];
  const hxLight* lights[5];
  for (int i = 0; i < 5; ++i) {
    const float position[4] = {float(i), 0, 0, 1};
    points[i] = light(dir, position, 1, {1, 1, 1}, 0);
    lights[i] = &points[i];
  }
  const float sh[4] = {};
  // Four points and two spots overflow the three point slots and the one spot slot. The extras are
  // dropped with a log line naming both counts, and the spot slot takes the first spot pointer,
  // points[4] at x = 4.
  shared().recordLightConstants(&main, lights, 4, lights + 4, 2, sh, sh, sh, 1, 1, allocator(), list());
  EXPECT_TRUE(log.contains("4 point and 2 spot lights"));
  const std::vector<float> b = block(hxConstantsLights);
  EXPECT_EQ(b[8 + 16], 2.0f);   // point slot 2 holds light 2
  EXPECT_EQ(b[32], 4.0f);       // the spot slot holds *spot, not point light 3
  expectFloats(b, 48, {0, 0, 0, 0}, "spherical harmonics untouched");
}

TEST_F(FrameConstants, ShadowBlockMapsClipToTextureSpace) {
  hxLight main = {};
  main.shadowDistance = 60;
  main.shadowFadeOutDistance = 40;
  // The clip-to-texture map halves x and y, flips y and offsets both by 0.5. Floats 16 to 18 hold
  // the 80 argument, the fade-out 40 and 1/(60 - 40) = 0.05.
  shared().recordShadowConstants(hxMatrix4x4Identity(), &main, 80, allocator(), list());
  std::vector<float> b = block(hxConstantsShadow);
  expectMatrix(b, 0, {{0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1}}, "sv_lightCamViewProj");
  expectFloats(b, 16, {80, 40, 0.05f, 0}, "ESM constant, fade-out, inverse range");
  // A scaled shadow projection comes first, the texture map second.
  Matrix4x4 scale = hxMatrix4x4Identity();
  scale.m[0] = 2;
  main.shadowFadeOutDistance = 60;  // an empty range: no reciprocal
  // The map applies after the scaled x, giving 2 × 0.5 = 1. Equal distance and fade-out leave no
  // range, so float 18 is 0 instead of 1/0.
  shared().recordShadowConstants(scale, &main, 80, allocator(), list());
  b = block(hxConstantsShadow);
  EXPECT_EQ(b[0], 1.0f);
  EXPECT_EQ(b[18], 0.0f);
}

TEST_F(FrameConstants, BindingRecordersBindTheSharedBlocksAndViews) {
  engine->shared.skinPaletteViews[0]->setName("palette0");
  engine->shared.skinPaletteViews[1]->setName("palette1");
  // Naming each block makes the call log print cb0 to cb8. The expected string assumes nine blocks
  // bound from slot 0 on five stages, in this order.
  for (uint32_t i = 0; i < hxSharedConstantCount; ++i) engine->shared.constantBuffers[i]->buffer->setName(("cb" + std::to_string(i)).c_str());
  const std::string blocks = "[cb0,cb1,cb2,cb3,cb4,cb5,cb6,cb7,cb8]";
  shared().recordBindConstantBuffers(list());
  std::string expected;
  for (const char* stage : {"vs", "ds", "hs", "gs", "ps"})
    expected += std::string("setConstantBuffers(") + stage + ",0,9," + blocks + ")\n";
  EXPECT_EQ(replayLogged(), expected);
  engine->recordingList->size = 0;

  engine->flushRenderCommands();
  engine->swapRenderCommandLists();  // parity 1
  // After one swap the vertex-stage bind takes skinPaletteViews[1], and the slot 4 pixel bind sets
  // an empty view. hxRecordBindPixelTexture5 binds the view it is given at slot 5.
  shared().recordBindVertexTexture(list());
  shared().recordBindPixelTexture(list());
  hxRecordBindPixelTexture5(engine->shared.skinPaletteViews[0], list());
  EXPECT_EQ(replayLogged(),
            "setShaderResources(vs,0,1,[palette1])\nsetShaderResources(ps,4,1,[-])\n"
            "setShaderResources(ps,5,1,[palette0])\n");
}

TEST_F(FrameConstants, BlockWritesOfTheWrongSizeOrWithoutRoomAreDropped) {
  const uint8_t bytes[32] = {};
  // The viewport block is 32 bytes, so a 16-byte write is refused. A null block is refused next,
  // then a 32-byte write with only 8 allocator bytes left. None of the three records a command.
  hxRecordBufferWrite(bytes, 16, engine->shared.constantBuffers[hxConstantsViewport], allocator(), list());
  EXPECT_TRUE(log.contains("another size"));
  hxRecordBufferWrite(bytes, 32, nullptr, allocator(), list());
  EXPECT_TRUE(log.contains("a missing block"));
  allocator()->cursor = allocator()->base + allocator()->size - 8;
  hxRecordBufferWrite(bytes, 32, engine->shared.constantBuffers[hxConstantsViewport], allocator(), list());
  EXPECT_TRUE(log.contains("do not fit"));
  EXPECT_EQ(list()->size, 0u);
}

// ---------------------------------------------------------------------------------------------
// Dynamic buffers

TEST_F(FrameConstants, DynamicBufferUploadsTheWrittenRangeOnceToItsCurrentHalf) {
  hxDynamicBuffer& vertices = engine->dynamicVertexBuffer;
  // Nothing allocated since the last upload means no command.
  vertices.recordUpload(allocator(), list());
  EXPECT_EQ(list()->size, 0u) << "nothing written, nothing recorded";

  uint32_t first = 99, second = 99;
  // Offsets follow the write cursor: 0 for the first 100 bytes, 100 for the next 60.
  uint8_t* a = vertices.allocate(100, &first);
  uint8_t* b = vertices.allocate(60, &second);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 100u);
  std::memset(a, 0xA1, 100);
  std::memset(b, 0xB2, 60);
  vertices.buffers[0]->setName("half0");
  // One command uploads [0, 160) of the current half and both cursors reset. Replay copies only
  // those bytes, so byte 160 and the other half stay zero.
  vertices.recordUpload(allocator(), list());
  EXPECT_EQ(vertices.uploadStart, 0u);
  EXPECT_EQ(vertices.writeCursor, 0u);
  EXPECT_EQ(replayLogged(), "updateSubresource(half0,0,[0,0,0,160,1,1],0,0)\n");
  EXPECT_EQ(vertices.buffers[0]->data()[99], 0xA1);
  EXPECT_EQ(vertices.buffers[0]->data()[159], 0xB2);
  EXPECT_EQ(vertices.buffers[0]->data()[160], 0);
  EXPECT_EQ(vertices.buffers[1]->data()[0], 0);
  engine->recordingList->size = 0;

  // After a swap the frame's data goes to the other half.
  engine->flushRenderCommands();
  // The swap changes which half is current, so the next upload lands in buffers[1].
  engine->swapRenderCommandLists();
  vertices.buffers[1]->setName("half1");
  vertices.allocate(8, &first);
  vertices.recordUpload(allocator(), list());
  EXPECT_EQ(replayLogged(), "updateSubresource(half1,0,[0,0,0,8,1,1],0,0)\n");
}

TEST_F(FrameConstants, DynamicBufferRefusesWritesPastItsEnd) {
  hxDynamicBuffer& indices = engine->dynamicIndexBuffer;
  uint32_t offset = 0;
  // With the cursor 16 short of the end, a 17-byte request is refused with a log line. Exactly 16
  // fits and moves the cursor to size.
  ASSERT_NE(indices.allocate(indices.size - 16, &offset), nullptr);
  EXPECT_EQ(indices.allocate(17, &offset), nullptr);
  EXPECT_TRUE(log.contains("17 bytes do not fit the 16 left"));
  EXPECT_NE(indices.allocate(16, &offset), nullptr);
  EXPECT_EQ(offset, indices.size - 16);
  EXPECT_EQ(indices.writeCursor, indices.size);
  // A frame allocator without room for the copy drops the upload but still starts over.
  allocator()->cursor = allocator()->base + allocator()->size - 64;
  indices.recordUpload(allocator(), list());
  EXPECT_EQ(list()->size, 0u);
  EXPECT_EQ(indices.writeCursor, 0u);
  EXPECT_TRUE(log.contains("upload of"));
}

}  // namespace
