#pragma once
// The engine's fixed GPU programs and quad vertex tables. Attribute 0 is a
// vec4 of (x, y) position and (u, v) texture coordinates.

// Vertices already in clip space (scene backgrounds).
extern const char* const sceneVertexSource;
// projection * model * (x, y, 0, 1) (nodes).
extern const char* const nodeVertexSource;
// bgColor, times the texture when u_UseTexture is set.
extern const char* const quadFragmentSource;
// projection * (x, y, 0, 1) (text).
extern const char* const textVertexSource;
// textColor with the glyph coverage (red channel) as alpha.
extern const char* const textFragmentSource;

// Batched quads: (x, y, u, v) already in design units plus a per-vertex colour;
// colour times the bound texture (a white texel for untextured quads), which is
// exactly what the node program draws.
extern const char* const batchVertexSource;
extern const char* const batchFragmentSource;

// Six (x, y, u, v) vertices, two triangles; the image's first row is at the top.
extern const float screenQuadVertices[24];
extern const float unitQuadVertices[24];
