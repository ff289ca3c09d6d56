// Draws through the GL back end with programs the build compiled (shaders/draw.hlsl): winding and
// culling, constant buffers (bound and empty), indexed draws at byte offsets with a base vertex,
// textures and samplers (bound and empty), and the draws the back end skips. Expected pixels are
// worked out by hand from the vertices.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/gl/gl_draw_fixture.h"
#include "tools/content/shader_container.h"

namespace {

// The quad is counter-clockwise as seen in the target. Direct3D's default state (no rasterizer
// bound) culls back faces with clockwise front, so it culls the quad; the engine's rows set
// frontCounterClockwise and keep it.
TEST_F(GlDrawTest, CullModeAndFrontFaceDecideWhetherTheQuadIsDrawn) {
  HX_GL_DEVICE();
  start();
  vertices(kLeftQuad, 4);
  struct Row {
    const char* name;
    bool bound;
    uint32_t cull, frontCounterClockwise;
    bool covered;
  };
  const Row rows[] = {
      {"no state: back culled, clockwise front", false, 0, 0, false},
      {"back culled, counter-clockwise front", true, hxGpuCullBack, 1, true},
      {"back culled, clockwise front", true, hxGpuCullBack, 0, false},
      {"front culled, counter-clockwise front", true, hxGpuCullFront, 1, false},
      {"front culled, clockwise front", true, hxGpuCullFront, 0, true},
      {"none culled", true, hxGpuCullNone, 0, true},
  };
  for (const Row& row : rows) {
    context->clearRenderTargetView(view, clear);
    context->setRasterizerState(row.bound ? rasterizer(row.cull, row.frontCounterClockwise) : nullptr);
    draw(4);
    // Red from the vertices plus an empty constant buffer's zeros; the right half keeps the clear.
    EXPECT_EQ(pixel(16, 32), row.covered ? std::vector<uint8_t>({255, 0, 0, 255}) : kBackground) << row.name;
    EXPECT_EQ(pixel(48, 32), kBackground) << row.name;
  }
}

// Indices at a byte offset of the index buffer and from a start index, 16- and 32-bit, with a
// base vertex past four vertices that would draw elsewhere; a pixel-stage constant buffer at b2
// adds green.
TEST_F(GlDrawTest, IndexedDrawsReadTheirIndicesAndConstants) {
  HX_GL_DEVICE();
  start();
  context->setRasterizerState(rasterizer(hxGpuCullNone, 0));
  context->setPrimitiveTopology(hxGpuTopologyTriangleList);
  Vertex v[8];
  for (int i = 0; i < 4; ++i) v[i] = kFullQuad[i];  // never read: the base vertex skips them
  for (int i = 0; i < 4; ++i) v[4 + i] = kLeftQuad[i];
  vertices(v, 8);
  const float offset[4] = {0, 0.2f, 0, 0};  // 0.2 x 255 = 51
  hxGpuBuffer* constants = buffer(16, hxGpuUsageDefault, hxGpuBindConstantBuffer, 0, offset);
  context->setConstantBuffers(hxGpuStagePixel, 2, 1, &constants);
  const uint16_t narrow[] = {7, 7, 7, 0, 1, 2, 2, 1, 3};
  const uint32_t wide[] = {7, 7, 0, 1, 2, 2, 1, 3};
  struct Row {
    const char* name;
    const void* indices;
    uint32_t bytes, format, offset, start;
  };
  const Row rows[] = {
      {"16-bit, offset 2, start 2", narrow, sizeof(narrow), hxGpuFormatR16Uint, 2, 2},
      {"32-bit, offset 4, start 1", wide, sizeof(wide), hxGpuFormatR32Uint, 4, 1},
  };
  for (const Row& row : rows) {
    context->clearRenderTargetView(view, clear);
    hxGpuBuffer* indices = buffer(row.bytes, hxGpuUsageDefault, hxGpuBindIndexBuffer, 0, row.indices);
    context->setIndexBuffer(indices, row.format, row.offset);
    const uint64_t before = context->drawCount();
    context->drawIndexed(6, row.start, 4);
    EXPECT_EQ(context->drawCount(), before + 1) << context->lastError();
    EXPECT_EQ(pixel(16, 32), std::vector<uint8_t>({255, 51, 0, 255})) << row.name;
    EXPECT_EQ(pixel(48, 32), kBackground) << row.name;
  }
}

// A 2 x 2 texture over the whole target through a point sampler: each texel fills its quarter,
// row 0 at the top. An empty view slot reads (0, 0, 0, 0).
TEST_F(GlDrawTest, TexturesAndSamplersReachTheirUnits) {
  HX_GL_DEVICE();
  start("texture.pso");
  context->setRasterizerState(rasterizer(hxGpuCullNone, 0));
  vertices(kFullQuad, 4);
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  hxGpuShaderResourceView* imageView = pointSampledImage(texels);
  ASSERT_NE(imageView, nullptr);
  context->setShaderResources(hxGpuStagePixel, 3, 1, &imageView);
  draw(4);
  EXPECT_EQ(pixel(16, 16), std::vector<uint8_t>({255, 0, 0, 255}));
  EXPECT_EQ(pixel(48, 16), std::vector<uint8_t>({0, 255, 0, 255}));
  EXPECT_EQ(pixel(16, 48), std::vector<uint8_t>({0, 0, 255, 255}));
  EXPECT_EQ(pixel(48, 48), std::vector<uint8_t>({255, 255, 255, 255}));
  hxGpuShaderResourceView* none = nullptr;
  context->setShaderResources(hxGpuStagePixel, 3, 1, &none);
  draw(4);
  EXPECT_EQ(pixel(16, 16), std::vector<uint8_t>({0, 0, 0, 0}));
}

// A pair in register space 1 reads an RGBA8 view decoded from sRGB, and an output named srgb...
// writes an RGBA8 target encoded, through sRGB views of the same bytes: sRGB 137 is linear 0.2502
// (64 of 255), linear 0.25 encodes to 0.5371 (137). The same programs without the flags move the
// values as they are, and the texture's own bytes stay 137. A target with no sRGB form takes the
// values as stored, logged once.
TEST_F(GlDrawTest, ProgramsAskingForSrgbReadAndWriteThroughSrgbViewsOfTheSameBytes) {
  HX_GL_DEVICE();
  start();
  context->setRasterizerState(rasterizer(hxGpuCullNone, 0));
  vertices(kFullQuad, 4);
  uint8_t texels[16];
  for (int i = 0; i < 4; ++i) texels[4 * i] = 137, texels[4 * i + 1] = 0, texels[4 * i + 2] = 255, texels[4 * i + 3] = 255;
  hxGpuTexture2D* image = nullptr;
  hxGpuShaderResourceView* imageView = pointSampledImage(texels, &image);
  ASSERT_NE(imageView, nullptr);
  context->setShaderResources(hxGpuStagePixel, 3, 1, &imageView);
  context->setShaderResources(hxGpuStagePixel, 6, 1, &imageView);
  const float quarter[4] = {0.25f, 0, 1, 1};
  hxGpuBuffer* constants = buffer(16, hxGpuUsageDefault, hxGpuBindConstantBuffer, 0, quarter);
  context->setConstantBuffers(hxGpuStagePixel, 2, 1, &constants);
  struct Row {
    const char* program;
    uint8_t red;
  };
  const Row rows[] = {{"texture.pso", 137}, {"textureDecoded.pso", 64}, {"color.pso", 64}, {"colorEncoded.pso", 137}};
  for (const Row& row : rows) {
    context->setPixelShader(makePixelShader(program(row.program)));
    context->clearRenderTargetView(view, clear);
    draw(4);
    EXPECT_EQ(pixel(16, 16), std::vector<uint8_t>({row.red, 0, 255, 255})) << row.program;
    EXPECT_EQ(pixel(48, 48), std::vector<uint8_t>({row.red, 0, 255, 255})) << row.program;
  }
  context->readBack(image, 0);
  EXPECT_EQ(static_cast<const hxGpuTexture2D*>(image)->subresourceData(0)[12], 137);

  hxGpuTexture2D* wide = texture(kSize, kSize, hxGpuFormatR16G16B16A16Float, 1, hxGpuUsageDefault, hxGpuBindRenderTarget);
  hxGpuRenderTargetView* wideView = targetView(wide, hxGpuFormatR16G16B16A16Float);
  context->setRenderTargets(1, &wideView, nullptr);
  draw(4);
  draw(4);
  EXPECT_EQ(linesWith("asks for sRGB texels through a view of format 10").size(), 1u) << log();
  EXPECT_TRUE(linesWith("GL error").empty()) << log();
}

// GL compares depth textures only: a comparison sampler over a colour texture is logged once per
// pair of sampler and view, however often drawn; over a depth texture it is not logged.
TEST_F(GlDrawTest, AComparisonSamplerOverAColourTextureIsLoggedOncePerPair) {
  HX_GL_DEVICE();
  start("compare.pso");
  context->setRasterizerState(rasterizer(hxGpuCullNone, 0));
  vertices(kFullQuad, 4);
  const hxGpuSamplerDesc desc = {hxGpuFilterComparison | hxGpuFilterMinMagMipPoint, hxGpuAddressClamp,
                                 hxGpuAddressClamp, hxGpuAddressClamp, 0, 1, 4, {0, 0, 0, 0}, 0, 1000};
  hxGpuSamplerState* compare = nullptr;
  ASSERT_EQ(device->createSamplerState(&desc, &compare), hxGpuOk);
  keep(compare);
  context->setSamplers(hxGpuStagePixel, 2, 1, &compare);
  auto viewOf = [this](uint32_t textureFormat, uint32_t bind) {
    hxGpuTexture2D* t = texture(4, 4, textureFormat, 1, hxGpuUsageDefault, bind);
    const hxGpuShaderResourceViewDesc d = {hxGpuFormatR32Float, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
    hxGpuShaderResourceView* v = nullptr;
    EXPECT_EQ(device->createShaderResourceView(t, &d, &v), hxGpuOk);
    return keep(v);
  };
  hxGpuShaderResourceView* colourA = viewOf(hxGpuFormatR32Float, hxGpuBindShaderResource);
  hxGpuShaderResourceView* colourB = viewOf(hxGpuFormatR32Float, hxGpuBindShaderResource);
  hxGpuShaderResourceView* depth = viewOf(hxGpuFormatR32Typeless, hxGpuBindShaderResource | hxGpuBindDepthStencil);
  const char* logged = "a comparison sampler reads a colour texture (format 41)";
  struct Row {
    const char* name;
    hxGpuShaderResourceView* view;
    size_t linesAfter;
  };
  const Row rows[] = {
      {"depth texture", depth, 0},
      {"colour texture", colourA, 1},
      {"the same pair again", colourA, 1},
      {"another view", colourB, 2},
  };
  for (const Row& row : rows) {
    context->setShaderResources(hxGpuStagePixel, 4, 1, &row.view);
    draw(4);
    draw(4);
    EXPECT_EQ(linesWith(logged).size(), row.linesAfter) << row.name << "\n" << log();
  }
  EXPECT_TRUE(linesWith("GL error").empty()) << log();
}

// An integer view of a typeless texture bound for depth reads the stored bits on Direct3D; GL
// samples the depth value through it. That is logged once per view format, however often drawn
// and through however many views; float views of depth and integer views of colour are not.
TEST_F(GlDrawTest, AnIntegerViewOfDepthIsLoggedOncePerViewFormat) {
  HX_GL_DEVICE();
  start("texture.pso");
  context->setRasterizerState(rasterizer(hxGpuCullNone, 0));
  vertices(kFullQuad, 4);
  auto viewOf = [this](uint32_t textureFormat, uint32_t bind, uint32_t viewFormat) {
    hxGpuTexture2D* t = texture(4, 4, textureFormat, 1, hxGpuUsageDefault, bind);
    const hxGpuShaderResourceViewDesc d = {viewFormat, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
    hxGpuShaderResourceView* v = nullptr;
    EXPECT_EQ(device->createShaderResourceView(t, &d, &v), hxGpuOk);
    return keep(v);
  };
  const uint32_t depthBound = hxGpuBindShaderResource | hxGpuBindDepthStencil;
  const char* logged = "an integer view (format ";
  struct Row {
    const char* name;
    hxGpuShaderResourceView* view;
    size_t linesAfter;
  };
  const Row rows[] = {
      {"float view of depth", viewOf(hxGpuFormatR32Typeless, depthBound, hxGpuFormatR32Float), 0},
      {"integer view of colour", viewOf(hxGpuFormatR32Typeless, hxGpuBindShaderResource, hxGpuFormatR32Uint), 0},
      {"R32_UINT view of depth", viewOf(hxGpuFormatR32Typeless, depthBound, hxGpuFormatR32Uint), 1},
      {"another R32_UINT view of depth", viewOf(hxGpuFormatR32Typeless, depthBound, hxGpuFormatR32Uint), 1},
      {"R16_UINT view of depth", viewOf(hxGpuFormatR16Typeless, depthBound, hxGpuFormatR16Uint), 2},
  };
  for (const Row& row : rows) {
    context->setShaderResources(hxGpuStagePixel, 3, 1, &row.view);
    draw(4);
    draw(4);
    EXPECT_EQ(linesWith(logged).size(), row.linesAfter) << row.name << "\n" << log();
  }
  EXPECT_EQ(linesWith("(format 42)").size(), 1u) << log();
  EXPECT_EQ(linesWith("(format 57)").size(), 1u) << log();
  EXPECT_TRUE(linesWith("GL error").empty()) << log();
}

// Draws the back end cannot carry out: the stand-in validates and counts them, GL draws nothing,
// and each cause is logged once however often it is drawn.
TEST_F(GlDrawTest, SkippedDrawsAreCountedDrawNothingAndAreLoggedOnce) {
  struct Row {
    const char* name;
    const char* logged;
    std::function<void()> arrange;
  };
  const Row rows[] = {
      {"the compiler stand-in's bytes", "is not drawable by the OpenGL back end (",
       [this] {
         const std::string text = "float4 main(float2 p : HX_POSITION0;) : SV_Position";
         context->setVertexShader(makeVertexShader(std::vector<uint8_t>(text.begin(), text.end())));
       }},
      {"a container of the other stage", "is not drawable by the OpenGL back end (",
       [this] { context->setVertexShader(makeVertexShader(program("color.pso"))); }},
      {"GLSL the driver refuses", "the driver refused its GLSL",
       [this] {
         ShaderContainer broken;
         broken.glsl = "#version 450\nvoid main() { gl_Position = undeclared; }\n";
         context->setVertexShader(makeVertexShader(broken.bytes()));
       }},
      {"17 inputs", "is not drawable by the OpenGL back end (too many inputs)",
       [this] {
         // GL offers 16 attributes: a container reading more is refused before any GL call.
         ShaderContainer wide;
         for (uint8_t i = 0; i < 17; ++i) wide.inputs.push_back({"HX_UV", i, i, 2, hxGpuShaderInputFloat});
         context->setVertexShader(makeVertexShader(wide.bytes()));
       }},
      {"an input without element", "has no element for vertex input HX_UV0",
       [this] {
         // The device checks a layout against the stand-in's signature, not the program's inputs.
         context->setInputLayout(makeLayout(kElements, 2, "float2 p : HX_POSITION0; float4 c : COLOR0;"));
       }},
      {"an element in slot 16", "input slot 16 or above",
       [this] {
         hxGpuInputElementDesc elements[3] = {kElements[0], kElements[1], kElements[2]};
         elements[2].inputSlot = 16;
         elements[2].alignedByteOffset = 0;
         context->setInputLayout(makeLayout(elements, 3));
         hxGpuBuffer* uvs = buffer(4 * 8, hxGpuUsageDefault, hxGpuBindVertexBuffer);
         const uint32_t stride = 8, offset = 0;
         context->setVertexBuffers(16, 1, &uvs, &stride, &offset);
       }},
      {"a patch list", "patch-list topologies are not drawn",
       [this] { context->setPrimitiveTopology(33); }},
      {"no viewport", "a draw with no viewport set is skipped",
       [this] { context->setViewports(0, nullptr); }},
      {"a sample mask without bit 0", "sample mask clears bit 0",
       [this] { context->setBlendState(nullptr, nullptr, 0xFFFFFFFE); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HX_GL_DEVICE();
    start();
    context->setRasterizerState(rasterizer(hxGpuCullNone, 0));
    vertices(kLeftQuad, 4);
    row.arrange();
    draw(4);
    draw(4);
    EXPECT_EQ(pixel(16, 32), kBackground);
    EXPECT_EQ(linesWith(row.logged).size(), 1u) << log();
    EXPECT_TRUE(linesWith("GL error").empty()) << log();
    closeDevice();
    clearLog();
  }
}

// A program is made when its shader is created on the device's thread (the engine loads its
// shaders at start-up and between frames), so a frame does not wait for the driver's compiler: the
// record is there before any draw, and GLSL the driver refuses is reported at once. A shader made
// on another thread is left to its first draw, without a word about the thread.
TEST_F(GlDrawTest, ProgramsAreMadeWhenTheirShaderIsCreatedOnTheDevicesThread) {
  HX_GL_DEVICE();
  uint32_t records = gl()->recordCount();
  makePixelShader(program("color.pso"));
  EXPECT_EQ(gl()->recordCount(), records + 1) << "the pixel program, made with its shader";
  ShaderContainer broken;
  broken.glsl = "#version 450\nvoid main() { gl_Position = undeclared; }\n";
  makeVertexShader(broken.bytes());
  EXPECT_EQ(linesWith("the driver refused its GLSL").size(), 1u) << "reported as it is created\n" << log();

  records = gl()->recordCount();
  const size_t logged = lines().size();
  hxGpuVertexShader* elsewhere = nullptr;
  const std::vector<uint8_t> bytes = program("draw.vso");
  std::thread other([&] { device->createVertexShader(bytes.data(), bytes.size(), &elsewhere); });
  other.join();
  ASSERT_NE(elsewhere, nullptr);
  keep(elsewhere);
  EXPECT_EQ(gl()->recordCount(), records) << "nothing made on another thread";
  EXPECT_EQ(gl()->foreignCalls(), 0u);
  EXPECT_EQ(lines().size(), logged) << log();
  start();
  context->setVertexShader(elsewhere);
  context->setRasterizerState(rasterizer(hxGpuCullNone, 0));
  vertices(kLeftQuad, 4);
  draw(4);
  EXPECT_EQ(pixel(16, 32), std::vector<uint8_t>({255, 0, 0, 255})) << "made at its first draw";
  EXPECT_TRUE(linesWith("GL error").empty()) << log();
}

PFNGLCREATESHADERPROGRAMVPROC gCreateProgram = nullptr;
int gProgramsLinked = 0;
GLuint APIENTRY countLinked(GLenum type, GLsizei count, const GLchar* const* sources) {
  ++gProgramsLinked;
  return gCreateProgram(type, count, sources);
}

// A level loads again the programs the one before released; a software rasteriser compiles
// machine code per program and set of states at their draws, so a program linked anew would make
// the first frame of every level wait for all of it again. A shader made again from the same bytes
// takes back the program linked the first time, after its first shader was released and its record
// freed, and draws; other bytes link their own.
TEST_F(GlDrawTest, AShaderMadeAgainFromTheSameBytesTakesBackItsProgram) {
  HX_GL_DEVICE();
  start();
  context->setRasterizerState(rasterizer(hxGpuCullNone, 0));
  vertices(kLeftQuad, 4);
  draw(4);
  hxGlFunctions& f = gl()->functions();
  gCreateProgram = f.CreateShaderProgramv;
  f.CreateShaderProgramv = countLinked;
  gProgramsLinked = 0;
  context->setPixelShader(nullptr);
  const uint32_t records = gl()->recordCount();
  drop(pixelShader);
  context->clearRenderTargetView(view, clear);  // an operation on the device's thread frees the record
  EXPECT_EQ(gl()->recordCount(), records - 1) << "the first shader's record freed";
  context->setPixelShader(makePixelShader(program("color.pso")));
  draw(4);
  EXPECT_EQ(gProgramsLinked, 0) << "linked again";
  EXPECT_EQ(pixel(16, 32), std::vector<uint8_t>({255, 0, 0, 255})) << "drawn by the program taken back";
  makePixelShader(program("texture.pso"));
  EXPECT_EQ(gProgramsLinked, 1) << "other bytes";
  f.CreateShaderProgramv = gCreateProgram;
  EXPECT_TRUE(linesWith("GL error").empty()) << log();
}

// A container whose tables disagree with its GLSL would be fed other data than the GLSL reads:
// after linking, the program's active inputs, uniform blocks and samplers are compared with the
// rows, and a disagreement makes the program not drawable, its cause named once. Each row damages
// one table field of a program the build compiled (written again, undamaged, it is the same bytes).
TEST_F(GlDrawTest, ProgramsWhoseTablesDisagreeWithTheirGlslAreNotDrawn) {
  struct Row {
    const char* name;
    const char* program;
    void (*damage)(ShaderContainer&);
    const char* cause;
  };
  const Row rows[] = {
      {"an input moved to another location", "draw.vso",
       [](ShaderContainer& c) { c.inputs[2].location = 5; }, "on location 2 is in no input row"},
      {"an input of another base type", "draw.vso",
       [](ShaderContainer& c) { c.inputs[1].baseType = hxGpuShaderInputInt; },
       "on location 1 is float4 where its row says int4"},
      {"an input of another width", "draw.vso",
       [](ShaderContainer& c) { c.inputs[2].components = 3; }, "on location 2 is float2 where its row says float3"},
      {"a constant buffer moved to another register", "color.pso",
       [](ShaderContainer& c) { c.blocks[0] = {3, hxGpuShaderPixelBlockBase + 3, 16}; },
       "uniform block ps_Offset on binding 16 is in no constant-buffer row"},
      {"a constant buffer of 65,536 bytes", "color.pso", [](ShaderContainer& c) { c.blocks[0].size = 65536; },
       "uniform block ps_Offset on binding 16 holds 16 bytes where its row says 65536"},
      {"a constant buffer of 16 bytes", "wide.pso", [](ShaderContainer& c) { c.blocks[0].size = 16; },
       "uniform block ps_Wide on binding 19 holds 64 bytes where its row says 16"},
      {"a pair reading another texture register", "texture.pso", [](ShaderContainer& c) { c.pairs[0].texture = 5; },
       "sampler ps_t3_s1 on unit 16 reads other registers than its row's ps_t5_s1"},
      {"a pair reading another sampler register", "texture.pso", [](ShaderContainer& c) { c.pairs[0].sampler = 0; },
       "sampler ps_t3_s1 on unit 16 reads other registers than its row's ps_t3_s0"},
      {"a pair turned into a comparison cube", "texture.pso",
       [](ShaderContainer& c) { c.pairs[0].kind = hxGpuShaderTextureCube | hxGpuShaderComparison; },
       "sampler ps_t3_s1 on unit 16 reads a 2D texture where its row says cube comparison"},
      {"a comparison pair that no longer compares", "compare.pso",
       [](ShaderContainer& c) { c.pairs[0].kind = hxGpuShaderTexture2D; },
       "sampler ps_t4_s2 on unit 16 reads a 2D comparison texture where its row says 2D"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HX_GL_DEVICE();
    start();
    context->setRasterizerState(rasterizer(hxGpuCullNone, 0));
    vertices(kLeftQuad, 4);
    const std::vector<uint8_t> payload = program(row.program);
    const bool vertex = std::string(row.program).ends_with(".vso");
    hxGpuShaderContainer parsed;
    ASSERT_TRUE(hxGpuShaderContainer::parse(payload.data(), payload.size(), vertex ? hxGpuStageVertex : hxGpuStagePixel,
                                            parsed)) << parsed.failure;
    ShaderContainer damaged = ShaderContainer::of(parsed);
    ASSERT_EQ(damaged.bytes(), payload);
    row.damage(damaged);
    if (vertex) {
      context->setVertexShader(makeVertexShader(damaged.bytes()));
    } else {
      context->setPixelShader(makePixelShader(damaged.bytes()));
    }
    draw(4);
    draw(4);
    EXPECT_EQ(pixel(16, 32), kBackground);
    EXPECT_EQ(linesWith(std::string("its tables disagree with its GLSL: ")).size(), 1u) << log();
    EXPECT_EQ(linesWith(row.cause).size(), 1u) << log();
    EXPECT_TRUE(linesWith("GL error").empty()) << log();
    closeDevice();
    clearLog();
  }
}

// Draws turned off draw nothing but make and upload the vertex buffer they read, so a later draw
// with the buffer unchanged finds it; turned on again, the same draw covers its half.
TEST_F(GlDrawTest, DrawsTurnedOffDrawNothingButUploadWhatTheyRead) {
  HX_GL_DEVICE();
  start();
  context->setRasterizerState(rasterizer(hxGpuCullNone, 0));
  hxGpuBuffer* quad = buffer(uint32_t(sizeof(Vertex)) * 4, hxGpuUsageDefault, hxGpuBindVertexBuffer, 0, kLeftQuad);
  const uint32_t stride = sizeof(Vertex), offset = 0;
  context->setVertexBuffers(0, 1, &quad, &stride, &offset);
  gl()->setDrawsSkipped(true);
  draw(4);
  EXPECT_EQ(pixel(16, 32), kBackground);
  EXPECT_NE(gl()->bufferName(quad), 0u) << "the skipped draw uploaded its vertices";
  gl()->setDrawsSkipped(false);
  draw(4);
  EXPECT_EQ(pixel(16, 32), std::vector<uint8_t>({255, 0, 0, 255}));
  EXPECT_EQ(pixel(48, 32), kBackground);
  EXPECT_TRUE(linesWith("GL error").empty()) << log();
}

// Every GL call the back end makes, by name, while recording.
std::vector<std::string>* gNames = nullptr;
hxGlFunctions gRealTable;

template <auto Member>
struct Named;
template <class R, class... Args, R (*hxGlFunctions::*Member)(Args...)>
struct Named<Member> {
  static inline const char* name = nullptr;
  static R forward(Args... args) {
    if (gNames) gNames->push_back(name);
    return (gRealTable.*Member)(args...);
  }
};

void nameEveryCall(hxGlFunctions& table) {
  gRealTable = table;
#define HX_NAME_CALL(type, entry)                        \
  Named<&hxGlFunctions::entry>::name = #entry;           \
  table.entry = Named<&hxGlFunctions::entry>::forward;
  HX_GL_FUNCTIONS(HX_NAME_CALL)
#undef HX_NAME_CALL
}

// A frame as a renderer issues it, drawn twice with the same bindings: the second issues only its
// clears, the uploads of what the CPU wrote, the draws and the read-back; nothing is bound or set
// again. The clears go through the bound framebuffer and open the colour, depth and stencil write
// masks and the scissor (Direct3D's ignore them), which the next draw finds as its states want them.
TEST_F(GlDrawTest, ASecondFrameWithTheSameBindingsMakesOnlyItsClearsUploadsDrawsAndReadBack) {
  HX_GL_DEVICE();
  start();
  context->setRasterizerState(rasterizer(hxGpuCullNone, 0));
  hxGpuDepthStencilView* depthView = bindDepth();
  hxGpuBuffer* vertexBuffer = buffer(sizeof(kLeftQuad), hxGpuUsageDynamic, hxGpuBindVertexBuffer, hxGpuCpuAccessWrite);
  const uint32_t stride = sizeof(Vertex), zero = 0;
  context->setVertexBuffers(0, 1, &vertexBuffer, &stride, &zero);
  hxGpuBuffer* constants = buffer(16, hxGpuUsageDefault, hxGpuBindConstantBuffer);
  context->setConstantBuffers(hxGpuStagePixel, 2, 1, &constants);
  nameEveryCall(gl()->functions());
  auto frame = [&] {
    std::vector<std::string> names;
    gNames = &names;
    context->clearRenderTargetView(view, clear);
    context->clearDepthStencilView(depthView, hxGpuClearDepth, 1, 0);
    hxGpuMappedSubresource mapped = {};
    EXPECT_EQ(context->map(vertexBuffer, 0, hxGpuMapWriteDiscard, 0, &mapped), hxGpuOk);
    if (mapped.data) std::memcpy(mapped.data, kLeftQuad, sizeof(kLeftQuad));
    context->unmap(vertexBuffer, 0);
    const float offset[4] = {0, 0.2f, 0, 0};  // 0.2 x 255 = 51
    context->updateSubresource(constants, 0, nullptr, offset, 0, 0);
    draw(4);
    draw(4);  // the same depth, LESS: fails the depth test, changes nothing
    context->readBack(target, 0);
    gNames = nullptr;
    return names;
  };
  frame();
  const std::vector<std::string> expected = {
      "ColorMaski", "Disable", "ClearNamedFramebufferfv",                         // the colour, mask opened
      "DepthMask", "StencilMaskSeparate", "Disable", "ClearNamedFramebufferfv",  // the depth, masks opened
      "NamedBufferSubData",                                                        // the constants
      "InvalidateBufferSubData", "NamedBufferSubData",                             // the discarded vertices
      "DrawArrays", "DrawArrays",
      "GetTextureSubImage",                                                        // the read-back
  };
  EXPECT_EQ(frame(), expected);
  EXPECT_EQ(pixel(16, 32), std::vector<uint8_t>({255, 51, 0, 255}));
  EXPECT_EQ(pixel(48, 32), kBackground);
}

// A colour clear of a target that is not bound (the engine clears a target just before it binds
// it) waits: llvmpipe clears a texture's storage on the calling thread once every queued draw
// that uses it has finished. The next draw into the view takes it through its own framebuffer,
// ahead of the draw; a texture sampled, read back or copied first gets it on its storage before.
TEST_F(GlDrawTest, AClearOfATargetNotBoundGoesThroughItsNextDrawOrComesBeforeAnyOtherUse) {
  HX_GL_DEVICE();
  start();
  context->setRasterizerState(rasterizer(hxGpuCullNone, 0));
  vertices(kLeftQuad, 4);
  hxGpuTexture2D* other = texture(kSize, kSize, hxGpuFormatR8G8B8A8Unorm, 1, hxGpuUsageDefault,
                                  hxGpuBindRenderTarget | hxGpuBindShaderResource);
  hxGpuRenderTargetView* otherView = targetView(other, hxGpuFormatR8G8B8A8Unorm);
  context->setRenderTargets(1, &otherView, nullptr);
  draw(4);
  nameEveryCall(gl()->functions());
  std::vector<std::string> names;
  gNames = &names;
  const float green[4] = {0, 1, 0, 1};
  context->clearRenderTargetView(view, green);
  EXPECT_TRUE(names.empty());
  context->setRenderTargets(1, &view, nullptr);
  draw(4);
  gNames = nullptr;
  const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_EQ(at("ClearTexSubImage"), ptrdiff_t(names.size()));
  EXPECT_LT(at("ClearNamedFramebufferfv"), at("DrawArrays"));
  EXPECT_EQ(pixel(16, 32), std::vector<uint8_t>({255, 0, 0, 255}));
  EXPECT_EQ(pixel(48, 32), std::vector<uint8_t>({0, 255, 0, 255}));

  // Cleared while not bound, then sampled by a draw into another target: the sampled texels are
  // the clear's. And a clear, then a read-back: the clear's bytes.
  context->clearRenderTargetView(otherView, green);
  hxGpuShaderResourceView* otherImage = nullptr;
  const hxGpuShaderResourceViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
  ASSERT_EQ(device->createShaderResourceView(other, &viewDesc, &otherImage), hxGpuOk);
  keep(otherImage);
  context->clearRenderTargetView(view, clear);
  const float red[4] = {1, 0, 0, 1};
  context->clearRenderTargetView(otherView, red);  // replaces the green one
  context->setPixelShader(makePixelShader(program("texture.pso")));
  const uint8_t unused[16] = {};
  pointSampledImage(unused);  // for its point sampler at slot 1
  context->setShaderResources(hxGpuStagePixel, 3, 1, &otherImage);
  vertices(kFullQuad, 4);
  draw(4);
  EXPECT_EQ(pixel(16, 32), std::vector<uint8_t>({255, 0, 0, 255}));
  EXPECT_EQ(pixel(48, 32), std::vector<uint8_t>({255, 0, 0, 255}));
  hxGpuShaderResourceView* none = nullptr;
  context->setShaderResources(hxGpuStagePixel, 3, 1, &none);
  context->clearRenderTargetView(otherView, green);
  context->readBack(other, 0);
  const uint8_t* texel = static_cast<const hxGpuTexture2D*>(other)->subresourceData(0) + (32 * kSize + 48) * 4;
  EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), std::vector<uint8_t>({0, 255, 0, 255}));
  EXPECT_TRUE(linesWith("GL error").empty()) << log();
}

}  // namespace
