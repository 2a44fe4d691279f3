#include "JSBindings.h"

#include "JSAudio.h"
#include "JSBulletConstraints.h"
#include "JSEdit.h"
#include "JSGame.h"
#include "JSHttp.h"
#include "JSLabel.h"
#include "JSNode.h"
#include "JSProgressBar.h"
#include "JSResource.h"
#include "JSScene.h"
#include "JSScrollBar.h"
#include "JSScrollView.h"
#include "JSSlide.h"
#include "JSSocketIO.h"
#include "JSSprite.h"
#include "JSTextrue.h"
#include "JSVec2.h"
#include "JSVec4.h"
#include "JSWindow.h"
#include "ZVGame.h"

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
