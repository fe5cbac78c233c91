// The template engine and the small writers every renderer shares.
//
// Templates are copied to the reply as they are read, in bounded pieces. The text from an
// opening "{#" on is held back until its "#}" arrives, so a placeholder is found wherever a
// read splits it; only a "{#" whose line ends (or which runs past a piece) first is copied
// unchanged.
#include <algorithm>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "Hmi_Html_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Log_if.h"
#include "webgui.h"

namespace {

constexpr size_t c_piece = 1023;   // characters read at a time
constexpr size_t c_key_chars = 63; // longer keys are cut
constexpr const c8_t* c_default_dir = "../html";

std::string s_template_dir = c_default_dir;

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A page draws dozens of templates: each is read once and rendered from memory while its
// file stays as it was (same size and modification time). The file is kept open, so the
// check is one fstat, not a path walk. A template replaced under a new inode is not seen
// until the folder is set again; installed templates change only with the program. Only
// the request thread renders: no lock.
struct T_template {
    std::unique_ptr<std::FILE, file_closer> file;
    off_t size;
    struct timespec modified;
    std::string text;
};
std::unordered_map<std::string, T_template> s_templates;

bool unchanged(const T_template& t, const struct stat& st) {
    return t.size == st.st_size && t.modified.tv_sec == st.st_mtim.tv_sec &&
           t.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// The template's text; nullptr when it cannot be read.
const std::string* template_text(const std::string& path) {
    struct stat st;
    auto found = s_templates.find(path);
    if (found != s_templates.end() && fstat(fileno(found->second.file.get()), &st) == 0 &&
        unchanged(found->second, st)) {
        return &found->second.text;
    }
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "rbe"));
    if (!file || fstat(fileno(file.get()), &st) != 0) {
        if (found != s_templates.end()) {
            s_templates.erase(found);
        }
        return nullptr;
    }
    std::string text;
    c8_t piece[4096];
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, file.get())) > 0;) {
        text.append(piece, got);
    }
    if (std::ferror(file.get())) {
        return nullptr;
    }
    T_template& entry = s_templates[path];
    entry = {std::move(file), st.st_size, st.st_mtim, std::move(text)};
    return &entry.text;
}

void put(const c8_t* text, size_t n) {
    if (n > 0) {
        FCGX_PutStr(text, static_cast<int>(n), cgx_request.out);
    }
}

// Where the placeholder opening at open ends ("#}"), searched up to the line's end or the
// buffer's end: nullptr when it does not end there.
const c8_t* find_close(const c8_t* open, const c8_t* end) {
    for (const c8_t* p = open + 2; p + 1 < end; p++) {
        if (*p == '\n') {
            return nullptr;
        }
        if (p[0] == '#' && p[1] == '}') {
            return p;
        }
    }
    return nullptr;
}

const c8_t* find_open(const c8_t* from, const c8_t* end) {
    for (const c8_t* p = from; p + 1 < end; p++) {
        if (p[0] == '{' && p[1] == '#') {
            return p;
        }
    }
    return nullptr;
}

void emit_key(const c8_t* begin, const c8_t* end, T_wui_renderer callback, void* record) {
    c8_t key[c_key_chars + 1];
    size_t n = static_cast<size_t>(end - begin);
    n = n < c_key_chars ? n : c_key_chars;
    std::memcpy(key, begin, n);
    key[n] = '\0';
    if (std::strcmp(key, "page.style") == 0) {
        FCGX_PutS(get_page_style(), cgx_request.out);
    } else if (callback != nullptr) {
        callback(key, record);
    }
}

// Writes what of buf[0, len) is complete; returns how many characters were consumed. At the
// end of the file everything is.
size_t process(const c8_t* buf, size_t len, bool eof, T_wui_renderer callback, void* record) {
    const c8_t* pos = buf;
    const c8_t* const end = buf + len;
    for (;;) {
        const c8_t* open = find_open(pos, end);
        if (open == nullptr) {
            // A last "{" may open a placeholder whose "#" comes with the next read.
            const c8_t* stop = !eof && end > pos && end[-1] == '{' ? end - 1 : end;
            put(pos, static_cast<size_t>(stop - pos));
            return static_cast<size_t>(stop - buf);
        }
        const c8_t* close = find_close(open, end);
        if (close == nullptr) {
            const c8_t* line_end =
                static_cast<const c8_t*>(std::memchr(open, '\n', static_cast<size_t>(end - open)));
            const bool may_come = !eof && line_end == nullptr && static_cast<size_t>(end - open) < c_piece;
            if (may_come) {
                put(pos, static_cast<size_t>(open - pos));
                return static_cast<size_t>(open - buf);
            }
            put(pos, static_cast<size_t>(open + 2 - pos)); // unmatched: copied as it stands
            pos = open + 2;
            continue;
        }
        put(pos, static_cast<size_t>(open - pos));
        emit_key(open + 2, close, callback, record);
        pos = close + 2;
    }
}

} // namespace

