/*
 * Reads and writes the main group of desktop entry files and turns their Exec lines into argument
 * lists. File text passes through two layers: ForEachMainKey finds the raw values, which
 * UnescapeDesktopValue decodes, and only then do SplitExecLine or ExpandExecLine interpret quotes
 * and field codes. Writing goes the other way, with QuoteExecArgument for each argument first and
 * FormatDesktopEntry escaping the finished value. SplitExecLine and ExpandExecLine follow the same
 * quoting rules and must be changed together.
 */
#include "platform/DesktopEntry.h"

#include <QStandardPaths>
#include <QUrl>

namespace quillet {

namespace {

const QString MainGroup = QStringLiteral("Desktop Entry");

// The characters that a backslash escapes inside quotes. Writing and both readers share this test,
// so that what QuoteExecArgument escapes is undone exactly.
bool IsQuotedEscapable(QChar c) {
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

bool IsExecSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Splits "Key = value" into its key and the value without leading blanks.
std::optional<std::pair<QString, QString>> SplitKeyValue(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    // Rejects a line without "=" and one with nothing before it. The first "=" splits, so "Exec =
    // a=b" gives "Exec" and "a=b"; blanks at the end of the value stay.
    if (eq <= 0)
        return std::nullopt;
    qsizetype start = eq + 1;
    while (start < line.size() && (line[start] == u' ' || line[start] == u'\t'))
        ++start;
    return std::make_pair(line.left(eq).trimmed(), line.mid(start));
}

void StoreKey(DesktopEntry& entry, const QString& key, const QString& value) {
    // Names are compared whole and with case, so a localised key such as "Name[de]" matches
    // nothing and is skipped.
    QString* field = key == u"Type"   ? &entry.type
                     : key == u"Name" ? &entry.name
                     : key == u"Exec" ? &entry.exec
                     : key == u"Path" ? &entry.path
                     : key == u"URL"  ? &entry.url
                     : key == u"Icon" ? &entry.icon
                                      : nullptr;
    // The first value wins when a key is repeated. An empty value unescapes to a null string, so a
    // later one can still fill the field.
    if (field && field->isNull())
        *field = UnescapeDesktopValue(value);
}

// Calls Visit(key, raw value) for each key of the [Desktop Entry] group, in file
// order, until Visit returns false. False when the text has no such group.
template <typename Visit> bool ForEachMainKey(const QByteArray& data, Visit visit) {
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    bool found = false;
    bool inMain = false;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            // Any other group header ends the main group, so keys of action groups are not mixed
            // in.
            inMain = trimmed.mid(1, trimmed.size() - 2) == MainGroup;
            found = found || inMain;
            continue;
        }
        // Split from the untrimmed line, since trimming would cost the value its trailing blanks.
        const auto kv = inMain ? SplitKeyValue(line) : std::nullopt;
        if (kv && !visit(kv->first, kv->second))
            break;
    }
    return found;
}

void AppendKey(QString& text, const char* key, const QString& value) {
    // An empty value is left out, so it reads back the same as a key that was never there.
    if (!value.isEmpty())
        text += QLatin1String(key) + u'=' + EscapeDesktopValue(value) + u'\n';
}

// Builds the arguments of an Exec line while its field codes are expanded.
class ExecExpander {
public:
    // Keeps a reference, so Fields must outlive the expander.
    explicit ExecExpander(const ExecFields& fields) : fields_(fields) {}

    void Add(QChar c) {
        current_ += c;
        hasArgument_ = true;
    }

    // Lets a pair of quotes with nothing between them count as an empty argument, which current_
    // alone could not show.
    void MarkArgument() { hasArgument_ = true; }

    void EndArgument() {
        if (hasArgument_)
            args_.append(current_);
        current_.clear();
        hasArgument_ = false;
    }

    // Code is the letter after '%'; Standalone says the code is a whole argument.
    void AddCode(QChar code, bool standalone) {
        // The list codes F and U are handled like f and u, as there is one target. File and URL
        // stand in for each other when the wanted one is empty.
        switch (code.unicode()) {
        case u'%':
            AddText(QStringLiteral("%"));
            break;
        case u'f':
        case u'F':
            AddText(fields_.file.isEmpty() ? fields_.url : fields_.file);
            tookTarget_ = true;
            break;
        case u'u':
        case u'U':
            AddText(fields_.url.isEmpty() ? fields_.file : fields_.url);
            tookTarget_ = true;
            break;
        case u'c':
            AddOptional(fields_.name);
            break;
        case u'k':
            AddOptional(fields_.entryFile);
            break;
        case u'i': // two arguments of their own, so only where the code stands alone
            // Appended straight to args_: a standalone code has no text collected, so the
            // EndArgument that follows adds nothing more.
            if (standalone && !fields_.icon.isEmpty())
                args_ << QStringLiteral("--icon") << fields_.icon;
            break;
        default: // deprecated or unknown: removed
            break;
        }
    }

    // True while the current argument has nothing in it yet; ask before adding the code itself.
    bool Standalone() const { return !hasArgument_; }

    QStringList Finish() {
        EndArgument();
        const QString target = fields_.file.isEmpty() ? fields_.url : fields_.file;
        // A line without a file or URL code still gets the target, as its last argument: "viewer
        // -x" with /a.txt becomes viewer, -x, /a.txt.
        if (!tookTarget_ && !target.isEmpty())
            args_.append(target);
        return args_;
    }

private:
    void AddText(const QString& text) {
        current_ += text;
        hasArgument_ = true;
    }

    // A value that is missing adds nothing, not even an empty argument.
    void AddOptional(const QString& text) {
        if (!text.isEmpty())
            AddText(text);
    }

