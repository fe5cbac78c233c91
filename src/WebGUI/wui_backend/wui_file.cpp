// Uploads, downloads and the XML export.
//
// An upload is taken only from a logged-in session that prepared it and still has the level
// of the menu it is on. The body is split at the boundary of its Content-Type and written to
// a file beside the destination; only a body that is complete, within its size, holds one file
// of the allowed kind with a plain name and (for a configuration set) a plain archive is
// renamed into place. Anything else is refused whole and its file removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <cjson/cJSON.h>

#include "Board_path_if.h"
#include "Hmi_Log_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "alarm_if.h"
#include "threading_if.h"
#include "webgui.h"
#include "wui_multipart.h"

namespace {

// Moves files between the peer and the card and renders items as XML, all through the streams of
// cgx_request. An upload runs from wui_handle_file, which checks the right to it, through
// read_file, which checks the announced length, to receive, which feeds the body to the multipart
// parser. Its result goes to the session first and then into a JSON reply. A download passes the
// menu check of wui_file_download before file_download opens the file. The XML export picks a
// writer by item type, and a menu calls the same writers for its rows.
constexpr int c_upload_refused = 140;
constexpr int c_upload_file_error = 142;
constexpr int c_not_allowed = 113;
constexpr size_t c_client_name_max = 127;

// The range is tested before the slot is used as an index, since a request without a session
// carries a negative one.
bool session_logged_in(const cgi_request* req) {
    return req->session >= 0 && req->session < CGI_SESSION_MAX && cgi_session[req->session].stat == 1;
}

bool ends_with_extension(const std::string& name, const c8_t* extension) {
    const size_t n = std::strlen(extension);
    // At least one character must stand before the dot: with "bk5", the name ".bk5" has 4
    // characters and is refused, while "a.bk5" has 5 and passes. An empty extension matches
    // nothing.
    if (n == 0 || name.size() <= n + 1 || name[name.size() - n - 1] != '.') {
        return false;
    }
    return strcasecmp(name.c_str() + name.size() - n, extension) == 0;
}

// A client's file name: a plain name of the allowed kind, no path, no control character.
bool plain_client_name(const std::string& name, const c8_t* extension) {
    if (name.empty() || name.size() > c_client_name_max || name == "." || name == ".." ||
        name.find_first_of("/\\\"") != std::string::npos) {
        return false;
    }
    // The bytes are read as unsigned, so the bytes of UTF-8 letters count as 0x80 and above and
    // pass. As signed characters they would be negative and fall under the control character test.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return ends_with_extension(name, extension);
}

// Takes the file parts from the parser and writes them to fd. The descriptor belongs to receive,
// which opens and closes it; this type only writes through it. After parsing, name holds the
// client's name of the last file part, and bad_name lets the log tell a refused name from a
// malformed body.
struct T_upload_file : T_wui_multipart::T_sink {
    int fd = -1;
    const c8_t* extension = "";
    bool bad_name = false;
    std::string name;
    bool file_begin(std::string_view filename) override {
        name = std::string(filename);
        if (!plain_client_name(name, extension)) {
            bad_name = true;
            return false;
        }
        // A later file part takes the place of an earlier one.
        return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
    }
    bool file_data(const char* data, size_t size) override {
        // write may take fewer bytes than asked, so the rest is offered again from where it
        // stopped. An error or a write of nothing ends the upload.
        while (size > 0) {
            const ssize_t n = write(fd, data, size);
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
};

// The octal number of a tar header field.
bool tar_number(const unsigned char* field, size_t size, unsigned long long* value) {
    *value = 0;
    // Leading spaces are skipped, then octal digits are read up to the first other character:
    // "0000644" gives 420. The longest field read here has 12 digits, which is 36 bits and cannot
    // overflow the result.
    size_t i = 0;
    while (i < size && field[i] == ' ') {
        i++;
    }
    for (; i < size && field[i] >= '0' && field[i] <= '7'; i++) {
        *value = *value * 8 + (field[i] - '0');
    }
    // The digits must end at the field's end, a zero byte or a space. A size in the binary form
    // some tar programs write for huge files fails here, because its first byte has the top bit
    // set.
    return i == size || field[i] == '\0' || field[i] == ' ';
}

bool tar_name_plain(const std::string& name) {
    if (name.empty() || name[0] == '/') {
        return false;
    }
    size_t start = 0;
    // The name is cut at each slash and every part compared whole, so "a/../b" is refused while
    // "a..b" passes. The last part ends at the name's size, which puts start one past it and ends
    // the loop.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// A configuration archive holds plain files and folders with relative names only: no links,
// no devices, no absolute names and no "..". Everything else refuses the whole archive.
bool tar_is_plain(int fd) {
    unsigned char h[512];
    off_t pos = 0;
    bool any = false;
    for (;;) {
        // pread takes its own position and leaves the file offset alone. Running out of data
        // before a zero block counts as a damaged archive.
        if (pread(fd, h, sizeof h, pos) != static_cast<ssize_t>(sizeof h)) {
            return false; // an archive ends with its zero blocks
        }
        bool zero = true;
        for (unsigned char c : h) {
            zero = zero && c == 0;
        }
        // The first zero block ends the walk. An archive without a single entry is refused, as any
        // is still false then.
        if (zero) {
            return any;
        }
        unsigned long long sum = 0, size = 0;
        unsigned long long computed = 0;
        for (size_t i = 0; i < sizeof h; i++) {
            // The checksum is the sum of the header's bytes with its own 8 bytes, 148 to 155,
            // counted as spaces, because it was not yet known when the sum was made.
            computed += (i >= 148 && i < 156) ? ' ' : h[i];
        }
        if (!tar_number(h + 148, 8, &sum) || sum != computed || !tar_number(h + 124, 12, &size)) {
            return false;
        }
        const char type = static_cast<char>(h[156]);
        // '0' and a zero byte mark a regular file and '5' a folder. Besides links and devices this
        // also refuses extension headers, such as those for long names, so an archive must be
        // written without them.
        if (type != '0' && type != '\0' && type != '5') {
            return false;
        }
        // A name that fills its 100 bytes has no terminating zero, hence the bounded length.
        std::string name(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 100));
        // A ustar header may hold the front part of a long path in a second field. It is joined on
        // before the check, so that tar_name_plain sees the full path.
        if (std::memcmp(h + 257, "ustar", 5) == 0 && h[345] != '\0') {
            name = std::string(reinterpret_cast<const char*>(h + 345), strnlen(reinterpret_cast<const char*>(h + 345), 155)) +
                   "/" + name;
        }
        if (!tar_name_plain(name)) {
            return false;
        }
        any = true;
        // Steps over the header and the data, which fill whole blocks: a size of 700 takes 2
        // blocks, so the next header stands 1536 bytes further on.
        pos += 512 + static_cast<off_t>((size + 511) / 512 * 512);
    }
}

// Expects a positive length that read_file has already held against the limit, and the global lock
// held by the caller. Returns 0 once the file stands under its final name, else one of the upload
// codes.
int receive(int slot, const std::string& dest, const c8_t* extension, long length) {
    const c8_t* content_type = FCGX_GetParam("CONTENT_TYPE", cgx_request.envp);
    const std::string boundary = T_wui_multipart::boundary_of(content_type == nullptr ? "" : content_type);
    if (boundary.empty()) {
        log_error_("WUI:[%d] no boundary in the content type (%s)\n", slot, "read_file");
        return c_upload_refused;
    }
    // The file arrives from the network and goes to the card: nothing of the controller is
    // touched until it is in place, so the global lock is let go meanwhile.
    const std::string part = dest + ".part";
    // Declared outside the block below because the name it collects is needed after the file is
    // closed.
    T_upload_file sink;
    int code = 0;
    {
        threading_unguard network;
        sink.extension = extension;
        // Opened for reading too, as tar_is_plain checks the archive through the same descriptor.
        // O_TRUNC empties a part file left by an earlier attempt, and O_NOFOLLOW makes the open
        // fail if the last part of the path is a symbolic link.
        sink.fd = open(part.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (sink.fd < 0) {
            log_error_("WUI:[%d] cant open file (%s)\n", slot, "read_file");
            return c_upload_file_error;
        }
        T_wui_multipart parser(boundary, &sink);
        char buffer[1024];
        long left = length;
        bool ok = true;
        while (left > 0 && ok) {
            // Asks for no more than the announced length still holds: a body of 2500 bytes is read
            // as 1024, 1024 and 452 at most. If the peer stops early, left stays above zero and
            // the body is refused below.
            const int want = left < static_cast<long>(sizeof buffer) ? static_cast<int>(left) : static_cast<int>(sizeof buffer);
            const int got = FCGX_GetStr(buffer, want, cgx_request.in);
            if (got <= 0) {
                break;
            }
            left -= got;
            ok = parser.feed(buffer, static_cast<size_t>(got));
        }
        // All of these must hold: the parser and the sink took every piece, the whole length
        // arrived, the closing boundary was seen and there was at least one file part.
        if (!ok || left > 0 || !parser.complete() || parser.files() == 0) {
            log_error_("WUI:[%d] upload refused: %s (%s)\n", slot,
                       sink.bad_name ? "file name" : (left > 0 ? "body shorter than announced" : "malformed body"),
                       "read_file");
            code = c_upload_refused;
        } else if (strcasecmp(extension, "bk5") == 0 && !tar_is_plain(sink.fd)) {
            log_error_("WUI:[%d] upload refused: not a plain archive (%s)\n", slot, "read_file");
            code = c_upload_refused;
        } else if (fsync(sink.fd) != 0) {
            code = c_upload_file_error;
        }
        // The descriptor is closed on every path through here, but a failing close does not
        // replace an earlier code.
        if (close(sink.fd) != 0 && code == 0) {
            code = c_upload_file_error;
        }
        // The part file lies in the same folder, so the rename replaces an older file in one step
        // and a reader finds either the old or the new one whole.
        if (code == 0 && rename(part.c_str(), dest.c_str()) != 0) {
            log_error_("WUI:[%d] cant open file (%s)\n", slot, "read_file");
            code = c_upload_file_error;
        }
    }
    // This stands after the scope of network, so the session is changed with the global lock held
    // again.
    if (code != 0) {
        unlink(part.c_str());
    } else {
        // Named only once the file is in place, so a refused upload changes nothing.
        Hmi_Session_set_src_upload_filename(sink.name.c_str());
    }
    return code;
}

// Attribute text as XML allows it: the five special characters as references, control
// characters left out.
std::string xml_text(const c8_t* text) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; p++) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Bytes from 0x80 up go out unchanged, so the text must already be UTF-8, as the XML
            // header declares. A tab is kept, while a line break is dropped.
            if (*p >= 0x20 || *p == '\t') {
                out += static_cast<char>(*p);
            }
        }
    }
    return out;
}

