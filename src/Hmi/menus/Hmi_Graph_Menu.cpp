/*
 * Keeps a time window and a curve selection for each session and turns the stored measurements of
 * that window into a scaled picture with axis labels. The menu descriptor picks the menu, limits
 * the selection to two curves and places the window; scrolling and going to a date move it. The
 * graph descriptor then counts requests down and, when a picture is due, rounds the start and
 * fills axes, curves and bands. It fails until a window has been placed, so the menu descriptor
 * comes first. The period label and the fetch buffers are shared by the sessions, so callers must
 * be serialised.
 */
#include "Hmi_Graph_Menu_if.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Config_if.h"
#include "Hmi_Database_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_Home_Menu_if.h"
#include "Hmi_Local_if.h"
#include "Hmi_Ids_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Menu_kind_tables.h"
#include "Hmi_Menu_text_if.h"
#include "Hmi_item_helpers.h"
#include "Hmi_menu_helpers.h"
#include "rtc_if.h"

namespace {

constexpr time_t c_recent = 300;        // a window must start before now - 5 min
constexpr time_t c_oldest = 31536000;   // and after now - 365 days
constexpr u16_t c_default_buttons = 3; // curves 1 and 2

T_graph_state graph_state[HMI_GRAPH_NO_OF_SESSIONS];
// One level per session: a second store replaces the first.
T_graph_state graph_state_backup[HMI_GRAPH_NO_OF_SESSIONS];

// Possible distances between time ticks, in seconds from one minute to 360 days. They must stay
// ascending, because graph_tick_step takes the first one that is large enough.
constexpr time_t c_spec[] = {60,     120,    300,    600,     900,     1200,    1800,    3600,    7200,
                             14400,  21600,  28800,  43200,   86400,   172800,  259200,  432000,  604800,
                             864000, 1296000, 2592000, 5184000, 7776000, 15552000, 31104000};

// Gives nullptr for a session outside the table, negative numbers included; callers must test for
// it before touching the state.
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
    // Stored as given, even with more than two bits set. The next menu descriptor trims it; a
    // picture requested before that fails if three shown curves are selected.
    s->button_state = state;
    // Ends the countdown, so the next picture request draws instead of answering that nothing is
    // due. The other calls that change the window do the same.
    s->time_till_update = 0;
    return e_err_ok;
}

err_code_t Hmi_Graph_Menu_place_window(s16_t session, time_t period, time_t now) {
    T_graph_state* s = state_of(session);
    if (s == nullptr) {
        return e_err_range;
    }
    s->period_time_t = period;
    // A kept start survives, except when now lay inside the last picture: then the window follows
    // now. The length is taken over in both cases, so a new scale applies to a kept start too.
    if (s->save_start != TRUE || s->now_is_in_graph == TRUE) {
        // Centres on now: with now at 100000 and a period of 3600 the window runs from 98200 to
        // 101800, its right half still empty.
        s->start_time_t = now - period / 2;
        s->is_scrolled_back = FALSE;
        s->save_start = TRUE;
    }
    s->time_till_update = 0;
    return e_err_ok;
}

// Left and right move by half a window, the fast types by a whole one. The time is a parameter so
// that the limits and the flag are worked out from a single reading of the clock.
err_code_t Hmi_Graph_Menu_scroll_at(s16_t session, E_Hmi_Graph_Menu_scroll_type type, time_t now) {
    T_graph_state* s = state_of(session);
    if (s == nullptr) {
        return e_err_range;
    }
    const time_t p = s->period_time_t;
    // Stays a whole window forward for a type the switch does not name, which is how fast right is
    // handled.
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
    // A move past either limit is dropped, not shortened. A one-hour window centred on now starts
    // at now - 1800; half a window right would start it at now itself, later than now - 300, so it
    // stays where it is.
    if (start < now - c_recent && start > now - c_oldest) {
        s->start_time_t = start;
    }
    // Back while now is no longer inside the window; a scroll into a window that holds now
    // follows now again.
    s->is_scrolled_back = now >= s->start_time_t + p ? TRUE : FALSE;
    s->time_till_update = 0;
    return e_err_ok;
}

