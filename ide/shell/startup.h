#pragma once
#include <QtGlobal>

// The whole life of the Trenvio process: reads the command line, checks the system and the other instance, creates
// the shared blocks and the main window, then runs the window or one batch job. Returns the exit code.
int runTrenvio(int argc, char** argv);

void printUsage();
bool isAppRunning();
bool checkWindowsVersion();
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
