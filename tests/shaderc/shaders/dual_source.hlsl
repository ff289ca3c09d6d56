// Two outputs: as a dual-source program (location 0, index 1) or as two targets.
struct Out {
  float4 color : SV_Target0;
  float4 blend : SV_Target1;
};
Out psMain(float4 pos : SV_Position) {
  Out o;
  o.color = pos;
  o.blend = pos.wzyx;
  return o;
}