err_code_t Hmi_Graph_Menu_scroll(s16_t session, E_Hmi_Graph_Menu_scroll_type type) {
    return Hmi_Graph_Menu_scroll_at(session, type, rtc_rrd_time());
}

// A date whose window would reach into the last 5 minutes shows now; one beyond a year
// back shows the oldest window there is. Today's date, as the date item gives it (its
// midnight less a minute), shows the window from 23:59 of the day before: the user asked
// for that day from its start. Only a time in the last 5 minutes centres on now.
err_code_t Hmi_Graph_Menu_go_to_date_at(s16_t session, time_t t_local, time_t now) {
    T_graph_state* s = state_of(session);
    if (s == nullptr) {
        return e_err_range;
    }
    // The date arrives in local time while the window and now are in database time, so it is
    // converted before it is compared.
    const time_t t = rtc_bk5_timestamp_to_rrd_timestamp(t_local);
    if (t >= now - c_recent) {
        s->start_time_t = now - s->period_time_t / 2;
    } else if (t <= now - c_oldest) {
        s->start_time_t = now - c_oldest;
    } else {
        s->start_time_t = t;
    }
    s->is_scrolled_back = now > s->start_time_t + s->period_time_t ? TRUE : FALSE;
    // These two flags together make Hmi_Graph_Menu_place_window keep the chosen date; with either
    // one the other way round, the next descriptor call would centre on now again.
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
    // The old start stays stored, but the next placing of the window ignores it and centres on
    // now.
    s->save_start = FALSE;
    return e_err_ok;
}

boolean_t Hmi_Graph_rebuild_needed(s16_t session) {
    const T_graph_state* s = state_of(session);
    // now_is_after_graph comes from the last picture drawn. A window the user scrolled back is
    // meant to lie in the past, so it asks for no rebuild.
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
    // The stored countdown belonged to an earlier picture; clearing it gets the restored window
    // drawn at the next request.
    s->time_till_update = 0;
    return e_err_ok;
}

// ---- Axis arithmetic ----

time_t graph_tick_step(time_t period) {
    // Aims at no more than about seven intervals. One hour gives 514, so the step becomes 600 and
    // the hour has six intervals; one day gives 12342 and thus 14400.
    const time_t want = period / 7;
    for (time_t step : c_spec) {
        if (step >= want) {
            return step;
        }
    }
    // Periods too long for the table get its largest step, and so more intervals.
    return c_spec[std::size(c_spec) - 1];
}

// Moves a start to a round local time so that the tick labels are round as well. The larger the
// step, the coarser the rounding: minutes, hour, midnight, Monday, first of the month. Fields may
// leave their normal range on the way, such as minute 60 or day 0, so rtc_mktime has to carry them
// over.
time_t graph_nice_timestamp(time_t start, time_t period) {
    const time_t step = graph_tick_step(period);
    const time_t local = rtc_rrd_timestamp_to_bk5_timestamp(start);
    // Rounding is done in local time; this difference, taken at the unrounded start, brings the
    // result back to database time.
    const time_t offset = start - local;
    struct tm t;
    rtc_timestamp_to_tm(local, &t);
    if (step > 2592000) {
        t.tm_mon += 1;
        t.tm_mday = 1;
        t.tm_hour = t.tm_min = 0;
    } else if (step > 604800) {
        // Goes back to the Monday of the same week, while the other branches go forward. tm_wday
        // counts from Sunday as 0, hence six days back for it; Wednesday, 3, goes back two.
        t.tm_mday -= t.tm_wday == 0 ? 6 : t.tm_wday - 1;
        t.tm_hour = t.tm_min = 0;
    } else if (step > 86400) {
        t.tm_mday += 1;
        t.tm_hour = t.tm_min = 0;
    } else if (step > 3600) {
        t.tm_hour += 1;
        t.tm_min = 0;
    } else {
        // The comparisons are strict, so a step of 600 rounds to 5 minutes, not 10. For steps up
        // to 300 only the seconds are cleared.
        const int m = step > 1800 ? 30 : step > 1200 ? 20 : step > 900 ? 15 : step > 600 ? 10 : step > 300 ? 5 : 0;
        if (m > 0) {
            // Goes to the next multiple even from an exact one: with m = 5, both 10:20 and 10:23
            // become 10:25.
            t.tm_min = (t.tm_min / m + 1) * m;
        }
    }
    t.tm_sec = 0;
    const time_t nice = rtc_mktime(&t);
    // A time that cannot be converted leaves the start unrounded.
    return nice < 0 ? start : nice + offset;
}

