// Bounded text building for menu names and pop-up texts: every write stays inside the caller's
// buffer and never ends inside a UTF-8 character, so a long user text is cut, never overflows.
// Pure functions: any thread.
#pragma once

#include <cstddef>

#include "Basetypes_if.h"

// Copies src into dst of size bytes (size > 0), cut at size - 1 bytes on a character boundary.
void Hmi_Menu_text_copy(c8_t* dst, size_t size, const c8_t* src);
// Appends src to the NUL-terminated dst of size bytes, cut the same way. TRUE when all of it fit.
boolean_t Hmi_Menu_text_append(c8_t* dst, size_t size, const c8_t* src);
// Appends src with the HTML specials & < > " ' written as entities, so that a text a user or a
// peer set cannot bring markup into a page; cut before the first character or entity that does
// not fit. TRUE when all of it fit.
boolean_t Hmi_Menu_text_append_escaped(c8_t* dst, size_t size, const c8_t* src);
