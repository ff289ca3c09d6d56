// Textures in GL: immutable storage made at first use from the device's bytes, uploads of what
// the CPU changed, colour clears with the device's own texel, and read-backs into the bytes.
// Staging textures never get storage: their bytes are the truth.
#include "platform/gfx/gl/gl_executor.h"
#include "platform/gfx/internal.h"

#include <cstring>

hxGlTexture* hxGlExecutor::held(const hxGpuResource* resource) {
  if (resource->kind() != hxGpuKindTexture2D) return nullptr;
  return static_cast<hxGlTexture*>(backend(resource));
}

hxGlTexture* hxGlExecutor::take(hxGpuTexture2D* texture, uint32_t overwritten) {
  if (hxGlTexture* record = held(texture)) return record;
  const hxGpuTexture2DDesc& d = texture->desc();
  if (d.usage == hxGpuUsageStaging) return nullptr;
  const hxGlFormat* row = hxGlFormatLookup(d.format);
  if (!row) {
    refuse(texture, "format %u has no GL form", d.format);
    return nullptr;
  }
  const bool layered = d.arraySize > 1 || (d.miscFlags & hxGpuMiscTextureCube);
  const GLenum target = layered ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
  takeError();
  GLuint name = 0;
  gl_.CreateTextures(target, 1, &name);
  if (layered) {
    gl_.TextureStorage3D(name, GLsizei(d.mipLevels), row->internalFormat, GLsizei(d.width), GLsizei(d.height),
                         GLsizei(d.arraySize));
  } else {
    gl_.TextureStorage2D(name, GLsizei(d.mipLevels), row->internalFormat, GLsizei(d.width), GLsizei(d.height));
  }
  const GLenum error = takeError();
  if (name == 0 || error != GL_NO_ERROR) {
    if (name != 0) gl_.DeleteTextures(1, &name);
    refuse(texture, "the driver refused its storage, error 0x%04x", error);
    return nullptr;
  }
  hxGlTexture* record = new hxGlTexture();
  record->name = name;
  record->target = target;
  record->format = row;
  adopt(texture, record);
  for (uint32_t s = 0; s < texture->subresourceCount(); ++s) {
    if (s != overwritten) upload(record, texture, s, nullptr);
  }
  return record;
}

void hxGlExecutor::upload(const hxGlTexture* record, const hxGpuTexture2D* texture, uint32_t subresource,
                          const hxGpuBox* box) {
  const hxGpuTexture2DDesc& d = texture->desc();
  const uint32_t mip = subresource % d.mipLevels, layer = subresource / d.mipLevels;
  const uint32_t width = texture->mipWidth(mip), height = texture->mipHeight(mip);
  const hxGpuBox b = box ? *box : hxGpuBox{0, 0, 0, width, height, 1};
  const uint32_t texelBytes = hxGpuFormatBytes(d.format);
  const uint8_t* bytes = texture->subresourceData(subresource) + uint64_t(b.top) * texture->subresourceRowPitch(subresource) +
                         uint64_t(b.left) * texelBytes;
  // The device's rows are the mip's full width apart, whatever part of them the box takes.
  gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(width));
  const GLsizei w = GLsizei(b.right - b.left), h = GLsizei(b.bottom - b.top);
  if (record->target == GL_TEXTURE_2D_ARRAY) {
    gl_.TextureSubImage3D(record->name, GLint(mip), GLint(b.left), GLint(b.top), GLint(layer), w, h, 1,
                          record->format->format, record->format->type, bytes);
  } else {
    gl_.TextureSubImage2D(record->name, GLint(mip), GLint(b.left), GLint(b.top), w, h, record->format->format,
                          record->format->type, bytes);
  }
  gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void hxGlExecutor::download(const hxGlTexture* record, hxGpuTexture2D* texture, uint32_t subresource) {
  const hxGpuTexture2DDesc& d = texture->desc();
  const uint32_t mip = subresource % d.mipLevels, layer = subresource / d.mipLevels;
  gl_.GetTextureSubImage(record->name, GLint(mip), 0, 0, GLint(layer), GLsizei(texture->mipWidth(mip)),
                         GLsizei(texture->mipHeight(mip)), 1, record->format->format, record->format->type,
                         GLsizei(texture->subresourceSize(subresource)), texture->subresourceData(subresource));
  setBytesStale(texture, subresource, false);
}

