#pragma once

#include <string>
#include <string_view>

namespace morvane::AddressText {

// The address without the user information of its authority ("https://user:secret@host/v1" →
// "https://host/v1"; "user:secret@proxy:8080" → "proxy:8080"), spelled as written otherwise. A
// name and password written into an address are secrets: exports and logs carry the address
// only through here.
std::string withoutUserInfo(std::string_view address);

// The address without its user information and without every parameter that carries a secret,
// in its query, in a path segment after the segment's ";" ("/chat;key=s") or in its fragment
// ("#token=s"). A parameter carries a secret when its name, compared without case, "_" and "-",
// and percent-decoded, is or ends in key, token, secret or password, or is sig, signature, auth,
// code, pwd, passwd, credential(s); parameters are separated by "&" or ";":
// "https://host/v1?key=s&alt=json" → "https://host/v1?alt=json". A part with no such parameter
// stays as written. The form an address leaves the machine in.
std::string withoutCredentials(std::string_view address);

// The text with the user information taken out of every address in it ("scheme://…@"), for log
// lines and texts that leave the machine. Text without an address comes back unchanged.
std::string withoutUserInfoInText(std::string_view text);

} // namespace morvane::AddressText
