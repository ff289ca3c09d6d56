// The post-process passes' vertex program: the quad's positions are clip space already, the uv
// goes through. Every full-screen pixel program takes its HxQuadOut.
#include "common/hx_common.hlsli"

HxQuadOut vsMain(HxQuadIn i) {
  HxQuadOut o;
  o.pos = float4(i.pos, 1);
  o.uv = i.uv;
  return o;
}
