/*
 * Prefixes absolute paths with a root read from the environment at each call; "/srv/b/" and
 * "/var/x" give "/srv/b/var/x", and a root of "/" adds nothing.
 */
#include "Board_path_if.h"

#include <cstdlib>

std::string board_root() {
    const char* root = std::getenv("CORVANTA_ROOT");
    std::string r = root ? root : "";
    while (r.size() > 1 && r.back() == '/') {
        r.pop_back();
    }
    if (r == "/") {
        r.clear();
    }
    return r;
}

std::string board_path(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return std::string(path);
    }
    return board_root() + std::string(path);
}