// Leaves the tag open after the label; the caller must write the remaining attributes and close
// the element.
void put_item_head(int tid, int iid, const c8_t* label) {
    FCGX_FPrintF(cgx_request.out, "\t\t<item type=\"%d\" id=\"%d\" label=\"%s\" ", tid, iid, xml_text(label).c_str());
}

} // namespace

// Checks what can be known before a byte of the body is read. The session names the destination,
// the allowed extension and the size limit, and its own error code is passed on unchanged if it
// has none to give.
int read_file(cgi_request* req) {
    const int slot = req->session;
    string_100_t dest = "", extension = "";
    u32_t max_kb = 0;
    const err_code_t rc = Hmi_Session_get_upload_filename(static_cast<s16_t>(slot), dest, extension, &max_kb);
    if (rc != e_err_ok) {
        log_error_("WUI:[%d] Hmi_Session_get_upload_filename ret=%d (%s)\n", slot, rc, "read_file");
        return rc;
    }
    const c8_t* length_text = FCGX_GetParam("CONTENT_LENGTH", cgx_request.envp);
    if (length_text == nullptr) {
        log_error_("WUI:[%d] content length environment not found (%s)\n", slot, "read_file");
        return c_upload_refused;
    }
    // Text that is not a number gives 0 and is refused with the empty bodies.
    const long length = std::strtol(length_text, nullptr, 10);
    if (length <= 0) {
        log_error_("WUI:[%d] content length is null [%ld] (%s)\n", slot, length, "read_file");
        return c_upload_refused;
    }
    // The limit covers the whole body with its boundaries and part headers, so the file itself
    // must be a little smaller. A max_kb of 100 allows 102400 bytes, that number included.
    const long limit = static_cast<long>(max_kb) * 1024;
    if (length > limit) {
        log_error_("WUI:[%d] content length=%ld is greather as allowed=%ld (%s)\n", slot, length, limit, "read_file");
        return c_upload_refused;
    }
    return receive(slot, board_path(dest), extension, length);
}

