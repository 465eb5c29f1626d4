#pragma once
// Who may use quillon's front, of the local users it lets in (see
// LoopbackFront.h): whoever opens the address quillon printed, which holds a
// secret key made at start, and after that the browser given a cookie for
// it, on connections of the same local user. Pages of other web origins are
// refused whatever they hold.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Quillon {

// The query item that carries the key in the printed address.
inline constexpr char kKeyItem[] = "quillon-key";

// A new secret from the system's CSPRNG: 128 bits as 32 hexadecimal digits.
// False when the system gives no random bytes.
bool MakeSecret(std::string& secret);

// Writes the secret, for tools of the same user, to the file
// "quillon-PORT.key" of the runtime directory (Platform/RuntimeDir.h),
// readable by its owner alone. `path` gets the file's path. False with one
// line in `problem` when it cannot be written.
bool WriteKeyFile(int port, const std::string& secret, std::string& path, std::string& problem);

// Whether two texts are equal, in a time that depends only on the length of
// `expected`.
bool SameSecret(std::string_view given, std::string_view expected);

// Removes every item named kKeyItem from `query` and leaves the others as
// they were, in order. `key` gets their value, and `twice` whether two of
// them give different values. False (and `query` unchanged) when there is
// none.
bool TakeKey(std::string& query, std::string& key, bool& twice);

// Whether `text` holds `secret` (lower-case hexadecimal digits) in any
// case, as sent or with its percent escapes decoded once or twice: as a
// reader of the text might quote or log it.
bool HoldsSecret(std::string_view text, std::string_view secret);

// True when a browser says the request comes from a page of another origin
// than http://127.0.0.1:port or http://localhost:port: an Origin header
// naming any other, or a Sec-Fetch-Site other than "same-origin" and "none"
// (a page on another port of the same host is "same-site" and refused).
// Null headers are absent.
bool FromOtherOrigin(const char* origin, const char* fetchSite, int port);

// The key of one front and the cookies it gave out. Not thread-safe.
class FrontAccess {
 public:
  // The cookies it keeps; the one used least recently (given out or let
  // in) is forgotten first, so that a tool that opens the address at each
  // run does not log out a browser in use.
  static constexpr size_t kMaxCookies = 64;

  FrontAccess(std::string secret, int port);

  const std::string& CookieName() const { return m_cookieName; }
  bool KeyMatches(std::string_view key) const { return SameSecret(key, m_secret); }
  // Whether the text holds the key (HoldsSecret).
  bool Carries(std::string_view text) const { return HoldsSecret(text, m_secret); }
  // A new cookie value for connections of `user`; empty when the system
  // gives no random bytes.
  std::string Issue(uid_t user);
  // True when `cookie` is a value given out for `user`; it is then the
  // cookie used most recently.
  bool Admits(std::string_view cookie, uid_t user);
  // The Set-Cookie header value for `cookie`: the whole host, script
  // cannot read it, and it is never sent with a request from another site.
  std::string SetCookie(const std::string& cookie) const;

 private:
  struct Given {
    std::string value;
    uid_t user;
  };
  std::string m_secret;
  std::string m_cookieName;
  std::vector<Given> m_given;  // the one used least recently first
};

}  // namespace Quillon
