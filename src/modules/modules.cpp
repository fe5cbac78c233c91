/*
 * Answers which plug-in module types are fitted by asking the I/O layer for a slot's type at the
 * moment of the call; nothing is cached here, so two calls can differ if a slot's type changes
 * between them. The public functions build on two small tests, one for a single slot and one that
 * scans the slots, and turn the result into boolean_t on the way out. Slot numbers start at 1, not
 * 0.
 */
#include "modules_if.h"

#include "Hmi_Ids_if.h"
#include "iop_data_if.h"

static bool modules_slot_holds(s16_t slot, E_iop_plugin module) {
    return iop_plugin_get_module_type(slot) == module;
}

static bool modules_any_slot_holds(E_iop_plugin module) {
    for (s16_t slot = 1; slot <= IOP_NO_OF_PLUGIN_SLOTS; slot++) {
        if (modules_slot_holds(slot, module)) {
            return true;
        }
    }
    return false;
}

static bool modules_slot_has_current_out(s16_t slot) {
    return modules_slot_holds(slot, e_iop_plugin_sa4_v1) || modules_slot_holds(slot, e_iop_plugin_sa4_v2);
}

static boolean_t to_boolean(bool b) {
    return b ? TRUE : FALSE;
}

boolean_t modules_rel4_present() {
    return to_boolean(modules_any_slot_holds(e_iop_plugin_rel4));
}
boolean_t modules_rel4_plus_1_present() {
    return to_boolean(modules_slot_holds(1, e_iop_plugin_rel4_plus));
}
boolean_t modules_rel4_plus_2_present() {
    return to_boolean(modules_slot_holds(2, e_iop_plugin_rel4_plus));
}
boolean_t modules_rel4_plus_3_present() {
    return to_boolean(modules_slot_holds(3, e_iop_plugin_rel4_plus));
}
boolean_t modules_sa4_present() {
    return to_boolean(modules_any_slot_holds(e_iop_plugin_sa4_v1) || modules_any_slot_holds(e_iop_plugin_sa4_v2));
}
boolean_t modules_ma_in2_present() {
    return to_boolean(modules_any_slot_holds(e_iop_plugin_ma_in2));
}

boolean_t modules_cond_present(T_Hmi_item_id* p_item) {
    // Indexed by slot - 1, so a module in slot 2 yields e_num_sig_plugin1. With a larger
    // IOP_NO_OF_PLUGIN_SLOTS the missing entries would be zero-initialised without a compile
    // error.
    constexpr T_Hmi_item_id c_signal_of_slot[IOP_NO_OF_PLUGIN_SLOTS] = {e_num_sig_plugin0, e_num_sig_plugin1,
                                                                      e_num_sig_plugin2};
    for (s16_t slot = 1; slot <= IOP_NO_OF_PLUGIN_SLOTS; slot++) {
        if (modules_slot_holds(slot, e_iop_plugin_cond)) {
            if (p_item != nullptr) {
                *p_item = c_signal_of_slot[slot - 1];
            }
            return TRUE;
        }
    }
    // The item is written on failure too, so a caller never reads a stale one; a null pointer asks
    // for presence only.
    if (p_item != nullptr) {
        *p_item = e_no_item;
    }
    return FALSE;
}

err_code_t modules_current_out_channel_available(s16_t channel, boolean_t* p_available) {
    bool available = false;
    if (channel >= 0 && channel <= 3) {
        available = modules_slot_has_current_out(1) || modules_slot_has_current_out(3);
    } else if (channel >= 4 && channel <= 7) {
        available = modules_slot_has_current_out(2);
    }
    // An out-of-range channel, such as -1 or 8, is reported as not available through the flag, not
    // through the return code.
    if (p_available != nullptr) {
        *p_available = to_boolean(available);
    }
    return e_err_ok;
}