// Gives 1, 2, 5 or 10 times a power of ten near x. Rounded takes the nearer one, otherwise the
// next one not below x: 14 splits into 1.4 and 10, giving 10 rounded and 20 not rounded.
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
    // Widens the range by 3 percent of the values themselves, not of their distance; fabs makes
    // the limits move outwards for negative values too.
    const double low = lo - 0.03 * std::fabs(lo);
    const double high = hi + 0.03 * std::fabs(hi);
    const double range = high - low;
    double step = 1;
    // Tries fewer and fewer intervals until the step is coarse enough. For 7.0 to 7.4 and 7 ticks
    // the range is 0.832: 7 and 6 intervals give step 0.1, which needs 8.32 steps, and 5 gives
    // 0.2. The axis then starts at 6.6 and has 6 intervals, ending at 7.8. The 2.5 added to the
    // interval count makes up for rounding the lower limit down, so the upper limit still lies
    // above the data.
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

// An item's name for the axis: names longer than 4 characters are cut to their first 2.
void short_name(T_Hmi_item_id id, c8_t* dst, size_t size) {
    string_100_t name = "";
    Hmi_Num_get_name(id, name);
    // strlen counts bytes, so a name with multi-byte letters reaches the limit with fewer letters.
    if (std::strlen(name) > 4) {
        name[Basetypes_utf8_prefix(name, std::strlen(name), 2)] = '\0';
    }
    Basetypes_copy_text(dst, size, name);
}

void format_local(time_t local, const c8_t* format, c8_t* dst, size_t size) {
    struct tm t;
    rtc_timestamp_to_tm(local, &t);
    // strftime returns 0 when the text does not fit and leaves the buffer's contents undefined.
    if (strftime(dst, size, format, &t) == 0) {
        dst[0] = '\0';
    }
}

// Smallest span of an axis in the item's own unit, so that tiny changes of a steady value are not
// stretched over the full height.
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

// n counts intervals, so an axis has n + 1 tick lines, from lower at 0 to upper at n.
struct T_axis {
    double lower = 0, upper = 0, step = 0;
    s16_t n = 0;
};

T_axis axis_of(T_Hmi_item_id id, double lo, double hi) {
    const double r = min_range(id);
    if (hi - lo < r) {
        // Too narrow a range grows upwards from a low value of zero or more, and around its middle
        // when the low value is negative. For a minimum of 20, -10 to -4 becomes -17 to 3.
        if (lo < 0) {
            lo = (lo + hi - r) / 2;
        }
        hi = lo + r;
    }
    T_axis a;
    graph_nice_limits(lo, hi, 7, &a.lower, &a.upper, &a.step, &a.n);
    // Ticks run from 0 to n inclusive, so n must stay one below the size of the grid array.
    a.n = std::min<s16_t>(a.n, HMI_GRAPH_NO_OF_Y_TICKS - 1);
    return a;
}

// Adds steps above and below in turn, so the curve stays near the middle. From 4 to 6 intervals,
// one step goes on top (n is even), then one below. An axis that already has enough intervals is
// left alone.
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
    // -1 is the mark for a missing point, the same value the picture is preset with. The second
    // test also avoids a division by zero on an empty axis.
    if (std::isnan(v) || !(a.upper > a.lower)) {
        return -1;
    }
    // Counts from 0 at the lower limit to height at the upper one. On an axis from 6.6 to 7.8 with
    // height 300, the value 7.2 gives 150.
    return static_cast<s16_t>((v - a.lower) * (height / (a.upper - a.lower)) + 0.5);
}

