/*
 * Keeps one table of script classes that drives three walks. installBindings runs each entry's
 * install on the global object, disposeBindings runs each non-null dispose, and scriptClassList
 * reads each entry's method and accessor names. All three walk the table in the same order, so
 * moving an entry changes install order, teardown order and the reported API together.
 */
#include "runtime/script/JSBindings.h"

#include "runtime/engine/core/ZVGame.h"
#include "runtime/script/JSAudio.h"
#include "runtime/script/JSBulletConstraints.h"
#include "runtime/script/JSEdit.h"
#include "runtime/script/JSGame.h"
#include "runtime/script/JSHttp.h"
#include "runtime/script/JSLabel.h"
#include "runtime/script/JSLog.h"
#include "runtime/script/JSNode.h"
#include "runtime/script/JSProgressBar.h"
#include "runtime/script/JSResource.h"
#include "runtime/script/JSScene.h"
#include "runtime/script/JSScrollBar.h"
#include "runtime/script/JSScrollView.h"
#include "runtime/script/JSSlide.h"
#include "runtime/script/JSSocketIO.h"
#include "runtime/script/JSSprite.h"
#include "runtime/script/JSTextrue.h"
#include "runtime/script/JSVec2.h"
#include "runtime/script/JSVec4.h"
#include "runtime/script/JSWindow.h"

namespace {

using Install = void (*)(v8::Isolate*, v8::Local<v8::Context>, v8::Local<v8::Object>, ZVGame*);

// name is only what scriptClassList reports; the installed class name comes from each class's own
// install.
struct ClassEntry {
    const char* name;
    binding::MethodList (*methods)();
    // Returns the instance accessor names, empty for classes without them.
    std::vector<const char*> (*accessors)();
    // Takes the game so an entry can hand its install the native it needs.
    Install install;
    void (*dispose)();  // stored callbacks first, then the template; null: nothing to release
};

std::vector<const char*> none() {
    return {};
}

// Adapts a class whose install takes no game to the Install signature; the game is ignored.
template <class C>
void plainInstall(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global, ZVGame*) {
    C::install(isolate, context, global);
}

// The script classes in install order. Teardown goes the same way: the classes with
// callbacks come in the order their stored functions must be released.
const std::vector<ClassEntry>& classes() {
    // Built once, on the first call, and shared by every later walk.
    static const std::vector<ClassEntry> table = {
        {"Game", JSGame::methods, none,
         [](v8::Isolate* i, v8::Local<v8::Context> c, v8::Local<v8::Object> g, ZVGame* game) {
             // JSGame keeps the game itself, so its construct can wrap it.
             JSGame::install(i, c, g, game);
         },
         JSGame::disposeCallbacks},
        {"Window", JSWindow::methods, none,
         [](v8::Isolate* i, v8::Local<v8::Context> c, v8::Local<v8::Object> g, ZVGame* game) {
             // Window, Resource and SocketIO are bound to natives taken from the game at install
             // time.
             JSWindow::install(i, c, g, game->getWindow());
         },
         JSWindow::dispose},
        {"Textrue", JSTextrue::methods, none, plainInstall<JSTextrue>, JSTextrue::dispose},
        {"Resource", JSResource::methods, none,
         [](v8::Isolate* i, v8::Local<v8::Context> c, v8::Local<v8::Object> g, ZVGame* game) {
             JSResource::install(i, c, g, game->getResource());
         },
         JSResource::dispose},
        {"Scene", JSScene::methods, none, plainInstall<JSScene>, JSScene::dispose},
        {"Node", JSNode::methods, none, plainInstall<JSNode>, JSNode::dispose},
        {"Sprite", JSSprite::methods, none, plainInstall<JSSprite>, JSSprite::dispose},
        {"Label", JSLabel::methods, none, plainInstall<JSLabel>, JSLabel::dispose},
        {"ProgressBar", JSProgressBar::methods, none, plainInstall<JSProgressBar>, JSProgressBar::dispose},
        {"ScrollBar", JSScrollBar::methods, none, plainInstall<JSScrollBar>, JSScrollBar::dispose},
        {"ScrollView", JSScrollView::methods, none, plainInstall<JSScrollView>, JSScrollView::dispose},
        {"Http", JSHttp::methods, none, plainInstall<JSHttp>, JSHttp::dispose},
        {"Edit", JSEdit::methods, none, plainInstall<JSEdit>, JSEdit::dispose},
        {"SocketIO", JSSocketIO::methods, none,
         [](v8::Isolate* i, v8::Local<v8::Context> c, v8::Local<v8::Object> g, ZVGame* game) {
             JSSocketIO::install(i, c, g, game->getNetty());
         },
         JSSocketIO::dispose},
        {"Slide", JSSlide::methods, none, plainInstall<JSSlide>, JSSlide::dispose},
        {"Vec2", JSVec2::methods, JSVec2::accessors, plainInstall<JSVec2>, nullptr},
        {"Vec4", JSVec4::methods, JSVec4::accessors, plainInstall<JSVec4>, nullptr},
        {"Audio", JSAudio::methods, none, plainInstall<JSAudio>, JSAudio::dispose},
        {"BulletPoint2Point", JSBulletPoint2Point::methods, none, plainInstall<JSBulletPoint2Point>, nullptr},
        {"BulletSlider", JSBulletSlider::methods, none, plainInstall<JSBulletSlider>, nullptr},
        {"BulletHinge", JSBulletHinge::methods, none, plainInstall<JSBulletHinge>, nullptr},
        // Registers the four constraint classes with Scene and releases their templates.
        {"BulletConeTwist", JSBulletConeTwist::methods, none,
         [](v8::Isolate* i, v8::Local<v8::Context> c, v8::Local<v8::Object> g, ZVGame*) {
             // Last in the table, so the other three constraint templates already exist when
             // registerWithScene hands all four to Scene.
             JSBulletConeTwist::install(i, c, g);
             JSBulletConstraints::registerWithScene();
         },
         JSBulletConstraints::dispose},
    };
    return table;
}

}  // namespace

