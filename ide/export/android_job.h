#pragma once
// Pieces of the Android build job that tests check on their own.
#include <QString>

// `text` safe inside an XML attribute value.
QString xmlEscaped(const QString& text);

// The text that takes the place of "</widget>" in Cordova's config.xml. iconCopied / splashCopied tell whether the
// images were copied into the project; iconPath is the icon as given, named when no splash image was copied.
QString configInsertion(const QString& orientation, bool iconCopied, bool splashCopied, const QString& iconPath);

// Gradle settings of the platform folder.
QString gradleProperties(bool offline, bool release, int versionCode, const QString& versionName);

// The manifest text with its screen orientation set to `orientation`.
QString manifestWithOrientation(const QString& manifest, const QString& orientation);

// A distinguished-name value with the characters that have a meaning in a name escaped.
QString escapeDistinguishedNameValue(const QString& value);

// Moves an existing keystore at `path` aside so that a new one can be made there, and returns the backup's path:
// "<path>.bak", or "<path>.bak.N" with the first free N when earlier backups exist (an old keystore may still sign
// published apps, so no backup is ever replaced). Returns an empty string when the move failed.
QString keepKeystoreBackup(const QString& path);

// The note an Android export leaves in its export folder when it made no package but an earlier one is there.
constexpr char kEarlierPackageNote[] = "未生成新安装包.txt";

// Removes what hands a release build's signing passwords to the build, left by a build that never ended (the IDE was
// killed) in the application folder `apps`: the private signing folders, Cordova's signing properties and, from
// builds of earlier versions, the passwords in the platform's gradle.properties and the project's .signing.json.
void removeSigningLeftovers(const QString& apps);