// NaN stands for a gap in the data and is skipped. The limits start as NaN too, so the first real
// value sets both, and a limit still NaN at the end means there was no data.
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
    // Both ends count as ticks: one hour with step 600 gives seven, at 0, 100 and so on up to 600.
    // Labels use local time, while positions depend on the distance from the start alone.
    for (s16_t i = 0; i < HMI_GRAPH_NO_OF_X_TICKS && local + i * step <= local + period; i++) {
        // Steps of a day or more show the date, shorter ones the time of day.
        format_local(local + i * step, step > 86399 ? "%d.%m.%Y" : "%R", p->grid.x[i].label,
                     sizeof p->grid.x[i].label);
        p->grid.x[i].pos = static_cast<s16_t>(p->width * i * step / period);
    }
    format_local(local, "%d.%m.%Y - %R", p->comment.left, sizeof p->comment.left);
    format_local(local + period, "%d.%m.%Y - %R", p->comment.right, sizeof p->comment.right);
    Basetypes_copy_text(p->comment.midle, sizeof p->comment.midle, label);
    // The first curve's timestamps give the x positions, for the second curve as well, since
    // fill_y_two pairs the two by index.
    for (s32_t k = 0; k < d1.ticks; k++) {
        p->data[k].x = static_cast<s16_t>((d1.ds[k].ts - start) * p->width / period);
    }
    p->datapoints = d1.ticks;
}

void fill_y_one(T_Hmi_Graph_Menu_picture* p, T_Hmi_item_id id, const T_Hmi_DB_data_descriptor& d) {
    double lo = NAN, hi = NAN;
    for (s32_t k = 0; k < d.ticks; k++) {
        // The scale covers the minimum and maximum traces as well as the value, as the three are
        // drawn on the same axis.
        for (double v : {d.ds[k].value, d.ds[k].min, d.ds[k].max}) {
            extend(&lo, &hi, v);
        }
    }
    // Without data the points stay at -1 and the value axis gets no labels.
    if (std::isnan(lo) || std::isnan(hi)) {
        return;
    }
    const T_axis a = axis_of(id, lo, hi);
    label_ticks(p, a, 0);
    // The item's name replaces the number on the top tick, so this must follow label_ticks.
    short_name(id, p->grid.y[a.n].label[0], sizeof p->grid.y[a.n].label[0]);
    for (s32_t k = 0; k < d.ticks; k++) {
        p->data[k].y[0] = on_scale(d.ds[k].value, a, p->height);
        p->data[k].y[1] = on_scale(d.ds[k].min, a, p->height);
        p->data[k].y[2] = on_scale(d.ds[k].max, a, p->height);
    }
}

void fill_y_two(T_Hmi_Graph_Menu_picture* p, const T_Hmi_item_id* ids, const T_Hmi_DB_data_descriptor& d1,
                const T_Hmi_DB_data_descriptor& d2) {
    // The curves may have different lengths; points past the shorter one keep their preset -1.
    const s32_t both = std::min(d1.ticks, d2.ticks);
    double lo1 = NAN, hi1 = NAN, lo2 = NAN, hi2 = NAN;
    for (s32_t k = 0; k < both; k++) {
        extend(&lo1, &hi1, d1.ds[k].value);
        extend(&lo2, &hi2, d2.ds[k].value);
    }
    // If either curve has no data, neither is drawn.
    if (std::isnan(lo1) || std::isnan(hi1) || std::isnan(lo2) || std::isnan(hi2)) {
        return;
    }
    T_axis a1 = axis_of(ids[0], lo1, hi1), a2 = axis_of(ids[1], lo2, hi2);
    // The two axes share the tick lines, so they need the same number of intervals. One of the two
    // calls widens the shorter axis, the other then finds nothing to do. label_ticks sets the same
    // positions twice for that reason, and a1.n serves as the top tick of both.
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
    // A band is one bit of the alert word, with masks 1, 2, 4 and 8. With two curves just the
    // first band is set up, and the others keep mask -1.
    for (s16_t b = 0; b < (no_of_curves == 1 ? HMI_GRAPH_NO_OF_BANDS : 1); b++) {
        p->grid.z[b].mask = static_cast<s16_t>(1 << b);
        for (c8_t* l : {p->grid.z[b].label[0], p->grid.z[b].label[1]}) {
            // The label is a plain pointer here, so sizeof cannot give its size; 25 must not
            // exceed the label's array.
            Basetypes_copy_text(l, 25, c_labels[b]);
        }
    }
    // Alert bits come from the first curve's data, with two curves as well.
    for (s32_t k = 0; k < d1.ticks; k++) {
        p->data[k].z = static_cast<s16_t>(d1.ds[k].alert);
    }
}

} // namespace

