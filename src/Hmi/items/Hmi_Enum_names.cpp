// Enumeration items: names, option names, short texts, option lists and descriptors.
//
// Generic options read as the device's own objects (users, e-mail addresses, images, inputs,
// outputs); the tables below say which value or item takes which decoration.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "bg_image_if.h"
#include "syscfg_if.h"
#include "Config_if.h"
#include "Hmi_Enum_if.h"
#include "Hmi_item_access_if.h"
#include "Hmi_Enum_tables.h"
#include "Hmi_Enum_texts.h"
#include "Hmi_Local_if.h"
#include "Hmi_Login_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_Session_if.h"
#include "Hmi_Standard_Menu_if.h"
#include "Hmi_Text_if.h"
#include "Hmi_item_helpers.h"
#include "alarm_if.h"
#include "current_out_if.h"
#include "modules_if.h"
#include "switchout_if.h"

namespace {

// Size of every name buffer in this module. The functions get a bare pointer and write up to this
// many bytes, so a caller has to pass at least a string_100_t.
constexpr size_t c_name = sizeof(string_100_t);

// ---- Neighbours -----------------------------------------------------------------------------
// A text that cannot be read (an item not in the data yet) reads empty, never as its error text.
err_code_t text_or_empty(T_Hmi_item_id id, c8_t* p) {
    const err_code_t rc = Hmi_Text_get_value(id, p);
    if (rc != e_err_ok)
        p[0] = '\0';
    return rc;
}
// The handle starts zeroed, so a session whose menu cannot be read yields identifier 0, which
// matches no quick-button menu.
T_Hmi_item_id session_menu(s16_t session) {
    T_Hmi_item menu{};
    Hmi_Session_get_current_menu(session, &menu);
    return menu.id;
}
// The oxygen plan sets its remaining time at its start; 0 until then.
s16_t zero() {
    return 0;
}
void set_name(E_Hmi_Enum_value_id set, c8_t* p, boolean_t with_medium) {
    syscfg_get_name(set, p, with_medium);
}
// The entries are matched to the members of T_Hmi_Enum_name_links by position alone. Several
// neighbours share a signature, so swapping two of them would compile and give wrong masks or
// names.
constexpr T_Hmi_Enum_name_links c_default_links = {alarm_getDelayTime,
                                                   zero,
                                                   Hmi_User_get_name,
                                                   Hmi_User_get_enable_mask,
                                                   Hmi_User_get_enable_mask_from_1_up_to_current_level,
                                                   Hmi_User_get_enable_mask_from_0_up_to_current_level,
                                                   text_or_empty,
                                                   set_name,
                                                   syscfg_get_dest_enable_mask,
                                                   syscfg_get_src_enable_mask,
                                                   syscfg_get_delete_enable_mask,
                                                   bg_image_get_filename,
                                                   switchout_output_allocated,
                                                   current_out_get_channel_mask,
                                                   Hmi_Standard_Menu_get_name,
                                                   session_menu,
                                                   modules_rel4_present,
                                                   modules_rel4_plus_1_present,
                                                   modules_rel4_plus_2_present,
                                                   modules_rel4_plus_3_present};
// Working copy that the functions below call through. Hmi_Enum_set_name_links changes it at run
// time, so a pointer taken from it must not be kept between calls.
T_Hmi_Enum_name_links s_links = c_default_links;

// ---- Tables ---------------------------------------------------------------------------------

constexpr T_Hmi_item_id c_output_types[] = {7546, 7548, 7550, 7552, 7616, 7618, 7620, 7622, 7624, 7626, 7557};
constexpr T_Hmi_item_id c_type_current_out = 7560;

// The range includes both ends. Bit i of the mask stands for option i of the item's type.
struct T_fixed_mask {
    T_Hmi_item_id first, last;
    b32_t mask;
};
// Mask 11 is binary 1011: options 0, 1 and 3 can be chosen and option 2 cannot. Mask 2 leaves only
// option 1, and mask 3 leaves options 0 and 1.
constexpr T_fixed_mask c_fixed_mask[] = {{e_enum_t1_sensor, e_enum_t3_sensor, 11},
                                         {e_enum_eco_mode, e_enum_eco_mode, 1},
                                         {e_enum_event_filter, e_enum_event_filter, 1},
                                         {e_enum_salt_output, e_enum_salt_output, 1},
                                         {e_enum_event_filter_modules, e_enum_event_filter_modules, 1},
                                         {e_enum_salt_active, e_enum_salt_active, 2},
                                         {e_enum_intelligent_dos_alarm, e_enum_intelligent_dos_alarm, 2},
                                         {e_enum_salt_mode, e_enum_salt_mode, 3},
                                         {e_enum_t_input_main, e_enum_t_input_main, 3},
                                         {e_enum_graph_email_cycle, e_enum_graph_email_cycle, 1}};

// An item can hold several roles in separate rows, so both fields have to match. Null means that
// the item does not have this role.
const T_Enum_item_role* role_of(T_Hmi_item_id id, E_Enum_item_role role) {
    for (const T_Enum_item_role& r : c_Enum_item_role) {
        if (r.id == id && r.role == role)
            return &r;
    }
    return nullptr;
}

// dst must already hold a terminated text in a buffer of c_name bytes. What does not fit is cut
// off, and the result stays terminated.
void append(c8_t* dst, const c8_t* text) {
    size_t n = strlen(dst);
    snprintf(dst + n, c_name - n, "%s", text);
}

void output_text(s16_t output, c8_t* dst) {
    dst[0] = '\0';
    // Outputs count from 1 and the table from 0: output 1 reads entry 0, output 10 entry 9. Any
    // other number leaves the text empty.
    if (output >= 1 && output <= 10)
        s_links.get_text(c_Hmi_output_name_text[output - 1], dst);
}

void unit_of(T_Hmi_item_id num, c8_t* unit) {
    // Emptied first because the result of the call is dropped; without a unit the number then
    // stands alone.
    unit[0] = '\0';
    Hmi_Num_get_unit(num, unit);
}

// The current value of an item, or e_enum_val_null.
E_Hmi_Enum_value_id current_value(T_Hmi_item_id item) {
    return hmi_item::choice(item);
}

// Indexes the table without a check, so the caller must have made sure that value is a real option
// identifier, 7000 being the table's base.
void base_name(E_Hmi_Enum_value_id value, c8_t* name) {
    Hmi_Local_copy_text(name, c_name, c_Enum_value_name[value - 7000]);
}

// Takes the plain option name in name and replaces it with live data for the values listed here;
// any other value keeps its name. The precision in each format cuts the inserted text so that the
// fixed part still fits.
void decorate_value(E_Hmi_Enum_value_id v, c8_t* name) {
    // The copy is needed twice: snprintf must not read from the buffer it writes to, and the last
    // step falls back to it when a live text turns out empty.
    string_100_t base, text, unit;
    snprintf(base, sizeof base, "%s", name);
    if (v == e_enum_val_delay) {
        unit_of(e_num_al_delay_time, unit);
        snprintf(name, c_name, "%d %.49s", s_links.alarm_getDelayTime(), unit);
    } else if (v == e_enum_val_dosing || v == e_enum_val_manual_dosing) {
        unit_of(e_num_o2_remaining_time, unit);
        snprintf(name, c_name, "%d %.49s", s_links.o2_getRemainingTime(), unit);
    } else if (v >= e_enum_val_user_1 && v <= e_enum_val_user_5) {
        s_links.user_get_name(v, name);
    } else if (v == e_enum_val_x1 || v == e_enum_val_x2 || v == e_enum_val_x3) {
        // The amount is in tenths, so with amount 25 the double dose gives 2 * 25 / 10.0 and reads
        // 5.0. The division is done in floating point to keep the decimal.
        int times = v == e_enum_val_x1 ? 1 : v == e_enum_val_x2 ? 2 : 3;
        s16_t amount = 0;
        u16_t decimals = 0;
        Hmi_Num_get_value(e_num_o2_amount, &amount, &decimals);
        unit_of(e_num_o2_manual_dos_amount, unit);
        snprintf(name, c_name, "%.50s (%.1f %.30s)", base, times * amount / 10.0, unit);
    } else if (v >= e_enum_val_bg_7 && v <= e_enum_val_bg_9) {
        // Relies on the three options and the three image texts being numbered in the same order
        // without gaps, since the offset is carried over. The user images, e-mail addresses and
        // inputs below do the same.
        s_links.get_text(static_cast<T_Hmi_item_id>(e_text_my_image_1 + (v - e_enum_val_bg_7)), name);
    } else if (v >= e_enum_val_user_image_1 && v <= e_enum_val_user_image_3) {
        s_links.get_text(static_cast<T_Hmi_item_id>(e_text_my_image_1 + (v - e_enum_val_user_image_1)), name);
    } else if (v >= e_enum_val_email_1 && v <= e_enum_val_email_3) {
        s_links.get_text(static_cast<T_Hmi_item_id>(e_text_email_address_1 + (v - e_enum_val_email_1)), name);
    } else if (v >= e_enum_val_in1 && v <= e_enum_val_in4) {
        s_links.get_text(static_cast<T_Hmi_item_id>(e_text_in1_name + (v - e_enum_val_in1)), text);
        snprintf(name, c_name, "IN %d: %.80s", v - e_enum_val_in1 + 1, text);
    } else if (v >= e_enum_val_t1_input && v <= e_enum_val_t3_input) {
        int k = v - e_enum_val_t1_input;
        // The input is named after the function assigned to it, found at the same offset k from
        // the T1 function item.
        E_Hmi_Enum_value_id f = current_value(static_cast<T_Hmi_item_id>(e_enum_t1_function + k));
        // The bounds guard the table access in base_name. The plain name is used on purpose: the
        // full one would enter decorate_value again from inside itself.
        if (f > 7000 && f < e_enum_val_null) {
            base_name(f, text);
            snprintf(name, c_name, "T%d: %.80s", k + 1, text);
        } else {
            snprintf(name, c_name, "T%d", k + 1);
        }
    } else if ((v >= e_enum_val_sys_config_1 && v <= e_enum_val_sys_config_3) ||
               (v >= e_enum_val_sys_config_usb_1 && v <= e_enum_val_sys_config_usb_3)) {
        s_links.syscfg_get_name(v, name, TRUE);
    } else if (v >= e_enum_val_out15 && v <= e_enum_val_out18) {
        // The four options are shown as OUT5 to OUT8, the first one being 0 + 5. Without the
        // module the option keeps its plain name.
        if (s_links.rel4_present())
            snprintf(name, c_name, "OUT%d [REL4]", v - e_enum_val_out15 + 5);
    } else if (v >= e_enum_val_usb_image_1 && v <= e_enum_val_usb_image_12) {
        // The file list counts from 0, so option 1 asks for entry 0.
        s_links.bg_image_get_filename(static_cast<s16_t>(v - e_enum_val_usb_image_1), name);
    } else if (v >= e_enum_val_universal_1 && v <= e_enum_val_universal_10) {
        int k = v - e_enum_val_universal_1 + 1;
        output_text(static_cast<s16_t>(k), text);
        snprintf(name, c_name, "%d: %.80s", k, text);
    }
    // A live text not set yet (no address entered, no image on the stick) leaves the option its
    // own name, never a blank button.
    if (name[0] == '\0') {
        snprintf(name, c_name, "%s", base);
    }
}

// Name of option i of the item's type, with the output-program decoration of step 1.
err_code_t option_name(T_Hmi_item_id item, E_Hmi_Enum_type_id type, int i, bool first, c8_t* name) {
    // Turns the option's position in its type into a value identifier and then into a name. Only
    // the first selected option may take the output's name, so a list of several options does not
    // repeat it.
    E_Hmi_Enum_value_id v{};
    err_code_t rc = enum_type_index_to_value_id(type, static_cast<u16_t>(i), &v);
    if (rc == e_err_ok)
        rc = Hmi_Enum_value_get_name(v, name);
    if (rc != e_err_ok || !first)
        return rc;
    const T_Enum_item_role* r = role_of(item, e_enum_role_program_condition);
    T_Hmi_item_id label = e_no_item;
    if (v == e_enum_val_switch_on)
        label = e_label_on;
    if (v == e_enum_val_switch_off)
        label = e_label_off;
    if (v == e_enum_val_switch_auto)
        label = e_label_auto;
    // Reached with a label only for on, off and auto. The text becomes the output's name and the
    // label, at most 60 + 1 + 38 = 99 characters.
    if (r && label != e_no_item) {
        string_100_t out, text;
        output_text(r->output, out);
        Hmi_Label_get_label(label, text);
        snprintf(name, c_name, "%.60s %.38s", out, text);
    }
    return e_err_ok;
}

// Limit of a temperature condition; the sign is written once so that -0.5 reads "-0.5".
void limit_text(s16_t tenths, c8_t* text) {
    // Widened to int before abs, because the magnitude of -32768 does not fit into 16 bits. For -5
    // the parts are 0 and 5, and the sign has to come from tenths because 0 carries none.
    int a = std::abs(static_cast<int>(tenths));
    // The literal is split before the C because a hex escape takes in every hex digit that
    // follows, and C is one. The two bytes are the degree sign in UTF-8.
    snprintf(text, c_name,
             "%s%d.%1d \xC2\xB0"
             "C",
             tenths < 0 ? "-" : "", a / 10, a % 10);
}

void value_name_of(T_Hmi_item_id item, c8_t* name) {
    name[0] = '\0';
    E_Hmi_Enum_value_id v = current_value(item);
    // Both ends are excluded, so an item without a current value gives an empty text instead of an
    // error.
    if (v > 7000 && v < e_enum_val_null)
        Hmi_Enum_value_get_name(v, name);
}

// Replaces the name only if the item is the action of a temperature program; otherwise name stays
// as the caller filled it. The result is the measured input, the row's middle text and the limit.
void temperature_name(T_Hmi_item_id id, c8_t* name) {
    for (const S_temp_program_properties& t : c_temp_program_properties) {
        if (t.t_action_id != id)
            continue;
        string_100_t input, limit;
        value_name_of(t.t_input_id, input);
        // A fixed limit is a number and is printed as a temperature. With any other limit type the
        // measured input is compared with a second input, whose name is shown instead.
        if (current_value(t.t_limit_type_id) == e_enum_val_t_fixed_limit) {
            s16_t tenths = 0;
            u16_t decimals = 0;
            Hmi_Num_get_value(t.t_limit_id, &tenths, &decimals);
            limit_text(tenths, limit);
        } else {
            value_name_of(t.t_limit_input_id, limit);
        }
        snprintf(name, c_name, "%.45s%s%.40s :", input, t.mid_text, limit);
    }
}

// Builds the left side of a program line, "source state =>", for the main item of a program. Items
// that are not in the table keep their name.
void program_action_name(T_Hmi_item_id id, c8_t* name) {
    for (const S_program_name_properties& p : c_program_name_properties) {
        if (p.main_item_enum_id != id)
            continue;
        E_Hmi_Enum_value_id type = current_value(p.program_type_enum_id);
        // Pairs each program type with the place its source is found. Switch, output and logic
        // link lead to items in which the user chose the source; the last three may name the
        // option directly.
        const std::pair<T_Hmi_item_id, T_Hmi_item_id> c_sources[] = {
            {e_enum_val_switch, p.input_enum_id},
            {e_enum_val_output, p.output_enum_id},
            {e_enum_val_prog_logic_link, p.other_universal_output_enum_id},
            {e_enum_val_overflow, p.overflow_enum_val_id},
            {e_enum_val_dry_run, p.dry_run_enum_val_id},
            {e_enum_val_backwash, p.backwash_enum_val_id}};
        T_Hmi_item_id source = e_no_item;
        for (const auto& [t, src] : c_sources) {
            if (t == type)
                source = src;
        }
        // With no type chosen, or one that has no source here, the plain item name stays.
        if (source == e_no_item)
            return;
        T_Hmi_item item{};
        Hmi_Items_get_item(source, &item);
        // source is taken as an option identifier at first. Only if the registry knows it as an
        // enumeration item is it replaced by that item's current choice.
        E_Hmi_Enum_value_id v = static_cast<E_Hmi_Enum_value_id>(source);
        if (item.type == e_item_type_enum_1 || item.type == e_item_type_enum_x)
            v = current_value(source);
        string_100_t option = "", label = "";
        if (v > 7000 && v < e_enum_val_null)
            Hmi_Enum_value_get_name(v, option);
        Hmi_Label_get_label(p.on_off_label_id, label);
        snprintf(name, c_name, "%.60s %.30s =>", option, label);
    }
}

bool quick_button_menu(T_Hmi_item_id menu) {
    return menu == e_menu_mode_quick_buttons || menu == e_menu_context_quick_buttons;
}

// Columns 0 and 1 are the items of a button in the mode menu and in the context menu; column 2 is
// the menu whose name both of them show.
constexpr T_Hmi_item_id c_quick_menu[][3] = {
    {e_enum_pump_mode_menu, e_enum_pump_buttons_in_context_menu, e_menu_filter_pump},
    {e_enum_heating_mode_menu, e_enum_heating_buttons_in_context_menu, e_menu_heating},
    {e_enum_solar_mode_menu, e_enum_solar_buttons_in_context_menu, e_menu_solar_heating}};

void quick_button_name(s16_t session, T_Hmi_item_id id, c8_t* name) {
    // The same items also appear on ordinary pages, where they have to keep their own names, so
    // the session's current menu decides.
    if (!quick_button_menu(s_links.current_menu(session)))
        return;
    // The output's name takes precedence over the menu names below, which are not looked at for
    // such an item.
    if (const T_Enum_item_role* r = role_of(id, e_enum_role_quick_button)) {
        output_text(r->output, name);
        return;
    }
    for (const auto& q : c_quick_menu) {
        string_100_t menu_name;
        // The menu name is fetched only for a matching row, and a failed fetch leaves the item's
        // own name in place.
        if ((q[0] == id || q[1] == id) &&
            s_links.standard_menu_get_name(session, q[2], menu_name, TRUE) == e_err_ok)
            snprintf(name, c_name, "%s", menu_name);
    }
}

// ---- Descriptor parts -----------------------------------------------------------------------
b32_t relay_mask(E_Hmi_Enum_type_id type, bool only_free) {
    // Bit 0 stays set whatever is fitted, so a function can be left without a relay.
    b32_t mask = 1; // "none"
    bool ext1 = s_links.rel4_present() || s_links.rel4_plus_1_present();
    for (int i = 1; i < 21; ++i) {
        // Options 1 to 8 need no module; 9 to 12, 13 to 16 and 17 to 20 each depend on their own.
        // With no module the mask is 0x1FF, with the first extension 0x1FFF, with all of them
        // 0x1FFFFF.
        bool present = i <= 8 || (i <= 12 && ext1) || (i <= 16 && i >= 13 && s_links.rel4_plus_2_present()) ||
                       (i >= 17 && s_links.rel4_plus_3_present());
        bool free = true;
        if (only_free) {
            E_Hmi_Enum_value_id relay = e_enum_val_null;
            enum_type_index_to_value_id(type, static_cast<u16_t>(i), &relay);
            boolean_t taken = FALSE;
            // taken starts as FALSE, so a relay whose state cannot be read counts as free.
            s_links.switchout_output_allocated(relay, &taken);
            free = !taken;
        }
        if (present && free)
            mask |= b32_t{1} << i;
    }
    return mask;
}

// The present relays a function claims in the switch-output cycle, besides the item's own choice.
b32_t taken_relays(E_Hmi_Enum_type_id type, b32_t value) {
    // Present but not free, less the item's own choice. With relays 1 to 8 present, 3 and 5
    // claimed and 3 chosen here: 0x1FF & ~0x1D7 & ~0x08 gives 0x20, relay 5 only. Bit 0 is in both
    // masks, so "none" does not show up as taken.
    return relay_mask(type, false) & ~relay_mask(type, true) & ~value;
}

bool fixed_mask(T_Hmi_item_id id);

// An item that assigns a relay to its function (not one that only reads a relay's state).
bool assigns_relay(T_Hmi_item_id id, E_Hmi_Enum_type_id type) {
    // These items may use a relay type too, but their masks are settled by other rules in
    // enable_mask, so the relay claims of other functions must not limit them.
    if (fixed_mask(id) || role_of(id, e_enum_role_output_choice) || role_of(id, e_enum_role_program_type))
        return false;
    for (T_Hmi_item_id t : c_output_types) {
        if (t == type)
            return true;
    }
    return false;
}

b32_t program_type_mask() {
    // Options 0 to 10. If the e_c_clt condition fails, option 4 is dropped and 0x7EF remains; if
    // e_c_cl fails as well, option 5 goes too and 0x7CF remains.
    b32_t mask = 0x7FF;
    if (!Config_check_condition(0, e_c_clt))
        mask &= ~(b32_t{1} << 4);
    if (!Config_check_condition(0, e_c_cl))
        mask &= ~(b32_t{1} << 5);
    return mask;
}

bool fixed_mask(T_Hmi_item_id id) {
    for (const T_fixed_mask& f : c_fixed_mask) {
        if (id >= f.first && id <= f.last)
            return true;
    }
    return false;
}

// Decides which options can be chosen, bit i for option i. The rules run from the most specific to
// the general and the first match returns, so moving one changes the result for items that fit
// several. value is the item's present choice.
b32_t enable_mask(s16_t session, T_Hmi_item_id id, E_Hmi_Enum_type_id type, b32_t value) {
    for (const T_fixed_mask& f : c_fixed_mask) {
        if (id >= f.first && id <= f.last)
            return f.mask;
    }
    if (id == e_enum_language)
        return Hmi_Local_offered_languages();
    // An item that only refers to a relay may name any present one, claimed or not.
    if (role_of(id, e_enum_role_output_choice))
        return relay_mask(type, false);
    if (role_of(id, e_enum_role_program_type))
        return program_type_mask();
    // Starts with every bit set, so a user link that leaves the mask alone locks nothing.
    b32_t mask = 0xFFFFFFFFu;
    E_Hmi_Enum_value_id new_user{};
    if (id >= e_enum_user_1 && id <= e_enum_user_5) {
        s_links.user_enable_mask(session, &mask, &new_user);
        return mask;
    }
    // The fifth level is compared on its own, so it need not be numbered directly after the other
    // four. The remote levels below are treated alike, with a mask that starts at level 0.
    if ((id >= e_enum_user_level_1 && id <= e_enum_user_level_4) || id == e_enum_user_level_5) {
        s_links.user_mask_from_1_to_current(session, &mask);
        return mask;
    }
    if ((id >= e_enum_remote_user_1_level && id <= e_enum_remote_user_4_level) ||
        id == e_enum_remote_user_5_level) {
        s_links.user_mask_from_0_to_current(session, &mask);
        return mask;
    }
    if (id == e_enum_select_image_on_usb) {
        // Only the images the last listing found can be chosen.
        mask = 0;
        for (s16_t k = 0; k < 12; k++) {
            string_100_t file = "";
            // Bit k is list entry k, in the order decorate_value uses for the option names. With
            // files in entries 0 and 2 the mask is 5; with no files nothing can be chosen.
            if (s_links.bg_image_get_filename(k, file) == e_err_ok && file[0] != '\0')
                mask |= 1u << k;
        }
        return mask;
    }
    // Built on each call and not static, because the links can be replaced at run time and a
    // static table would go on calling the old ones.
    const std::pair<T_Hmi_item_id, err_code_t (*)(b32_t*)> c_syscfg[] = {
        {e_enum_sys_config_dest, s_links.syscfg_get_dest_enable_mask},
        {e_enum_sys_config_src, s_links.syscfg_get_src_enable_mask},
        {e_enum_sys_config_delete, s_links.syscfg_get_delete_enable_mask}};
    for (const auto& [item, get] : c_syscfg) {
        if (item == id) {
            get(&mask);
            return mask;
        }
    }
    // The present choice stays selectable, or the page could not show what is set.
    if (assigns_relay(id, type))
        return (relay_mask(type, false) & ~taken_relays(type, value)) | value;
    if (type == c_type_current_out) {
        // Starts from 0 here, so if the channel mask cannot be read only the present choice
        // remains selectable.
        mask = 0;
        s_links.current_out_get_channel_mask(&mask);
        return mask | value;
    }
    return 0xFFFFFFFFu;
}

// Returns the default as option bits. The table supplies it per default set, and the controller
// type can overrule it for the hose and pH product items.
b32_t default_of(T_Hmi_item_id id, const T_Enum& row, E_Hmi_Enum_type_id type) {
    u16_t set = 0;
    Hmi_Local_get_default_set(&set);
    // The guard keeps the index within ten columns; a higher set number uses column 0.
    T_Hmi_item_id v = row.default_value[set < 10 ? set : 0];
    // ct is preset to the null value, so with an unreadable controller type neither special case
    // below matches a type.
    E_Hmi_Enum_value_id module{}, ct = e_enum_val_null;
    Hmi_get_controller_type(&module, &ct);
    if ((id == e_enum_ph_hose_cfg || id == e_enum_cl_hose_cfg) && set == 3 && ct == e_enum_val_bk_pro)
        v = e_enum_val_3l;
    if (id == e_enum_ph_product) {
        bool base = ct == e_enum_val_bk_o2 || ct == e_enum_val_bk_cl || ct == e_enum_val_bk_br;
        bool pro = ct == e_enum_val_bk_pro || ct == e_enum_val_bk_pro_klov;
        // The table's entry for this item is overruled in every case. A base type gives domestic
        // unless the set is 1, a pro type gives domestic only with set 0 or 5, and all else is
        // professional: bk_cl with set 1 is professional, bk_pro with set 5 domestic.
        v = (base && set != 1) || (pro && (set == 0 || set == 5)) ? e_enum_val_ph_domestic
                                                                  : e_enum_val_ph_professional;
    }
    // This marker is no option of the type but means that nothing is selected by default, hence no
    // bits.
    if (v == e_enum_val_enum_x_none)
        return 0;
    b32_t bits = 0;
    enum_type_value_id_to_bitmask(type, static_cast<E_Hmi_Enum_value_id>(v), &bits);
    return bits;
}

} // namespace

