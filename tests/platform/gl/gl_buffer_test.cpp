// Buffers in GL: what reaches GL and when. A counting wrapper over the loader's buffer entries
// records every upload; after each case GL holds the device's bytes for every buffer it holds.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/gl/gl_fixture.h"

// A namespace of the file's own: its vertex layout shares names with the draw tests' fixture.
namespace {
namespace buffers {

std::vector<std::string> gEvents;
PFNGLNAMEDBUFFERSTORAGEPROC gStorage;
PFNGLNAMEDBUFFERSUBDATAPROC gSubData;
PFNGLINVALIDATEBUFFERSUBDATAPROC gInvalidate;
PFNGLCOPYNAMEDBUFFERSUBDATAPROC gCopy;
bool gRefuseStorage = false;

std::string event(const char* format, long a, long b = 0) {
  char text[64];
  std::snprintf(text, sizeof(text), format, a, b);
  return text;
}
void APIENTRY countStorage(GLuint buffer, GLsizeiptr size, const void* data, GLbitfield flags) {
  gEvents.push_back(event(flags & GL_DYNAMIC_STORAGE_BIT ? "storage %ld dynamic" : "storage %ld immutable", long(size)));
  if (!data) gEvents.push_back("storage without data");
  gStorage(buffer, gRefuseStorage ? 0 : size, data, flags);  // size 0: the driver refuses
}
void APIENTRY countSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data) {
  gEvents.push_back(event("upload %ld+%ld", long(offset), long(size)));
  gSubData(buffer, offset, size, data);
}
void APIENTRY countInvalidate(GLuint buffer, GLintptr offset, GLsizeiptr size) {
  gEvents.push_back(event("orphan %ld+%ld", long(offset), long(size)));
  gInvalidate(buffer, offset, size);
}
void APIENTRY countCopy(GLuint from, GLuint to, GLintptr readOffset, GLintptr writeOffset, GLsizeiptr size) {
  gEvents.push_back(event("copy %ld", long(size)));
  EXPECT_EQ(readOffset, 0);
  EXPECT_EQ(writeOffset, 0);
  gCopy(from, to, readOffset, writeOffset, size);
}

const char kSignature[] =
    "struct VS_IN{\nfloat3 P0:HX_POSITION0;\n};"
    "float4 main(VS_IN i):SV_POSITION0{return float4(i.P0, 1.0);}";

constexpr uint32_t kSize = 256;  // bytes of each vertex buffer: 21 vertices of 12 bytes, and 4 more

class GlBufferTest : public GlTest {
 protected:
  // Wraps the buffer entries of the executor's table, and binds a vertex shader and a layout of
  // one float3 per vertex from slot 0.
  void start() {
    hxGlFunctions& f = gl()->functions();
    gStorage = f.NamedBufferStorage;
    gSubData = f.NamedBufferSubData;
    gInvalidate = f.InvalidateBufferSubData;
    gCopy = f.CopyNamedBufferSubData;
    f.NamedBufferStorage = countStorage;
    f.NamedBufferSubData = countSubData;
    f.InvalidateBufferSubData = countInvalidate;
    f.CopyNamedBufferSubData = countCopy;
    gEvents.clear();
    gRefuseStorage = false;
    hxGpuBlob* signature = nullptr;
    ASSERT_EQ(hxGpuCompile(kSignature, sizeof(kSignature) - 1, nullptr, "main", "vs_5_0", 0, 0, &signature, nullptr),
              hxGpuOk);
    const hxGpuInputElementDesc element = {"HX_POSITION", 0, 6, 0, 0, hxGpuInputPerVertex, 0};
    hxGpuInputLayout* layout = nullptr;
    ASSERT_EQ(device->createInputLayout(&element, 1, signature->bufferPointer(), signature->bufferSize(), &layout),
              hxGpuOk);
    signature->release();
    const uint8_t code[4] = {1, 2, 3, 4};
    hxGpuVertexShader* shader = nullptr;
    ASSERT_EQ(device->createVertexShader(code, 4, &shader), hxGpuOk);
    context->setInputLayout(keep(layout));
    context->setVertexShader(keep(shader));
    context->setPrimitiveTopology(hxGpuTopologyTriangleList);
  }

