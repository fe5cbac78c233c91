#include "Hmi_Graph_Menu_if.h"

#include <cmath>
#include <iterator>

#include "rtc_if.h"

namespace {

constexpr time_t c_recent = 300;        // a window must start before now - 5 min
constexpr time_t c_oldest = 31536000;   // and after now - 365 days
constexpr u16_t c_default_buttons = 3; // curves 1 and 2

T_graph_state graph_state[HMI_GRAPH_NO_OF_SESSIONS];
T_graph_state graph_state_backup[HMI_GRAPH_NO_OF_SESSIONS];

constexpr time_t c_spec[] = {60,     120,    300,    600,     900,     1200,    1800,    3600,    7200,
                             14400,  21600,  28800,  43200,   86400,   172800,  259200,  432000,  604800,
                             864000, 1296000, 2592000, 5184000, 7776000, 15552000, 31104000};

T_graph_state* state_of(s16_t session) {
    return session >= 0 && session < HMI_GRAPH_NO_OF_SESSIONS ? &graph_state[session] : nullptr;
}

} // namespace

err_code_t Hmi_Graph_init() {
    for (T_graph_state& s : graph_state) {
        s = T_graph_state{};
        s.button_state = c_default_buttons;
        s.save_start = s.now_is_in_graph = s.now_is_after_graph = s.is_scrolled_back = FALSE;
    }
    return e_err_ok;
}

err_code_t Hmi_Graph_get_state(s16_t session, T_graph_state* p_state) {
    const T_graph_state* s = state_of(session);
    if (s == nullptr || p_state == nullptr) {
        return e_err_range;
    }
    *p_state = *s;
    return e_err_ok;
}

err_code_t Hmi_Graph_Menu_set_graph_button_state(s16_t session, u16_t state) {
    T_graph_state* s = state_of(session);
    if (s == nullptr) {
        return e_err_range;
    }
    s->button_state = state;
    s->time_till_update = 0;
    return e_err_ok;
}

err_code_t Hmi_Graph_Menu_place_window(s16_t session, time_t period, time_t now) {
    T_graph_state* s = state_of(session);
    if (s == nullptr) {
        return e_err_range;
    }
    s->period_time_t = period;
    if (s->save_start != TRUE || s->now_is_in_graph == TRUE) {
        s->start_time_t = now - period / 2;
        s->is_scrolled_back = FALSE;
        s->save_start = TRUE;
    }
    s->time_till_update = 0;
    return e_err_ok;
}

err_code_t Hmi_Graph_Menu_scroll_at(s16_t session, E_Hmi_Graph_Menu_scroll_type type, time_t now) {
    T_graph_state* s = state_of(session);
    if (s == nullptr) {
        return e_err_range;
    }
    const time_t p = s->period_time_t;
    time_t shift = p;
    switch (type) {
    case e_scroll_left:
        shift = -p / 2;
        break;
    case e_scroll_fast_left:
        shift = -p;
        break;
    case e_scroll_right:
        shift = p / 2;
        break;
    default:
        break;
    }
    const time_t start = s->start_time_t + shift;
    if (start < now - c_recent && start > now - c_oldest) {
        s->start_time_t = start;
    }
    s->is_scrolled_back = now > s->start_time_t + shift ? TRUE : FALSE;
    s->time_till_update = 0;
    return e_err_ok;
}

err_code_t Hmi_Graph_Menu_scroll(s16_t session, E_Hmi_Graph_Menu_scroll_type type) {
    return Hmi_Graph_Menu_scroll_at(session, type, rtc_rrd_time());
}

// A date whose window would reach into the last 5 minutes shows now; one beyond a year
// back shows the oldest window there is. Today's date (its midnight less a minute, as the
// date item gives it) shows the day from its start, not a window centred on now.
err_code_t Hmi_Graph_Menu_go_to_date_at(s16_t session, time_t t_local, time_t now) {
    T_graph_state* s = state_of(session);
    if (s == nullptr) {
        return e_err_range;
    }
    const time_t t = rtc_bk5_timestamp_to_rrd_timestamp(t_local);
    if (t >= now - c_recent) {
        s->start_time_t = now - s->period_time_t / 2;
    } else if (t <= now - c_oldest) {
        s->start_time_t = now - c_oldest;
    } else {
        s->start_time_t = t;
    }
    s->is_scrolled_back = now > s->start_time_t + s->period_time_t ? TRUE : FALSE;
    s->save_start = TRUE;
    s->now_is_in_graph = FALSE;
    s->time_till_update = 0;
    return e_err_ok;
}