// Entry k belongs to output k + 1. output_text checks its argument against the ten entries, so a
// change of the size has to be made there too.
const T_Hmi_item_id c_Hmi_output_name_text[10] = {e_text_out1_name,
                                                  e_text_out2_name,
                                                  e_text_out3_name,
                                                  e_text_out4_name,
                                                  10567,
                                                  10568,
                                                  10569,
                                                  10570,
                                                  10571,
                                                  10572};

err_code_t Hmi_Enum_value_get_name(E_Hmi_Enum_value_id v, c8_t* name) {
    u16_t i = 0;
    // Looked up only to prove that the value exists, because base_name indexes its table
    // unchecked. On a range error name is left untouched.
    if (enum_value_get_index(v, &i) != e_err_ok)
        return e_err_range;
    base_name(v, name);
    decorate_value(v, name);
    return e_err_ok;
}

// Puts a selection into words. With use_current the item's stored bits replace the bits passed in.
// On any error name keeps the dash written first.
err_code_t Hmi_Enum_get_value_name(T_Hmi_item_id item, b32_t bits, boolean_t use_current, c8_t* name) {
    snprintf(name, c_name, "-");
    E_Hmi_Enum_type_id type{};
    err_code_t rc = enum_get_type(item, &type);
    if (rc == e_err_ok && use_current)
        rc = enum_get_value_bitfield(item, &bits);
    if (rc != e_err_ok)
        return rc;
    u16_t n = 0;
    enum_type_get_no_of_options(type, &n);
    // Only the lowest and the highest selected option are kept: the first name goes into first,
    // and each later one overwrites last.
    string_100_t first = "", last = "";
    int count = 0, runs = 0;
    bool in_run = false;
    for (int i = 0; i < n; ++i) {
        bool on = (bits >> i) & 1u;
        // A run is a group of neighbouring selected options. Bits 0111 make one run, bits 1101
        // make two.
        if (on && !in_run)
            ++runs;
        in_run = on;
        if (!on)
            continue;
        rc = option_name(item, type, i, count == 0, count == 0 ? first : last);
        if (rc != e_err_ok)
            return rc;
        ++count;
    }
    // An empty selection has no option to name, so it reads as the "off" value.
    if (count == 0)
        return Hmi_Enum_value_get_name(e_enum_val_off, name);
    if (count == 1) {
        snprintf(name, c_name, "%s", first);
    } else if (item == e_enum_graph_email_recipients) {
        snprintf(name, c_name, "%.95s...", first);
    } else {
        // One run reads as a range, so bits 0111 give "A - C". Two separate options, bits 0101,
        // give "A, C", and anything wider, such as 1101, gives "A, ..., D". With 45 characters
        // from each name the longest result is 97.
        const c8_t* sep = runs == 1 ? " - " : count == 2 ? ", " : ", ..., ";
        snprintf(name, c_name, "%.45s%s%.45s", first, sep, last);
    }
    return e_err_ok;
}