err_code_t Hmi_Graph_Menu_fill_picture(s16_t session, const T_Hmi_item_id* p_curves, s16_t no_of_curves,
                                       time_t start, time_t period, const c8_t* label, time_t now,
                                       T_Hmi_Graph_Menu_picture* p) {
    T_graph_state* s = state_of(session);
    // The period must be positive because fill_x divides by it.
    if (s == nullptr || p == nullptr || p_curves == nullptr || no_of_curves < 1 || no_of_curves > 2 || period <= 0) {
        return e_err_range;
    }
    *p = T_Hmi_Graph_Menu_picture{};
    p->type = no_of_curves;
    p->width = 600;
    p->height = 300;
    for (auto& x : p->grid.x) {
        // -1 marks a tick, band or point as unused, whereas 0 would be a real position on the edge
        // of the picture.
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
    // Records where now lies relative to the window just drawn, for Hmi_Graph_Menu_place_window
    // and Hmi_Graph_rebuild_needed. Now exactly on the right edge still counts as inside; a window
    // lying wholly in the future sets neither flag.
    s->now_is_in_graph = s->now_is_after_graph = FALSE;
    if (now > start + period) {
        s->now_is_after_graph = TRUE;
    } else if (now > start) {
        s->now_is_in_graph = TRUE;
    }
    return e_err_ok;
}

// ---- The menus ----

namespace {

constexpr T_Hmi_item_id c_fallback = e_graph_menu_bk_cl_combined;
constexpr s16_t c_picture_every = 30; // picture requests between two computations
// Tells the caller that the picture was not computed; the other descriptor fields are filled.
constexpr err_code_t c_not_due = 7;
// Label of the period last read from the scale setting, shared by the sessions. It starts with the
// one hour that is also the default period.
string_25_t mid_string = "[1h]";

// Also replaces an unknown id by the fallback, so the caller's id and the returned row belong
// together.
const T_Graph_Menu_properties& row_of(T_Hmi_item_id* p_id) {
    return c_Graph_Menu[Hmi_row_or_fallback(graph_menu_get_index, p_id, c_fallback)];
}

bool is_single(T_Hmi_item_id id) {
    // Relies on the single-curve menus having consecutive ids.
    return id >= e_graph_menu_ph && id <= e_graph_menu_o2;
}

// The curve a single menu preselects on the combined menu of the device; 0 keeps the
// session's choice.
u16_t preselect(T_Hmi_item_id single, T_Hmi_item_id real) {
    const bool three = real == e_graph_menu_vr3_combined || real == e_graph_menu_vr3t_combined;
    switch (single) {
    case e_graph_menu_ph:
        return 1;
    case e_graph_menu_cl:
    case e_graph_menu_o2:
        return 2;
    case e_graph_menu_mv:
        return real == e_graph_menu_bk_cl_combined || real == e_graph_menu_bk_br_combined ? 2 : three ? 4 : 0;
    case e_graph_menu_t:
        return three ? 8 : 4;
    default:
        return 0;
    }
}

// Sets period and label together, as the label is printed under a picture of that length. An
// option missing from the table ends up as one hour.
void period_of_scale(time_t* p_period) {
    E_Hmi_Enum_value_id v = e_enum_val_scale_1h;
    Hmi_Enum_get_value_id(e_enum_graph_scale, &v);
    struct {
        E_Hmi_Enum_value_id value;
        time_t period;
        const c8_t* label;
    } static const c_scales[] = {{e_enum_val_scale_4h, 14400, "[4h]"},
                                 {e_enum_val_scale_12h, 43200, "[12h]"},
                                 {e_enum_val_scale_24h, 86400, "[24h]"},
                                 {e_enum_val_scale_1w, 604800, "[1 week]"}};
    *p_period = 3600;
    Basetypes_copy_text(mid_string, sizeof mid_string, "[1h]");
    for (const auto& s : c_scales) {
        if (s.value == v) {
            *p_period = s.period;
            Basetypes_copy_text(mid_string, sizeof mid_string, s.label);
        }
    }
}

} // namespace

// Keeps the two lowest set bits among the buttons present, since a picture takes at most two
// curves. With four buttons, 14 (bits 1, 2 and 3) becomes 6. If nothing is left, curves 1 and 2
// are chosen.
u16_t Hmi_Graph_normalise_buttons(u16_t state, u16_t no_of_buttons) {
    u16_t kept = 0;
    s16_t count = 0;
    for (u16_t i = 0; i < no_of_buttons && i < 16 && count < 2; i++) {
        if (state & (1u << i)) {
            kept = static_cast<u16_t>(kept | (1u << i));
            count++;
        }
    }
    return kept == 0 ? c_default_buttons : kept;
}

err_code_t graph_menu_get_index(T_Hmi_item_id id, s16_t* p_index) {
    return Hmi_row_in(id, e_graph_menu_bk_cl_combined, e_graph_menu_invalid, e_graph_menu_min, p_index);
}

err_code_t Hmi_Graph_Menu_check_validity(s16_t session_id, T_Hmi_item_id item_id, boolean_t* p_is_valid) {
    *p_is_valid = FALSE;
    return Hmi_row_validity(graph_menu_get_index, c_Graph_Menu, Config_check_condition_set, session_id, item_id,
                            p_is_valid);
}

err_code_t Hmi_Graph_Menu_get_name(T_Hmi_item_id item_id, c8_t* p_name) {
    s16_t index = Hmi_row_or_fallback(graph_menu_get_index, &item_id, c_fallback);
    Hmi_Local_copy_text(p_name, sizeof(string_100_t), c_Graph_Menu_name[index]);
    return e_err_ok;
}

err_code_t Hmi_Graph_Menu_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* p_html) {
    // Stays in place on the error return; a known id overwrites it.
    std::strcpy(p_html, "Error (Hmi_Graph_Menu_get_help_page)");
    s16_t index = 0;
    if (graph_menu_get_index(item_id, &index) != e_err_ok) {
        return e_err_range;
    }
    Hmi_Local_copy_text(p_html, sizeof(string_1000_t), c_Graph_Menu_help[index]);
    return e_err_ok;
}