  // A buffer of kSize bytes 0, 1, 2, ... (mod 251).
  hxGpuBuffer* counted(uint32_t usage, uint32_t bind = hxGpuBindVertexBuffer, uint32_t cpu = 0) {
    std::vector<uint8_t> bytes(kSize);
    for (uint32_t i = 0; i < kSize; ++i) bytes[i] = uint8_t(i % 251);
    return buffer(kSize, usage, bind, cpu, bytes.data());
  }

  // A draw of 3 vertices from `vertices`; indexed when indices are given; with constants bound to
  // the vertex stage's b3 and the pixel stage's b0.
  void drawFrom(hxGpuBuffer* vertices, hxGpuBuffer* indices = nullptr, hxGpuBuffer* vsConstants = nullptr,
                hxGpuBuffer* psConstants = nullptr) {
    const uint32_t stride = 12, offset = 0;
    context->setVertexBuffers(0, 1, &vertices, &stride, &offset);
    context->setIndexBuffer(indices, hxGpuFormatR16Uint, 0);
    context->setConstantBuffers(hxGpuStageVertex, 3, 1, &vsConstants);
    context->setConstantBuffers(hxGpuStagePixel, 0, 1, &psConstants);
    const uint64_t draws = context->drawCount();
    if (indices) {
      context->drawIndexed(3, 0, 0);
    } else {
      context->draw(3, 0);
    }
    EXPECT_EQ(context->drawCount(), draws + 1) << context->lastError();
  }

  void update(hxGpuBuffer* target, uint32_t left, uint32_t right, uint8_t value) {
    const std::vector<uint8_t> bytes(right - left, value);
    const hxGpuBox box = {left, 0, 0, right, 1, 1};
    context->updateSubresource(target, 0, &box, bytes.data(), 0, 0);
  }

  void mapWrite(hxGpuBuffer* target, uint32_t mapType, uint8_t value) {
    hxGpuMappedSubresource mapped;
    ASSERT_EQ(context->map(target, 0, mapType, 0, &mapped), hxGpuOk);
    std::memset(mapped.data, value, target->size());
    context->unmap(target, 0);
  }

