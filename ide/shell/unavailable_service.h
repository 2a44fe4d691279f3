#pragma once
#include <QString>
#include <functional>

// How a stand-in for a part that is not built yet reports being reached: the shell prints an error line and ends a
// batch job with exit code 1; in the window nothing visible happens.
using UnavailableService = std::function<void(const QString& what, bool quit)>;

// Ends a batch job that cannot go on with its error line and exit code 1.
using FailBatchJob = std::function<void(const QString& line)>;
