// Enumeration items: a 32-bit set of option bits over the options of the item's type.
// Parameters live in the value store (slot = row of c_Enum), variables in its RAM.
// Called under the global lock (web, control, switch-output threads), from the portal's
// workers and from the start and reset threads. Results: 0 success, 3 unknown identifier,
// option not in the type or nothing selected, 255 refused bit set.
#pragma once

#include "Hmi_if.h"

// Rows of the generated tables: parameters 5000-5997 and 21998-22328 (also the storage
// slot); variables 6001-6120; values 7001-7546 (id - 7000); types 7501-7652 (id - 7500).
err_code_t enum_get_index(T_Hmi_item_id id, u16_t* p_index);
err_code_t enum_var_get_index(T_Hmi_item_id id, u16_t* p_index);
err_code_t enum_value_get_index(T_Hmi_item_id id, u16_t* p_index);
err_code_t enum_type_get_index(T_Hmi_item_id id, u16_t* p_index);
err_code_t enum_get_item_id_from_index(u16_t index, T_Hmi_item_id* p_id);

// Conversions over a type's option list.
err_code_t enum_get_type(T_Hmi_item_id id, E_Hmi_Enum_type_id* p_type);
err_code_t enum_type_get_no_of_options(E_Hmi_Enum_type_id type, u16_t* p_count);
err_code_t enum_type_index_to_value_id(E_Hmi_Enum_type_id type, u16_t index, E_Hmi_Enum_value_id* p_value);
// Lowest set bit; 0 gives e_enum_val_null and 3.
err_code_t enum_type_bitmask_to_value_id(E_Hmi_Enum_type_id type, b32_t bitmask, E_Hmi_Enum_value_id* p_value);
// e_enum_val_null gives 0 and 0; an option not in the type 3.
err_code_t enum_type_value_id_to_bitmask(E_Hmi_Enum_type_id type, E_Hmi_Enum_value_id value, b32_t* p_bitmask);
// Not found: 0 and 3.
err_code_t enum_type_value_id_to_index(E_Hmi_Enum_type_id type, E_Hmi_Enum_value_id value, s16_t* p_index);
err_code_t enum_get_value_bitfield(T_Hmi_item_id id, b32_t* p_bitfield);
err_code_t enum_get_value_id(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value);
err_code_t enum_var_get_value(T_Hmi_item_id id, b32_t* p_bitfield);

// Values.
err_code_t Hmi_Enum_get_value_bitfield(T_Hmi_item_id id, b32_t* p_bitfield);
err_code_t Hmi_Enum_get_value_id(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value);
err_code_t Hmi_Enum_get_value_index(T_Hmi_item_id id, s16_t* p_index);
err_code_t Hmi_Enum_check_value_id(T_Hmi_item_id id, E_Hmi_Enum_value_id value, boolean_t* p_selected);
// The selection check the value store runs on every stored parameter: 0 or 255; 3 for a
// non-parameter identifier.
err_code_t Hmi_Enum_check_bitfield_value(T_Hmi_item_id id, b32_t value);
// Checks, stores (event, side effects, save); *p_error_popup names the input-error pop-up
// on every path, so callers judge by the result. A relay that another function claims is
// refused (3) with the invalid-value pop-up: two functions would switch it in turn.
err_code_t Hmi_Enum_set_value_bitfield(s16_t session, T_Hmi_item_id id, b32_t value, T_Hmi_item* p_error_popup);
err_code_t Hmi_Enum_set_value_id(s16_t session, T_Hmi_item_id id, E_Hmi_Enum_value_id value);

// Validity, access and levels of the parameter rows (variables: 3, level 0, no pop-up).
err_code_t Hmi_Enum_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid);
boolean_t Hmi_Enum_check_button_set_validity(s16_t session, T_Hmi_item_id context_menu,
                                             T_Hmi_item_id flag_in_context_menu, T_Hmi_item_id flag_in_mode_menu);
err_code_t Hmi_Enum_get_user_level(T_Hmi_item_id id, E_Hmi_access_type access, E_Hmi_Enum_value_id* p_level);
err_code_t Hmi_Enum_get_popup_id(T_Hmi_item_id id, T_Hmi_item_id* p_popup);
// *p_enum_assigned TRUE when the row names an access enumeration.
err_code_t Hmi_Enum_check_access_enum(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_enum_assigned,
                                      boolean_t* p_allowed);
