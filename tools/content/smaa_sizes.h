// The sizes of the SMAA lookup tables, shared by their generator (tools/content/smaa_tables.h)
// and the weight program (shaders/postprocess/smaa.hlsl), which includes this file: plain
// defines, valid in both languages, so that the tables and the program that reads them cannot
// drift apart.
#ifndef HX_SMAA_SIZES_H
#define HX_SMAA_SIZES_H

// Fetches per search direction; each fetch covers two pixels.
#define HX_SMAA_SEARCH_STEPS 16
// The farthest an edge's end can lie from the pixel: 2 pixels per fetch.
#define HX_SMAA_MAX_DISTANCE 32
// The area table: one tile per pair of crossing patterns (4 x 4 tiles), distances to the start
// and to the end 0 .. HX_SMAA_MAX_DISTANCE along the tile's x and y.
#define HX_SMAA_AREA_TILE 33
#define HX_SMAA_AREA_SIDE 132
// The search table: two 5 x 5 tables side by side (towards the edge's start, then towards its
// end), indexed by the two fetched channels each read as round(4 x value).
#define HX_SMAA_SEARCH_CODES 5
#define HX_SMAA_SEARCH_WIDTH 10
#define HX_SMAA_SEARCH_HEIGHT 5

#endif
