/*
 * Turns the arguments into a CommandLine without printing or ending the program; the caller acts
 * on the flags and on error. The first argument alone picks the mode: --snapshot or --state leads
 * to the strict option parser, and everything else to the plain one, which never sets error. The
 * usage language, the texts and the path helper do not depend on the parse.
 */
#include "app/CommandLine.h"

#include "instance/AbsolutePath.h"
#include "platform/NativeNames.h"

#include <QRegularExpression>

namespace quillet {

namespace {

// On success i rests on the value, so the caller's loop steps past it: with "--snapshot a.png x",
// i goes from 0 to 1 and the loop goes on at 2. On failure i stays and cl.error names the option.
bool TakeValue(const QStringList& args, qsizetype& i, QString& out, CommandLine& cl) {
    if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
        cl.error = args[i] + QStringLiteral(" needs a file name");
        return false;
    }
    // Empty means "not given yet", which holds because empty values are refused above.
    if (!out.isEmpty()) {
        cl.error = args[i] + QStringLiteral(" given twice");
        return false;
    }
    out = args[++i];
    return true;
}

CommandLine ParseSnapshot(const QStringList& args) {
    CommandLine cl;
    cl.snapshotMode = true;
    QStringList paths;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--snapshot") {
            if (!TakeValue(args, i, cl.snapshotPng, cl))
                return cl;
        } else if (a == u"--state") {
            if (!TakeValue(args, i, cl.stateJson, cl))
                return cl;
        } else if (a.startsWith(u"--")) {
            cl.error = QStringLiteral("unknown option ") + a;
            return cl;
        } else {
            paths << a;
        }
    }
    // Counted after the loop, so an option error is reported first and PATH may stand before,
    // between or after the options.
    if (paths.size() > 1)
        cl.error = QStringLiteral("at most one PATH");
    else if (!paths.isEmpty())
        cl.firstArgument = paths.first();
    return cl;
}

} // namespace

CommandLine ParseCommandLine(const QStringList& args) {
    if (!args.isEmpty() && (args.first() == u"--snapshot" || args.first() == u"--state"))
        return ParseSnapshot(args);
    CommandLine cl;
    // Only a lone --help counts; with a second argument it falls through and becomes the path to
    // preview.
    if (args.size() == 1 && args.first() == u"--help") {
        cl.help = true;
        return cl;
    }
    if (args.size() == 1 && args.first() == u"--version") {
        cl.version = true;
        return cl;
    }
    if (!args.isEmpty())
        cl.firstArgument = args.first();
    return cl;
}

UsageLanguage UsageLanguageOf(const QString& lcAll, const QString& lcMessages,
                              const QString& lang) {
    // An empty variable counts as unset. With LC_ALL "C" and LANG "ja_JP.UTF-8" the result is
    // English, since LANG is not consulted.
    const QString& locale = !lcAll.isEmpty() ? lcAll : !lcMessages.isEmpty() ? lcMessages : lang;
    const qsizetype end = locale.indexOf(QRegularExpression(QStringLiteral("[_.@]")));
    // "ja_JP.UTF-8" is cut at 2 to "ja"; without a separator end is -1, and left() then gives the
    // whole string.
    return locale.left(end) == u"ja" ? UsageLanguage::Japanese : UsageLanguage::English;
}

UsageLanguage CurrentUsageLanguage() {
    return UsageLanguageOf(qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_MESSAGES"),
                           qEnvironmentVariable("LANG"));
}

QString UsageText(UsageLanguage language) {
    if (language == UsageLanguage::Japanese)
        return QStringLiteral(
            "使い方: quillet [PATH]\n"
            "        quillet --snapshot OUT.png [--state OUT.json] [PATH]\n"
            "        quillet --state OUT.json [--snapshot OUT.png] [PATH]\n"
            "        quillet --help | --version\n"
            "PATH をプレビューします。Quillet が起動中なら、そのウィンドウに PATH を渡します。\n"
            "オプションと同じ名前のファイルは ./NAME のように指定します。\n");
    return QStringLiteral("usage: quillet [PATH]\n"
                          "       quillet --snapshot OUT.png [--state OUT.json] [PATH]\n"
                          "       quillet --state OUT.json [--snapshot OUT.png] [PATH]\n"
                          "       quillet --help | --version\n"
                          "PATH is previewed; a running Quillet receives it from a second start.\n"
                          "A file named like an option is reached as ./NAME.\n");
}

QString VersionText() {
    return QStringLiteral("quillet ") + QStringLiteral(QUILLET_VERSION) + u'\n';
}

QString AbsoluteArgument(const QString& argument, const QString& folder) {
    return FromNativeName(
        AbsolutePath(ToNativeName(argument).toStdString(), ToNativeName(folder).toStdString()));
}

} // namespace quillet