err_code_t Hmi_Enum_get_name(s16_t session, T_Hmi_item_id item_id, c8_t* name) {
    snprintf(name, c_name, "Error (Hmi_Enum_get_name)");
    // Preset with the caller's identifier, so it stays valid if no twin is put in its place. All
    // table lookups below use the mapped identifier.
    T_Hmi_item_id id = item_id;
    config_cl_id_to_br_id(item_id, &id);
    u16_t row = 0;
    if (enum_var_get_index(id, &row) == e_err_ok) {
        Hmi_Local_copy_text(name, c_name, c_Enum_var_name[row]);
        return e_err_ok;
    }
    if (enum_get_index(id, &row) != e_err_ok)
        return e_err_range;
    Hmi_Local_copy_text(name, c_name, c_Enum_name[row]);
    if (const T_Enum_item_role* r = role_of(id, e_enum_role_output_name)) {
        string_100_t text;
        output_text(r->output, text);
        append(name, " ");
        append(name, text);
    }
    // These three calls run last because each replaces the whole name, including an output name
    // appended above, and does so only for items of its own table.
    quick_button_name(session, id, name);
    temperature_name(id, name);
    program_action_name(id, name);
    return e_err_ok;
}

err_code_t Hmi_Enum_get_help_page(s16_t, T_Hmi_item_id item_id, s16_t, c8_t* html) {
    // Written first so that an unknown identifier leaves a visible text; html must hold a
    // string_1000_t. As with the names, the variable table is searched before the parameter table.
    snprintf(html, sizeof(string_1000_t), "Error (Hmi_Enum_get_help_page)");
    T_Hmi_item_id id = item_id;
    config_cl_id_to_br_id(item_id, &id);
    u16_t row = 0;
    if (enum_var_get_index(id, &row) == e_err_ok) {
        Hmi_Local_copy_text(html, sizeof(string_1000_t), c_Enum_var_help[row]);
        return e_err_ok;
    }
    if (enum_get_index(id, &row) != e_err_ok)
        return e_err_range;
    Hmi_Local_copy_text(html, sizeof(string_1000_t), c_Enum_help[row]);
    return e_err_ok;
}