    const ExecFields& fields_;
    QStringList args_;
    QString current_;
    bool hasArgument_ = false;
    bool tookTarget_ = false;
};

} // namespace

QString EscapeDesktopValue(const QString& value) {
    QString out;
    bool leading = true;
    for (QChar c : value) {
        // Readers skip blanks after the "=", so leading spaces must be written as "\s"; later ones
        // can stay. Two spaces followed by "a b" become "\s\sa b".
        leading = leading && c == u' ';
        if (leading)
            out += QStringLiteral("\\s");
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString UnescapeDesktopValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // One pass from left to right, consuming both characters: an escaped backslash followed by
        // "n" gives a backslash and an "n", not a line break.
        switch (value[++i].unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'\\':
            out += u'\\';
            break;
        default: // unknown escape: kept as written
            out += u'\\';
            out += value[i];
        }
    }
    return out;
}

std::optional<DesktopEntry> ParseDesktopEntry(const QByteArray& data) {
    DesktopEntry entry;
    const bool found = ForEachMainKey(data, [&](const QString& key, const QString& value) {
        StoreKey(entry, key, value);
        // Goes through the whole group, as each key may fill another field.
        return true;
    });
    if (!found)
        return std::nullopt;
    return entry;
}

QByteArray FormatDesktopEntry(const DesktopEntry& entry) {
    // Writes just the six keys a DesktopEntry holds; other keys of a parsed file are not carried
    // over.
    QString text = u'[' + MainGroup + QStringLiteral("]\n");
    AppendKey(text, "Type", entry.type);
    AppendKey(text, "Name", entry.name);
    AppendKey(text, "Exec", entry.exec);
    AppendKey(text, "Path", entry.path);
    AppendKey(text, "URL", entry.url);
    AppendKey(text, "Icon", entry.icon);
    return text.toUtf8();
}

QString QuoteExecArgument(const QString& argument) {
    // Quoted even when it would not need it, so an empty argument survives as "".
    QString out = QStringLiteral("\"");
    for (QChar c : argument) {
        if (IsQuotedEscapable(c))
            out += u'\\';
        out += c;
        // A percent sign would start a field code, so it is doubled: a$5% becomes "a\$5%%". The
        // backslashes are doubled once more when the value is written by EscapeDesktopValue.
        if (c == u'%')
            out += u'%';
    }
    return out + u'"';
}

// Splits without any file to insert, so field codes vanish: "/opt/my app/x" -n %f with the path
// quoted gives /opt/my app/x and -n. Quotes may also open inside a word, so a"b c"d is the one
// argument ab cd.
std::optional<QStringList> SplitExecLine(const QString& exec) {
    QStringList args;
    QString current;
    bool hasArgument = false; // a token of field codes only is no argument
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        const QChar next = i + 1 < exec.size() ? exec[i + 1] : QChar();
        if (quoted && c == u'\\' && IsQuotedEscapable(next)) {
            current += next;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
            // Set even if nothing stands between the quotes, so "" gives an empty argument.
            hasArgument = true;
        } else if (c == u'%' && !next.isNull() && (next == u'%' || !quoted)) {
            if (next == u'%') {
                current += u'%';
                hasArgument = true;
            }
            ++i; // any other field code is dropped
        } else if (!quoted && IsExecSpace(c)) {
            if (hasArgument)
                args.append(current);
            current.clear();
            hasArgument = false;
        } else {
            current += c;
            hasArgument = true;
        }
    }
    // A quote left open makes the whole line invalid; no partial list is returned.
    if (quoted)
        return std::nullopt;
    if (hasArgument)
        args.append(current);
    return args;
}

// Expanded values go straight into the current argument and are not scanned again, so spaces,
// quotes or percent signs in a file name cannot split it or start another code.
std::optional<QStringList> ExpandExecLine(const QString& exec, const ExecFields& fields) {
    ExecExpander out(fields);
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        const QChar next = i + 1 < exec.size() ? exec[i + 1] : QChar();
        if (quoted && c == u'\\' && IsQuotedEscapable(next)) {
            out.Add(next);
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
            out.MarkArgument(); // "" is an empty argument
        } else if (c == u'%' && !next.isNull() && (next == u'%' || !quoted)) {
            // i is at the "%" and i + 1 at the letter, so i + 2 must be a blank or the end. In
            // "app %i %f" the icon code stands alone; in "app x%i" it does not and adds nothing.
            const bool endsHere = i + 2 >= exec.size() || IsExecSpace(exec[i + 2]);
            out.AddCode(next, out.Standalone() && endsHere);
            ++i;
        } else if (!quoted && IsExecSpace(c)) {
            out.EndArgument();
        } else {
            out.Add(c);
        }
    }
    if (quoted)
        return std::nullopt;
    return out.Finish();
}

// Stops at the first occurrence of Key, which is matched with case. The result is empty both for a
// missing key and for one without a value.
QString DesktopEntryValue(const QByteArray& data, const QString& key) {
    QString result;
    ForEachMainKey(data, [&](const QString& k, const QString& value) {
        if (k != key)
            return true;
        result = UnescapeDesktopValue(value);
        return false;
    });
    return result;
}

QString DesktopEntryTarget(const DesktopEntry& entry) {
    if (entry.type == u"Link") {
        const QUrl url(entry.url);
        // A link to anything but a local file has no path to give.
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    const auto args = SplitExecLine(entry.exec);
    if (!args || args->isEmpty())
        return {};
    const QString program = args->first();
    // An absolute path is returned as written, without a look at whether it exists.
    if (program.startsWith(u'/'))
        return program;
    const QString found = QStandardPaths::findExecutable(program);
    // A name not found in the search path comes back unchanged, so a caller can still show it; the
    // result need not be a full path.
    return found.isEmpty() ? program : found;
}

} // namespace quillet
