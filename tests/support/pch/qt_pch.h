#pragma once
// Precompiled once and reused by the Qt widget test programs: the test headers plus Qt Core, Gui and Widgets.
#include "tests/support/pch/gtest_pch.h"

#include <QtCore>
#include <QtGui>
#include <QtWidgets>
