#pragma once
#include <QString>

#include "ide/export/android_release_config.h"

// The Android release options of the batch jobs, checked and completed into one configuration.

// The project's name lower-cased with everything but a-z, 0-9 and "_" removed; "mygame" when nothing remains.
QString projectSafeName(const QString& proName);

// A package name in the form the Android tool chain accepts, made from one that is not: each segment lower-cased
// and cleaned, empty ones replaced, ones that begin with a digit or "_" prefixed with "pkg".
QString repairPackageName(const QString& packageName);

// The keystore password: the option when given, else the environment variable TRENVIO_STOREPASS.
QString storePassword(const QString& option);

// Fills config from the options, with defaults from the open project (proName). False when the app name is empty or
// holds a character outside the rule; a badly formed package name is repaired, never refused. The password is copied
// and never written anywhere.
bool checkAndroidOptions(const QString& proName, const QString& name, const QString& pkg, const QString& ver, int code,
                         const QString& keystore, const QString& alias, const QString& storepass, const QString& icon,
                         const QString& splash, AndroidReleaseConfig& config, bool landscape);
