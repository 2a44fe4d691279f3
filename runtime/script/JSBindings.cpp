#include "JSBindings.h"

#include "JSGame.h"
#include "JSResource.h"
#include "JSTextrue.h"
#include "JSVec2.h"
#include "JSVec4.h"
#include "JSWindow.h"
#include "ZVGame.h"

// Classes arrive one subsystem at a time; each is installed once its header exists.
#if __has_include("JSScene.h")
#include "JSScene.h"
#define CORVEX_HAS_SCENE 1
#endif
#if __has_include("JSNode.h")
#include "JSNode.h"
#define CORVEX_HAS_NODE 1
#endif
#if __has_include("JSSprite.h")
#include "JSSprite.h"
#define CORVEX_HAS_SPRITE 1
#endif
#if __has_include("JSLabel.h")
#include "JSLabel.h"
#define CORVEX_HAS_LABEL 1
#endif
#if __has_include("JSProgressBar.h")
#include "JSProgressBar.h"
#define CORVEX_HAS_PROGRESSBAR 1
#endif
#if __has_include("JSScrollBar.h")
#include "JSScrollBar.h"
#define CORVEX_HAS_SCROLLBAR 1
#endif
#if __has_include("JSScrollView.h")
#include "JSScrollView.h"
#define CORVEX_HAS_SCROLLVIEW 1
#endif
#if __has_include("JSHttp.h")
#include "JSHttp.h"
#define CORVEX_HAS_HTTP 1
#endif
#if __has_include("JSEdit.h")
#include "JSEdit.h"
#define CORVEX_HAS_EDIT 1
#endif
#if __has_include("JSSocketIO.h")
#include "JSSocketIO.h"
#define CORVEX_HAS_SOCKETIO 1
#endif
#if __has_include("JSSlide.h")
#include "JSSlide.h"
#define CORVEX_HAS_SLIDE 1
#endif
#if __has_include("JSAudio.h")
#include "JSAudio.h"
#define CORVEX_HAS_AUDIO 1
#endif
#if __has_include("JSBulletConstraints.h")
#include "JSBulletConstraints.h"
#define CORVEX_HAS_BULLET 1
#endif

void installBindings(v8::Isolate* isolate, v8::Local<v8::Context> context, ZVGame* game) {
    v8::Local<v8::Object> global = context->Global();
    JSGame::install(isolate, context, global, game);
    JSWindow::install(isolate, context, global, game->getWindow());
    JSTextrue::install(isolate, context, global);
    JSResource::install(isolate, context, global, game->getResource());
#ifdef CORVEX_HAS_SCENE
    JSScene::install(isolate, context, global);
#endif
#ifdef CORVEX_HAS_NODE
    JSNode::install(isolate, context, global);
#endif
#ifdef CORVEX_HAS_SPRITE
    JSSprite::install(isolate, context, global);
#endif
#ifdef CORVEX_HAS_LABEL
    JSLabel::install(isolate, context, global);
#endif
#ifdef CORVEX_HAS_PROGRESSBAR
    JSProgressBar::install(isolate, context, global);
#endif
#ifdef CORVEX_HAS_SCROLLBAR
    JSScrollBar::install(isolate, context, global);
#endif
#ifdef CORVEX_HAS_SCROLLVIEW
    JSScrollView::install(isolate, context, global);
#endif
#ifdef CORVEX_HAS_HTTP
    JSHttp::install(isolate, context, global);
#endif
#ifdef CORVEX_HAS_EDIT
    JSEdit::install(isolate, context, global);
#endif
#ifdef CORVEX_HAS_SOCKETIO
    JSSocketIO::install(isolate, context, global, game->getNetty());
#endif
#ifdef CORVEX_HAS_SLIDE
    JSSlide::install(isolate, context, global);
#endif
    JSVec2::install(isolate, context, global);
    JSVec4::install(isolate, context, global);
#ifdef CORVEX_HAS_AUDIO
    JSAudio::install(isolate, context, global);
#endif
#ifdef CORVEX_HAS_BULLET
    // BulletPoint2Point, BulletSlider, BulletHinge, BulletConeTwist, in that order.
    JSBulletConstraints::install(isolate, context, global);
#endif
}

// Each class's dispose() releases its stored callbacks (if any) and its template.
void disposeBindings() {
    JSGame::disposeCallbacks();
#ifdef CORVEX_HAS_SCENE
    JSScene::dispose();
#endif
#ifdef CORVEX_HAS_NODE
    JSNode::dispose();
#endif
#ifdef CORVEX_HAS_SPRITE
    JSSprite::dispose();
#endif
#ifdef CORVEX_HAS_LABEL
    JSLabel::dispose();
#endif
#ifdef CORVEX_HAS_PROGRESSBAR
    JSProgressBar::dispose();
#endif
#ifdef CORVEX_HAS_SCROLLBAR
    JSScrollBar::dispose();
#endif
#ifdef CORVEX_HAS_SCROLLVIEW
    JSScrollView::dispose();
#endif
#ifdef CORVEX_HAS_HTTP
    JSHttp::dispose();
#endif
#ifdef CORVEX_HAS_EDIT
    JSEdit::dispose();
#endif
#ifdef CORVEX_HAS_SOCKETIO
    JSSocketIO::dispose();
#endif
#ifdef CORVEX_HAS_SLIDE
    JSSlide::dispose();
#endif
    // Classes without callbacks only release their templates.
    JSWindow::dispose();
    JSTextrue::dispose();
    JSResource::dispose();
#ifdef CORVEX_HAS_AUDIO
    JSAudio::dispose();
#endif
#ifdef CORVEX_HAS_BULLET
    JSBulletConstraints::dispose();
#endif
}
