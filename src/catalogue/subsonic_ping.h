#pragma once

#include <functional>
#include <memory>

#include "catalogue/catalogue_requests.h"
#include "catalogue/http_client.h"
#include "catalogue/subsonic_account.h"
#include "state/origin_access_book.h"
#include "ui/server_dialogs.h"

class SubsonicClient;

// The server dialog's test: `ping` through SubsonicClient, which logs in as the catalogue does.
// TLS is verified; the certificate the form pins is the only exception, on this test's own HTTP
// client, so that nothing is trusted before the user saves. What goes wrong is told in the
// program's words or the server's own message, never with the address (which holds the secret);
// a certificate refused comes with its fingerprint and itself, for the user to trust. The test
// never sends the password itself: a server that takes no token is said to want it, and the
// catalogue asks the user on first contact.
class SubsonicPing {
  public:
    using Done = std::function<void(const ServerTestOutcome&)>;
    SubsonicPing();
    ~SubsonicPing();
    // `done` runs later, on the calling thread's event loop; a newer test replaces an older one.
    void Ping(const SubsonicAccount& account, Done done);

  private:
    OriginAccessBook access_;
    CurlHttpClient http_;
    CatalogueRequests requests_;
    std::unique_ptr<SubsonicClient> client_;
};
