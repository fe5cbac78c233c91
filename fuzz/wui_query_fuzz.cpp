// Fuzz target for the query grammar of web requests: any query string must be read within
// its bounds, cut names and passwords to their buffers, and take a session id only as a view
// into the query itself.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "wui_query.h"

static void require(bool condition) {
    if (!condition) {
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    T_cgi_query q;
    cgi_query_parse(query, &q);
    require(q.first >= e_query_other && q.first <= e_query_user);
    require(strnlen(q.user, sizeof q.user) < sizeof q.user);
    require(strnlen(q.password, sizeof q.password) < sizeof q.password);
    if (q.first == e_query_sid) {
        require(query.substr(0, 4) == "sid=");
        require(q.sid.data() == query.data() + 4 && q.sid.find('&') == std::string_view::npos);
    } else {
        require(q.sid.empty());
    }
    if (cgi_sid_valid(q.sid)) {
        require(q.sid.size() == 32);
        for (char c : q.sid) {
            require((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        }
    }
    if (q.first != e_query_sid && q.first != e_query_xmlitem) {
        require(q.tid == 0 && q.iid == 0 && q.pid == 0);
    }
    cgi_query_clear(&q);
    require(q.password[0] == '\0');
    return 0;
}
