#include "runtime/script/JSBindings.h"

#include "runtime/script/JSAudio.h"
#include "runtime/script/JSBulletConstraints.h"
#include "runtime/script/JSEdit.h"
#include "runtime/script/JSGame.h"
#include "runtime/script/JSHttp.h"
#include "runtime/script/JSLabel.h"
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
#include "runtime/engine/core/ZVGame.h"

void installBindings(v8::Isolate* isolate, v8::Local<v8::Context> context, ZVGame* game) {
    v8::Local<v8::Object> global = context->Global();
    JSGame::install(isolate, context, global, game);
    JSWindow::install(isolate, context, global, game->getWindow());
    JSTextrue::install(isolate, context, global);
    JSResource::install(isolate, context, global, game->getResource());
    JSScene::install(isolate, context, global);
    JSNode::install(isolate, context, global);
    JSSprite::install(isolate, context, global);
    JSLabel::install(isolate, context, global);
    JSProgressBar::install(isolate, context, global);
    JSScrollBar::install(isolate, context, global);
    JSScrollView::install(isolate, context, global);
    JSHttp::install(isolate, context, global);
    JSEdit::install(isolate, context, global);
    JSSocketIO::install(isolate, context, global, game->getNetty());
    JSSlide::install(isolate, context, global);
    JSVec2::install(isolate, context, global);
    JSVec4::install(isolate, context, global);
    JSAudio::install(isolate, context, global);
    // BulletPoint2Point, BulletSlider, BulletHinge, BulletConeTwist, in that order.
    JSBulletConstraints::install(isolate, context, global);
}

// Each class's dispose() releases its stored callbacks (if any) and its template.
void disposeBindings() {
    JSGame::disposeCallbacks();
    JSScene::dispose();
    JSNode::dispose();
    JSSprite::dispose();
    JSLabel::dispose();
    JSProgressBar::dispose();
    JSScrollBar::dispose();
    JSScrollView::dispose();
    JSHttp::dispose();
    JSEdit::dispose();
    JSSocketIO::dispose();
    JSSlide::dispose();
    // Classes without callbacks only release their templates.
    JSWindow::dispose();
    JSTextrue::dispose();
    JSResource::dispose();
    JSAudio::dispose();
    JSBulletConstraints::dispose();
}