int wui_handle_file(cgi_request* req) {
    int code = 10;
    const auto slot = static_cast<s16_t>(req->session);
    T_Hmi_item menu{};
    Hmi_Session_get_current_menu(slot, &menu);
    if (req->type != e_cgi_type_upload) {
        code = 10;
    } else if (!session_logged_in(req) || Hmi_Session_has_level_of(slot, menu.id) != TRUE ||
               Hmi_Session_get_upload_id(slot) == e_upload_id_none) {
        log_warning_("WUI:[%d] upload without the right to it refused (%s)\n", slot, "wui_handle_file");
        code = c_not_allowed;
    } else {
        code = read_file(req);
    }
    // A refused request is not reported to the session, so its prepared upload stays as it was.
    // Any other result, success or failure, ends the upload there. This comes before the reply is
    // built, since the reply carries the event and the target found in req after the transition.
    if (code != c_not_allowed) {
        T_Hmi_request answer{};
        Hmi_Session_upload_done(slot, static_cast<err_code_t>(code), &answer);
        wui_event_transition(req, &answer);
    }
    FCGX_PutS("Content-type: text/html; charset=UTF-8\r\nExpires: 0\r\nCache-Control: no-store\r\n\r\n",
              cgx_request.out);
    cJSON* reply = cJSON_CreateObject();
    cJSON_AddObjectToObject(reply, "data");
    cJSON_AddNumberToObject(cJSON_AddObjectToObject(reply, "status"), "code", code);
    cJSON* event = cJSON_AddObjectToObject(reply, "event");
    cJSON_AddNumberToObject(event, "type", req->event);
    // Three integers of up to 11 characters, two dots and the final zero make 36 bytes, so the
    // text fits.
    c8_t where[40];
    std::snprintf(where, sizeof where, "%d.%d.%d", req->tid, req->iid, req->pid);
    cJSON_AddStringToObject(event, "data", where);
    // The printed text is a separate allocation and is freed apart from the tree. If printing
    // fails, the peer gets the headers alone.
    c8_t* text = cJSON_Print(reply);
    if (text != nullptr) {
        FCGX_PutS(text, cgx_request.out);
        FCGX_PutS("\n", cgx_request.out);
        cJSON_free(text);
    }
    cJSON_Delete(reply);
    return code;
}