void wui_set_template_dir(const c8_t* dir) {
    s_template_dir = dir != nullptr ? dir : c_default_dir;
    s_templates.clear();
}

int parse_template(const c8_t* name, T_wui_renderer callback, void* record) {
    const std::string path = s_template_dir + "/" + name + ".htm";
    const std::string* text = path.size() < PATH_MAX ? template_text(path) : nullptr;
    if (text == nullptr) {
        log_info_("Cant open template file: %s\n (%s)\n", path.c_str(), "parse_template");
        return 1;
    }
    // Fed in the same pieces as a read from the file, so a placeholder is found exactly where
    // a reading renderer finds it.
    c8_t buf[2 * c_piece + 2];
    size_t len = 0;
    size_t at = 0;
    bool eof = false;
    while (!eof || len > 0) {
        if (!eof) {
            const size_t got = std::min(c_piece, text->size() - at);
            std::memcpy(buf + len, text->data() + at, got);
            at += got;
            eof = got == 0;
            len += got;
        }
        const size_t used = process(buf, len, eof, callback, record);
        std::memmove(buf, buf + used, len - used);
        len -= used;
        if (eof) {
            break;
        }
    }
    return 0;
}

const c8_t* get_page_style() {
    static c8_t style[16];
    c8_t buffer[sizeof(string_100_t)] = "";
    Hmi_get_style(buffer);
    const size_t n = strnlen(buffer, sizeof style - 1);
    std::memcpy(style, buffer, n);
    style[n] = '\0';
    return style;
}

void printf_wuiwrite(int kind, int tid, int iid, int pid, const c8_t* word) {
    switch (kind) {
    case 0:
    case 3:
    case 4:
    case 5:
        FCGX_FPrintF(cgx_request.out, "%d,'%d.%d.%d'", kind, tid, iid, pid);
        break;
    case 1:
    case 2:
        FCGX_FPrintF(cgx_request.out, "%d,'%d.%d.%d','%s'", kind, tid, iid, 0, word != nullptr ? word : "");
        break;
    default:
        break;
    }
}

void wui_put_html(const c8_t* text) {
    FCGX_PutS(Hmi_html_escaped(text).c_str(), cgx_request.out);
}

void printf_label(T_Hmi_item_id id) {
    T_Hmi_Label_descriptor d{};
    if (Hmi_Label_get_descriptor(id, &d) != e_err_ok) {
        return;
    }
    wui_put_html(d.type == e_hmi_label_type_icon_button ? d.icon_file : d.text);
}

namespace {

// printf_num's text; empty for a decimal count it does not write.
void format_num(s32_t value, int decimals, c8_t* out, size_t size) {
    static const c8_t* const c_formats[] = {nullptr, "%.1f", "%.2f", "%.3f"};
    static const float c_divisors[] = {1.0f, 10.0f, 100.0f, 1000.0f};
    out[0] = '\0';
    if (decimals == 0) {
        std::snprintf(out, size, "%d", value);
    } else if (decimals >= 1 && decimals <= 3) {
        const float quotient = static_cast<float>(value) / c_divisors[decimals];
        std::snprintf(out, size, c_formats[decimals], static_cast<double>(quotient));
    }
}

} // namespace

int num2str(c8_t* buffer, size_t size, s32_t value, int decimals) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    format_num(value, decimals, buffer, size);
    return static_cast<int>(std::strlen(buffer));
}

void printf_num(s32_t value, int decimals) {
    c8_t text[48];
    format_num(value, decimals, text, sizeof text);
    FCGX_PutS(text, cgx_request.out);
}

int get_integral_digits(s32_t a, s32_t b, int decimals) {
    const long long ma = a < 0 ? -static_cast<long long>(a) : a;
    const long long mb = b < 0 ? -static_cast<long long>(b) : b;
    const long long larger = ma > mb ? ma : mb;
    c8_t text[48];
    format_num(static_cast<s32_t>(larger > INT32_MAX ? INT32_MAX : larger), decimals, text, sizeof text);
    const c8_t* point = std::strchr(text, '.');
    return static_cast<int>(point != nullptr ? point - text : std::strlen(text));
}
