#include "app/command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace {

bool IsHostAndPort(const QString& text) {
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

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments, const QString& environmentHost) {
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
    parser.addPositionalArgument("files", "Local files or http/https addresses to play.",
                                 "[FILE|URL...]");
    parser.process(arguments);

    CommandLine line;
    line.library = parser.value(library);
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
    for (const QString& argument : parser.positionalArguments()) {
        const QUrl url = QUrl::fromUserInput(argument, QDir::currentPath(), QUrl::AssumeLocalFile);
        const QString scheme = url.scheme().toLower();
        if (!url.isLocalFile() && scheme != "http" && scheme != "https") {
            line.error = "only local files and http/https addresses play: \"" + argument + "\"";
            return line;
        }
        line.addresses.append(url.toString(QUrl::FullyEncoded));
    }
    return line;
}
