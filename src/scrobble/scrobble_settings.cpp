/*
 * Runs the listening-services settings window and the two-step Last.fm authorisation behind it.
 * OpenScrobbleSettings fills a ScrobbleForm from the stored choice and the keyring, and gives the
 * dialog two callbacks that lead to BeginAuthorization and FinishAuthorization. When the window is
 * confirmed, it writes the form back and has the scrobbler reload. authorizing_ and token_ carry
 * the key, the secret and the token from the first step to the second and across their
 * asynchronous answers.
 */
#include "scrobble/scrobble_settings.h"

#include "catalogue/secret_store.h"
#include "playback/settings_store.h"
#include "scrobble/hand_back.h"
#include "scrobble/lastfm.h"
#include "scrobble/scrobble_choice.h"
#include "scrobble/scrobbler.h"
#include "ui/dialogs.h"
#include "views/url_opener.h"

namespace {
// Gives one status line for a service, or nothing when its sender is null. The overflow part
// appears only when listens were dropped for a full queue.
std::string QueueText(const char* service, const ListenSender* sender) {
    if (!sender) return {};
    return std::string(service) + "：待发送 " + std::to_string(sender->queue().listens().size()) +
           " 条，已丢弃无效记录 " + std::to_string(sender->queue().dropped()) + " 条" +
           (sender->queue().overflowed() > 0
                ? "，队列已满时丢弃最早的记录 " + std::to_string(sender->queue().overflowed()) +
                      " 条"
                : "") +
           (sender->unauthorized() ? "（授权已失效，请重新设置）" : "") + "\n";
}
}  // namespace

// Joins both services' lines, ListenBrainz first; the result is empty when neither sender exists.
std::string ScrobbleSettings::Queues() const {
    return QueueText("ListenBrainz", parts_.scrobbler.listenBrainz()) +
           QueueText("Last.fm", parts_.scrobbler.lastFm());
}

void ScrobbleSettings::OpenScrobbleSettings() {
    ScrobbleChoice choice = ReadScrobbleChoice(parts_.settings);
    // The token field starts empty, so the stored token is never shown; the next field only says
    // whether the keyring holds one.
    ScrobbleForm form{choice.listenBrainz,
                      "",
                      !ListenBrainzToken(parts_.keyring, choice).empty(),
                      choice.lastFm,
                      choice.lastFmApiKey,
                      choice.lastFmSecret,
                      choice.lastFmUser,
                      Queues()};
    // The first callback gets the form as currently shown, so keys that are typed but not yet
    // confirmed are the ones authorised.
    const ScrobbleDialogs::Authorize authorize{
        [this](const ScrobbleForm& shown, ScrobbleDialogs::Done done) {
            BeginAuthorization(shown, done);
        },
        [this](ScrobbleDialogs::Done done) { FinishAuthorization(done); }};
    const bool confirmed = parts_.scrobbleDialogs.ShowScrobbleSettings(form, authorize);
    // Clearing this makes an answer that is still in flight from either step report a failure
    // instead of using keys from a closed window.
    authorizing_.reset();
    if (!confirmed) return;
    // The authorisation may have changed the user while the window was open.
    choice = ReadScrobbleChoice(parts_.settings);
    // Only the edited fields are laid over the reread choice, so the addresses, the auth page and
    // the authorised user come from the file.
    choice.listenBrainz = form.listenBrainz;
    choice.lastFm = form.lastFm;
    choice.lastFmApiKey = form.lastFmApiKey;
    choice.lastFmSecret = form.lastFmSecret;
    // An empty token field leaves the kept token as it is. A keyring failure is reported, but the
    // settings are still written.
    if (!form.listenBrainzToken.empty() &&
        !KeepListenBrainzToken(parts_.keyring, choice, form.listenBrainzToken))
        parts_.dialogs.MessageBox("无法把令牌保存到钥匙环", "", Dialogs::Exclamation);
    if (!WriteScrobbleChoice(parts_.settings, choice))
        parts_.dialogs.MessageBox("无法保存设置到 " + parts_.settings.Location(), "",
                                  Dialogs::Exclamation);
    // This runs even after a failed write, so the senders follow whatever the store and the
    // keyring now hold.
    parts_.scrobbler.Reload();
}

// First step: it needs both the key and the secret, keeps them in authorizing_ for the second
// step, and asks for a request token.
void ScrobbleSettings::BeginAuthorization(const ScrobbleForm& form,
                                          const ScrobbleDialogs::Done& done) {
    if (form.lastFmApiKey.empty() || form.lastFmSecret.empty())
        return done("请先填写 API 密钥和共享密钥");
    authorizing_ = form;
    const ScrobbleChoice choice = ReadScrobbleChoice(parts_.settings);
    // The third argument is empty because there is no session key yet; only the token request is
    // taken from this object.
    const LastFm service(choice.lastFmAddress, {form.lastFmApiKey, form.lastFmSecret}, "");
    SendHandingBack(
        parts_.http, this, service.TokenRequest(),
        [this, done, page = choice.lastFmAuthPage](const HttpClient::Answer& answer) {
            const auto token = LastFm::ReadToken(answer);
            // A missing token or a closed window (authorizing_ reset) both end here, with the
            // failure text read from the answer.
            if (!token || !authorizing_) return done("无法取得授权：" + LastFm::Failure(answer));
            token_ = *token;
            // The page carries this authorisation's key and the fresh token, which the user
            // approves there before the second step.
            parts_.urlOpener.Open(
                LastFm::AuthPage(page, authorizing_->lastFmApiKey, token_),
                [done](const std::string& reason) { done("无法打开浏览器：" + reason); });
            done("请在浏览器中允许 Tamboro 访问，然后按“完成授权”");
        });
}

void ScrobbleSettings::FinishAuthorization(const ScrobbleDialogs::Done& done) {
    // The second step is possible only after a successful first step in the same window.
    if (!authorizing_ || token_.empty()) return done("请先在浏览器中授权");
    ScrobbleChoice choice = ReadScrobbleChoice(parts_.settings);
    // The session is requested with the key and secret of the first step, not with anything typed
    // since.
    const LastFm service(choice.lastFmAddress,
                         {authorizing_->lastFmApiKey, authorizing_->lastFmSecret}, "");
    SendHandingBack(parts_.http, this, service.SessionRequest(token_),
                    [this, done](const HttpClient::Answer& answer) {
                        const auto session = LastFm::ReadSession(answer);
                        if (!session || !authorizing_)
                            return done("授权未完成：" + LastFm::Failure(answer));
                        // Settings are read again when the answer arrives, so changes made in
                        // between are kept. The session is stored now, whether or not the window
                        // is later confirmed.
                        ScrobbleChoice kept = ReadScrobbleChoice(parts_.settings);
                        kept.lastFmUser = session->user;
                        kept.lastFmApiKey = authorizing_->lastFmApiKey;
                        kept.lastFmSecret = authorizing_->lastFmSecret;
                        // The key is stored under the address and the user, which is why kept gets
                        // the new user first.
                        if (!KeepLastFmSessionKey(parts_.keyring, kept, session->key))
                            return done("无法把会话密钥保存到钥匙环");
                        WriteScrobbleChoice(parts_.settings, kept);
                        // With the token cleared, another finish needs a new first step.
                        token_.clear();
                        done("已授权：" + session->user);
                    });
}
