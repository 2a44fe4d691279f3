#pragma once
// The code editor's services that the shell and the editor tabs use.
#include "ide/editor/CodeHighLighter.h"
#include "ide/editor/VantixMgr.h"
#include "ide/search/ColorDelegate.h"
