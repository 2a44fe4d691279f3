#include "ide/shell/command_line.h"

namespace {

QString* valuedOption(CommandLine& line, const QString& word) {
    if (word == "name") return &line.name;
    if (word == "pkg") return &line.pkg;
    if (word == "ver") return &line.ver;
    if (word == "keystore") return &line.keystore;
    if (word == "storepass") return &line.storepass;
    if (word == "alias") return &line.alias;
    if (word == "icon") return &line.icon;
    if (word == "splash") return &line.splash;
    return nullptr;
}

}  // namespace

CommandLine::Job CommandLine::firstJob() const {
    for (unsigned bit = 1; bit <= JobRun; bit <<= 1) {
        if (jobs & bit) return static_cast<Job>(bit);
    }
    return static_cast<Job>(0);
}

bool CommandLine::showsWindow() const {
    return outcome == Proceed && (jobs == 0 || firstJob() == JobRun);
}

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine line;
    bool firstPlain = true;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // An absolute path begins with "/" too; options are single words, so a further "/" makes it a path.
        const bool isOption = arg.startsWith('-') || (arg.startsWith('/') && arg.indexOf('/', 1) < 0);
        if (!isOption) {
            if (firstPlain) {
                line.proNamePath = arg;
                line.hasProNamePath = true;
                firstPlain = false;
            } else {
                line.dir = arg;
                line.hasDir = true;
            }
            continue;
        }
        if (arg.startsWith("--") && i + 1 < arguments.size()) {
            const QString word = arg.mid(2).toLower();
            if (word == "code") {
                bool ok = false;
                const int value = arguments.at(i + 1).trimmed().toInt(&ok, 10);
                line.code = ok ? value : 0;
                ++i;
                continue;
            }
            if (QString* target = valuedOption(line, word)) {
                *target = arguments.at(i + 1).trimmed();
                ++i;
                continue;
            }
        }
        const QString word = arg.mid(1).toLower();
        if (word == "landscape" || word == "l") {
            line.portrait = false;
        } else if (word == "portrait" || word == "p") {
            line.portrait = true;
        } else if (word == "release" || word == "r") {
            line.release = true;
        } else if (word == "debug" || word == "d") {
            line.release = false;
        } else if (word == "run") {
            line.jobs |= CommandLine::JobRun;
        } else if (word.startsWith('b')) {
            const QChar letter = word.size() > 1 ? word.at(1) : QChar();
            if (letter == 'a') {
                line.jobs |= CommandLine::JobAll;
            } else if (letter == 'e') {
                line.jobs |= CommandLine::JobExe;
            } else if (letter == 'h') {
                line.jobs |= CommandLine::JobHtml;
            } else if (letter == 'w') {
                line.jobs |= CommandLine::JobWeixin;
            } else if (letter == 'k') {
                line.jobs |= CommandLine::JobApk;
            } else {
                line.outcome = CommandLine::BadJobLetter;
                return line;
            }
        } else if (word == "gks") {
            line.jobs |= CommandLine::JobKey;
        } else if (word == "ua") {
            line.jobs |= CommandLine::JobUpdateAndroid;
        } else if (word.startsWith('c')) {
            line.jobs |= CommandLine::JobCreate;
        } else if (word.startsWith('h') || word.startsWith('?')) {
            line.outcome = CommandLine::ShowUsage;
            return line;
        } else {
            line.outcome = CommandLine::UnknownOption;
            return line;
        }
    }
    return line;
}

QString usageText() {
    return QStringLiteral(
        "\n"
        "/be [ProNamePath]  [Dir]     create Linux program folder\n"
        "/bh [ProNamePath]  [Dir]     create html\n"
        "/bk [ProNamePath]  [Dir]     create apk\n"
        "/bw [ProNamePath]  [Dir]     create weixin\n"
        "/ba [ProNamePath]  [Dir]     create all\n"
        "/c                           create project\n"
        "/run                         run project\n"
        "/gks                         generate android jks certificate\n"
        "/ua                          update/download android platform build environment\n"
        "\nAndroid Release Key Options (Also used by /gks):\n"
        "--name [app_name]            set android app display name / certificate CN\n"
        "\nGlobal Modifiers:\n"
        "/landscape or /l             force landscape mode (Default)\n"
        "/portrait  or /p             force portrait mode\n"
        "/debug     or /d             build debug mode (Default)\n"
        "/release   or /r             build release mode\n"
        "\nAndroid Release Key Options:\n"
        "--name [app_name]            set android app display name\n"
        "--pkg [package_name]         set android bundle id / package name\n"
        "--ver [version_string]       set android version name (e.g. 1.0.0)\n"
        "--code [version_code]        set android version code integer (e.g. 1)\n"
        "--keystore [file_path]       full path to your .keystore or .jks file\n"
        "--storepass [password]       password for the keystore file; better set TRENVIO_STOREPASS instead:\n"
        "                             a command line is readable by every user of the machine (/proc)\n"
        "--alias [key_alias]          alias name of the key\n"
        "--icon [file_path]           full path to your app custom icon .png\n"
        "--splash [file_path]         full path to your app custom splash image .png\n"
        "/?        or /h              This help information.\n"
        "\n");
}
