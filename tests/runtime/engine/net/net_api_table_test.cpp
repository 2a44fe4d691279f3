// The shape of the Audio, Http and SocketIO classes: methods in install order,
// a call without new, and the argument lists they ignore without an exception.
#include <gtest/gtest.h>

#include "tests/support/corvex_runner.h"

using namespace testsupport;

namespace {

// Writes kShowFunction plus the body as the only script of a fresh project and runs a copy of
// corvex on it, with OpenAL Soft set to its null backend. It expects exit code 1 and copies
// standard error into err when a pointer is given. It returns standard output with the leading
// echo of the project path and its newline removed.
std::string run(const std::string& body, std::string* err = nullptr) {
    TempDir dir;
    std::string corvex = copyCorvexTo(dir);  // a private Data folder beside it
    std::string project = writeMainOnlyProject(dir, std::string(kShowFunction) + body);
    ProcessOptions options;
    options.env["ALSOFT_DRIVERS"] = "null";
    ProcessResult r = runProcess({corvex, project}, options);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    if (err) *err = r.err;
    const std::string head = project + "\n";
    // rfind(head, 0) == 0 is a prefix test; output that does not begin with the project path is
    // returned whole.
    return r.out.rfind(head, 0) == 0 ? r.out.substr(head.size()) : r.out;
}

// Each class is called as a plain function and must give null rather than throw.
// getOwnPropertyNames reports string keys in insertion order, so the joined list pins the order in
// which the prototype methods are installed.
TEST(NetApiTable, MethodsInOrderAndCallWithoutNew) {
    EXPECT_EQ(run(R"JS(
['Audio', 'Http', 'SocketIO'].forEach(function (name) {
    var C = globalThis[name];
    var methods = Object.getOwnPropertyNames(C.prototype).filter(function (n) { return n !== 'constructor'; });
    log(name + ' ' + C.name + ' ' + String(C()) + ' ' + methods.join(','));
});
)JS"),
              " Audio Audio null playMusic,playMusicOne,stopMusic,setMusicVolume,getMusicVolume,playSound,"
              "setSoundVolume,getSoundVolume\n"
              " Http Http null get,post\n"
              " SocketIO SocketIO null initIO,connectIO,emitMsg,disConnect,isOpened,on\n");
}

TEST(NetApiTable, AudioArgumentLists) {
    std::string err;
    std::string out = run(R"JS(
var a = new Audio();
log(show(function () { return a.playMusic(); }));
log(show(function () { return a.playMusic(5); }));
log(show(function () { return a.playMusic('x.wav', 2); }));
log(show(function () { return a.playMusicOne(); }));
log(show(function () { return a.playSound({}); }));
log(show(function () { return a.stopMusic(); }) + ' ' + show(function () { return a.stopMusic(1, 2); }));
log(show(function () { return a.setMusicVolume('0.5'); }) + ' ' + a.getMusicVolume());
a.setMusicVolume(3); log('' + a.getMusicVolume());
a.setMusicVolume(0.25); log('' + a.getMusicVolume(7));
a.setSoundVolume(-1); log('' + a.getSoundVolume());
a.setSoundVolume(0.5, 1); log('' + a.getSoundVolume());
log(show(function () { return a.playSound('音/missing.wav'); }));
log(show(function () { return a.playMusic('dir\\gone.ogg'); }));
log(show(function () { return a.getMusicVolume.call(new Http()); }));
)JS",
                          &err);
    // The volume reads show which calls take effect. After setMusicVolume('0.5') and
    // setMusicVolume(3) the music volume still reads 1, while 0.25 is stored and an extra argument
    // to getMusicVolume is ignored. setSoundVolume(-1) stores -1, and setSoundVolume(0.5, 1)
    // leaves it at -1. Only the call with an Http receiver throws.
    EXPECT_EQ(out,
              " ok\n ok\n ok\n ok\n ok\n 1 1\n ok 1\n 1\n 0.25\n -1\n -1\n ok\n ok\n"
              " TypeError:Invalid argument type\n");
    // Missing files are named on standard error, with the UTF-8 name and "/" separators.
    EXPECT_NE(err.find("Failed to open file: "), std::string::npos) << err;
    // The UTF-8 file name is reported unchanged under the Data folder.
    EXPECT_NE(err.find("/Data/音/missing.wav\n"), std::string::npos) << err;
    // The script string is dir\gone.ogg, with one backslash, and it is reported with a "/"
    // separator.
    EXPECT_NE(err.find("/Data/dir/gone.ogg\n"), std::string::npos) << err;
    // With the null backend, failed opens must not add any OpenAL error line.
    EXPECT_EQ(err.find("OpenAL Error"), std::string::npos) << err;
}

// Before initIO, connect, emit, disconnect and on return without throwing, whatever their argument
// lists. isOpened is false for both objects, and isOpened called on an Audio receiver throws
// TypeError.
TEST(NetApiTable, SocketIOArgumentListsAndCallsBeforeInit) {
    EXPECT_EQ(run(R"JS(
var s = new SocketIO(), t = new SocketIO();
log(show(function () { return s.isOpened(); }));
log(show(function () { return s.connectIO('http://127.0.0.1:1'); }));
log(show(function () { return s.connectIO('http://127.0.0.1:1', 'a=1'); }));
log(show(function () { return s.emitMsg('e'); }));
log(show(function () { return s.emitMsg(1, 2); }));
log(show(function () { return s.emitMsg('e', 'x'); }));
log(show(function () { return s.disConnect(); }));
log(show(function () { return s.on('x'); }));
log(show(function () { return s.on('x', function () {}, 1); }));
log(show(function () { return s.on(5, function () {}); }));
log(show(function () { return s.on('x', function () {}); }));
log(show(function () { return t.isOpened(); }));
log(show(function () { return s.isOpened.call(new Audio()); }));
)JS"),
              " false\n ok\n ok\n ok\n ok\n ok\n ok\n ok\n ok\n ok\n ok\n false\n TypeError:Invalid argument type\n");
}

}  // namespace
