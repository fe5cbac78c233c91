// HTML escaping for every text a user or a peer set (names, addresses, server replies) that
// goes into markup, so it shows as text and cannot bring tags or attributes into a page.
// Pure functions: any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Basetypes_if.h"

// text with & < > " ' written as entities. Text already holding entities is escaped again: a
// user who typed "&amp;" sees "&amp;".
std::string Hmi_html_escaped(std::string_view text);

// Appends src escaped to the NUL-terminated dst of size bytes, cut before the first entity or
// UTF-8 character that does not fit whole. TRUE when all of it fit.
boolean_t Hmi_html_append_escaped(c8_t* dst, size_t size, const c8_t* src);

// Copies src escaped into dst (size bytes, NUL included), cut the same way. Returns dst.
c8_t* Hmi_html_escape(c8_t* dst, size_t size, const c8_t* src);
