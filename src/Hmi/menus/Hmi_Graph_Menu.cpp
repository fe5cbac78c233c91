#include "Hmi_Graph_Menu_if.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Hmi_Database_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Menu_text_if.h"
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

// ---- The picture ----

namespace {

void copy_text(c8_t* dst, size_t size, const c8_t* src) {
    snprintf(dst, size, "%s", src);
}

// An item's name for the axis: names longer than 4 characters are cut to their first 2.
void short_name(T_Hmi_item_id id, c8_t* dst, size_t size) {
    string_100_t name = "";
    Hmi_Num_get_name(id, name);
    if (std::strlen(name) > 4) {
        name[Hmi_utf8_prefix(name, 2)] = '\0';
    }
    copy_text(dst, size, name);
}

void format_local(time_t local, const c8_t* format, c8_t* dst, size_t size) {
    struct tm t;
    rtc_timestamp_to_tm(local, &t);
    if (strftime(dst, size, format, &t) == 0) {
        dst[0] = '\0';
    }
}

double min_range(T_Hmi_item_id id) {
    switch (id) {
    case e_num_ph:
    case e_num_cl:
        return 0.2;
    case e_num_mv:
        return 20;
    case e_num_t1:
        return 2;
    default:
        return 1;
    }
}

struct T_axis {
    double lower = 0, upper = 0, step = 0;
    s16_t n = 0;
};

T_axis axis_of(T_Hmi_item_id id, double lo, double hi) {
    const double r = min_range(id);
    if (hi - lo < r) {
        if (lo < 0) {
            lo = (lo + hi - r) / 2;
        }
        hi = lo + r;
    }
    T_axis a;
    graph_nice_limits(lo, hi, 7, &a.lower, &a.upper, &a.step, &a.n);
    a.n = std::min<s16_t>(a.n, HMI_GRAPH_NO_OF_Y_TICKS - 1);
    return a;
}

void widen(T_axis* a, s16_t to) {
    while (a->n < to && a->n < HMI_GRAPH_NO_OF_Y_TICKS - 1) {
        if (a->n % 2 == 0) {
            a->upper += a->step;
        } else {
            a->lower -= a->step;
        }
        a->n++;
    }
}

s16_t on_scale(double v, const T_axis& a, s16_t height) {
    if (std::isnan(v) || !(a.upper > a.lower)) {
        return -1;
    }
    return static_cast<s16_t>((v - a.lower) * (height / (a.upper - a.lower)) + 0.5);
}

void extend(double* lo, double* hi, double v) {
    if (std::isnan(v)) {
        return;
    }
    *lo = std::isnan(*lo) ? v : std::min(*lo, v);
    *hi = std::isnan(*hi) ? v : std::max(*hi, v);
}

void label_ticks(T_Hmi_Graph_Menu_picture* p, const T_axis& a, s16_t slot) {
    for (s16_t i = 0; i <= a.n; i++) {
        snprintf(p->grid.y[i].label[slot], sizeof p->grid.y[i].label[slot], "%g", a.lower + i * a.step);
        p->grid.y[i].pos = static_cast<s16_t>(p->height * i / (a.n > 0 ? a.n : 1));
    }
}

void fill_x(T_Hmi_Graph_Menu_picture* p, const T_Hmi_DB_data_descriptor& d1, time_t start, time_t period,
            const c8_t* label) {
    const time_t step = graph_tick_step(period);
    const time_t local = rtc_rrd_timestamp_to_bk5_timestamp(start);
    for (s16_t i = 0; i < HMI_GRAPH_NO_OF_X_TICKS && local + i * step <= local + period; i++) {
        format_local(local + i * step, step > 86399 ? "%d.%m.%Y" : "%R", p->grid.x[i].label,
                     sizeof p->grid.x[i].label);
        p->grid.x[i].pos = static_cast<s16_t>(p->width * i * step / period);
    }
    format_local(local, "%d.%m.%Y - %R", p->comment.left, sizeof p->comment.left);
    format_local(local + period, "%d.%m.%Y - %R", p->comment.right, sizeof p->comment.right);
    copy_text(p->comment.midle, sizeof p->comment.midle, label);
    for (s32_t k = 0; k < d1.ticks; k++) {
        p->data[k].x = static_cast<s16_t>((d1.ds[k].ts - start) * p->width / period);
    }
    p->datapoints = d1.ticks;
}

void fill_y_one(T_Hmi_Graph_Menu_picture* p, T_Hmi_item_id id, const T_Hmi_DB_data_descriptor& d) {
    double lo = NAN, hi = NAN;
    for (s32_t k = 0; k < d.ticks; k++) {
        for (double v : {d.ds[k].value, d.ds[k].min, d.ds[k].max}) {
            extend(&lo, &hi, v);
        }
    }
    if (std::isnan(lo) || std::isnan(hi)) {
        return;
    }
    const T_axis a = axis_of(id, lo, hi);
    label_ticks(p, a, 0);
    short_name(id, p->grid.y[a.n].label[0], sizeof p->grid.y[a.n].label[0]);
    for (s32_t k = 0; k < d.ticks; k++) {
        p->data[k].y[0] = on_scale(d.ds[k].value, a, p->height);
        p->data[k].y[1] = on_scale(d.ds[k].min, a, p->height);
        p->data[k].y[2] = on_scale(d.ds[k].max, a, p->height);
    }
}

void fill_y_two(T_Hmi_Graph_Menu_picture* p, const T_Hmi_item_id* ids, const T_Hmi_DB_data_descriptor& d1,
                const T_Hmi_DB_data_descriptor& d2) {
    const s32_t both = std::min(d1.ticks, d2.ticks);
    double lo1 = NAN, hi1 = NAN, lo2 = NAN, hi2 = NAN;
    for (s32_t k = 0; k < both; k++) {
        extend(&lo1, &hi1, d1.ds[k].value);
        extend(&lo2, &hi2, d2.ds[k].value);
    }
    if (std::isnan(lo1) || std::isnan(hi1) || std::isnan(lo2) || std::isnan(hi2)) {
        return;
    }
    T_axis a1 = axis_of(ids[0], lo1, hi1), a2 = axis_of(ids[1], lo2, hi2);
    widen(&a1, a2.n);
    widen(&a2, a1.n);
    label_ticks(p, a1, 0);
    label_ticks(p, a2, 1);
    short_name(ids[0], p->grid.y[a1.n].label[0], sizeof p->grid.y[a1.n].label[0]);
    short_name(ids[1], p->grid.y[a1.n].label[1], sizeof p->grid.y[a1.n].label[1]);
    for (s32_t k = 0; k < both; k++) {
        s16_t v0 = on_scale(d1.ds[k].value, a1, p->height);
        s16_t v1 = on_scale(d2.ds[k].value, a2, p->height);
        // Keeps two curves that lie on each other apart.
        if (k == 0 && v0 >= 0) {
            v0--;
        }
        if (v1 >= 0 && v1 == v0) {
            v1 += 5;
        }
        p->data[k].y[0] = v0;
        p->data[k].y[1] = v1;
    }
}

void fill_z(T_Hmi_Graph_Menu_picture* p, s16_t no_of_curves, const T_Hmi_DB_data_descriptor& d1) {
    static const c8_t* const c_labels[HMI_GRAPH_NO_OF_BANDS] = {"flow", "level", "dos.t.", ""};
    for (s16_t b = 0; b < (no_of_curves == 1 ? HMI_GRAPH_NO_OF_BANDS : 1); b++) {
        p->grid.z[b].mask = static_cast<s16_t>(1 << b);
        for (c8_t* l : {p->grid.z[b].label[0], p->grid.z[b].label[1]}) {
            copy_text(l, 25, c_labels[b]);
        }
    }
    for (s32_t k = 0; k < d1.ticks; k++) {
        p->data[k].z = static_cast<s16_t>(d1.ds[k].alert);
    }
}

} // namespace