err_code_t Hmi_Graph_Menu_get_code(T_Hmi_item_id, T_Hmi_item* p_item) {
    Hmi_Items_get_item(e_no_item, p_item);
    p_item->id = e_no_item;
    return e_err_ok;
}

// Finds the combined menu that applies to this device: the first one, in id order, whose condition
// set holds. This relies on the combined menus having consecutive ids.
T_Hmi_item_id graph_menu_id() {
    for (T_Hmi_item_id id = e_graph_menu_bk_cl_combined; id <= e_graph_menu_vr3t_combined; id++) {
        boolean_t ok = FALSE;
        if (Config_check_condition_set(0, &c_Graph_Menu[id - e_graph_menu_min].condition_set, &ok) == e_err_ok &&
            ok == TRUE) {
            return id;
        }
    }
    return c_fallback;
}

const c8_t* Hmi_Graph_Menu_period_label() {
    return mid_string;
}

err_code_t Hmi_Graph_Menu_get_descriptor_at(s16_t session_id, T_Hmi_item_id item_id, time_t now,
                                            T_Hmi_Graph_Menu_descriptor* p) {
    T_graph_state* s = state_of(session_id);
    if (s == nullptr || p == nullptr) {
        return e_err_range;
    }
    *p = T_Hmi_Graph_Menu_descriptor{};
    T_Hmi_item_id asked = item_id;
    // Called for its effect on asked, which becomes the fallback menu if it was unknown.
    row_of(&asked);
    // A single-curve menu is shown through the device's combined menu: buttons, context menu and
    // item come from there, the name from the menu asked for.
    const T_Hmi_item_id real = is_single(asked) ? graph_menu_id() : asked;
    T_Hmi_item_id real_id = real;
    const T_Graph_Menu_properties& r = row_of(&real_id);
    Hmi_Items_get_item(real_id, &p->this_);
    Hmi_Items_get_item(r.context_menu_id, &p->context_menu);
    p->zoom_menu = T_Hmi_item{e_enum_graph_scale, e_item_type_enum_input, e_param_class_no_parameter, 0};
    p->date_menu = T_Hmi_item{e_date_graph_go_to_date, e_item_type_date_input, e_param_class_no_parameter, 0};
    p->no_of_graph_buttons = static_cast<u16_t>(r.no_of_graph_buttons);
    if (is_single(asked)) {
        // Runs at each descriptor call for a single menu, so its curve replaces what the user last
        // chose; a mask of 0 leaves the choice alone.
        if (const u16_t pre = preselect(asked, real_id); pre != 0) {
            s->button_state = pre;
        }
    }
    Hmi_Graph_Menu_get_name(asked, p->name);
    for (s16_t i = 0; i < HMI_GRAPH_NO_OF_BUTTONS; i++) {
        if (r.graph_var_id[i] != e_no_item) {
            short_name(r.graph_var_id[i], p->graph_button_label[i], sizeof p->graph_button_label[i]);
        }
    }
    // Needs the preselection and the button count from above. The result is stored back so that
    // the picture shows the same curves the page marks as selected.
    s->button_state = Hmi_Graph_normalise_buttons(s->button_state, p->no_of_graph_buttons);
    p->graph_button_state = s->button_state;
    time_t period = 3600;
    period_of_scale(&period);
    return Hmi_Graph_Menu_place_window(session_id, period, now);
}