// The registry's operations of the enumeration kinds.
extern const T_Hmi_kind_ops c_Hmi_Enum_kind_ops;

// Batch bracket: suspends the per-change save; the matching do_store requests one save and
// resumes once every open bracket is closed. Prefer T_Hmi_Enum_save_bracket, which closes
// on every path.
void Hmi_Enum_do_not_store_dataserver_enum_file();
void Hmi_Enum_do_store_dataserver_enum_file();
class T_Hmi_Enum_save_bracket {
public:
    T_Hmi_Enum_save_bracket() { Hmi_Enum_do_not_store_dataserver_enum_file(); }
    ~T_Hmi_Enum_save_bracket() { Hmi_Enum_do_store_dataserver_enum_file(); }
    T_Hmi_Enum_save_bracket(const T_Hmi_Enum_save_bracket&) = delete;
    T_Hmi_Enum_save_bracket& operator=(const T_Hmi_Enum_save_bracket&) = delete;
};

// Start (defaults, load, save; always 0) and factory reset (keeps the kept list; 0 or 255
// when a file could not be written).
err_code_t Hmi_Enum_init();
err_code_t Hmi_Enum_default_reset();

// Neighbours the module calls. Until their modules exist the defaults answer: event
// stored in the event log, save = dataserver_save_enum, condition set holds unless one of its
// conditions is the never-true one, current menu the session model's, oxygen plan a no-op,
// controller type = the effective type of the conditions (Hmi_get_controller_type). The
// oxygen plan sets its entry at its start; tests replace them. A hose or dose-configuration
// change re-runs Hmi_Num_set_pump_config directly.
struct T_Hmi_Enum_hooks {
    void (*store_event)(s16_t session, T_Hmi_item_id item, b32_t new_value, b32_t old_value);
    err_code_t (*save_enum)();
    boolean_t (*condition_set_holds)(s16_t session, const u16_t condition_set[5]);
    T_Hmi_item_id (*current_menu)(s16_t session);
    void (*plan_o2_dosage)();
    E_Hmi_Enum_value_id (*controller_type)();
};
// Replaces the non-null entries; nullptr restores the defaults. Only while no other thread
// uses the module.
void Hmi_Enum_set_hooks(const T_Hmi_Enum_hooks* p_hooks);

// ---- Names and descriptors ------------------------------------------------------------------

// The text items that hold the names of switch outputs 1-10.
extern const T_Hmi_item_id c_Hmi_output_name_text[10];

typedef struct T_Hmi_Enum_option {
    u16_t index;
    string_100_t name;
    string_50_t icon;
} T_Hmi_Enum_option;
typedef struct T_Hmi_Enum_type_descriptor {
    E_Hmi_Enum_type_id this_;
    u16_t no_of_options;
    T_Hmi_Enum_option option[32];
} T_Hmi_Enum_type_descriptor;
typedef struct T_Hmi_Enum_descriptor {
    T_Hmi_item this_;
    string_100_t name;
    b32_t value;
    b32_t enable_mask;  // bit i: option i may be chosen now
    string_100_t value_name;
    E_Hmi_Enum_type_id type;
    u16_t min_selections;
    u16_t max_selections;
    b32_t default_value;
    u32_t update_cycle_in_ms;  // 0 for parameters, 1000 for variables
} T_Hmi_Enum_descriptor;

// Item name (string_100_t) with its live decorations; "Error (Hmi_Enum_get_name)" first.
err_code_t Hmi_Enum_get_name(s16_t session_id, T_Hmi_item_id item_id, c8_t* p_name);
// Help page (string_1000_t); "Error (Hmi_Enum_get_help_page)" first; page is not used.
err_code_t Hmi_Enum_get_help_page(s16_t session_id, T_Hmi_item_id item_id, s16_t page, c8_t* p_html);
// Name of one option (string_100_t) with its live substitution; 3 outside 7001-7546.
err_code_t Hmi_Enum_value_get_name(E_Hmi_Enum_value_id enum_value_id, c8_t* p_value_name);
// Short text (string_100_t) of a bit set of the item, "-" first.
err_code_t Hmi_Enum_get_value_name(T_Hmi_item_id item_id, b32_t bitfield_value, boolean_t use_current_value,
                                   c8_t* p_value_name);