// Sends the file the session has prepared; the first parameter is not used. The session is told
// the result on success and on failure alike, and the transition follows from its answer.
int file_download(int, cgi_request* req) {
    const auto slot = static_cast<s16_t>(req->session);
    string_100_t name = "";
    int code = 0;
    if (Hmi_Session_get_download_filename(slot, name) != e_err_ok || name[0] == '\0') {
        FCGX_PutS("Status: 404 Not Found\r\nContent-type: text/plain; charset=UTF-8\r\n\r\nno file\n", cgx_request.out);
        code = c_upload_file_error;
    } else {
        const int fd = open(board_path(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const c8_t* slash = std::strrchr(name, '/');
        const std::string base = xml_text(slash == nullptr ? name : slash + 1);
        // xml_text writes the five special characters as references, so any "&" or ";" in the
        // result shows a name unfit for the quoted header fields: a quote has become "&quot;" and
        // refuses the file. Line breaks, which would end the header early, are already dropped.
        if (fd < 0 || base.find_first_of("&;") != std::string::npos) {
            log_error_("WUI:[%d] cant open file (%s)\n", slot, "file_download");
            FCGX_PutS("Status: 404 Not Found\r\nContent-type: text/plain; charset=UTF-8\r\n\r\nno file\n",
                      cgx_request.out);
            code = c_upload_file_error;
        } else {
            FCGX_FPrintF(cgx_request.out,
                         "Content-Type: application/octet-stream; name=\"%s\"\r\nContent-Disposition: attachment; "
                         "filename=\"%s\"\r\nCache-Control: no-store\r\n\r\n",
                         base.c_str(), base.c_str());
            char buffer[1024];
            ssize_t n = 0;
            // While a request is handled, cgx_request.out is the reply in memory that cgi_thread
            // put there, so these pieces are collected and reach the peer after the global lock is
            // released.
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                if (FCGX_PutStr(buffer, static_cast<int>(n), cgx_request.out) != n) {
                    break;
                }
            }
        }
        // A refused name also leads here with the file already open.
        if (fd >= 0) {
            close(fd);
        }
    }
    T_Hmi_request answer{};
    Hmi_Session_download_done(slot, static_cast<err_code_t>(code), &answer);
    wui_event_transition(req, &answer);
    return code;
}

// A download function is served only on the menu that carries it, the one whose arrival
// prepared the file and whose level the page request checked.
int wui_file_download(cgi_request* req) {
    static constexpr std::pair<T_Hmi_item_id, T_Hmi_item_id> c_download_menus[] = {
        {e_f_download_config, e_menu_download_config},
        {e_f_download_eventlog, e_menu_download_eventlog},
        {e_f_download_graphs, e_menu_download_graphs},
    };
    T_Hmi_item menu{};
    Hmi_Session_get_current_menu(static_cast<s16_t>(req->session), &menu);
    for (const auto& [function, carrier] : c_download_menus) {
        // Both must match: the function asked for and the menu the session itself is on, which the
        // request cannot name.
        if (function == req->iid && carrier == menu.id) {
            return file_download(0, req);
        }
    }
    FCGX_PutS("Status: 403 Forbidden\r\nContent-type: text/plain; charset=UTF-8\r\n\r\nnot allowed\n", cgx_request.out);
    return c_not_allowed;
}

// Returns 0 after writing the element and 3, with nothing written, for another type or an item
// without a descriptor.
int xml_item_num(int tid, int iid) {
    T_Hmi_Num_descriptor d{};
    if (tid != e_item_type_num || Hmi_Num_get_descriptor(static_cast<T_Hmi_item_id>(iid), &d) != e_err_ok) {
        return 3;
    }
    // A name starting with "T" and having a bracket as its fourth character is cut to two: "T1
    // (x)" becomes "T1". The length test comes before the fourth character is read.
    if (d.name[0] == 'T' && std::strlen(d.name) > 3 && d.name[3] == '(') {
        d.name[2] = '\0';
    }
    c8_t value[32] = "";
    num2str(value, sizeof value, d.value, d.decimals);
    put_item_head(tid, iid, d.name);
    FCGX_FPrintF(cgx_request.out, "unit=\"%s\" value=\"%s\"></item>\n", xml_text(d.unit_name).c_str(), value);
    return 0;
}

int xml_item_enum(int slot, int tid, int iid) {
    T_Hmi_Enum_descriptor d{};
    if ((tid != e_item_type_enum_1 && tid != e_item_type_enum_1 + 1) ||
        Hmi_Enum_get_descriptor(static_cast<s16_t>(slot), static_cast<T_Hmi_item_id>(iid), &d) != e_err_ok) {
        return 3;
    }
    put_item_head(tid, iid, d.name);
    FCGX_FPrintF(cgx_request.out, "value=\"%s\"></item>\n", xml_text(d.value_name).c_str());
    return 0;
}

int xml_item_text(int tid, int iid) {
    // Only these texts: none of them is a secret.
    static constexpr T_Hmi_item_id c_texts[] = {e_text_pc_name, e_text_bk4_update_current_version,
                                                e_text_serial_no_complete_var, e_text_controller_type};
    bool listed = false;
    for (T_Hmi_item_id t : c_texts) {
        listed = listed || t == iid;
    }
    string_100_t name = "", value = "";
    // The list is tested first, so the value of an unlisted text is not even fetched.
    if (!listed || Hmi_Items_get_name(0, static_cast<T_Hmi_item_id>(iid), name) != e_err_ok ||
        Hmi_Text_get_value(static_cast<T_Hmi_item_id>(iid), value) != e_err_ok) {
        return 1;
    }
    put_item_head(tid, iid, name);
    FCGX_FPrintF(cgx_request.out, "value=\"%s\" ></item>\n", xml_text(value).c_str());
    return 0;
}

int xml_item_message(int tid, int iid) {
    // The ranges rely on the order of the ids: a message added between two ends is exported
    // without any change here.
    const bool listed = (iid >= e_msg_al_delay && iid <= e_msg_al_btc_refill_time) ||
                        (iid >= e_msg_al_in1_on && iid <= e_msg_al_in4_off);
    T_Hmi_Message_descriptor d{};
    string_100_t name = "";
    if (!listed || Hmi_Message_get_descriptor(static_cast<T_Hmi_item_id>(iid), &d) != e_err_ok ||
        Hmi_Message_get_name(static_cast<T_Hmi_item_id>(iid), name) != e_err_ok) {
        return 1;
    }
    boolean_t displayed = FALSE;
    alarm_isDisplayed(static_cast<T_Hmi_item_id>(iid), &displayed);
    FCGX_FPrintF(cgx_request.out, "\t\t<item type=\"%d\" id=\"%d\" label=\"%s\" active=\"%d\"  displayed=\"%d\" ></item>\n",
                 tid, iid, xml_text(name).c_str(), alarm_isActive(static_cast<T_Hmi_item_id>(iid)) == TRUE ? 1 : 0,
                 displayed == TRUE ? 1 : 0);
    return 0;
}

int xml_item_menu(int slot, int tid, int iid) {
    if (iid != e_menu_alarms && iid != e_menu_webportal_info) {
        return 1;
    }
    // One descriptor is shared by all calls, so this function must not run on two threads at once.
    static T_Hmi_Standard_Menu_descriptor d{};
    if (Hmi_Standard_Menu_get_descriptor(0, static_cast<T_Hmi_item_id>(iid), &d) != e_err_ok) {
        return 3;
    }
    FCGX_FPrintF(cgx_request.out, "\t<item type=\"%d\" id=\"%d\" label=\"%s\">\n", tid, iid, xml_text(d.name).c_str());
    // The array size bounds the loop as well, should the descriptor name more items than it holds.
    for (u16_t i = 0; i < d.no_of_items && i < c_Standard_Menu_items; i++) {
        const T_Hmi_item& row = d.item[i];
        // Result codes of the rows are ignored: a row that cannot be read, or is of another kind,
        // is left out and the rest still follow.
        switch (row.type) {
        case e_item_type_num: xml_item_num(row.type, row.id); break;
        case e_item_type_enum_1:
        case e_item_type_enum_1 + 1: xml_item_enum(slot, row.type, row.id); break;
        case e_item_type_text:
        case e_item_type_text + 1: xml_item_text(row.type, row.id); break;
        case e_item_type_message: xml_item_message(row.type, row.id); break;
        default: break;
        }
    }
    FCGX_PutS("\t</item>\n", cgx_request.out);
    return 0;
}

// wui_handle_request lets an XML request through without a session slot, so a negative session can
// arrive here and gets the 403.
int wui_handle_xml(cgi_request* req) {
    // Only the panel's own session reads the export: it names values of every channel.
    if (req->session != 0 || req->remote != e_session_local) {
        FCGX_PutS("Status: 403 Forbidden\r\nContent-type: text/plain; charset=UTF-8\r\n\r\nnot allowed\n",
                  cgx_request.out);
        return 3;
    }
    FCGX_PutS("Content-type: text/xml; charset=UTF-8\r\nCache-Control: no-store\r\n\r\n", cgx_request.out);
    FCGX_PutS("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<bk5>\n", cgx_request.out);
    int rc = 255;
    switch (req->tid) {
    case e_item_type_standard_menu: rc = xml_item_menu(0, req->tid, req->iid); break;
    case e_item_type_num: rc = xml_item_num(req->tid, req->iid); break;
    case e_item_type_enum_1:
    case e_item_type_enum_1 + 1: rc = xml_item_enum(0, req->tid, req->iid); break;
    case e_item_type_text:
    case e_item_type_text + 1: rc = xml_item_text(req->tid, req->iid); break;
    case e_item_type_message: rc = xml_item_message(req->tid, req->iid); break;
    // The code goes back to the caller alone; for these types the peer sees an empty bk5 element.
    default: rc = (req->tid >= 40 && req->tid <= 43) || req->tid == 46 ? 1 : 255; break;
    }
    FCGX_PutS("</bk5>\n", cgx_request.out);
    return rc;
}