err_code_t Hmi_Enum_get_type_descriptor(T_Hmi_item_id item_id, E_Hmi_Enum_type_id type,
                                        T_Hmi_Enum_type_descriptor* d) {
    d->this_ = type;
    d->no_of_options = 0;
    err_code_t rc = enum_type_get_no_of_options(type, &d->no_of_options);
    if (rc != e_err_ok)
        return rc;
    // Bounded by 32 because an option is addressed by one bit of a b32_t, and shifting by 32 or
    // more is undefined.
    for (u16_t i = 0; i < d->no_of_options && i < 32; ++i) {
        T_Hmi_Enum_option& o = d->option[i];
        o.index = i;
        // A selection of this single bit makes the option the first one, so program conditions get
        // their output's name on each option.
        rc = Hmi_Enum_get_value_name(item_id, b32_t{1} << i, FALSE, o.name);
        if (rc != e_err_ok)
            return rc;
        E_Hmi_Enum_value_id v{};
        enum_type_index_to_value_id(type, i, &v);
        // The index holds because the naming step above has already made the same conversion
        // successfully; otherwise the function has returned.
        snprintf(o.icon, sizeof o.icon, "%s", c_Enum_icon_file[v - 7000]);
    }
    return e_err_ok;
}

err_code_t Hmi_Enum_get_descriptor(s16_t session, T_Hmi_item_id id, T_Hmi_Enum_descriptor* d) {
    u16_t row = 0;
    const T_Enum* r = nullptr;
    // Tells parameters from live variables: parameters are not refreshed, variables every second.
    // An identifier in neither table returns before anything in *d is written.
    if (enum_get_index(id, &row) == e_err_ok) {
        r = &c_Enum[row];
        d->update_cycle_in_ms = 0;
    } else if (enum_var_get_index(id, &row) == e_err_ok) {
        r = &c_Enum_var[row];
        d->update_cycle_in_ms = 1000;
    } else {
        return e_err_range;
    }
    // The value is read once and then handed to the naming and mask steps, so both describe the
    // same selection even if the item changes meanwhile. A failed read counts as nothing selected.
    d->value = 0;
    enum_get_value_bitfield(id, &d->value);
    Hmi_Enum_get_name(session, id, d->name);
    Hmi_Enum_get_value_name(id, d->value, FALSE, d->value_name);
    d->this_ = {id, r->item_type, r->class_, 0};
    d->type = static_cast<E_Hmi_Enum_type_id>(r->enum_type);
    d->min_selections = static_cast<u16_t>(r->min_selections);
    d->max_selections = static_cast<u16_t>(r->max_selections);
    d->default_value = default_of(id, *r, d->type);
    d->enable_mask = enable_mask(session, id, d->type, d->value);
    return e_err_ok;
}

