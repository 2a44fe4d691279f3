// Corvex: joins a game's scripts, runs them in V8 against the engine's script
// API and drives the game until its window closes.
#include <libplatform/libplatform.h>
#include <v8.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/packed_line_table.h"
#include "formats/packed_script.h"
#include "formats/project_loader.h"
#include "inspector/debug_run.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "runtime/engine/core/ZVGame.h"
#include "runtime/ide_channel.h"
#include "runtime/script/JSBindings.h"
#include "runtime/script/binding/JSBinding.h"
#include "runtime/script_line_map.h"
#include "runtime/script_runner.h"
#include "runtime/startup.h"

namespace {

const char kPrelude[] = "var game = new Game();\n";

// The project's name as the IDE's editor puts it in front of file names: the project folder's name.
std::string projectName(const std::string& projectFile) {
    return std::filesystem::path(platform::kernelAbsolutePath(projectFile)).parent_path().filename().string();
}

// A failure before the script runs has been printed on standard error, which the IDE shows; it is told the run
// has ended.
void reportStartFailure(IdeChannel* ide) {
    if (ide) ide->sendRunEnd();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Line-buffered, so a watching IDE or test sees each log line as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    chromePath.clear();
    std::string script = kPrelude;
    // Started by the IDE: errors that end the game, the end and, in a debug run, stops go to it as well.
    std::unique_ptr<IdeChannel> ide;
    bool startedByIde = false;
    ScriptLineMap lineMap;

    if (argc < 2) {
        PackedScript packed = readPackedScriptFile(getExeDir() + "/jsdata");
        if (packed.text.empty()) return 0;
        const size_t textStart = script.size();
        script += packed.text;
        // An exported program names the project's files and lines as a run from the IDE does.
        std::vector<PackedScriptFile> files;
        if (parseLineTable(packed.lineTable, files)) lineMap = ScriptLineMap(script, textStart, files);
    } else {
        std::printf("%s\n", argv[1]);
        // Only a game that the IDE started takes part in its channel: the IDE names itself in CORVEX_IDE (its pid)
        // and its channel folder in CORVEX_IDE_FOLDER. A game started from a terminal while the IDE is open keeps its
        // errors, breakpoints and life to itself.
        const char* startedBy = std::getenv("CORVEX_IDE");
        startedByIde = startedBy && *startedBy;
        if (startedByIde) ide = IdeChannel::attach();
        // The IDE reads our output through pipes and may end before the game (a "/run" job): a closed pipe must
        // not end the game.
        if (ide) std::signal(SIGPIPE, SIG_IGN);
        const std::string projectFile = utf8ToAnsi(urlDecode(argv[1]));
        const size_t room = static_cast<size_t>(v8::String::kMaxLength) - script.size();
        ProjectLoadResult project = loadProjectScripts(projectFile, room);
        switch (project.status) {
            case ProjectLoadStatus::OpenFailed:
            case ProjectLoadStatus::Refused:
                reportStartFailure(ide.get());
                return kScriptErrorExitCode;
            case ProjectLoadStatus::TooLarge:
                std::fputs("Script too large\n", stderr);
                reportStartFailure(ide.get());
                return kScriptErrorExitCode;
            case ProjectLoadStatus::NotProject:
                std::fprintf(stderr, "Not a project file (a path ending in .gmp): %s\n", projectFile.c_str());
                reportStartFailure(ide.get());
                return kScriptErrorExitCode;
            case ProjectLoadStatus::Joined:
                break;
        }
        const size_t projectStart = script.size();
        script += project.text;
        lineMap = ScriptLineMap(script, projectStart, project.parts, projectName(projectFile));
        // The IDE's editor keeps a lone CR, U+2028 and U+2029 inside a line: its errors and stops count as it does.
        lineMap.countEditorLines(ide != nullptr);
    }

    bool debug = false;
    if (argc >= 3) {
        if (std::string(argv[2]) == "debug") {
            debug = true;
            findChromePath();
            if (!chromePathUsable()) {
                platform::showMessageBox("chrome未找到");
                // The IDE's debugger needs no browser: a game the IDE started goes on without the front end.
                if (!startedByIde) return 0;
            }
            // The front end shows each project file under its own name.
            script += lineMap.sourceMappingComment(kGameScriptName);
        }
        std::printf("%s\n", argv[2]);
    }

    std::unique_ptr<v8::Platform> v8Platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(v8Platform.get());
    v8::V8::Initialize();
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    v8::Isolate* isolate = v8::Isolate::New(params);

    int exitCode = 1;
    {
        v8::Isolate::Scope isolateScope(isolate);
        v8::HandleScope handleScope(isolate);
        isolate->SetCaptureStackTraceForUncaughtExceptions(true, 10);
        v8::Local<v8::Context> context = v8::Context::New(isolate);
        v8::Context::Scope contextScope(context);

        ZVGame* game = installGameScript(isolate, context);
        setScriptLineMap(&lineMap);
        binding::setCallbackErrorReporter(reportCallbackError);
        setScriptErrorListener([&ide](const std::string& description) {
            if (!ide || !ide->joined() || ide->errorSent()) return false;
            ide->sendError(description);
            return true;
        });

        try {
            if (debug) {
                inspector::IdeLink link;
                link.channel = ide.get();
                link.lines = &lineMap;
                link.setFrameHook = [game](std::function<void()> hook) { game->setFrameHook(std::move(hook)); };
                link.serveWindow = [game] { return game->serveWhilePaused(); };
                inspector::FrontendOpener opener;
                if (chromePathUsable()) opener = openDevToolsInChrome;
                // The platform goes to the debug run, which keeps it for the rest of the process.
                if (!inspector::runScriptWithInspector(isolate, context, std::move(v8Platform), script, opener,
                                                       kGameScriptName, ide ? &link : nullptr, startedByIde))
                    exitCode = kScriptErrorExitCode;
            } else {
                if (ide) {
                    // Nothing to debug: commands the IDE sends are taken so none lingers in the block.
                    IdeChannel* channel = ide.get();
                    auto last = std::chrono::steady_clock::now();
                    game->setFrameHook([channel, last]() mutable {
                        const auto now = std::chrono::steady_clock::now();
                        if (now - last < std::chrono::milliseconds(100)) return;
                        last = now;
                        channel->flush();
                        channel->takeCommand();
                    });
                }
                if (!runScript(isolate, script, kGameScriptName)) exitCode = kScriptErrorExitCode;
                game->setFrameHook({});
            }
        } catch (const std::exception&) {
            // Dropped: the teardown follows.
        }
        if (game->leftScenesWithoutWindow()) game->sayNoWindow();
        setScriptErrorListener({});
    }
    if (ide) ide->sendRunEnd();
    disposeBindings();
    if (debug) {
        // The isolate and V8 stay alive after a debug run; the process ends here.
        std::fflush(stdout);
        return exitCode;
    }
    isolate->Dispose();
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    delete params.array_buffer_allocator;
    std::fflush(stdout);
    return exitCode;
}
