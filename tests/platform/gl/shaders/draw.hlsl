// Small programs for the GL back end's draw tests: a position in clip space, a colour and a uv
// per vertex, a colour per instance, a pixel-stage constant added, a texture read, and a
// constant buffer of four registers.
cbuffer Offset : register(b2) {
  float4 offset;  // added to every pixel's colour
}

struct VsIn {
  float2 pos : HX_POSITION0;
  float4 color : COLOR0;
  float2 uv : HX_UV0;
};
struct VsOut {
  float4 pos : SV_Position;
  float4 color : COLOR0;
  float2 uv : TEXCOORD0;
};

VsOut vsMain(VsIn i) {
  VsOut o;
  o.pos = float4(i.pos, 0.5, 1);
  o.color = i.color;
  o.uv = i.uv;
  return o;
}

float4 psColor(VsOut i) : SV_Target {
  return i.color + offset;
}

Texture2D image : register(t3);
SamplerState nearest : register(s1);

float4 psTexture(VsOut i) : SV_Target {
  return image.Sample(nearest, i.uv);
}

Texture2D<float> depth : register(t4);
SamplerComparisonState lessEqual : register(s2);

float4 psCompare(VsOut i) : SV_Target {
  return depth.SampleCmp(lessEqual, i.uv, 0.5).xxxx;
}

cbuffer Wide : register(b5) {
  float4 rows[4];  // 64 bytes
}

float4 psWide(VsOut i) : SV_Target {
  return i.color + rows[0] + rows[1] + rows[2] + rows[3];
}

// The texture read decoded from sRGB (register space 1), and the colour written encoded (an
// output member named srgb...).
Texture2D decodedImage : register(t6, space1);

float4 psTextureDecoded(VsOut i) : SV_Target {
  return decodedImage.Sample(nearest, i.uv);
}

struct EncodedOut {
  float4 srgbColor : SV_Target0;
};

EncodedOut psColorEncoded(VsOut i) {
  EncodedOut o;
  o.srgbColor = i.color + offset;
  return o;
}
