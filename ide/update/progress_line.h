#pragma once
#include <QByteArray>
#include <QtGlobal>

// Console forms of the updater's progress in batch runs, written to standard error.
namespace progressline {

// "\rDownloading: [====>    ]  25%  (  2.50MB /  10.00MB)" with a 30-cell bar; empty for a total of 0 or less.
QByteArray downloadLine(qint64 received, qint64 total);

// "\rUnzipping environment package... [ / ] waiting..." for the tick'th spinner step.
QByteArray spinnerLine(int tick);

}  // namespace progressline
