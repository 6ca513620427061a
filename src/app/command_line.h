#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>

#include "catalogue/requests.h"
#include "catalogue/subsonic_account.h"

// What the command line asks for.
struct CommandLine {
    CatalogueEndpoints endpoints;
    // Set when --catalogue or TAMBORO_CATALOGUE names the catalogue.
    bool catalogueChosen = false;
    // --library: the music folder served as the catalogue for this run; empty when not given.
    QString library;
    // Set when the catalogue is a Subsonic server ("subsonic+https://USER@HOST...").
    std::optional<SubsonicAccount> subsonic;
    // file:// and http(s):// addresses to play, the first of them at once.
    QStringList addresses;
    // --enqueue: the addresses join the play queue instead of playing.
    bool enqueue = false;
    // Set when the arguments are wrong; the program says so and ends.
    QString error;
};

// Heads the addresses a later start hands over when they are to join the queue.
inline constexpr char kEnqueueMark[] = "--enqueue";

// Reads the arguments (the program's name first). --help and --version print and end the
// program here. The catalogue host comes from --catalogue, else from `environmentHost`
// (TAMBORO_CATALOGUE) unless --library names a folder, else from the build; the hot-keywords page
// moves with it when it was on the build's host. Either may name a Subsonic server instead.
// The arguments are the bytes the program was given; file names among them need not be UTF-8.
CommandLine ReadCommandLine(const QByteArrayList& arguments, const QString& environmentHost);
// The same for arguments that are text.
CommandLine ReadCommandLine(const QStringList& arguments, const QString& environmentHost);
