#pragma once
#include <QString>

class QColor;
class QIcon;
class QWidget;

// The editor area's page while no tab is open: the tinted logo and the keys that start working.
QWidget* makeWelcomePage();

// Icon of the image at `path` with every opaque pixel painted in `color`.
QIcon tintIcon(const QString& path, const QColor& color);
