#pragma once

#include <QNetworkAccessManager>
#include <functional>

#include "catalogue/subsonic_account.h"
#include "ui/server_dialogs.h"

// The server dialog's test: `ping` through the Subsonic API. With an API key it sends the key;
// else a token with a fresh salt, and on error 10 or 41 (servers that take no token) the password
// as `p=enc:HEX`. TLS is verified; a certificate that fails is accepted only when its SHA-256
// is the account's pinned one. What goes wrong is told in the program's words or the server's
// own message, never with the address (which holds the secret).
class SubsonicPing {
  public:
    using Done = std::function<void(const ServerTestOutcome&)>;
    // `done` runs later, on the calling thread's event loop.
    void Ping(const SubsonicAccount& account, Done done);

  private:
    void Send(const SubsonicAccount& account, bool token, Done done);
    QNetworkAccessManager manager_;
};
