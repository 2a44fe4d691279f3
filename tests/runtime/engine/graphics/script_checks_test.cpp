// Window, Textrue and Resource as scripts see them without a window: class
// and argument checks, calls without new, and textures made before game.init.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/corvex_runner.h"

using namespace testsupport;

// showScript turns these pairs into one script and the output it should print. A wrong receiver or
// a wrong or missing argument raises a TypeError. Calling Textrue, Window or Resource without new
// gives null. Each getWindow call returns a new Window object.
TEST(TextureScriptChecks, ArgumentsReceiversAndConstructors) {
    const std::vector<ShowCase> cases = {
        {"game.getWindow().setIcon({})", "TypeError:Invalid argument type"},
        {"game.getWindow().setIcon(game)", "TypeError:Invalid argument type"},
        {"game.getWindow().setIcon(game.getWindow())", "TypeError:Invalid argument type"},
        {"game.getWindow().setIcon()", "TypeError:Invalid argument type"},
        {"game.getWindow().setTitle(5)", "TypeError:Invalid argument type"},
        {"game.getWindow().setTitle()", "TypeError:Invalid argument type"},
        {"Window.prototype.getWidth.call(game)", "TypeError:Invalid argument type"},
        {"Window.prototype.setTitle.call(Object.create(Window.prototype), 'x')", "TypeError:Invalid argument type"},
        {"game.getResource().getTexture(5)", "TypeError:Invalid argument type"},
        {"game.getResource().getTexture()", "TypeError:Invalid argument type"},
        {"Resource.prototype.getTexture.call(game.getWindow(), 'a.png')", "TypeError:Invalid argument type"},
        {"new Textrue()", "TypeError:Invalid argument type"},
        {"new Textrue({})", "TypeError:Invalid argument type"},
        {"Game.prototype.getWindow.call({})", "TypeError:Invalid argument type"},
        {"Textrue('a.png')", "null"},
        {"Window()", "null"},
        {"Resource()", "null"},
        {"game.getWindow() !== game.getWindow() && game.getWindow() instanceof Window", "true"},
        {"game.getResource() instanceof Resource", "true"},
        {"new Window().getWidth() + 'x' + new Window().getHeight()", "0x0"},
        // No window yet: the title and icon have nowhere to go, and nothing breaks.
        {"game.getWindow().setTitle('t')", "ok"},
    };
    const ShowScript show = showScript(cases);
    const std::string& expected = show.expected;
    TempDir dir;
    std::string project = writeMainOnlyProject(dir, show.script);
    ProcessResult r = runCorvex({project});
    // The run is expected to exit with code 1. The first output line is the project path, as the
    // next test shows, so it is cut off before comparing. If there were no newline, npos + 1 would
    // wrap to 0 and the whole output would be kept.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::string out = r.out.substr(r.out.find('\n') + 1);
    EXPECT_EQ(out, expected);
    // setTitle traces the encoding it took the title for.
    ProcessOptions traced;
    traced.env["CORVEX_TRACE"] = "1";
    r = runCorvex({project}, traced);
    out = r.out.substr(r.out.find('\n') + 1);
    // The traced line is spliced in just before the last " ok\n" and carries no leading space.
    // This only works while setTitle('t') stays the last case, so everything before it must print
    // unchanged.
    EXPECT_EQ(out, expected.substr(0, expected.rfind(" ok\n")) + "输入gbk\n ok\n");
}

// The same missing path is asked for twice but reported only once in the expected output. Each
// call still returns its own Textrue (a !== b). A Textrue built directly reports its path as
// given. Passing the empty texture to setIcon does not stop the script.
TEST(TextureScriptChecks, MissingTextureReportsAndGivesAnEmptyTexture) {
    TempDir dir;
    // The copied executable runs from dir. The expected path dir/Data/img/none.png shows that the
    // resource folder is found under it.
    copyCorvexTo(dir);
    std::string corvex = (dir.path() / "Corvex").string();
    std::string project = writeMainOnlyProject(dir,
                                               "var r = game.getResource();\n"
                                               "var a = r.getTexture('img/none.png');\n"
                                               "var b = r.getTexture('img/none.png');\n"
                                               "var c = new Textrue('also-none.png');\n"
                                               "log(String(a instanceof Textrue && b instanceof Textrue && a !== b));\n"
                                               "game.getWindow().setIcon(a);\n"
                                               "log('alive');\n");
    ProcessResult r = runProcess({corvex, project});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Each names the file it tried: the resource's in the data folder, the texture's as given.
    EXPECT_EQ(r.out, project + "\nFailed to load texture: " + (dir.path() / "Data/img/none.png").string() +
                         "\nFailed to load texture: also-none.png\n true\n alive\n");
}

// Pictures that once crashed or hung a reader: each says why it is no picture and the game goes on; a 16-bit PGM is
// drawn.
TEST(TextureScriptChecks, DamagedPicturesSayWhyAndTheGameGoesOn) {
    TempDir dir;
    copyCorvexTo(dir);
    const std::filesystem::path data = dir.path() / "Data";
    std::filesystem::create_directories(data);
    const char* damaged[] = {"hang_9_bytes.jpg", "huffman_300_codes.jpg", "hdr_zero_run.hdr", "zero_size.gif"};
    for (const char* name : damaged) std::filesystem::copy_file(fixturesDir() + "/images/reader/" + name, data / name);
    {
        // This is a binary PGM with maxval 65535, so each sample takes two bytes. 1000 × 1000 × 2
        // = 2,000,000 bytes, exactly the data that follows. The block closes the stream so the
        // file is complete before Corvex runs.
        std::ofstream out(data / "deep.pgm", std::ios::binary);
        out << "P5\n1000 1000\n65535\n" << std::string(2000000, '\x80');
    }
    std::string project = writeMainOnlyProject(dir,
                                               "var r = game.getResource();\n"
                                               "['hang_9_bytes.jpg', 'huffman_300_codes.jpg', 'hdr_zero_run.hdr',\n"
                                               " 'zero_size.gif', 'deep.pgm'].forEach(function (name) {\n"
                                               "  r.getTexture(name);\n"
                                               "  log(name);\n"
                                               "});\n"
                                               "log('alive');\n");
    ProcessResult r = runProcess({(dir.path() / "Corvex").string(), project});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Each refusal line comes before the log of that file's name, so getTexture reports before it
    // returns. Only deep.pgm has no refusal line.
    const std::string folder = data.string() + "/";
    // The PGM is taken: no line before its name.
    EXPECT_EQ(r.out, project + "\nFailed to load texture: " + folder + "hang_9_bytes.jpg (no SOF)\n hang_9_bytes.jpg" +
                         "\nFailed to load texture: " + folder +
                         "huffman_300_codes.jpg (Huffman table of 300 codes (at most 256))\n huffman_300_codes.jpg" +
                         "\nFailed to load texture: " + folder +
                         "hdr_zero_run.hdr (bad RLE data in HDR (a run of length 0))\n hdr_zero_run.hdr" +
                         "\nFailed to load texture: " + folder +
                         "zero_size.gif (the picture has no pixels (0x0))\n zero_size.gif\n deep.pgm\n alive\n");
}
