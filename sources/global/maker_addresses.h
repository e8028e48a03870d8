#pragma once

// The maker's web addresses, kept together so that a move of the web site
// is one edit. Plain constants, one per address.
namespace maker_addresses {

// The maker's home page, opened from the about box.
inline constexpr const char* home_page = "https://www.velomar.example/";

} // namespace maker_addresses
