#pragma once

#include <QString>

#include "catalogue/subsonic_account.h"

class BundledCatalogue;
class OriginAccessBook;
class TamboroApp;
struct CommandLine;

// What the catalogue is. At start: the catalogue or the music folder the command line names, for
// this run only; else the choice remembered from 曲库来源 (the folder or the server); else what
// answers at the built-in address, or the bundled service over the XDG music folder. A choice
// confirmed in 曲库来源 takes effect at once, and the bundled service stops when no longer used.
class CatalogueChoice {
  public:
    CatalogueChoice(TamboroApp& app, OriginAccessBook& access, BundledCatalogue& bundled);

    void Begin(const CommandLine& line);
    // The choice remembered in the settings, from now on.
    void UseRemembered();

  private:
    void UseServer(SubsonicAccount account);
    void UseFolder(const QString& folder);

    TamboroApp& app_;
    OriginAccessBook& access_;
    BundledCatalogue& bundled_;
};
