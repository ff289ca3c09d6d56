// The post-process passes' vertex program: the quad's positions are clip space already, the uv
// goes through.
#include "postprocess/quad.hlsli"

QuadOut vsMain(QuadIn i) {
  QuadOut o;
  o.pos = float4(i.pos, 1);
  o.uv = i.uv;
  return o;
}
