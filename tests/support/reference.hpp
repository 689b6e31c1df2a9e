// Listings written the plain way, one byte and one character at a time,
// with this binary's notation of Byte2HexStr: what the block writers must
// match for every count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string ReferenceCListing(std::string_view bytes, std::int32_t flen);
std::string ReferenceAsmListing(std::string_view bytes, std::int32_t flen, bool closingline);
