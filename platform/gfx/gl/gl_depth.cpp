// Depth and stencil clears in GL: through a framebuffer made for the depth-stencil view and kept
// with its record (glClearTexSubImage cannot clear only the depth of a combined format).
#include "platform/gfx/gl/gl_executor.h"

namespace {

bool hasStencil(const hxGlFormat* storage) {
  return storage->internalFormat == GL_DEPTH24_STENCIL8 || storage->internalFormat == GL_DEPTH32F_STENCIL8;
}

}  // namespace

GLuint hxGlExecutor::depthFramebuffer(hxGpuDepthStencilView* dsv) {
  const hxGlAttachment target = depthStencil(dsv);
  if (!target.name) return 0;
  hxGlView* record = static_cast<hxGlView*>(backend(dsv));
  if (record->framebuffer) return record->framebuffer;
  const GLenum point = hasStencil(held(dsv->texture())->format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  takeError();
  GLuint framebuffer = 0;
  gl_.CreateFramebuffers(1, &framebuffer);
  gl_.NamedFramebufferTexture(framebuffer, point, target.name, target.level);
  const GLenum status = gl_.CheckNamedFramebufferStatus(framebuffer, GL_DRAW_FRAMEBUFFER);
  const GLenum error = takeError();
  if (framebuffer == 0 || status != GL_FRAMEBUFFER_COMPLETE || error != GL_NO_ERROR) {
    if (framebuffer != 0) gl_.DeleteFramebuffers(1, &framebuffer);
    refuse(dsv, "the driver refused its framebuffer, status 0x%04x, error 0x%04x", status, error);
    return 0;
  }
  record->framebuffer = framebuffer;
  return framebuffer;
}

void hxGlExecutor::clearedDepth(hxGpuDepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil) {
  if (!ready()) return;
  hxGpuTexture2D* texture = view->texture();
  const uint32_t subresource = view->desc().mipSlice;
  const hxGlFormat* row = hxGlFormatLookup(hxGlStorageFormat(texture->desc().format, texture->desc().bindFlags));
  if (!row) return;
  const bool clearDepth = clearFlags & hxGpuClearDepth;
  const bool clearStencil = (clearFlags & hxGpuClearStencil) && hasStencil(row);
  if (!clearDepth && !clearStencil) return;
  // Not held before this call: the device has cleared the bytes, which need no upload when the
  // clear leaves nothing of the old texels.
  const bool wasHeld = held(texture) != nullptr;
  const bool whole = clearDepth && (clearStencil || !hasStencil(row));
  const hxGlTexture* record = take(texture, whole ? subresource : kAllSubresources);
  if (!record) return;
  const GLuint framebuffer = depthFramebuffer(view);
  if (!framebuffer) {
    if (!wasHeld && whole) upload(record, texture, subresource, nullptr);
    return;
  }
  // Direct3D's clears ignore the write masks and the scissor; GL's obey them, so they are opened
  // and the draws' record learns it: the next draw applies its own masks again.
  gl_.DepthMask(GL_TRUE);
  gl_.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
  gl_.Disable(GL_SCISSOR_TEST);
  clearOpenedMasks();
  // Clamped to 0..1 (NaN to 0) as the device's own clear does: a float depth buffer keeps any value.
  const GLfloat d = !(depth > 0.0f) ? 0.0f : (depth < 1.0f ? depth : 1.0f);
  const GLint s = stencil;
  if (clearDepth && clearStencil) {
    gl_.ClearNamedFramebufferfi(framebuffer, GL_DEPTH_STENCIL, 0, d, s);
  } else if (clearDepth) {
    gl_.ClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &d);
  } else {
    gl_.ClearNamedFramebufferiv(framebuffer, GL_STENCIL, 0, &s);
  }
  setBytesStale(texture, subresource, true);
}
