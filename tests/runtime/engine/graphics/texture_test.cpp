// Textures, shaders and text against a real GL context: a hidden GLFW window on a
// private X server.
#include <GLFW/glfw3.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include <stb/stb_image_write.h>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/graphics/ZVQuadBatch.h"
#include "runtime/engine/graphics/ZVShader.h"
#include "runtime/engine/graphics/ZVTextRenderer.h"
#include "runtime/engine/graphics/ZVTexture.h"
#include "runtime/engine/graphics/shader_sources.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

class GlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        xvfb = new XvfbServer();
        ASSERT_TRUE(xvfb->ok()) << "Xvfb did not start";
        setenv("DISPLAY", xvfb->display().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete xvfb;
        xvfb = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(glfwInit());
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, 0);
        window = glfwCreateWindow(64, 64, "", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        ASSERT_GE(epoxy_gl_version(), 33);
    }
    void TearDown() override {
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
        // The shared batch and glyph atlas lived in that context.
        ZVQuadBatch::instance()->contextLost();
    }

    // A copy of the 2 x 3 fixture image in the test's folder.
    std::string imageCopy(const std::string& name) {
        auto target = dir.path() / name;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(fixturesDir() + "/images/icon_2x3.png", target);
        return target.string();
    }

    static XvfbServer* xvfb;
    GLFWwindow* window = nullptr;
    TempDir dir;
};

XvfbServer* GlTest::xvfb = nullptr;

// The fixture's pixels, row by row from the top, RGBA.
const unsigned char kIconPixels[24] = {255, 0,   0,   255, 0,  255, 0,  128, 0, 0, 255, 255,
                                       255, 255, 255, 255, 16, 32,  48, 64,  0, 0, 0,   255};

}  // namespace

TEST_F(GlTest, TexturesOfOnePathShareOneGlTextureAndReadBackTheImage) {
    std::string path = imageCopy("a.png");
    auto* first = new ZVTexture(path);
    ASSERT_NE(first->getId(), -1);
    EXPECT_EQ(glIsTexture(static_cast<GLuint>(first->getId())), GL_TRUE);
    EXPECT_EQ(first->getChannels(), 4);

    // The second texture reads no file: it still loads with the file gone.
    std::filesystem::remove(path);
    testing::internal::CaptureStdout();
    auto* second = new ZVTexture(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(second->getId(), first->getId());
    EXPECT_EQ(second->getWidth(), 2);
    EXPECT_EQ(second->getHeight(), 3);

    ZVPixels image = second->readPixels();
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.pixels, std::vector<unsigned char>(kIconPixels, kIconPixels + 24));
}

TEST_F(GlTest, MissingImageReportsOnceAndStaysEmpty) {
    std::string path = (dir.path() / "missing.png").string();
    testing::internal::CaptureStdout();
    ZVTexture first(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load texture: " + path + "\n");
    EXPECT_EQ(first.getId(), -1);
    EXPECT_TRUE(first.readPixels().pixels.empty());

    // Once failed, the path is not read again, even when the file appears.
    imageCopy("missing.png");
    testing::internal::CaptureStdout();
    ZVTexture second(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(second.getId(), -1);
    EXPECT_EQ(second.getWidth(), 0);
}

TEST_F(GlTest, BackslashSeparatorsAndTexturesMadeWithoutContext) {
    imageCopy("sub/b.png");
    std::string path = dir.str() + "\\sub\\b.png";

    // Made before any context is current: the GL texture comes with the first use in one.
    glfwMakeContextCurrent(nullptr);
    auto* early = new ZVTexture(path);
    auto* shared = new ZVTexture(path);
    EXPECT_EQ(early->getId(), -1);
    EXPECT_TRUE(early->readPixels().pixels.empty());
    EXPECT_EQ(early->getWidth(), 2);

    glfwMakeContextCurrent(window);
    int id = shared->getId();
    ASSERT_NE(id, -1);
    EXPECT_EQ(early->getId(), id);
    EXPECT_EQ(glIsTexture(static_cast<GLuint>(id)), GL_TRUE);
}

// A picture wider or higher than GL's largest texture is not drawn: one line says so and the texture has id -1 (a
// sprite shows its colour), rather than an incomplete texture that samples black.
TEST_F(GlTest, PictureBeyondTheTextureLimitSaysSoAndIsNotDrawn) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    const std::string path = (dir.path() / "wide.png").string();
    std::vector<unsigned char> red(static_cast<size_t>(largest + 1) * 2 * 4, 255);
    ASSERT_TRUE(stbi_write_png(path.c_str(), largest + 1, 2, 4, red.data(), 0));
    testing::internal::CaptureStdout();
    ZVTexture wide(path);
    EXPECT_EQ(wide.getId(), -1);
    EXPECT_EQ(wide.getId(), -1);
    const std::string size = std::to_string(largest);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Texture too large: " + path + " is " +
                                                          std::to_string(largest + 1) +
                                                          "x2 pixels; the GPU draws pictures "
                                                          "up to " +
                                                          size + "x" + size + "\n");
    EXPECT_TRUE(wide.readPixels().pixels.empty());
}

