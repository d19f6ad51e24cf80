#pragma once

#include <string>
#include <string_view>

namespace morvane::AddressText {

// The address without the user information of its authority ("https://user:secret@host/v1" →
// "https://host/v1"; "user:secret@proxy:8080" → "proxy:8080"), spelled as written otherwise. A
// name and password written into an address are secrets: exports and logs carry the address
// only through here.
std::string withoutUserInfo(std::string_view address);

// The text with the user information taken out of every address in it ("scheme://…@"), for log
// lines and texts that leave the machine. Text without an address comes back unchanged.
std::string withoutUserInfoInText(std::string_view text);

} // namespace morvane::AddressText