err_code_t Hmi_Graph_Menu_get_descriptor(s16_t session_id, T_Hmi_item_id item_id, T_Hmi_Graph_Menu_descriptor* p) {
    return Hmi_Graph_Menu_get_descriptor_at(session_id, item_id, rtc_rrd_time(), p);
}

err_code_t Hmi_Graph_Menu_get_graph_descriptor_at(s16_t session_id, T_Hmi_item_id item_id, time_t now,
                                                  T_Hmi_Graph_Menu_graph_descriptor* p) {
    T_graph_state* s = state_of(session_id);
    // A start of 0 means no window has been placed for this session yet.
    if (s == nullptr || p == nullptr || s->start_time_t == 0) {
        return e_err_failure;
    }
    // The button bits are read against this row, so item_id should be the one the menu descriptor
    // returned in this_, whose row the selection was trimmed to.
    const T_Graph_Menu_properties& r = row_of(&item_id);
    p->this_ = T_Hmi_item{item_id, e_item_type_graph, e_param_class_no_parameter, 0};
    Basetypes_copy_text(p->file, sizeof p->file, r.filename);
    p->update_cycle_in_ms = r.update_cycle_in_ms;
    p->graph1_colour = e_colour_yellow;
    p->graph2_colour = e_colour_green;
    p->alarm_limit_colour = e_colour_red;
    p->on_off_colour = e_colour_white;
    // After a picture the counter stands at 30: the next 29 requests return c_not_due and leave
    // the picture untouched, the 30th draws again.
    if (--s->time_till_update > 0) {
        return c_not_due;
    }
    s->time_till_update = c_picture_every;
    T_Hmi_item_id curves[2];
    s16_t n = 0;
    for (s16_t i = 0; i < HMI_GRAPH_NO_OF_BUTTONS; i++) {
        if (r.graph_var_id[i] != e_no_item && (s->button_state & (1u << i)) != 0) {
            // There is room for two curves, so a third selected one is refused before it is
            // written.
            if (n == 2) {
                return e_err_failure;
            }
            curves[n++] = r.graph_var_id[i];
        }
    }
    if (n == 0) {
        return e_err_failure;
    }
    // The rounded start is used for drawing and not stored, so repeated pictures and scrolling do
    // not drift. A one-hour window stored from 10:23 is drawn from 10:25 to 11:25.
    const time_t shown = graph_nice_timestamp(s->start_time_t, s->period_time_t);
    return Hmi_Graph_Menu_fill_picture(session_id, curves, n, shown, s->period_time_t, mid_string, now,
                                       &p->picture);
}

err_code_t Hmi_Graph_Menu_get_graph_descriptor(s16_t session_id, T_Hmi_item_id item_id,
                                               T_Hmi_Graph_Menu_graph_descriptor* p) {
    return Hmi_Graph_Menu_get_graph_descriptor_at(session_id, item_id, rtc_rrd_time(), p);
}

const T_Hmi_kind_ops c_Hmi_Graph_Menu_kind_ops =
    Hmi_menu_kind_ops<Hmi_Graph_Menu_check_validity, Hmi_Graph_Menu_get_name>();
