#pragma once

#include <functional>
#include <string>

// What the window of 收听记录 shows and what the user leaves in it.
struct ScrobbleForm {
    bool listenBrainz = false;
    std::string listenBrainzToken;  // typed; empty: keep the one already kept
    bool listenBrainzTokenKept = false;
    bool lastFm = false;
    std::string lastFmApiKey, lastFmSecret;
    std::string lastFmUser;  // whose session is kept; empty before the first authorisation
    std::string queues;      // what waits to be sent and what was dropped, as shown
};

// The window of 收听记录. The real one is modal Qt; tests inject answers.
class ScrobbleDialogs {
  public:
    // Runs later on the UI thread with what to show beside the buttons.
    using Done = std::function<void(const std::string& answer)>;
    struct Authorize {
        // Opens the browser at Last.fm's page that lets the program in, for the form's key.
        std::function<void(const ScrobbleForm& form, Done done)> begin;
        // Once the user has let it in there: takes the session.
        std::function<void(Done done)> finish;
    };

    virtual ~ScrobbleDialogs() = default;
    // Shows the window over `form`; on confirmation `form` holds the user's choice and true is
    // returned.
    virtual bool ShowScrobbleSettings(ScrobbleForm& form, const Authorize& authorize) = 0;
};
