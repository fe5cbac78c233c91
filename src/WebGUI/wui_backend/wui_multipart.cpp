/*
 * Splits a form upload into parts one byte at a time and passes the data of file parts to a sink.
 * feed runs each byte through the state machine in byte: delimiter, the two bytes after it, header
 * lines, then data or a skipped part up to the next delimiter. Partly matched delimiters and
 * unfinished lines are kept between calls, so a piece may end anywhere. A part without a filename
 * is read over, and an error is final. The caller has to ask complete() after the last piece,
 * since feed also returns true for a body that stops midway.
 */
#include "wui_multipart.h"

#include <cctype>

namespace {
constexpr size_t c_line_max = 1024;
constexpr int c_header_lines_max = 16;
constexpr size_t c_boundary_max = 70;

bool iequals_prefix(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); i++) {
        // tolower is undefined for negative values other than EOF, and a plain char above 0x7f may
        // be negative, hence the casts.
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// The value of parameter name (quoted or bare) in a header's parameter list; npos-free.
bool parameter(std::string_view header, std::string_view name, std::string* value) {
    size_t pos = 0;
    while ((pos = header.find(';', pos)) != std::string_view::npos) {
        pos++;
        while (pos < header.size() && (header[pos] == ' ' || header[pos] == '\t')) {
            pos++;
        }
        // The name has to be followed directly by '=', so filename does not match "filename*=";
        // the size test comes first to keep the index inside the header.
        if (!iequals_prefix(header.substr(pos), name) || pos + name.size() >= header.size() ||
            header[pos + name.size()] != '=') {
            continue;
        }
        std::string_view rest = header.substr(pos + name.size() + 1);
        if (!rest.empty() && rest[0] == '"') {
            const size_t end = rest.find('"', 1);
            if (end == std::string_view::npos) {
                return false;
            }
            *value = std::string(rest.substr(1, end - 1));
        } else {
            *value = std::string(rest.substr(0, rest.find_first_of("; \t\r\n")));
        }
        return true;
    }
    return false;
}
} // namespace

std::string T_wui_multipart::boundary_of(std::string_view content_type) {
    std::string b;
    if (!iequals_prefix(content_type, "multipart/form-data") || !parameter(content_type, "boundary", &b) ||
        b.empty() || b.size() > c_boundary_max) {
        return "";
    }
    for (char c : b) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
            return "";
        }
    }
    return b;
}

T_wui_multipart::T_wui_multipart(std::string_view boundary, T_sink* sink)
    : delimiter_("\r\n--" + std::string(boundary)), sink_(sink) {
    // The first delimiter stands at the body's start without a line break before it.
    held_ = "\r\n";
    if (boundary.empty()) {
        state_ = e_error;
    }
}

// Holds c while the held bytes may begin the delimiter; the bytes that can no longer belong
// to it go to the sink when pass_on. True when the whole delimiter was matched.
bool T_wui_multipart::match_delimiter(char c, bool pass_on) {
    held_.push_back(c);
    while (!held_.empty() && delimiter_.compare(0, held_.size(), held_) != 0) {
        // Drops the fewest bytes that leave a start of the delimiter. With boundary X, held CR LF
        // '-' CR loses three bytes and keeps the last CR, which may open the real delimiter.
        size_t drop = 1;
        while (drop < held_.size() && delimiter_.compare(0, held_.size() - drop, held_, drop) != 0) {
            drop++;
        }
        if (pass_on && !sink_->file_data(held_.data(), drop)) {
            state_ = e_error;
        }
        held_.erase(0, drop);
    }
    if (held_.size() == delimiter_.size()) {
        held_.clear();
        return true;
    }
    return false;
}

bool T_wui_multipart::header_line() {
    std::string_view l = line_;
    if (header_lines_++ > c_header_lines_max) {
        return false;
    }
    if (iequals_prefix(l, "Content-Disposition:")) {
        std::string name;
        // A filename that is present but empty still makes the part a file; a later
        // Content-Disposition line replaces this answer.
        has_filename_ = parameter(l, "filename", &name);
        if (has_filename_) {
            filename_ = name;
        }
    }
    return true;
}

bool T_wui_multipart::byte(char c) {
    switch (state_) {
    case e_preamble:
    case e_skip:
        if (match_delimiter(c, false)) {
            state_ = e_after_delimiter;
            tail_.clear();
        }
        return true;
    case e_data:
        if (match_delimiter(c, true)) {
            state_ = e_after_delimiter;
            tail_.clear();
        }
        return state_ != e_error;
    case e_after_delimiter:
        tail_.push_back(c);
        if (tail_.size() < 2) {
            return true;
        }
        // CR LF opens the next part's headers and "--" ends the body; any other pair, even padding
        // spaces, is malformed.
        if (tail_ == "--") {
            state_ = e_done;
        } else if (tail_ == "\r\n") {
            state_ = e_headers;
            line_.clear();
            header_lines_ = 0;
            has_filename_ = false;
            filename_.clear();
        } else {
            return false;
        }
        return true;
    case e_headers:
        if (c != '\n') {
            line_.push_back(c);
            // The CR is counted too, so the longest line accepted is 1023 bytes before its LF.
            return line_.size() < c_line_max;
        }
        if (line_.empty() || line_.back() != '\r') {
            return false;
        }
        line_.pop_back();
        if (!line_.empty()) {
            const bool ok = header_line();
            line_.clear();
            return ok;
        }
        // An empty line ends the headers. Data starts with nothing held, so an empty file gets
        // file_begin without any file_data.
        part_is_file_ = has_filename_;
        if (part_is_file_) {
            // Counted before the sink is asked, so a refused file is included.
            files_++;
            if (!sink_->file_begin(filename_)) {
                return false;
            }
        }
        state_ = part_is_file_ ? e_data : e_skip;
        return true;
    case e_done:
        return true; // the epilogue is ignored
    case e_error:
        return false;
    }
    return false;
}

bool T_wui_multipart::feed(const char* data, size_t size) {
    for (size_t i = 0; i < size && state_ != e_error; i++) {
        if (!byte(data[i])) {
            state_ = e_error;
        }
    }
    return state_ != e_error;
}
