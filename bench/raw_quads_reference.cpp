// The fastest way to draw the sprite benchmark's scene: N textured 32 x 32
// quads moving every frame, all in one vertex buffer drawn with one call,
// over a white full-window quad, in an 800 x 600 window. sprite_bench runs it
// beside Corvex and prints the ratio of the two frame rates.
//
// The window gets the game window's hints (4 samples, debug context) so that
// both draw into the same kind of framebuffer; "plain" as a fourth argument
// leaves them out.
//
// Run by hand: DISPLAY=:N build/bin/raw_quads_reference <count> <seconds> <image> [plain]
// It prints "fps <frames per second>".
#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in its own GL header.
#include <GLFW/glfw3.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The benchmark's motion, step for step the same as the script sprite_bench
// generates: Park-Miller numbers from seed 1 give each quad a start position
// and a speed of up to 100 units a second; quads bounce off the window edges.
class SpriteMotion {
public:
    SpriteMotion(int count, int width, int height) : maxX(width - 32.0), maxY(height - 32.0) {
        for (int i = 0; i < count; ++i) {
            px.push_back(next() * maxX);
            py.push_back(next() * maxY);
            vx.push_back(next() * 200 - 100);
            vy.push_back(next() * 200 - 100);
        }
    }
    void step(double dt) {
        for (size_t i = 0; i < px.size(); ++i) {
            move(px[i], vx[i], dt, maxX);
            move(py[i], vy[i], dt, maxY);
        }
    }
    float x(int i) const { return static_cast<float>(px[static_cast<size_t>(i)]); }
    float y(int i) const { return static_cast<float>(py[static_cast<size_t>(i)]); }

private:
    double next() {
        seed = seed * 16807 % 2147483647;
        return static_cast<double>(seed) / 2147483647.0;
    }
    static void move(double& p, double& v, double dt, double max) {
        p += v * dt;
        if (p < 0) {
            p = -p;
            v = -v;
        } else if (p > max) {
            p = 2 * max - p;
            v = -v;
        }
    }
    long long seed = 1;
    double maxX, maxY;
    std::vector<double> px, py, vx, vy;
};

const char kVertex[] = R"(#version 330 core
layout (location = 0) in vec4 vertex;
out vec2 TexCoords;
uniform mat4 projection;
void main() {
    TexCoords = vertex.zw;
    gl_Position = projection * vec4(vertex.xy, 0.0, 1.0);
}
)";

const char kFragment[] = R"(#version 330 core
in vec2 TexCoords;
out vec4 FragColor;
uniform sampler2D image;
void main() {
    FragColor = texture(image, TexCoords);
}
)";

GLuint compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) std::fprintf(stderr, "raw_quads_reference: shader compilation failed\n");
    return shader;
}

// Two triangles of (x, y, u, v).
void putQuad(float* out, float x, float y, float w, float h, float u0, float v0, float u1, float v1) {
    const float quad[24] = {x, y, u0, v0, x + w, y + h, u1, v1, x,     y + h, u0, v1,
                            x, y, u0, v0, x + w, y,     u1, v0, x + w, y + h, u1, v1};
    for (int i = 0; i < 24; ++i) out[i] = quad[i];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: raw_quads_reference <count> <seconds> <image> [plain]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const double seconds = std::atof(argv[2]);
    const int width = 800, height = 600;

    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    const bool plain = argc > 4 && std::string(argv[4]) == "plain";
    if (!plain) {
        glfwWindowHint(GLFW_SAMPLES, 4);
        glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, 1);
    }
    GLFWwindow* window = glfwCreateWindow(width, height, "raw quads", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, width, height);

    GLuint program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, kVertex), fs = compile(GL_FRAGMENT_SHADER, kFragment);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glUseProgram(program);
    // Orthographic, y down: (0, 0) top-left, (width, height) bottom-right.
    const float projection[16] = {2.0f / width, 0, 0, 0, 0, -2.0f / height, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(program, "projection"), 1, GL_FALSE, projection);
    glUniform1i(glGetUniformLocation(program, "image"), 0);

    int iw = 0, ih = 0, channels = 0;
    stbi_uc* pixels = stbi_load(argv[3], &iw, &ih, &channels, 4);
    if (!pixels) {
        std::fprintf(stderr, "raw_quads_reference: cannot load %s\n", argv[3]);
        return 1;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, iw, ih, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    stbi_image_free(pixels);

    // One buffer: the background quad first, then the sprites.
    const size_t floatsPerQuad = 24;
    std::vector<float> vertices((static_cast<size_t>(count) + 1) * floatsPerQuad);
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), nullptr, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);

    // The background samples one white texel of the image, so it is plain white.
    const float whiteU = (1 + 0.5f) / static_cast<float>(iw), whiteV = (1 + 0.5f) / static_cast<float>(ih);
    putQuad(vertices.data(), 0, 0, width, height, whiteU, whiteV, whiteU, whiteV);

    SpriteMotion motion(count, width, height);
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    auto measureFrom = last;
    long frames = 0;
    const long warmUp = 30;
    while (!glfwWindowShouldClose(window)) {
        auto now = Clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        motion.step(dt);
        for (int i = 0; i < count; ++i)
            putQuad(vertices.data() + (static_cast<size_t>(i) + 1) * floatsPerQuad, motion.x(i), motion.y(i), 32, 32, 0,
                    0, 1, 1);

        glClear(GL_COLOR_BUFFER_BIT);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data());
        glDrawArrays(GL_TRIANGLES, 0, (count + 1) * 6);
        glfwSwapBuffers(window);
        glfwPollEvents();

        if (++frames == warmUp) measureFrom = Clock::now();
        double elapsed = std::chrono::duration<double>(Clock::now() - measureFrom).count();
        if (frames > warmUp && elapsed >= seconds) {
            std::printf("fps %.1f\n", static_cast<double>(frames - warmUp) / elapsed);
            break;
        }
    }
    glfwTerminate();
    return 0;
}
