// A streaming parser of a multipart/form-data body. The parts are split at the delimiter
// built from the boundary of the request's Content-Type, so a part's data is stored exactly
// as sent whatever bytes it holds. Input is fed in pieces of any size; nothing of a part's
// data is kept beyond the length of one delimiter. Header lines are bounded (1024 bytes, 16
// a part); anything longer, or a body that ends before its final delimiter, is an error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class T_wui_multipart {
public:
    // What the parser hands out: a file part begins (with the client's file name as sent),
    // a piece of its data. A false answer stops the parse as failed.
    struct T_sink {
        virtual bool file_begin(std::string_view filename) = 0;
        virtual bool file_data(const char* data, size_t size) = 0;
        virtual ~T_sink() = default;
    };

    // The boundary of a Content-Type header value; empty when it names none or an invalid one
    // (1 to 70 characters).
    static std::string boundary_of(std::string_view content_type);

    T_wui_multipart(std::string_view boundary, T_sink* sink);
    // Feeds the next bytes of the body; false once the body is malformed or the sink refused.
    bool feed(const char* data, size_t size);
    // True when the final delimiter was read.
    bool complete() const { return state_ == e_done; }
    // File parts seen.
    int files() const { return files_; }

private:
    enum E_state { e_preamble, e_after_delimiter, e_headers, e_data, e_skip, e_done, e_error };
    bool byte(char c);
    bool header_line();
    bool match_delimiter(char c, bool pass_on);

    std::string delimiter_; // CR LF "--" boundary
    T_sink* sink_;
    E_state state_ = e_preamble;
    std::string held_; // bytes that may begin the delimiter
    std::string line_;
    std::string filename_;
    bool part_is_file_ = false;
    bool has_filename_ = false;
    int header_lines_ = 0;
    int files_ = 0;
    std::string tail_; // the two bytes after a delimiter
};