// The option list of a type as the item shows it; stops at the first failing option.
err_code_t Hmi_Enum_get_type_descriptor(T_Hmi_item_id item_id, E_Hmi_Enum_type_id enum_type_id,
                                        T_Hmi_Enum_type_descriptor* p_enum_type_descriptor);
err_code_t Hmi_Enum_get_descriptor(s16_t session_id, T_Hmi_item_id item_id, T_Hmi_Enum_descriptor* p_enum_descriptor);
// Of an item that assigns a relay to its function: the option bits of the present relays that
// another function claims in the switch-output cycle (the item's own choice is never among
// them); its descriptor does not offer them and its setter refuses them. 0 for other items.
b32_t Hmi_Enum_get_taken_relays(T_Hmi_item_id item_id);

// What the names and descriptors ask of other modules. Entries start at the real function, or
// provisional (noted) where the module is not built yet; tests set fakes. nullptr entries are
// kept; nullptr restores all. Set before the threads start.
typedef struct T_Hmi_Enum_name_links {
    s16_t (*alarm_getDelayTime)();   // default: alarm_getDelayTime
    s16_t (*o2_getRemainingTime)();  // 0 until the oxygen plan sets it at its start
    // Name (string_100_t) of a user option (e_enum_val_user_1 .. _5); default: Hmi_User_get_name.
    err_code_t (*user_get_name)(E_Hmi_Enum_value_id user, c8_t* p_name);
    // Selectable users and levels of the session; default: the users' masks (Hmi_Login_if.h).
    err_code_t (*user_enable_mask)(s16_t session, b32_t* p_mask, E_Hmi_Enum_value_id* p_new_user);
    err_code_t (*user_mask_from_1_to_current)(s16_t session, b32_t* p_mask);
    err_code_t (*user_mask_from_0_to_current)(s16_t session, b32_t* p_mask);
    // Value (string_100_t) of a text item, empty when it cannot be read; default: Hmi_Text_get_value.
    err_code_t (*get_text)(T_Hmi_item_id text_id, c8_t* p_value);
    // Configuration-set name with its medium; provisional: empty. Masks provisional: all.
    void (*syscfg_get_name)(E_Hmi_Enum_value_id set, c8_t* p_name, boolean_t with_medium);
    err_code_t (*syscfg_get_dest_enable_mask)(b32_t* p_mask);
    err_code_t (*syscfg_get_src_enable_mask)(b32_t* p_mask);
    err_code_t (*syscfg_get_delete_enable_mask)(b32_t* p_mask);
    // File name (string_100_t) of USB background image 0-11; default: bg_image_get_filename.
    err_code_t (*bg_image_get_filename)(s16_t index, c8_t* p_name);
    // Whether a relay is taken by a function; default: switchout_output_allocated.
    err_code_t (*switchout_output_allocated)(E_Hmi_Enum_value_id relay, boolean_t* p_allocated);
    // Free current-output channels (bit 0 "none", bit c+1 channel c); default: current_out_get_channel_mask.
    err_code_t (*current_out_get_channel_mask)(b32_t* p_mask);
    // Name (string_100_t) of a standard menu, plain: without live suffixes; default:
    // Hmi_Standard_Menu_get_name (on failure the item keeps its name).
    err_code_t (*standard_menu_get_name)(s16_t session, T_Hmi_item_id menu, c8_t* p_name, boolean_t plain);
    T_Hmi_item_id (*current_menu)(s16_t session);  // default: the session model's current menu
    // Plug-in modules; default: modules_rel4_present and its kin.
    boolean_t (*rel4_present)();
    boolean_t (*rel4_plus_1_present)();
    boolean_t (*rel4_plus_2_present)();
    boolean_t (*rel4_plus_3_present)();
} T_Hmi_Enum_name_links;
void Hmi_Enum_set_name_links(const T_Hmi_Enum_name_links* p_links);
