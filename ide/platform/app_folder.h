#pragma once
// Everything that lies beside the IDE (the runtime, "Data") is found through here, so a test can point it at a folder
// of its own.
#include <QString>

namespace appfolder {

// The folder of the running IDE (forward slashes, no trailing slash), or the folder set with setPath.
QString path();
// Points path() at another folder; an empty text goes back to the IDE's own folder.
void setPath(const QString& folder);

// path() + "/Data".
QString dataFolder();
// path() + "/Corvex".
QString runtimeProgram();

}  // namespace appfolder
