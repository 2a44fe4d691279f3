/*
 * Update and draw are empty, so a scene does and shows nothing.
 */
#include "ZVScene.h"

void ZVScene::update(float) {}
void ZVScene::draw() {}
