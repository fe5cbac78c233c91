// One poll of the home page's keys through the JSON handler, in process, for a logged-in
// LAN session: the steady poll (nothing changed since the last one) and the first poll after
// a page render (every value sent). Both run under the global lock in the program.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "dataserver_if.h"
#include "webgui.h"

namespace fs = std::filesystem;

namespace {

constexpr int c_slot = 1;

// Called when the buffer is full: rewinding the write position to its start lets an answer of any
// length pass through the fixed buffer.
void discard(FCGX_Stream* s, int) {
    s->wrNext = static_cast<unsigned char*>(s->data);
}
// The whole body is already in memory, so a refill request means end of input; closing the stream
// tells the reader so.
void ended(FCGX_Stream* s) {
    s->isClosed = 1;
}

// The keys the home page's boxes poll.
std::string home_poll() {
    // The slot's session must be started before this, as the menu and its boxes are looked up for
    // that slot.
    T_Hmi_item home{};
    Hmi_get_home_menu(c_slot, &home);
    T_Hmi_Home_Menu_descriptor d{};
    Hmi_Home_Menu_get_descriptor(c_slot, home.id, &d);
    // The opening text ends without a comma and each added key brings its own in front, so the
    // list is valid JSON even with no boxes.
    std::string body = R"({"get":["40.0.now","41.0.now")";
    auto add = [&body](const T_Hmi_item& box, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            // A key is type, id and name joined by dots: type 12, id 345 and "mode" would append
            // ,"12.345.mode".
            body += ",\"" + std::to_string(box.type) + "." + std::to_string(box.id) + "." + n + "\"";
        }
    };
    // Stops after 24 boxes even if the descriptor reports more.
    for (u16_t n = 0; n < d.no_of_boxes && n < 24; n++) {
        const T_Hmi_item& b = d.box[n].this_;
        switch (b.type) {
        case e_item_type_measurement_box:
        case e_item_type_measurement_box_o2:
            add(b, {"pointer", "color", "text1", "text2", "color1", "color2", "state1", "state2"});
            break;
        case e_item_type_dos_status_box:
            add(b, {"mode", "state", "value", "level"});
            break;
        case e_item_type_box_addon_switch:
            add(b, {"opmode", "status", "value"});
            break;
        default:
            add(b, {"html"});
            break;
        }
    }
    return body + "]}";
}

// Holds one session and the request buffers for a benchmark's lifetime. The global request points
// into this object's members, so it must stay in place while polls run.
class T_setup {
  public:
    T_setup() {
        char pattern[] = "/tmp/corvanta-bench-XXXXXX";
        root_ = mkdtemp(pattern);
        fs::create_directories(root_ + "/media/mmcp3/syscfg");
        setenv("CORVANTA_ROOT", root_.c_str(), 1);
        Hmi_Num_init();
        Hmi_Enum_init();
        T_Hmi_Session_links l{};
        l.controller_type_available = [] { return TRUE; };
        Hmi_Session_set_links(&l);
        Hmi_Session_set_model_wait_ms(1);
        Hmi_Session_init();
        std::strcpy(cgi_session[c_slot].sid, "bench");
        cgi_session[c_slot].stat = 1;
        Hmi_Session_start(c_slot, e_session_lan, "192.0.2.1");
        cgi_session_history_stack_init(c_slot);
        T_Hmi_item first{};
        Hmi_get_first_menu(c_slot, &first);
        cgi_session_history_stack_push(c_slot, first.type, first.id, 0);
        body_ = home_poll();
        length_ = std::to_string(body_.size());
        // The body length is fixed here, so the body must not change afterwards. The environment
        // list keeps a pointer into this string and ends with a null entry.
        env_ = "CONTENT_LENGTH=" + length_;
        envp_[0] = env_.data();
        envp_[1] = nullptr;
        out_.wrNext = buffer_;
        out_.stop = buffer_ + sizeof buffer_;
        out_.emptyBuffProc = discard;
        out_.data = buffer_;
        cgx_request.out = &out_;
        cgx_request.envp = envp_;
    }
    ~T_setup() {
        // The global request outlives this object, so its pointers into the members are cleared
        // first.
        cgx_request.out = nullptr;
        cgx_request.in = nullptr;
        cgx_request.envp = nullptr;
        cgi_session_remove(c_slot);
        // Pending saves may still write below the root, so they must finish before the tree is
        // deleted.
        dataserver_wait_saves();
        fs::remove_all(root_);
    }
    void poll() {
        // Handling a request uses up the input stream, so it is rebuilt over the same body for
        // each poll, while the output stream simply carries on.
        in_ = {};
        in_.isReader = 1;
        in_.fillBuffProc = ended;
        in_.rdNext = reinterpret_cast<unsigned char*>(body_.data());
        in_.stop = in_.rdNext + body_.size();
        cgx_request.in = &in_;
        cgi_request req{e_cgi_type_json, e_session_lan, 0, c_slot, 0, 0, 0, 0, 0, 0, 0};
        wui_handle_json(&req);
    }

  private:
    std::string root_, body_, length_, env_;
    char* envp_[2] = {};
    unsigned char buffer_[4096];
    FCGX_Stream out_{}, in_{};
};

void BM_json_home_poll_steady(benchmark::State& state) {
    T_setup s;
    // One untimed poll fills the session's cache, so the loop measures polls that find nothing
    // changed.
    s.poll();
    for (auto _ : state) {
        s.poll();
    }
}
BENCHMARK(BM_json_home_poll_steady);

void BM_json_home_poll_after_render(benchmark::State& state) {
    T_setup s;
    for (auto _ : state) {
        // Zeroing the cache makes the values count as not yet sent; this small cost is part of the
        // measured time.
        std::memset(&cgi_session[c_slot].cache, 0, sizeof cgi_session[c_slot].cache);
        s.poll();
    }
}
BENCHMARK(BM_json_home_poll_after_render);

} // namespace
