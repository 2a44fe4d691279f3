// Window, Textrue and Resource as scripts see them without a window: class
// and argument checks, calls without new, and textures made before game.init.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/corvex_runner.h"

using namespace testsupport;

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
    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::string out = r.out.substr(r.out.find('\n') + 1);
    EXPECT_EQ(out, expected);
    // setTitle traces the encoding it took the title for.
    ProcessOptions traced;
    traced.env["CORVEX_TRACE"] = "1";
    r = runCorvex({project}, traced);
    out = r.out.substr(r.out.find('\n') + 1);
    EXPECT_EQ(out, expected.substr(0, expected.rfind(" ok\n")) + "输入gbk\n ok\n");
}

TEST(TextureScriptChecks, MissingTextureReportsAndGivesAnEmptyTexture) {
    TempDir dir;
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
