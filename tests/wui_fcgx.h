// Requests for the web program's code without a web server: the parameters of the one
// FastCGI request are set by hand, and what the code writes to its output stream is
// collected in a string, through the library's own stream functions.
#pragma once

#include <fcgiapp.h>

#include <map>
#include <string>
#include <vector>

#include "webgui.h"

class wui_fcgx {
  public:
    wui_fcgx() {
        out_.isReader = 0;
        out_.emptyBuffProc = empty;
        out_.data = this;
        reset_out();
        cgx_request.out = &out_;
        in_.isReader = 1;
        in_.fillBuffProc = ended;
        cgx_request.in = &in_;
        set_body("");
        set({});
    }
    ~wui_fcgx() {
        cgx_request.in = nullptr;
        cgx_request.out = nullptr;
        cgx_request.envp = nullptr;
    }
    wui_fcgx(const wui_fcgx&) = delete;
    wui_fcgx& operator=(const wui_fcgx&) = delete;

    // The request's parameters; an absent name is not set at all.
    void set(const std::map<std::string, std::string>& params) {
        strings_.clear();
        for (const auto& [k, v] : params) {
            strings_.push_back(k + "=" + v);
        }
        envp_.clear();
        for (std::string& s : strings_) {
            envp_.push_back(s.data());
        }
        envp_.push_back(nullptr);
        cgx_request.envp = envp_.data();
    }

    // The request body the code reads; it ends after these bytes.
    void set_body(const std::string& body) {
        body_ = body;
        auto* p = reinterpret_cast<unsigned char*>(body_.data());
        in_.rdNext = p;
        in_.stop = p + body_.size();
        in_.stopUnget = p;
        in_.isClosed = 0;
    }

    // Everything written since the last take.
    std::string take() {
        flush();
        std::string s;
        s.swap(text_);
        return s;
    }

  private:
    static void ended(FCGX_Stream* stream) { stream->isClosed = 1; }
    static void empty(FCGX_Stream* stream, int) { static_cast<wui_fcgx*>(stream->data)->flush(); }
    void flush() {
        text_.append(reinterpret_cast<char*>(buffer_), out_.wrNext - buffer_);
        reset_out();
    }
    void reset_out() {
        out_.wrNext = buffer_;
        out_.stop = buffer_ + sizeof buffer_;
        out_.rdNext = out_.stop;
    }

    FCGX_Stream out_{};
    FCGX_Stream in_{};
    std::string body_;
    unsigned char buffer_[256];
    std::string text_;
    std::vector<std::string> strings_;
    std::vector<char*> envp_;
};