err_code_t Hmi_Graph_Menu_fill_picture(s16_t session, const T_Hmi_item_id* p_curves, s16_t no_of_curves,
                                       time_t start, time_t period, const c8_t* label, time_t now,
                                       T_Hmi_Graph_Menu_picture* p) {
    T_graph_state* s = state_of(session);
    if (s == nullptr || p == nullptr || p_curves == nullptr || no_of_curves < 1 || no_of_curves > 2 || period <= 0) {
        return e_err_range;
    }
    *p = T_Hmi_Graph_Menu_picture{};
    p->type = no_of_curves;
    p->width = 600;
    p->height = 300;
    for (auto& x : p->grid.x) {
        x.pos = -1;
    }
    for (auto& y : p->grid.y) {
        y.pos = -1;
    }
    for (auto& z : p->grid.z) {
        z.mask = -1;
    }
    for (auto& d : p->data) {
        d.x = d.y[0] = d.y[1] = d.y[2] = d.z = -1;
    }
    static T_Hmi_DB_data_descriptor d1, d2; // large; the global lock serialises callers
    hmi_db_fetch_at(p_curves[0], start, period, now, &d1);
    if (no_of_curves == 2) {
        hmi_db_fetch_at(p_curves[1], start, period, now, &d2);
        fill_y_two(p, p_curves, d1, d2);
    } else {
        fill_y_one(p, p_curves[0], d1);
    }
    fill_x(p, d1, start, period, label);
    fill_z(p, no_of_curves, d1);
    s->now_is_in_graph = s->now_is_after_graph = FALSE;
    if (now > start + period) {
        s->now_is_after_graph = TRUE;
    } else if (now > start) {
        s->now_is_in_graph = TRUE;
    }
    return e_err_ok;
}