void hxGlExecutor::clearedTarget(hxGpuRenderTargetView* view, const float color[4]) {
  if (!ready()) return;
  hxGpuTexture2D* texture = view->texture();
  const uint32_t subresource = view->desc().mipSlice;
  // Not held before this call: the device has cleared the bytes, which then need no upload.
  const hxGlTexture* record = take(texture, subresource);
  if (!record) return;
  // The device's texel, moved in the view's layout; within a family every view moves the bytes
  // unchanged, so a view format without a row of its own moves them as the storage does. Direct3D's
  // clear ignores write masks and scissor, as glClearTexSubImage does.
  uint8_t texel[16];
  if (!hxGpuEncodeColor(view->desc().format, color, texel)) return;
  const hxGlFormat* row = hxGlFormatLookup(view->desc().format);
  if (!row) row = record->format;
  const uint32_t mip = subresource % texture->desc().mipLevels;
  gl_.ClearTexSubImage(record->name, GLint(mip), 0, 0, 0, GLsizei(texture->mipWidth(mip)),
                       GLsizei(texture->mipHeight(mip)), 1, row->format, row->type, texel);
  setBytesStale(texture, subresource, true);
}

void hxGlExecutor::readBack(hxGpuResource* resource, uint32_t subresource) {
  if (!ready()) return;
  if (const hxGlTexture* record = held(resource)) {
    download(record, static_cast<hxGpuTexture2D*>(resource), subresource);
  }
}

void hxGlExecutor::updated(hxGpuResource* resource, uint32_t subresource, const hxGpuBox* box) {
  if (!ready()) return;
  const hxGlTexture* record = held(resource);
  if (!record) return;
  upload(record, static_cast<hxGpuTexture2D*>(resource), subresource, box);
  // A whole new subresource: the bytes and GL agree again.
  if (!box) setBytesStale(resource, subresource, false);
}

void hxGlExecutor::unmapped(hxGpuResource* resource, uint32_t subresource, uint32_t mapType) {
  if (!ready()) return;
  const hxGlTexture* record = held(resource);
  if (!record || mapType == hxGpuMapRead) return;
  // What the CPU wrote through the map is the subresource now.
  upload(record, static_cast<hxGpuTexture2D*>(resource), subresource, nullptr);
  setBytesStale(resource, subresource, false);
}

void hxGlExecutor::copied(hxGpuResource* dst, hxGpuResource* src) {
  if (!ready()) return;
  // Buffers were copied by the device; textures only when the back end holds neither.
  if (dst->kind() != hxGpuKindTexture2D || (!held(dst) && !held(src))) return;
  copyTextures(static_cast<hxGpuTexture2D*>(dst), static_cast<hxGpuTexture2D*>(src));
}

// Through the bytes: the source's stale subresources are read back, the bytes copied, and a held
// destination filled from them, so both sides agree with what a copy on the stand-in gives.
void hxGlExecutor::copyTextures(hxGpuTexture2D* dst, hxGpuTexture2D* src) {
  if (const hxGlTexture* from = held(src)) {
    for (uint32_t s = 0; s < src->subresourceCount(); ++s) {
      if (src->bytesStale(s)) download(from, src, s);
    }
  }
  const hxGpuResource* source = src;
  std::memcpy(dst->data(), source->data(), dst->dataSize());
  if (const hxGlTexture* to = held(dst)) {
    for (uint32_t s = 0; s < dst->subresourceCount(); ++s) {
      upload(to, dst, s, nullptr);
      setBytesStale(dst, s, false);
    }
  }
}