err_code_t Hmi_Graph_Menu_go_to_date(s16_t session, time_t t_local) {
    return Hmi_Graph_Menu_go_to_date_at(session, t_local, rtc_rrd_time());
}

err_code_t Hmi_Graph_reset_start(s16_t session) {
    T_graph_state* s = state_of(session);
    if (s == nullptr) {
        return e_err_range;
    }
    s->save_start = FALSE;
    return e_err_ok;
}

boolean_t Hmi_Graph_rebuild_needed(s16_t session) {
    const T_graph_state* s = state_of(session);
    return s != nullptr && s->now_is_after_graph == TRUE && s->is_scrolled_back == FALSE ? TRUE : FALSE;
}

err_code_t Hmi_Graph_store_backup(s16_t session) {
    const T_graph_state* s = state_of(session);
    if (s == nullptr) {
        return e_err_range;
    }
    graph_state_backup[session] = *s;
    return e_err_ok;
}

err_code_t Hmi_Graph_restore_from_backup(s16_t session) {
    T_graph_state* s = state_of(session);
    if (s == nullptr) {
        return e_err_range;
    }
    *s = graph_state_backup[session];
    s->time_till_update = 0;
    return e_err_ok;
}

// ---- Axis arithmetic ----

time_t graph_tick_step(time_t period) {
    const time_t want = period / 7;
    for (time_t step : c_spec) {
        if (step >= want) {
            return step;
        }
    }
    return c_spec[std::size(c_spec) - 1];
}

time_t graph_nice_timestamp(time_t start, time_t period) {
    const time_t step = graph_tick_step(period);
    const time_t local = rtc_rrd_timestamp_to_bk5_timestamp(start);
    const time_t offset = start - local;
    struct tm t;
    rtc_timestamp_to_tm(local, &t);
    if (step > 2592000) {
        t.tm_mon += 1;
        t.tm_mday = 1;
        t.tm_hour = t.tm_min = 0;
    } else if (step > 604800) {
        t.tm_mday -= t.tm_wday == 0 ? 6 : t.tm_wday - 1;
        t.tm_hour = t.tm_min = 0;
    } else if (step > 86400) {
        t.tm_mday += 1;
        t.tm_hour = t.tm_min = 0;
    } else if (step > 3600) {
        t.tm_hour += 1;
        t.tm_min = 0;
    } else {
        const int m = step > 1800 ? 30 : step > 1200 ? 20 : step > 900 ? 15 : step > 600 ? 10 : step > 300 ? 5 : 0;
        if (m > 0) {
            t.tm_min = (t.tm_min / m + 1) * m;
        }
    }
    t.tm_sec = 0;
    const time_t nice = rtc_mktime(&t);
    return nice < 0 ? start : nice + offset;
}

double graph_nice_number(double x, boolean_t rounded) {
    if (!(x > 0) || !std::isfinite(x)) {
        return 1; // no range to divide: any step will do
    }
    const double e = std::floor(std::log10(x));
    const double f = x / std::pow(10.0, e);
    double nice;
    if (rounded == TRUE) {
        nice = f < 1.5 ? 1 : f < 3 ? 2 : f < 7.5 ? 5 : 10;
    } else {
        nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
    }
    return nice * std::pow(10.0, e);
}

void graph_nice_limits(double lo, double hi, s16_t max_ticks, double* p_lower, double* p_upper, double* p_step,
                       s16_t* p_ticks) {
    const double low = lo - 0.03 * std::fabs(lo);
    const double high = hi + 0.03 * std::fabs(hi);
    const double range = high - low;
    double step = 1;
    for (s16_t i = max_ticks; i >= 1; i--) {
        step = graph_nice_number(range / i, TRUE);
        if (range / step < max_ticks) {
            break;
        }
    }
    *p_step = step;
    *p_lower = std::floor(low / step) * step;
    *p_ticks = static_cast<s16_t>(range / step + 2.5);
    *p_upper = *p_lower + *p_ticks * step;
}
