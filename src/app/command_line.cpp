/*
 * Turns the program's arguments into a CommandLine. The text overload encodes each argument to
 * bytes and defers to the byte overload. That overload decodes them for QCommandLineParser,
 * rejects --catalogue given together with --library, and picks the host. It then parses the host
 * as a Subsonic address or HOST:PORT, and makes each positional argument a playable address. File
 * paths are rebuilt from the bytes originally given. The first error found is stored and the line
 * returned at once.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <filesystem>

#include "state/local_paths.h"

namespace {

bool IsHostAndPort(const QString& text) {
    // "example.org:8080" matches; a bare "example.org" or a bracketed IPv6 address does not.
    static const QRegularExpression form(R"(^[A-Za-z0-9.\-]+:\d{1,5}$)");
    return form.match(text).hasMatch();
}

void MoveCatalogue(CatalogueEndpoints& endpoints, const std::string& host) {
    const std::string builtPrefix = "http://" + endpoints.host + "/";
    if (endpoints.keywordsUrl.rfind(builtPrefix, 0) == 0)
        endpoints.keywordsUrl =
            "http://" + host + "/" + endpoints.keywordsUrl.substr(builtPrefix.size());
    endpoints.host = host;
}

// The absolute path of a file argument, as bytes: the name need not be UTF-8.
std::string AbsolutePath(const QByteArray& argument) {
    std::filesystem::path path(argument.toStdString());
    std::error_code ec;
    // If the working directory cannot be read, ec is set and an empty path comes back, so the
    // argument stays relative.
    if (path.is_relative()) path = std::filesystem::current_path(ec) / path;
    // Dots are resolved without touching the file system: "/a/b/../c" becomes "/a/c".
    return path.lexically_normal().native();
}

// The bytes each positional argument was given as. The parser sees the arguments as text, in
// which bytes that are not UTF-8 are replaced: each positional one is matched to the next
// argument that reads the same.
QByteArrayList GivenBytes(const QByteArrayList& arguments, const QStringList& positional) {
    QByteArrayList bytes;
    // Index 0 is the program's name, so the search starts at 1.
    qsizetype next = 1;
    for (const QString& text : positional) {
        while (next < arguments.size() && QFile::decodeName(arguments[next]) != text) ++next;
        // When no argument reads the same, the text's own encoding stands in.
        bytes << (next < arguments.size() ? arguments[next++] : QFile::encodeName(text));
    }
    return bytes;
}

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments, const QString& environmentHost) {
    QByteArrayList bytes;
    for (const QString& argument : arguments) bytes << QFile::encodeName(argument);
    return ReadCommandLine(bytes, environmentHost);
}

CommandLine ReadCommandLine(const QByteArrayList& arguments, const QString& environmentHost) {
    QStringList texts;
    for (const QByteArray& argument : arguments) texts << QFile::decodeName(argument);
    QCommandLineParser parser;
    parser.setApplicationDescription("Tamboro, a small music client for an online song catalogue.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption catalogue(
        "catalogue", "The catalogue service to use, or a Subsonic server (also TAMBORO_CATALOGUE).",
        "HOST:PORT|subsonic+https://USER@HOST[:PORT][/PATH]");
    parser.addOption(catalogue);
    const QCommandLineOption library(
        "library",
        "This music folder as the catalogue, for this run only (served by the bundled "
        "catalogue service).",
        "DIR");
    parser.addOption(library);
    const QCommandLineOption enqueue(
        "enqueue", "Add the files, folders, playlists or addresses to the play queue.");
    parser.addOption(enqueue);
    parser.addPositionalArgument("files", "Local files or http/https addresses to play.",
                                 "[FILE|URL...]");
    // process prints and ends the program on --help, --version or an argument error.
    parser.process(texts);

    CommandLine line;
    line.library = parser.value(library);
    line.enqueue = parser.isSet(enqueue);
    if (!line.library.isEmpty() && parser.isSet(catalogue)) {
        line.error = "give either --catalogue or --library, not both";
        return line;
    }
    // A folder given on the command line wins over the environment's catalogue.
    const QString host = parser.isSet(catalogue)  ? parser.value(catalogue)
                         : line.library.isEmpty() ? environmentHost
                                                  : QString();
    if (host.startsWith("subsonic+")) {
        line.subsonic = ParseSubsonicAddress(host.toStdString());
        if (!line.subsonic) {
            // Not repeated: the text may hold a password.
            line.error =
                "a Subsonic server must be given as subsonic+https://USER@HOST[:PORT][/PATH], "
                "without a password";
            return line;
        }
        line.catalogueChosen = true;
    } else if (!host.isEmpty()) {
        if (!IsHostAndPort(host)) {
            line.error = "the catalogue must be given as HOST:PORT, not \"" + host + "\"";
            return line;
        }
        MoveCatalogue(line.endpoints, host.toStdString());
        line.catalogueChosen = true;
    }
    const QStringList positional = parser.positionalArguments();
    const QByteArrayList given = GivenBytes(arguments, positional);
    for (qsizetype i = 0; i < positional.size(); ++i) {
        const QString& argument = positional[i];
        const QUrl url = QUrl::fromUserInput(argument, QDir::currentPath(), QUrl::AssumeLocalFile);
        const QString scheme = url.scheme().toLower();
        if (!url.isLocalFile() && scheme != "http" && scheme != "https") {
            line.error = "only local files and http/https addresses play: \"" + argument + "\"";
            return line;
        }
        // A path is kept as the bytes given; an address already says its bytes.
        const bool path = url.isLocalFile() && !argument.startsWith("file:", Qt::CaseInsensitive);
        line.addresses.append(path ? UrlOfLocalPath(AbsolutePath(given[i]))
                                   : url.toString(QUrl::FullyEncoded));
    }
    return line;
}
