/*
 * Applies the catalogue choice in a fixed order: command line first (Subsonic server, chosen host,
 * then --library folder), then the remembered setting, else the bundled probe. The server-settings
 * dialog's onChosen hook reruns UseRemembered, so a confirmed choice switches at once.
 */
#include "app/catalogue_choice.h"

#include "app/bundled_catalogue.h"
#include "app/command_line.h"
#include "app/tamboro_app.h"
#include "catalogue/pinned_certificate.h"
#include "catalogue/server_choice.h"
#include "state/origin_access_book.h"

CatalogueChoice::CatalogueChoice(TamboroApp& app, OriginAccessBook& access,
                                 BundledCatalogue& bundled)
    : app_(app), access_(access), bundled_(bundled) {
    app_.serverSettings.onChosen = [this] { UseRemembered(); };
}

void CatalogueChoice::Begin(const CommandLine& line) {
    if (line.subsonic) return UseServer(*line.subsonic);
    // A plain chosen host is used as the command line set it: nothing is probed or served.
    if (line.catalogueChosen) return app_.ShowCatalogueInUse(app_.platform.endpoints.host);
    if (!line.library.isEmpty()) return UseFolder(line.library);
    // Only when no catalogue kind was ever saved does the built-in address get probed.
    if (ReadCatalogueKind(app_.platform.settings) == CatalogueKind::Nothing)
        return bundled_.Begin("");
    UseRemembered();
}

void CatalogueChoice::UseRemembered() {
    SettingsStore& settings = app_.platform.settings;
    // A saved Subsonic account wins over the saved music folder.
    if (auto account = SavedSubsonicAccount(settings)) return UseServer(std::move(*account));
    UseFolder(QString::fromStdString(MusicFolder(settings)));
}

void CatalogueChoice::UseServer(SubsonicAccount account) {
    SettingsStore& settings = app_.platform.settings;
    account.pinnedSha256 = SavedPin(settings, account);
    // Also when there is no pin: one granted before for the same server no longer holds.
    const PinnedCertificate kept = account.pinnedSha256.empty()
                                       ? PinnedCertificate{}
                                       : ReadPinnedCertificate(settings, account.pinnedSha256);
    // The grant carries no token, only the pin and the kept certificate's file and host name, all
    // empty without a pin.
    access_.Grant({OriginOf(account.address), "", account.pinnedSha256, kept.file, kept.hostName});
    // The bundled service stops, since the server replaces it.
    bundled_.Stop();
    app_.ShowCatalogueInUse(account.address);
    // Held and released, so that the lists load once, whatever a folder still held.
    app_.HoldStartupLists();
    app_.UseCatalogue(std::move(account));
    app_.ReleaseStartupLists();
}

void CatalogueChoice::UseFolder(const QString& folder) {
    app_.HoldStartupLists();
    // Any server account is dropped before the folder is served; the hold taken first keeps the
    // lists waiting for the folder's index.
    app_.UseCatalogue(std::nullopt);
    bundled_.Serve(folder);
}
