/*
 * Hands the whole run, arguments and exit code, to runTrenvio.
 */
#include "ide/shell/startup.h"

int main(int argc, char** argv) {
    return runTrenvio(argc, argv);
}
