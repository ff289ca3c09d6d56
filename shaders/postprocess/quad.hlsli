// The full-screen quad of the post-process passes: the shared quad's vertices (position in clip
// space, uv with v = 0 at the top row) and what the vertex program hands every pixel program.
struct QuadIn {
  float3 pos : HX_POSITION0;
  float2 uv : HX_UV0;
};

struct QuadOut {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
};
