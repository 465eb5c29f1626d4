/*
 * Makes, finds and compares the secrets that admit a browser: the key in the printed address and
 * the cookies given out in exchange for it. TakeKey has to strip the key from a query before the
 * remaining target is tested with Carries, which would otherwise find it there. FrontAccess keeps
 * its cookies in a vector ordered by use: Issue appends, Admits moves the matching one to the end,
 * and the first is dropped when the vector is full.
 */
#include "quillon/FrontAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Random.h"
#include "platform/RuntimeDir.h"

namespace Quillon {
namespace {

// Gives two digits for each byte, the high half first: 0xA7 becomes "a7". Asking for more than 32
// bytes fails, and `out` is left as it was on failure.
bool RandomHex(size_t bytes, std::string& out) {
  unsigned char random[32];
  if (bytes > sizeof random || !Platform::RandomBytes(random, bytes)) return false;
  static const char kDigits[] = "0123456789abcdef";
  out.clear();
  for (size_t i = 0; i < bytes; ++i) {
    out += kDigits[random[i] >> 4];
    out += kDigits[random[i] & 15];
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text in lower case with every escape of two hexadecimal digits
// decoded.
std::string Decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must be there; a cut-off "%4" at the end stays as it is.
    if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      c = static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    }
    // Lowered after decoding, so that "%41", which is 4 * 16 + 1 = 65 or "A", comes out as "a".
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace

bool HoldsSecret(std::string_view text, std::string_view secret) {
  // Decoding never lengthens a text, so one shorter than the secret cannot come to hold it.
  if (secret.empty() || text.size() < secret.size()) return false;
  std::string lowered(text);
  for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  // Searches the text as sent, then after each of two decodings: "%2561" becomes "%61", then "a".
  // It stops early when no "%" is left to decode.
  for (int decoded = 0;; ++decoded) {
    if (lowered.find(secret) != std::string::npos) return true;
    if (decoded == 2 || lowered.find('%') == std::string::npos) return false;
    lowered = Decoded(lowered);
  }
}

bool MakeSecret(std::string& secret) { return RandomHex(16, secret); }

bool WriteKeyFile(int port, const std::string& secret, std::string& path, std::string& problem) {
  std::string directory;
  if (!Platform::RuntimeDirectory(directory, &problem)) return false;
  path = directory + "/quillon-" + std::to_string(port) + ".key";
  // A file left by an earlier run is replaced, never followed.
  unlink(path.c_str());
  // O_EXCL makes this fail if something took the name after the unlink. The umask can only narrow
  // the mode given here; fchmod below sets it exactly.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const std::string text = secret + "\n";
  if (fd < 0 || fchmod(fd, 0600) != 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) {
    // Composed before close and unlink, which may change errno.
    problem = "the key file " + path + " cannot be written: " + std::strerror(errno);
    if (fd >= 0) {
      close(fd);
      unlink(path.c_str());
    }
    return false;
  }
  close(fd);
  return true;
}

// Gathers the differences of all bytes instead of stopping at the first. A longer `given` is
// caught by the size test alone, as the loop ends with `expected`.
bool SameSecret(std::string_view given, std::string_view expected) {
  unsigned char difference = given.size() != expected.size() ? 1 : 0;
  for (size_t i = 0; i < expected.size(); ++i)
    difference |= static_cast<unsigned char>((i < given.size() ? given[i] : 0) ^ expected[i]);
  return difference == 0;
}

bool TakeKey(std::string& query, std::string& key, bool& twice) {
  const std::string_view name = kKeyItem;
  std::string rest;
  bool found = false, first = true;
  twice = false;
  // The `<=` lets an empty last item through, so "a=1&" keeps its "&".
  for (size_t begin = 0; begin <= query.size();) {
    size_t end = query.find('&', begin);
    if (end == std::string::npos) end = query.size();
    const std::string_view item(query.data() + begin, end - begin);
    // The name must end the item or be followed by "=": "quillon-keys=1" is left in the query.
    if (item.substr(0, name.size()) == name && (item.size() == name.size() || item[name.size()] == '=')) {
      // For a bare name the position would lie past the end, where substr throws; the clamp yields
      // an empty value.
      const std::string_view value = item.substr(std::min(item.size(), name.size() + 1));
      twice |= found && value != key;
      key = std::string(value);
      found = true;
    } else {
      // Tests `first`, not whether `rest` is empty, so that "&a=1" keeps its leading "&".
      if (!first) rest += '&';
      rest += item;
      first = false;
    }
    begin = end + 1;
  }
  if (found) query = std::move(rest);
  return found;
}

bool FromOtherOrigin(const char* origin, const char* fetchSite, int port) {
  if (origin != nullptr) {
    const std::string suffix = ":" + std::to_string(port);
    if (origin != "http://127.0.0.1" + suffix && origin != "http://localhost" + suffix) return true;
  }
  return fetchSite != nullptr && std::strcmp(fetchSite, "same-origin") != 0 &&
         std::strcmp(fetchSite, "none") != 0;
}

// Browsers share cookies between the ports of a host; the port in the name keeps two fronts from
// overwriting each other's.
FrontAccess::FrontAccess(std::string secret, int port)
    : m_secret(std::move(secret)), m_cookieName("quillon_" + std::to_string(port)) {}

std::string FrontAccess::Issue(uid_t user) {
  std::string value;
  if (!RandomHex(16, value)) return std::string();
  // Equality is enough, as the vector grows by one at a time and only here.
  if (m_given.size() == kMaxCookies) m_given.erase(m_given.begin());
  m_given.push_back({value, user});
  return value;
}

bool FrontAccess::Admits(std::string_view cookie, uid_t user) {
  // Every value is compared whole, whichever matches.
  size_t match = m_given.size();
  for (size_t i = 0; i < m_given.size(); ++i) {
    // A value given out to another user does not match, even when it is right.
    if (SameSecret(cookie, m_given[i].value) && m_given[i].user == user) match = i;
  }
  if (match == m_given.size()) return false;
  // Moves the match to the end and keeps the order of the rest: with a, b, c and a match on a, the
  // result is b, c, a.
  std::rotate(m_given.begin() + ptrdiff_t(match), m_given.begin() + ptrdiff_t(match) + 1, m_given.end());
  return true;
}

std::string FrontAccess::SetCookie(const std::string& cookie) const {
  return m_cookieName + "=" + cookie + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace Quillon