b32_t Hmi_Enum_get_taken_relays(T_Hmi_item_id id) {
    u16_t row = 0;
    // Only the parameter table is searched, so a live variable gives 0, as does an item that
    // assigns no relay.
    if (enum_get_index(id, &row) != e_err_ok)
        return 0;
    const auto type = static_cast<E_Hmi_Enum_type_id>(c_Enum[row].enum_type);
    if (!assigns_relay(id, type))
        return 0;
    b32_t value = 0;
    enum_get_value_bitfield(id, &value);
    return taken_relays(type, value);
}

void Hmi_Enum_set_name_links(const T_Hmi_Enum_name_links* p) {
    // Null puts back the whole default table, undoing all earlier replacements at once.
    if (!p) {
        s_links = c_default_links;
        return;
    }
    // Each member is taken over by its own line, so a new link needs one here as well as an entry
    // in c_default_links; left out here, a replacement for it would have no effect.
    Hmi_take_link(s_links.alarm_getDelayTime, p->alarm_getDelayTime);
    Hmi_take_link(s_links.o2_getRemainingTime, p->o2_getRemainingTime);
    Hmi_take_link(s_links.user_get_name, p->user_get_name);
    Hmi_take_link(s_links.user_enable_mask, p->user_enable_mask);
    Hmi_take_link(s_links.user_mask_from_1_to_current, p->user_mask_from_1_to_current);
    Hmi_take_link(s_links.user_mask_from_0_to_current, p->user_mask_from_0_to_current);
    Hmi_take_link(s_links.get_text, p->get_text);
    Hmi_take_link(s_links.syscfg_get_name, p->syscfg_get_name);
    Hmi_take_link(s_links.syscfg_get_dest_enable_mask, p->syscfg_get_dest_enable_mask);
    Hmi_take_link(s_links.syscfg_get_src_enable_mask, p->syscfg_get_src_enable_mask);
    Hmi_take_link(s_links.syscfg_get_delete_enable_mask, p->syscfg_get_delete_enable_mask);
    Hmi_take_link(s_links.bg_image_get_filename, p->bg_image_get_filename);
    Hmi_take_link(s_links.switchout_output_allocated, p->switchout_output_allocated);
    Hmi_take_link(s_links.current_out_get_channel_mask, p->current_out_get_channel_mask);
    Hmi_take_link(s_links.standard_menu_get_name, p->standard_menu_get_name);
    Hmi_take_link(s_links.current_menu, p->current_menu);
    Hmi_take_link(s_links.rel4_present, p->rel4_present);
    Hmi_take_link(s_links.rel4_plus_1_present, p->rel4_plus_1_present);
    Hmi_take_link(s_links.rel4_plus_2_present, p->rel4_plus_2_present);
    Hmi_take_link(s_links.rel4_plus_3_present, p->rel4_plus_3_present);
}
