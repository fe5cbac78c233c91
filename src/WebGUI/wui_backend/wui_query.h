// The query grammar of web requests on its own, without sessions or the FastCGI library, so
// that it can be tested and fuzzed as the parser of outside input it is.
#pragma once

#include <string_view>

#include "Basetypes_if.h"

constexpr size_t CGI_QUERY_NAME_CHARS = 99; // user name and password

// What the first token of a query is.
enum E_cgi_query_first : int {
    e_query_other = 0,
    e_query_sid = 1,       // "sid=" id, then the first "cmd=" t.i.p
    e_query_xmlitem = 2,   // "xmlitem=" t.i.p
    e_query_infoframe = 3, // "infoframe=" page
    e_query_agent = 4,     // "agent=pc" or "agent=mobile"
    e_query_user = 5,      // "user=" name, then a five-character key and the password
};

typedef struct T_cgi_query {
    E_cgi_query_first first;
    std::string_view sid; // as given (a view into the query); see cgi_sid_valid
    s32_t tid, iid, pid;  // the parts of t.i.p that were well formed, in order; the rest 0
    s32_t info_page;
    u8_t agent; // 1 PC, 2 mobile
    c8_t user[CGI_QUERY_NAME_CHARS + 1];
    c8_t password[CGI_QUERY_NAME_CHARS + 1];
    boolean_t has_password; // a second token followed the user name
} T_cgi_query;

// Splits query at "&" and reads what its first token names. Values are cut: cmd at 32
// characters, user name and password at 99.
void cgi_query_parse(std::string_view query, T_cgi_query* q);
// Wipes the password.
void cgi_query_clear(T_cgi_query* q);
// A session id in its exact form: 32 characters of a-z, A-Z and 0-9.
bool cgi_sid_valid(std::string_view id);