  // The GL storage of a buffer GL holds, `size` bytes of it.
  std::vector<uint8_t> glBytes(const hxGpuBuffer* b, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    gl()->functions().GetNamedBufferSubData(gl()->bufferName(b), 0, GLsizeiptr(size), bytes.data());
    return bytes;
  }
  static std::vector<uint8_t> cpuBytes(const hxGpuBuffer* b) {
    const hxGpuResource* r = b;
    return {r->data(), r->data() + r->dataSize()};
  }
};

TEST_F(GlBufferTest, UploadsHappenAtTheUseThatNeedsThemAndCoverWhatChanged) {
  HX_GL_DEVICE();
  start();
  struct Objects {
    hxGpuBuffer *vertices, *dynamic, *immutable, *indices, *vsConstants, *psConstants, *other, *staging;
  };
  struct Row {
    const char* what;
    std::function<void(Objects&)> prepare, act;
    std::vector<std::string> events;
  };
  const Row rows[] = {
      {"first use makes storage from the bytes, as they stand after an update",
       [](Objects&) {},
       [this](Objects& o) {
         update(o.vertices, 0, 16, 7);
         drawFrom(o.vertices);
       },
       {"storage 256 dynamic"}},
      {"an unchanged buffer uploads nothing", [this](Objects& o) { drawFrom(o.vertices); },
       [this](Objects& o) {
         drawFrom(o.vertices);
         drawFrom(o.vertices);
       },
       {}},
      {"two boxes of one frame upload their union once, at the draw",
       [this](Objects& o) { drawFrom(o.vertices); },
       [this](Objects& o) {
         update(o.vertices, 96, 128, 0xB0);
         update(o.vertices, 16, 32, 0xA0);
         drawFrom(o.vertices);
         drawFrom(o.vertices);
       },
       {"upload 16+112"}},
      {"a whole-buffer update", [this](Objects& o) { drawFrom(o.vertices); },
       [this](Objects& o) {
         const std::vector<uint8_t> bytes(kSize, 0x3C);
         context->updateSubresource(o.vertices, 0, nullptr, bytes.data(), 0, 0);
         drawFrom(o.vertices);
       },
       {"upload 0+256"}},
      {"a discard map orphans the buffer before its upload",
       [this](Objects& o) { drawFrom(o.dynamic); },
       [this](Objects& o) {
         mapWrite(o.dynamic, hxGpuMapWriteDiscard, 0x11);
         drawFrom(o.dynamic);
       },
       {"orphan 0+256", "upload 0+256"}},
      {"a no-overwrite map uploads without orphaning",
       [this](Objects& o) { drawFrom(o.dynamic); },
       [this](Objects& o) {
         mapWrite(o.dynamic, hxGpuMapWriteNoOverwrite, 0x22);
         drawFrom(o.dynamic);
       },
       {"upload 0+256"}},
      {"an immutable buffer uploads once", [](Objects&) {},
       [this](Objects& o) {
         drawFrom(o.immutable);
         drawFrom(o.immutable);
       },
       {"storage 256 immutable"}},
      {"indices of an indexed draw and the constants of both stages",
       [this](Objects& o) {
         update(o.indices, 0, 6, 0);  // indices 0, 0, 0
         drawFrom(o.vertices, o.indices, o.vsConstants, o.psConstants);
       },
       [this](Objects& o) {
         update(o.indices, 0, 6, 0);
         update(o.vsConstants, 32, 48, 0x44);
         update(o.psConstants, 0, 16, 0x55);
         drawFrom(o.vertices);  // reads none of the three
         drawFrom(o.vertices, o.indices, o.vsConstants, o.psConstants);
       },
       {"upload 0+6", "upload 32+16", "upload 0+16"}},
      {"a copy from a buffer GL holds: its pending upload first, then a copy on the GPU",
       [this](Objects& o) {
         drawFrom(o.vertices);
         drawFrom(o.other);
       },
       [this](Objects& o) {
         update(o.other, 40, 48, 0x66);
         update(o.vertices, 0, 8, 0x77);  // replaced by the copy: never uploaded
         context->copyResource(o.vertices, o.other);
         drawFrom(o.vertices);
       },
       {"upload 40+8", "copy 256"}},
      {"a copy from a buffer GL does not hold uploads into the destination at its next use",
       [this](Objects& o) { drawFrom(o.vertices); },
       [this](Objects& o) {
         context->copyResource(o.vertices, o.staging);
         context->copyResource(o.staging, o.other);
         drawFrom(o.vertices);
       },
       {"upload 0+256"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Objects o;
    o.vertices = counted(hxGpuUsageDefault);
    o.dynamic = counted(hxGpuUsageDynamic, hxGpuBindVertexBuffer, hxGpuCpuAccessWrite);
    o.immutable = counted(hxGpuUsageImmutable);
    o.indices = counted(hxGpuUsageDefault, hxGpuBindIndexBuffer);
    o.vsConstants = counted(hxGpuUsageDefault, hxGpuBindConstantBuffer);
    o.psConstants = counted(hxGpuUsageDefault, hxGpuBindConstantBuffer);
    o.other = counted(hxGpuUsageDefault);
    o.staging = counted(hxGpuUsageStaging, 0, hxGpuCpuAccessRead | hxGpuCpuAccessWrite);
    row.prepare(o);
    gEvents.clear();
    row.act(o);
    EXPECT_EQ(gEvents, row.events);
    for (hxGpuBuffer* b : {o.vertices, o.dynamic, o.immutable, o.indices, o.vsConstants, o.psConstants, o.other}) {
      if (gl()->bufferName(b)) {
        EXPECT_EQ(glBytes(b, kSize), cpuBytes(b));
      }
    }
    EXPECT_EQ(gl()->bufferName(o.staging), 0u) << "staging buffers never get storage";
    for (hxGpuBuffer* b : {o.vertices, o.dynamic, o.immutable, o.indices, o.vsConstants, o.psConstants, o.other,
                           o.staging}) {
      drop(b);
    }
  }
  EXPECT_EQ(linesWith("error").size(), 0u) << log();
}

// Direct3D reads zeros past the end of a short constant buffer; GL needs the bound range to
// cover the block, so the GL copy is padded with zeros to the largest block it was bound for.
TEST_F(GlBufferTest, AConstantBufferShorterThanItsBlockIsPaddedWithZeros) {
  HX_GL_DEVICE();
  start();
  std::vector<uint8_t> bytes(32);
  for (uint32_t i = 0; i < 32; ++i) bytes[i] = uint8_t(100 + i);
  hxGpuBuffer* constants = buffer(32, hxGpuUsageDefault, hxGpuBindConstantBuffer, 0, bytes.data());
  const auto padded = [&](uint32_t size) {
    std::vector<uint8_t> expected(size, 0);
    const std::vector<uint8_t> now = cpuBytes(constants);
    std::copy(now.begin(), now.end(), expected.begin());
    return expected;
  };

  ASSERT_NE(gl()->buffer(constants, 64), 0u);
  EXPECT_EQ(glBytes(constants, 64), padded(64));
  update(constants, 8, 16, 0xEE);
  ASSERT_NE(gl()->buffer(constants, 48), 0u);  // a smaller block: the storage stays
  EXPECT_EQ(glBytes(constants, 64), padded(64));
  update(constants, 0, 4, 0xDD);
  ASSERT_NE(gl()->buffer(constants, 96), 0u);  // a larger one: new storage, every byte current
  EXPECT_EQ(glBytes(constants, 96), padded(96));
  EXPECT_EQ(gEvents, (std::vector<std::string>{"storage 64 dynamic", "upload 8+8", "storage 96 dynamic"}));
}

// The device checks every range; the back end still never uploads from outside the bytes, even
// when handed a box past the end.
TEST_F(GlBufferTest, UploadsStayInsideTheBuffer) {
  HX_GL_DEVICE();
  start();
  hxGpuBuffer* vertices = counted(hxGpuUsageDefault);
  drawFrom(vertices);
  gEvents.clear();
  const hxGpuBox past = {300, 0, 0, 400, 1, 1}, across = {200, 0, 0, 400, 1, 1};
  gl()->updated(vertices, 0, &past);
  drawFrom(vertices);
  gl()->updated(vertices, 0, &across);
  drawFrom(vertices);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"upload 200+56"}));
}

TEST_F(GlBufferTest, ABufferTheDriverRefusesDrawsNothingAndIsLoggedOnce) {
  HX_GL_DEVICE();
  start();
  allowHighSeverity = true;
  gRefuseStorage = true;
  hxGpuBuffer* vertices = counted(hxGpuUsageDefault);
  drawFrom(vertices);
  drawFrom(vertices);
  EXPECT_EQ(gl()->buffer(vertices), 0u);
  // The one record is the stand-in vertex shader's mark as not drawable; the buffer has none.
  EXPECT_EQ(gl()->recordCount(), 1u);
  EXPECT_EQ(linesWith(std::string("graphics: ") + vertices->name() + " is not held by the OpenGL back end").size(), 1u)
      << log();
  // A buffer made afterwards is held.
  gRefuseStorage = false;
  hxGpuBuffer* second = counted(hxGpuUsageDefault);
  drawFrom(second);
  EXPECT_NE(gl()->bufferName(second), 0u);
  EXPECT_EQ(glBytes(second, kSize), cpuBytes(second));
}

}  // namespace buffers
}  // namespace
