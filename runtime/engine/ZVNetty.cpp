/*
 * dispatchEvents is empty, so calling it each frame does nothing.
 */
#include "ZVNetty.h"

void ZVNetty::dispatchEvents() {}
