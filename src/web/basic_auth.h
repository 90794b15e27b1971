#pragma once
#include <string>
#include <string_view>

// HTTP basic auth (RFC 7617): whether an Authorization header's value,
// "Basic " and base64 of "user:password", carries `password`.  Any user name
// is taken: the site has one password.  The comparison takes the same time
// wherever the texts first differ.
bool basicAuthAccepts(std::string_view header, const std::string& password);

// Base64 (RFC 4648, with padding) decoded; nothing for text that is not.
bool decodeBase64(std::string_view text, std::string& bytes);