TEST_F(GlTest, EngineProgramsLinkAndBrokenOnesReport) {
    struct Program {
        const char* vertex;
        const char* fragment;
    } programs[] = {
        {sceneVertexSource, quadFragmentSource},
        {nodeVertexSource, quadFragmentSource},
        {textVertexSource, textFragmentSource},
    };
    for (const auto& p : programs) {
        testing::internal::CaptureStderr();
        ZVShader shader(p.vertex, p.fragment);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        GLint linked = 0;
        glGetProgramiv(shader.getProgram(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
    }

    ZVShader node(nodeVertexSource, quadFragmentSource);
    node.use();
    node.setVec4("bgColor", 0.25f, 0.5f, 0.75f, 1.0f);
    node.setInt("u_UseTexture", true);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    node.setMat4("model", identity);
    float colour[4] = {0, 0, 0, 0};
    glGetUniformfv(node.getProgram(), glGetUniformLocation(node.getProgram(), "bgColor"), colour);
    EXPECT_FLOAT_EQ(colour[2], 0.75f);
    GLint useTexture = 0;
    glGetUniformiv(node.getProgram(), glGetUniformLocation(node.getProgram(), "u_UseTexture"), &useTexture);
    EXPECT_EQ(useTexture, 1);

    testing::internal::CaptureStderr();
    ZVShader broken("#version 330 core\nvoid main() { nonsense; }\n", quadFragmentSource);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Vertex Shader Compilation Error: ", 0), 0u) << err;
    EXPECT_NE(err.find("Shader Program Link Error: "), std::string::npos) << err;
}

namespace {

// A font path relative to the data folder (created beside the test binary when missing).
std::string dejaVuFromDataFolder() {
    std::filesystem::path data = ZVGlobals::instance()->getDataPath();
    std::filesystem::create_directories(data);
    return std::filesystem::relative("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", data).string();
}

}  // namespace

TEST_F(GlTest, TextIsMeasuredAndDrawnInDesignUnits) {
    ZVGlobals* globals = ZVGlobals::instance();
    globals->designWidth = globals->designHeight = 64;
    glViewport(0, 0, 64, 64);
    ZVTextRenderer text;
    text.setFont(dejaVuFromDataFolder(), 20);
    ZVGlyph a = text.getGlyph('A');
    ZVGlyph b = text.getGlyph('B');
    ASSERT_NE(a.id, -1);
    EXPECT_EQ(text.getGlyph('A').id, a.id);  // cached
    float lineAB = static_cast<float>(a.advance / 64 + b.advance / 64);

    text.setText({'A', 'B'});
    text.render(true);
    EXPECT_FLOAT_EQ(text.getTextSize().first, lineAB);
    EXPECT_FLOAT_EQ(text.getTextSize().second, 16.0f);

    // A font path written with "\" reads as with "/".
    std::string backslashed = dejaVuFromDataFolder();
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    ZVTextRenderer windows;
    windows.setFont(backslashed, 20);
    EXPECT_NE(windows.getGlyph('A').id, -1);

    // A line feed starts a new line only with line breaking on; otherwise it is a glyph like any other.
    text.setText({'A', 10, 'B'});
    text.render(true);
    EXPECT_FLOAT_EQ(text.getTextSize().first,
                    static_cast<float>(b.advance / 64 > a.advance / 64 ? b.advance / 64 : a.advance / 64));
    EXPECT_FLOAT_EQ(text.getTextSize().second, 2 * 16.0f + 10);
    text.render(false);
    EXPECT_FLOAT_EQ(text.getTextSize().first, lineAB + static_cast<float>(text.getGlyph(10).advance / 64));
    EXPECT_FLOAT_EQ(text.getTextSize().second, 16.0f);

    // White text on black leaves lit pixels in the top-left of the window.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    text.setColor(1, 1, 1, 1);
    text.setPosition(2, 2);
    text.setText({'A'});
    text.render(false);
    std::vector<unsigned char> pixels(64 * 64 * 4);
    ZVQuadBatch::instance()->flush();
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int litTop = 0, litBottom = 0;
    for (int row = 0; row < 64; ++row)
        for (int col = 0; col < 64; ++col)
            if (pixels[(row * 64 + col) * 4] > 128) ++(row >= 32 ? litTop : litBottom);  // rows from the bottom
    EXPECT_GT(litTop, 10);
    EXPECT_EQ(litBottom, 0);
}

// A text without a font file, without a size, or with a file that cannot be opened draws nothing and takes no room;
// the report names the text's owner and what it lacks, once, not once per character of every frame.
TEST_F(GlTest, MissingFontOrSizeGivesEmptyGlyphsAndOneReportNamingTheOwner) {
    ZVGlobals::instance()->designWidth = ZVGlobals::instance()->designHeight = 64;
    const std::string prefix = "ERROR::FREETYPE: Failed to load font: ";
    const struct {
        std::string file;
        float size;
        std::string report;
    } cases[] = {
        {"", 20, "Label \"title\" has no font; setFont(file, size) needs a font file and a size"},
        {dejaVuFromDataFolder(), 0,
         "Label \"title\" has font \"" + dejaVuFromDataFolder() + "\" but no size; setFont(file, size) needs a size"},
        {"no-such-font.ttf", 20, "Label \"title\" cannot open its font file \"no-such-font.ttf\" in the data folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        ZVTextRenderer text;
        text.setOwner([] { return std::string("Label \"title\""); });
        text.setFont(c.file, c.size);
        testing::internal::CaptureStdout();
        text.setText({'A', 'B'});
        text.render(false);
        text.render(false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), prefix + c.report + "\n");
        EXPECT_EQ(text.getGlyph('A').id, -1);
        EXPECT_FLOAT_EQ(text.getTextSize().first, 0.0f);
    }
}

// A glyph larger than GL's largest texture is never rendered (at such sizes FreeType's bitmap alone takes seconds and
// gigabytes): it takes no room, one line says so, and the other glyphs of the text are drawn.
TEST_F(GlTest, GlyphBeyondTheTextureLimitIsNotRenderedAndSaidOnce) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    ZVTextRenderer text;
    text.setOwner([] { return std::string("Label \"huge\""); });
    // DejaVu's "W" is about as wide as the font size, its "." far smaller.
    const int size = largest + largest / 4;
    text.setFont(dejaVuFromDataFolder(), static_cast<float>(size));
    testing::internal::CaptureStdout();
    const ZVGlyph w = text.getGlyph('W');
    text.getGlyph('W');
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.id, -1);
    EXPECT_EQ(w.advance, 0u);
    const std::string prefix =
        "Glyph too large: Label \"huge\" at font size " + std::to_string(size) + " has a glyph of ";
    EXPECT_EQ(said.rfind(prefix, 0), 0u) << said;
    EXPECT_NE(said.find(" pixels; the GPU draws pictures up to " + std::to_string(largest) + "x" +
                        std::to_string(largest) + "\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;  // once
    EXPECT_NE(text.getGlyph('.').id, -1);
}

TEST_F(GlTest, GlyphsStayDrawableWhenAtlasPagesFillAndKeepTheirFont) {
    ZVGlobals* globals = ZVGlobals::instance();
    globals->designWidth = globals->designHeight = 64;
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    // Pages that hold a glyph or two, so these letters spread over many of them.
    ZVTextRenderer::setAtlasPageSize(32);
    struct Reset {
        ~Reset() { ZVTextRenderer::setAtlasPageSize(1024); }
    } reset;

    // A glyph that failed to load is tried again once the font is there.
    ZVTextRenderer text;
    testing::internal::CaptureStdout();
    text.setFont("", 20);
    EXPECT_EQ(text.getGlyph('A').id, -1);
    testing::internal::GetCapturedStdout();
    text.setFont(dejaVuFromDataFolder(), 20);
    ZVGlyph a = text.getGlyph('A');
    ASSERT_NE(a.id, -1);

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, 20);
    std::set<int> pages;
    std::vector<unsigned char> pixels(64 * 64 * 4);
    text.setColor(1, 1, 1, 1);
    text.setPosition(10, 10);
    for (int c : {'A', 'M', 'W', 'g', 'Q', 'H', 'K', '8'}) {
        ZVGlyph g = text.getGlyph(c);
        ASSERT_NE(g.id, -1) << static_cast<char>(c);
        pages.insert(g.id);
        glClear(GL_COLOR_BUFFER_BIT);
        text.setText({c});
        text.render(false);
        ZVQuadBatch::instance()->flush();
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Pixel for pixel FreeType's own bitmap of the glyph, and nothing of its page neighbours.
        ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER), 0);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        ASSERT_EQ(static_cast<int>(bitmap.width), g.width);
        int left = 10 + g.bearingX, top = 10 + 16 - g.bearingY;
        int worst = 0, outside = 0;
        for (int row = 0; row < 64; ++row)
            for (int col = 0; col < 64; ++col) {
                int lit = pixels[((63 - row) * 64 + col) * 4];
                int bx = col - left, by = row - top;
                if (bx >= 0 && bx < g.width && by >= 0 && by < g.rows)
                    worst = std::max(worst, std::abs(lit - bitmap.buffer[by * bitmap.pitch + bx]));
                else if (lit)
                    ++outside;
            }
        EXPECT_LE(worst, 1) << static_cast<char>(c);
        EXPECT_EQ(outside, 0) << static_cast<char>(c);
    }
    EXPECT_GE(pages.size(), 3u);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // A font change leaves cached glyphs as they were; new ones take the new size.
    text.setFont(dejaVuFromDataFolder(), 40);
    ZVGlyph again = text.getGlyph('A');
    EXPECT_EQ(again.rows, a.rows);
    EXPECT_EQ(again.width, a.width);
    EXPECT_GT(text.getGlyph('B').rows, a.rows + 8);
}
