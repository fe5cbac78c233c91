/*
 * Keeps the table of web session slots and, in each slot, a ring of visited pages. The index names
 * the top entry: a push advances it and then writes, while a pop reads, frees the entry and steps
 * back. Removing a slot resets both before it ends the UI session of the same number.
 */
#include "cgi_session_if.h"

#include <cstring>

#include "Hmi_Session_if.h"

cgi_session_st cgi_session[CGI_SESSION_MAX];

namespace {

constexpr cgi_item_st c_free_entry = {-1, -1, 0};
constexpr int c_manual_dosing_first = e_menu_manual_dos_ph;
constexpr int c_manual_dosing_last = e_menu_pump_test_o2;

bool slot_ok(int slot) {
    return slot >= 0 && slot < CGI_SESSION_MAX;
}

// Wraps below zero: index 0 steps back to 9.
int step_back(int index) {
    return index == 0 ? CGI_HISTORY_MAX - 1 : index - 1;
}

} // namespace

err_code_t cgi_session_remove(int slot) {
    if (!slot_ok(slot)) {
        return e_err_range;
    }
    cgi_session_st& s = cgi_session[slot];
    std::memset(&s, 0, sizeof s);
    s.timeout = 0;
    s.info.remote = -1;
    s.stat = 0;
    // The zeroed entries would read as (0, 0, 0), not as free, so the ring is initialised again.
    cgi_session_history_stack_init(slot);
    return Hmi_Session_terminate(static_cast<s16_t>(slot));
}

void cgi_session_history_stack_init(int slot) {
    if (!slot_ok(slot)) {
        return;
    }
    for (cgi_item_st& e : cgi_session[slot].history.stack) {
        e = c_free_entry;
    }
    cgi_session[slot].history.index = 0;
}

void cgi_session_history_stack_get(int slot, cgi_item_st* p_item) {
    if (!slot_ok(slot)) {
        *p_item = c_free_entry;
        return;
    }
    const auto& h = cgi_session[slot].history;
    *p_item = h.stack[h.index];
}

int cgi_session_history_stack_push(int slot, int tid, int iid, int pid) {
    if (!slot_ok(slot)) {
        return -1;
    }
    auto& h = cgi_session[slot].history;
    // With 1050 on top, a push of 1049 returns to the entry beneath; the tid and pid passed are
    // not stored.
    if (iid >= c_manual_dosing_first && iid <= c_manual_dosing_last && h.stack[h.index].iid == iid + 1) {
        // Back from the running sub-page to its start page: the history does not grow.
        h.index = step_back(h.index);
        return h.index;
    }
    // From index 9 the next push lands on 0, so a full ring loses its oldest entry.
    h.index = (h.index + 1) % CGI_HISTORY_MAX;
    h.stack[h.index] = {tid, iid, pid};
    return h.index;
}

int cgi_session_history_stack_pop(int slot, cgi_item_st* p_item) {
    if (!slot_ok(slot)) {
        *p_item = c_free_entry;
        return -1;
    }
    auto& h = cgi_session[slot].history;
    *p_item = h.stack[h.index];
    T_Hmi_item first{};
    Hmi_get_first_menu(static_cast<s16_t>(slot), &first);
    // The page number is not compared, so the first menu stays whichever of its pages is on top.
    if (p_item->tid == first.type && p_item->iid == first.id) {
        return h.index;
    }
    const T_Hmi_item popped = {static_cast<T_Hmi_item_id>(p_item->iid),
                               static_cast<E_Hmi_item_type>(p_item->tid), e_param_class_no_parameter,
                               static_cast<s16_t>(p_item->pid)};
    Hmi_Session_set_popped_menu(static_cast<s16_t>(slot), &popped);
    h.stack[h.index] = c_free_entry;
    h.index = step_back(h.index);
    return h.index;
}
