/*
 * Holds the GLSL 3.30 core programs and vertex tables that the header declares, as constants with
 * external linkage. Each vertex program reads attribute 0 as (x, y, u, v) and passes (u, v) on as
 * TexCoords, the input that every fragment program reads. The batch fragment program also needs
 * QuadColor, and only the batch vertex program writes it.
 */
#include "runtime/engine/graphics/shader_sources.h"

// There is no matrix, so x and y are clip coordinates and -1..1 spans the whole viewport whatever
// its pixel size; screenQuadVertices is laid out for this program.
const char* const sceneVertexSource = R"(#version 330 core
layout (location = 0) in vec4 vertex;
out vec2 TexCoords;
void main() {
    TexCoords = vertex.zw;
    gl_Position = vec4(vertex.xy, 0.0, 1.0);
}
)";

const char* const nodeVertexSource = R"(#version 330 core
layout (location = 0) in vec4 vertex;
out vec2 TexCoords;
uniform mat4 model;
uniform mat4 projection;
void main() {
    TexCoords = vertex.zw;
    gl_Position = projection * model * vec4(vertex.xy, 0.0, 1.0);
}
)";

// With u_UseTexture false the sampler is never read, so an untextured node needs no texture bound.
// With it set, bgColor tints each texel: bgColor (1, 1, 1, 0.5) halves the texel's alpha.
const char* const quadFragmentSource = R"(#version 330 core
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D image;
uniform vec4 bgColor;
uniform bool u_UseTexture;  // 0 until set, as every uniform
void main() {
    if (u_UseTexture)
        FragColor = bgColor * texture(image, TexCoords);
    else
        FragColor = bgColor;
}
)";

const char* const textVertexSource = R"(#version 330 core
layout (location = 0) in vec4 vertex;
out vec2 TexCoords;
uniform mat4 projection;
void main() {
    TexCoords = vertex.zw;
    gl_Position = projection * vec4(vertex.xy, 0.0, 1.0);
}
)";

// Only the red channel of the glyph texture is read. Coverage 0.5 with textColor (1, 0, 0, 1)
// gives (1, 0, 0, 0.5).
const char* const textFragmentSource = R"(#version 330 core
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D text;
uniform vec4 textColor;
void main() {
    FragColor = textColor * vec4(1.0, 1.0, 1.0, texture(text, TexCoords).r);
}
)";

const char* const batchVertexSource = R"(#version 330 core
layout (location = 0) in vec4 vertex;
layout (location = 1) in vec4 colour;
out vec2 TexCoords;
out vec4 QuadColor;
uniform mat4 projection;
void main() {
    gl_Position = projection * vec4(vertex.xy, 0.0, 1.0);
    TexCoords = vertex.zw;
    QuadColor = colour;
}
)";

const char* const batchFragmentSource = R"(#version 330 core
in vec2 TexCoords;
in vec4 QuadColor;
out vec4 FragColor;
uniform sampler2D image;
void main() {
    FragColor = QuadColor * texture(image, TexCoords);
}
)";

// clang-format off
const float screenQuadVertices[24] = {
    -1.0f,  1.0f, 0.0f, 0.0f,
     1.0f, -1.0f, 1.0f, 1.0f,
    -1.0f, -1.0f, 0.0f, 1.0f,
    -1.0f,  1.0f, 0.0f, 0.0f,
     1.0f,  1.0f, 1.0f, 0.0f,
     1.0f, -1.0f, 1.0f, 1.0f,
};

// Spans 0..1 in x and y for the model matrix to scale and place, with (u, v) equal to (x, y).
const float unitQuadVertices[24] = {
    0.0f, 1.0f, 0.0f, 1.0f,
    1.0f, 0.0f, 1.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 1.0f, 0.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f,
    1.0f, 0.0f, 1.0f, 0.0f,
};
// clang-format on