void installBindings(v8::Isolate* isolate, v8::Local<v8::Context> context, ZVGame* game) {
    v8::Local<v8::Object> global = context->Global();
    // Every entry installs, in table order, onto the same global object.
    for (const ClassEntry& entry : classes()) entry.install(isolate, context, global, game);
}

ZVGame* installGameScript(v8::Isolate* isolate, v8::Local<v8::Context> context) {
    // log goes on the global before any script class, as a plain function outside the table and
    // its teardown.
    context->Global()
        ->Set(context, v8::String::NewFromUtf8Literal(isolate, "log"),
              v8::FunctionTemplate::New(isolate, logCallback)->GetFunction(context).ToLocalChecked())
        .Check();
    // The game is not deleted in this file; it is returned to the caller.
    ZVGame* game = new ZVGame();
    installBindings(isolate, context, game);
    return game;
}

void disposeBindings() {
    // Entries with a null dispose, such as Vec2, Vec4 and three constraint classes, are skipped;
    // the constraint templates are released in JSBulletConstraints::dispose.
    for (const ClassEntry& entry : classes())
        if (entry.dispose) entry.dispose();
}

std::vector<ScriptClassInfo> scriptClassList() {
    std::vector<ScriptClassInfo> list;
    for (const ClassEntry& entry : classes()) {
        // Each entry's methods() and accessors() build plain lists, which is why no isolate is
        // needed.
        ScriptClassInfo info{entry.name, {}, {}};
        // Only method names are kept; the callbacks are dropped.
        for (const binding::Method& method : entry.methods()) info.methods.emplace_back(method.name);
        for (const char* accessor : entry.accessors()) info.accessors.emplace_back(accessor);
        list.push_back(std::move(info));
    }
    return list;
}
